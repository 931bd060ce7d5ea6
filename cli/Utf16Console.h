// Text for a console that takes UTF-16 (the Windows console): what the program writes in UTF-8
// is handed on as UTF-16, line by line and at every flush, so Russian shows in whatever code
// page the console has. A character cut between two writes waits for its rest.
#pragma once

#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

namespace cli {

// UTF-8 to UTF-16. Bytes that are no UTF-8 each become U+FFFD. With `consumed`, a sequence
// cut short at the end is left unconverted and *consumed says how far the text was taken;
// without it, such a tail becomes U+FFFD too.
std::u16string Utf8ToUtf16(std::string_view utf8, size_t* consumed = nullptr);

class Utf16Console : public std::streambuf {
public:
    // Writes the UTF-16 text; false when the console took it not.
    using Sink = std::function<bool(const std::u16string&)>;
    explicit Utf16Console(Sink sink) : sink_(std::move(sink)) {}
    ~Utf16Console() override;
    Utf16Console(const Utf16Console&) = delete;
    Utf16Console& operator=(const Utf16Console&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    // Hands on the whole characters of the first upTo bytes held; `everything` also gives a
    // cut tail as U+FFFD.
    bool emit(size_t upTo, bool everything);

    Sink sink_;
    std::string pending_;
};

}  // namespace cli
