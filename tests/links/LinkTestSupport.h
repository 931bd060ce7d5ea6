// Pseudo-terminals, temporary directories and a fake sysfs tree for the link and sim tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/support/Timing.h"

namespace linktest {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

inline Bytes Hex(const std::string& text) {
    Bytes b;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return b;
}

using testing_support::TempDir;
using testing_support::kSlack;
using testing_support::WaitUntil;

// The master side of a pty; the code under test opens slavePath().
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0) return;
        if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        char name[128];
        if (::ptsname_r(master_, name, sizeof name) == 0) slave_ = name;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { closeMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0 && !slave_.empty(); }
    int master() const { return master_; }
    const std::string& slavePath() const { return slave_; }
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    void send(const Bytes& b) const {
        size_t at = 0;
        while (at < b.size()) {
            const ssize_t w = ::write(master_, b.data() + at, b.size() - at);
            if (w > 0) at += static_cast<size_t>(w);
            else if (w < 0 && errno != EAGAIN && errno != EINTR) return;
        }
    }

    // What the slave side wrote, up to n bytes, waiting at most timeoutMs in all.
    Bytes receive(size_t n, int timeoutMs = 1000) const {
        Bytes out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            uint8_t buf[256];
            const ssize_t k = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
            if (k <= 0) break;
            out.insert(out.end(), buf, buf + k);
        }
        return out;
    }

private:
    int master_ = -1;
    std::string slave_;
};

// A sysfs and /dev look-alike: class/tty/<name>/device links into a devices tree shaped like
// the kernel's (usb device / interface / usb-serial port), product and serial files on the usb
// device, and device nodes that are symlinks to pty slaves.
class FakeSysfs {
public:
    explicit FakeSysfs(const fs::path& root) : root_(root) {
        fs::create_directories(sys() / "class" / "tty");
        fs::create_directories(dev());
    }
    fs::path sys() const { return root_ / "sys"; }
    fs::path dev() const { return root_ / "dev"; }
    fs::path classEntry(const std::string& tty) const { return sys() / "class" / "tty" / tty; }

    // A USB-serial converter behind ttyName. Returns the usb device directory.
    fs::path addUsbSerial(const std::string& ttyName, const std::string& product, const std::string& serial,
                          const std::string& nodeTarget) {
        const std::string usbName = "1-" + std::to_string(++usbCount_);
        const fs::path usbDev = sys() / "devices" / "pci0000:00" / "usb1" / usbName;
        const fs::path port = usbDev / (usbName + ":1.0") / ttyName;
        fs::create_directories(port);
        writeFile(usbDev / "product", product + "\n");
        writeFile(usbDev / "serial", serial + "\n");
        fs::create_directories(classEntry(ttyName));
        // Relative, as the kernel makes it.
        fs::create_directory_symlink(fs::relative(port, classEntry(ttyName)), classEntry(ttyName) / "device");
        if (!nodeTarget.empty()) fs::create_symlink(nodeTarget, dev() / ttyName);
        return usbDev;
    }

    // A tty with or without a device behind it; `type` as a serial8250 slot reports it.
    void addTty(const std::string& name, bool withDevice, int uartType = -1) {
        fs::create_directories(classEntry(name));
        if (withDevice) {
            const fs::path target = sys() / "devices" / "platform" / ("dev_" + name);
            fs::create_directories(target);
            fs::create_directory_symlink(target, classEntry(name) / "device");
        }
        if (uartType >= 0) writeFile(classEntry(name) / "type", std::to_string(uartType) + "\n");
    }

    static void writeFile(const fs::path& p, const std::string& text) {
        std::ofstream out(p, std::ios::binary);
        out << text;
    }

private:
    fs::path root_;
    int usbCount_ = 0;
};

inline long long MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace linktest
