// Ports as Linux names them.
#include "cli/OpenInterfaceSystem.h"

namespace cli::sys {

ExamplePorts PortExamples() { return {"ttyUSB0", "ttyUSB1", "ttyUSB0, pts/3", "ttyUSB0, pts/3 or /dev/ttyS0"}; }

}  // namespace cli::sys
