/*
 * Parses a control's text as a signed 32-bit decimal and throws EConvertError, carrying the text,
 * whenever the text is not one.
 */
#include "Convert.h"

#include <cstdint>

namespace tk {

EConvertError::EConvertError(const std::string& text)
    : std::runtime_error("''" + text + "'' is not a valid integer value."), text_(text) {}

int StrToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) throw EConvertError(text);
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') throw EConvertError(text);
        value = value * 10 + (c - '0');
        // Stops long digit runs before int64_t can overflow. 2147483648 still passes here so that
        // "-2147483648" negates to INT32_MIN; without a minus sign the range check below rejects
        // it.
        if (value > int64_t{INT32_MAX} + 1) throw EConvertError(text);
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) throw EConvertError(text);
    return static_cast<int>(value);
}

}  // namespace tk
