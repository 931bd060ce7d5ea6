// The platform's whole-number conversion and the error it raises.
#pragma once

#include <stdexcept>
#include <string>

namespace tk {

// Raised when a control's text is not a whole number; the event loop shows it in a box.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& text);
    const std::string& failedText() const { return text_; }

private:
    std::string text_;
};

// Signed 32-bit decimal: blanks before it and a sign are allowed, nothing after it.
// Throws EConvertError for anything else, the empty text included.
int StrToInt(const std::string& text);

}  // namespace tk
