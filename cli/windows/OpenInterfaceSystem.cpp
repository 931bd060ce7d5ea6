// Ports as Windows names them.
#include "cli/OpenInterfaceSystem.h"

namespace cli::sys {

ExamplePorts PortExamples() { return {"COM3", "COM4", "COM3, COM12", "COM3, COM12 or \\\\.\\COM3"}; }

}  // namespace cli::sys
