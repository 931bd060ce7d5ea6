// What pp_ctl takes from the system before any command: its arguments in UTF-8, and standard
// output and error written so that a person reads them right on the terminal they go to.
// Each system's half lives in cli/<system>/Console.cpp.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cli {

// A file named in UTF-8, as every name pp_ctl is given; on Windows opened by its wide name.
inline std::filesystem::path FileName(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

namespace sys {

// The arguments after the program's name, in UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);

// Whether standard error goes to a terminal a person watches (a console on Windows; the NUL
// device, which the C library also calls a character device, is none).
bool ErrorIsTerminal();

// For as long as it lives, standard output and error that reach a console show the UTF-8 the
// program writes as the console needs it; redirected to a file or a pipe they stay UTF-8 bytes.
class ConsoleOutput {
public:
    ConsoleOutput();
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sys
}  // namespace cli
