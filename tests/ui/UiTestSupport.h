// What the window tests share: an FTDI backend with no converters, a fixed clock, a temporary
// directory, and a TForm1 started on them with its own Config.ini and port list.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "links/ComPort.h"
#include "links/FtdiDriver.h"
#include "protocol/Clock.h"
#include "tests/support/SimFtdiDriver.h"
#include "tests/support/TestSupport.h"
#include "ui/PP_Conf.h"

namespace ui_test {

namespace fs = std::filesystem;

// No converter is ever there; the clock and the folder are the shared ones.
using NoFtdi = testing_support::SimFtdiDriver;
using testing_support::FixedClock;
using testing_support::TempDir;

inline std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline constexpr const char* kTwoPorts = "/dev/ttyS0:/dev/ttyUSB0";  // listed as ttyS0, ttyUSB0

// A TForm1 whose only ports are the extra ones given (sysRoot is empty) and whose Config.ini
// lives in a fresh directory.
struct FormRig {
    TempDir dir;
    NoFtdi ftdi;
    FixedClock clock;
    fs::path configDir = dir.path() / "cfg";
    fs::path config = configDir / "Config.ini";
    std::vector<std::string> remotePorts;  // as RemotePorts.txt would list them

    FormRig() {
        fs::create_directories(dir.path() / "sys");
        fs::create_directories(configDir);
    }

    links::PortSources ports(const std::string& extra) const {
        links::PortSources s;
        s.sysRoot = (dir.path() / "sys").string();
        s.devRoot = "/dev";
        s.extraPorts = extra;
        s.remotePorts = remotePorts;
        return s;
    }

    std::unique_ptr<ui::TForm1> start(const std::string& extraPorts = kTwoPorts, const fs::path& configPath = {}) {
        return std::make_unique<ui::TForm1>(
            ui::Environment{ftdi, clock, ports(extraPorts), (configPath.empty() ? config : configPath).string()});
    }
};

}  // namespace ui_test
