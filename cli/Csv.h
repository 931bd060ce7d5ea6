// Rows for a spreadsheet (the report's rule, one for every output of the tool), and rows read
// from one: comma-separated, a cell quoted when it holds a comma, a quote or a line break
// (RFC 4180); rows read may end with CR LF or LF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "report/Csv.h"

namespace cli {

using report::CsvRow;

// A row read, with the line of the text it starts on (from 1): a quoted cell may hold line
// breaks, so rows and lines need not match.
struct CsvRecord {
    size_t line = 0;
    std::vector<std::string> cells;
};

// Why a text is no CSV, and where.
struct CsvError {
    enum class What { None, QuoteNotClosed, StrayQuote } what = What::None;
    size_t line = 0;
};

// Every row of the text; blank lines are none. A byte-order mark in front (spreadsheets write
// one) is dropped. nullopt, with *error, for a quote left open or a quote that is neither the
// start of a quoted cell nor doubled inside one.
std::optional<std::vector<CsvRecord>> ReadCsv(const std::string& text, CsvError* error);

}  // namespace cli
