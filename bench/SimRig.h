// One simulated counter at address 250 served on a pty inside the bench's own process, started
// once and shared by every benchmark of the program.
#pragma once

#include "sim/PtyServer.h"
#include "sim/SimCounter.h"

namespace bench {

struct SimRig {
    sim::SimCounter counter{proto::Framing::Addressed, 250};
    sim::PtyServer server{counter};
    bool ok = false;
    SimRig() {
        if (!server.open()) return;
        server.start();
        ok = true;
    }
};

inline SimRig& TheRig() {
    static SimRig rig;
    return rig;
}

}  // namespace bench
