// Standard input waited on with the handle: console key events read one by one (a line put
// together here, echoed as typed, unless keys are wanted), a pipe's bytes when they are there,
// a file's at once. Ctrl+C stays the console's (processed input), which the command takes
// between exchanges; the console's mode is put back by the destructor.
#include "cli/DoorInput.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli {

struct DoorInput::System {
    HANDLE in = INVALID_HANDLE_VALUE;
    bool console = false;
    bool keys = false;
    bool pipe = false;
    bool closed = false;
    DWORD oldMode = 0;
    std::string buffer;  // bytes from a pipe or file; a line being typed on the console
};

DoorInput::DoorInput(bool keys) : system_(std::make_unique<System>()) {
    System& s = *system_;
    s.in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    s.console = s.in != INVALID_HANDLE_VALUE && s.in != nullptr && GetConsoleMode(s.in, &mode);
    s.keys = keys && s.console;
    if (s.console) {
        s.oldMode = mode;
        // Events one at a time; the line is put together (and echoed) here.
        SetConsoleMode(s.in, (mode | ENABLE_PROCESSED_INPUT) & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    } else {
        s.pipe = GetFileType(s.in) == FILE_TYPE_PIPE;
    }
}

DoorInput::~DoorInput() {
    if (system_->console) SetConsoleMode(system_->in, system_->oldMode);
}

bool DoorInput::terminal() const { return system_->console; }

DoorInput::Input DoorInput::wait(double seconds) {
    System& s = *system_;
    const auto line = [&]() -> Input {
        const size_t end = s.buffer.find('\n');
        if (end != std::string::npos) {
            std::string l = s.buffer.substr(0, end);
            s.buffer.erase(0, end + 1);
            if (!l.empty() && l.back() == '\r') l.pop_back();
            return {Kind::Line, l};
        }
        if (s.closed) {
            if (!s.buffer.empty()) {
                std::string l;
                l.swap(s.buffer);
                return {Kind::Line, l};
            }
            return {Kind::Closed, ""};
        }
        return {};
    };
    if (!s.console)
        if (Input in = line(); in.kind != Kind::None) return in;
    const DWORD ms = static_cast<DWORD>(std::ceil(std::max(0.0, seconds) * 1000));
    if (s.console) {
        if (WaitForSingleObject(s.in, ms) != WAIT_OBJECT_0) return {};
        INPUT_RECORD records[16];
        DWORD n = 0;
        if (!ReadConsoleInputA(s.in, records, 16, &n)) return {Kind::Closed, ""};
        for (DWORD i = 0; i < n; ++i) {
            const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
            if (records[i].EventType != KEY_EVENT || !k.bKeyDown || k.uChar.AsciiChar == 0) continue;
            const char c = k.uChar.AsciiChar;
            if (c == '\r' || c == '\n') {
                std::string l;
                l.swap(s.buffer);
                if (!s.keys) std::fputs("\n", stdout);
                return {Kind::Line, l};
            }
            if (s.keys) return {Kind::Key, std::string(1, c)};
            if (c == '\b') {
                if (!s.buffer.empty()) s.buffer.pop_back(), std::fputs("\b \b", stdout);
            } else {
                s.buffer += c;
                std::fputc(c, stdout);
            }
            std::fflush(stdout);
        }
        return {};
    }
    if (s.pipe) {
        DWORD available = 0;
        const ULONGLONG end = GetTickCount64() + ms;
        while (true) {
            if (!PeekNamedPipe(s.in, nullptr, 0, nullptr, &available, nullptr)) {
                s.closed = true;
                return line();
            }
            if (available > 0 || GetTickCount64() >= end) break;
            Sleep(10);  // a pipe cannot be waited on; a short look again
        }
        if (available == 0) return {};
    }
    char buf[256];
    DWORD got = 0;
    if (!ReadFile(s.in, buf, sizeof buf, &got, nullptr) || got == 0)
        s.closed = true;
    else
        s.buffer.append(buf, got);
    return line();
}

bool OutputIsTerminal(bool standardError) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standardError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace cli
