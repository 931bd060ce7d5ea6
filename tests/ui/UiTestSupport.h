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

#include "links/Comport.h"
#include "links/FtdiDriver.h"
#include "protocol/Clock.h"
#include "ui/PP_Conf.h"

namespace ui_test {

namespace fs = std::filesystem;

// No converter is ever there.
class NoFtdi : public links::FtdiDriver {
public:
    links::FT_STATUS OpenByDescription(const char*, links::FT_HANDLE*) override { return links::FT_DEVICE_NOT_FOUND; }
    links::FT_STATUS GetDeviceInfo(links::FT_HANDLE, char*, char*) override { return links::FT_INVALID_HANDLE; }
    links::FT_STATUS SetTimeouts(links::FT_HANDLE, uint32_t, uint32_t) override { return links::FT_INVALID_HANDLE; }
    links::FT_STATUS SetBaudRate(links::FT_HANDLE, uint32_t) override { return links::FT_INVALID_HANDLE; }
    links::FT_STATUS SetDataCharacteristics(links::FT_HANDLE, uint8_t, uint8_t, uint8_t) override {
        return links::FT_INVALID_HANDLE;
    }
    links::FT_STATUS Purge(links::FT_HANDLE, uint32_t) override { return links::FT_INVALID_HANDLE; }
    links::FT_STATUS Write(links::FT_HANDLE, const void*, uint32_t, uint32_t* written) override {
        *written = 0;
        return links::FT_INVALID_HANDLE;
    }
    links::FT_STATUS Read(links::FT_HANDLE, void*, uint32_t, uint32_t* read) override {
        *read = 0;
        return links::FT_INVALID_HANDLE;
    }
    links::FT_STATUS Close(links::FT_HANDLE) override { return links::FT_INVALID_HANDLE; }
};

class FixedClock : public proto::Clock {
public:
    proto::TimeOfDay now() const override { return {12, 34, 56}; }
};

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "pp-ui-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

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

    FormRig() {
        fs::create_directories(dir.path() / "sys");
        fs::create_directories(configDir);
    }

    links::PortSources ports(const std::string& extra) const {
        links::PortSources s;
        s.sysRoot = (dir.path() / "sys").string();
        s.devRoot = "/dev";
        s.extraPorts = extra;
        return s;
    }

    std::unique_ptr<ui::TForm1> start(const std::string& extraPorts = kTwoPorts, const fs::path& configPath = {}) {
        return std::make_unique<ui::TForm1>(
            ui::Environment{ftdi, clock, ports(extraPorts), (configPath.empty() ? config : configPath).string()});
    }
};

}  // namespace ui_test
