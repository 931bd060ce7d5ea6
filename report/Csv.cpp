/*
 * Joins cells with commas and quotes only a cell holding a comma, quote, CR or LF, doubling its
 * quotes, so a"b becomes "a""b".
 */
#include "report/Csv.h"

namespace report {

std::string CsvRow(const std::vector<std::string>& cells) {
    std::string row;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) row += ',';
        const std::string& c = cells[i];
        if (c.find_first_of(",\"\r\n") == std::string::npos) {
            row += c;
            continue;
        }
        row += '"';
        for (char ch : c) row += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        row += '"';
    }
    return row + "\r\n";
}

}  // namespace report
