// Ctrl+C and SIGTERM held while an exchange runs and taken only between exchanges, so a frame
// is never cut in half and a command always ends with its summary. Each system's folder
// holds how it is done (cli/posix/, cli/windows/).
#pragma once

#include <memory>

namespace cli {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Waits up to `seconds` (0: just looks); true when asked to stop.
    bool wait(double seconds);

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

}  // namespace cli
