// What the person at the door types while a door is tested: a line (Enter ends a phase), or in
// a ride check single keys (i, o, u) read at once on a terminal, with the terminal put back as
// it was on every way out. From a pipe or a file the same comes as lines, so a script drives
// the test. Each system's folder holds how it is read (cli/posix/, cli/windows/).
#pragma once

#include <memory>
#include <string>

namespace cli {

class DoorInput {
public:
    // keys: single keys on a terminal, unbuffered and not echoed.
    explicit DoorInput(bool keys);
    ~DoorInput();
    DoorInput(const DoorInput&) = delete;
    DoorInput& operator=(const DoorInput&) = delete;

    enum class Kind {
        None,    // nothing came in the time
        Line,    // a whole line (without its end); on a terminal in key mode, Enter
        Key,     // one key, in key mode on a terminal
        Closed,  // standard input has ended
    };
    struct Input {
        Kind kind = Kind::None;
        std::string text;
    };

    // Waits up to `seconds` for input.
    Input wait(double seconds);
    // Standard input is a terminal (a person types), not a pipe or a file.
    bool terminal() const;

private:
    struct System;
    std::unique_ptr<System> system_;
};

// Standard output (or error) goes to a terminal a person watches: one line is then updated in
// place rather than a line printed for each change.
bool OutputIsTerminal(bool standardError);

}  // namespace cli
