// The Windows console shows 8-bit text in its own code page (866, 437, 1252…), so UTF-8 bytes
// come out garbled: text for a console goes as UTF-16 through WriteConsoleW. The command line
// is read wide, since the narrow one turns what the ANSI code page lacks into question marks.
#include "cli/Console.h"

#include <iostream>

#include "cli/Utf16Console.h"
#include "links/windows/Win32.h"

#include <shellapi.h>  // CommandLineToArgvW

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace cli::sys {

std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    int n = 0;
    if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n)) {
        for (int i = 1; i < n; ++i) args.push_back(links::sys::Narrow(wide[i]));
        ::LocalFree(wide);
    } else {
        args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    }
    return args;
}

bool ErrorIsTerminal() {
    // The C library's isatty answers a nonzero value that is not 1, and says yes for NUL too.
    DWORD mode = 0;
    const HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

namespace {

// The console's own text for one standard stream, or none when the stream is a file or pipe.
std::unique_ptr<Utf16Console> ConsoleFor(DWORD which) {
    const HANDLE h = ::GetStdHandle(which);
    DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return nullptr;
    // The scan's progress bar redraws its line with the terminal's control sequences.
    ::SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return std::make_unique<Utf16Console>([h](const std::u16string& text) {
        const auto* p = reinterpret_cast<const wchar_t*>(text.data());
        size_t left = text.size();
        while (left > 0) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(left < 8192 ? left : 8192);
            if (!::WriteConsoleW(h, p, chunk, &written, nullptr) || written == 0) return false;
            p += written;
            left -= written;
        }
        return true;
    });
}

}  // namespace

struct ConsoleOutput::Impl {
    std::unique_ptr<Utf16Console> out, err;
    std::streambuf* oldOut = nullptr;
    std::streambuf* oldErr = nullptr;
};

ConsoleOutput::ConsoleOutput() : impl_(std::make_unique<Impl>()) {
    impl_->out = ConsoleFor(STD_OUTPUT_HANDLE);
    impl_->err = ConsoleFor(STD_ERROR_HANDLE);
    if (impl_->out) impl_->oldOut = std::cout.rdbuf(impl_->out.get());
    if (impl_->err) impl_->oldErr = std::cerr.rdbuf(impl_->err.get());
}

ConsoleOutput::~ConsoleOutput() {
    // Everything written goes out before the streams get their own buffers back.
    if (impl_->out) {
        std::cout.flush();
        std::cout.rdbuf(impl_->oldOut);
    }
    if (impl_->err) {
        std::cerr.flush();
        std::cerr.rdbuf(impl_->oldErr);
    }
}

}  // namespace cli::sys
