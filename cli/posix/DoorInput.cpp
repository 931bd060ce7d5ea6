// Standard input read with poll(), so the counter is polled while nobody types; keys in
// non-canonical mode with echo off. Ctrl+C stays a signal (ISIG), which the command takes
// between exchanges; the terminal's mode is put back by the destructor, and by a handler on
// the signals that end the program without it.
#include "cli/DoorInput.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iterator>

namespace cli {

namespace {

// The mode to put back from a signal handler: tcsetattr may be called there.
termios gSaved{};
volatile sig_atomic_t gRaw = 0;

constexpr int kEndingSignals[] = {SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGPIPE};

extern "C" void RestoreAndDie(int sig) {
    if (gRaw) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    gRaw = 0;
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

struct DoorInput::System {
    bool terminal = false;
    bool raw = false;
    bool closed = false;
    std::string buffer;
    struct sigaction old[sizeof kEndingSignals / sizeof kEndingSignals[0]]{};
};

DoorInput::DoorInput(bool keys) : system_(std::make_unique<System>()) {
    System& s = *system_;
    s.terminal = isatty(STDIN_FILENO) == 1;
    if (!keys || !s.terminal || tcgetattr(STDIN_FILENO, &gSaved) != 0) return;
    termios raw = gSaved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    struct sigaction sa {};
    sa.sa_handler = RestoreAndDie;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &sa, &s.old[i]);
    gRaw = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        s.raw = true;
    } else {
        gRaw = 0;
        for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &s.old[i], nullptr);
    }
}

DoorInput::~DoorInput() {
    System& s = *system_;
    if (!s.raw) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    gRaw = 0;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &s.old[i], nullptr);
}

bool DoorInput::terminal() const { return system_->terminal; }

DoorInput::Input DoorInput::wait(double seconds) {
    System& s = *system_;
    const auto take = [&]() -> Input {
        if (s.raw && !s.buffer.empty()) {
            const char c = s.buffer.front();
            s.buffer.erase(0, 1);
            if (c == '\n' || c == '\r') return {Kind::Line, ""};
            return {Kind::Key, std::string(1, c)};
        }
        const size_t end = s.buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = s.buffer.substr(0, end);
            s.buffer.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return {Kind::Line, line};
        }
        if (s.closed) {
            // A last line without its end still counts.
            if (!s.buffer.empty()) {
                std::string line;
                line.swap(s.buffer);
                return {Kind::Line, line};
            }
            return {Kind::Closed, ""};
        }
        return {};
    };
    if (Input in = take(); in.kind != Kind::None) return in;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000));
    const int ready = poll(&p, 1, ms);
    if (ready <= 0) return {};
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0)
        s.buffer.append(buf, static_cast<size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        s.closed = true;
    return take();
}

bool OutputIsTerminal(bool standardError) { return isatty(standardError ? STDERR_FILENO : STDOUT_FILENO) == 1; }

}  // namespace cli
