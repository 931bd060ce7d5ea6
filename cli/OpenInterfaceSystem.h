// How this system's users name ports, for pp_ctl's help and messages; each system's half
// (cli/linux/, cli/windows/) says it.
#pragma once

namespace cli::sys {

struct ExamplePorts {
    const char* first;   // ttyUSB0, COM3
    const char* second;  // another port of the same kind
    const char* listed;  // the kinds `pp_ctl ports` shows, for "--port NAME"
    const char* any;     // every way of naming one, for a message
};
ExamplePorts PortExamples();

}  // namespace cli::sys
