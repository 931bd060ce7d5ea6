// pp_sim's command language: any line a trainer (or a script gone wrong) may type, to a
// counter alone and to a bus of two (where "@ADDRESS" picks one).
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/SimBus.h"
#include "sim/SimCounter.h"
#include "sim/SimScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::SimCounter counter;
    sim::SimBus bus;
    bus.add(proto::Framing::Addressed, 1);
    bus.add(proto::Framing::Addressed, 2);
    std::string reply;
    std::string line;
    // One command a line, as standard input gives them.
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            sim::RunScriptLine(counter, line, &reply);
            sim::RunBusLine(bus, line, &reply);
            line.clear();
        } else {
            line += static_cast<char>(data[i]);
        }
    }
    sim::DescribeCounter(counter);
    return 0;
}
