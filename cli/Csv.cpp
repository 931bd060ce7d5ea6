// Rows read from a spreadsheet's file (RFC 4180): a cell quoted when it holds a comma, a quote or
// a line break; rows may end with CR LF or LF.
#include "cli/Csv.h"

namespace cli {

std::optional<std::vector<CsvRecord>> ReadCsv(const std::string& text, CsvError* error) {
    std::vector<CsvRecord> rows;
    size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    size_t line = 1;
    const auto fail = [&](CsvError::What what, size_t where) -> std::optional<std::vector<CsvRecord>> {
        if (error) *error = {what, where};
        return std::nullopt;
    };
    while (at < text.size()) {
        CsvRecord row;
        row.line = line;
        std::string cell;
        bool quoted = false;  // the cell began with a quote and is closed
        while (true) {
            const char c = at < text.size() ? text[at] : '\n';
            if (at >= text.size() || c == '\n' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ||
                (c == '\r' && at + 1 >= text.size())) {
                // The end of the row.
                row.cells.push_back(std::move(cell));
                if (c == '\r') ++at;
                if (at < text.size()) ++at;
                ++line;
                break;
            }
            if (c == ',') {
                row.cells.push_back(std::move(cell));
                cell.clear();
                quoted = false;
                ++at;
                continue;
            }
            if (quoted) return fail(CsvError::What::StrayQuote, line);  // text after the closing quote
            if (c == '"') {
                if (!cell.empty()) return fail(CsvError::What::StrayQuote, line);
                // A quoted cell: up to the quote that is not doubled; line breaks are the cell's.
                const size_t opened = line;
                ++at;
                while (true) {
                    if (at >= text.size()) return fail(CsvError::What::QuoteNotClosed, opened);
                    if (text[at] == '"') {
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            cell += '"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    if (text[at] == '\n') ++line;
                    cell += text[at++];
                }
                quoted = true;
                continue;
            }
            cell += c;
            ++at;
        }
        // A blank line holds one empty cell: no row.
        if (row.cells.size() == 1 && row.cells.front().empty() && !quoted) continue;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace cli
