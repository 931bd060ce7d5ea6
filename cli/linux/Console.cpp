// A Linux terminal takes UTF-8 as it is, and the arguments come in it.
#include "cli/Console.h"

#include <unistd.h>

namespace cli::sys {

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

bool ErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

struct ConsoleOutput::Impl {};
ConsoleOutput::ConsoleOutput() = default;
ConsoleOutput::~ConsoleOutput() = default;

}  // namespace cli::sys
