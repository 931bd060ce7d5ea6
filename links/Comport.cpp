// The serial port link on POSIX termios, and the port listing from sysfs.
#include "Comport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <strings.h>

#include "links/PollIo.h"
#include "links/TermiosSpeed.h"

namespace links {

namespace fs = std::filesystem;

namespace {

// Longest device path we accept; PATH_MAX less the terminator.
constexpr size_t kMaxPath = 4095;

// A serial8250 slot with no UART behind it reports port type 0 (PORT_UNKNOWN); the kernel
// creates such ttyS entries whether or not the hardware exists.
bool IsEmptyUartSlot(const fs::path& ttyDir) {
    std::ifstream in(ttyDir / "type");
    int type = -1;
    return in && (in >> type) && type == 0;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;  // a fixed order also for names differing only in case
}

}  // namespace

PortSources PortSources::FromEnvironment() {
    PortSources s;
    if (const char* extra = std::getenv("PP_EXTRA_PORTS")) s.extraPorts = extra;
    return s;
}

std::vector<std::string> EnumerateComPorts(const PortSources& sources) {
    std::vector<std::string> system;
    std::error_code ec;
    const fs::path classDir = fs::path(sources.sysRoot) / "class" / "tty";
    for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (ComPortPath(name, sources.devRoot).empty()) continue;
        // Virtual terminals and ptys have no device behind them; real ports do.
        std::error_code e2;
        if (!fs::exists(it->path() / "device", e2)) continue;
        if (IsEmptyUartSlot(it->path())) continue;
        system.push_back(name);
    }
    std::sort(system.begin(), system.end(), LessIgnoringCase);
    std::error_code e3;
    if (fs::exists(fs::path(sources.devRoot) / kCounterLink, e3)) system.push_back(kCounterLink);

    const std::string devPrefix = sources.devRoot + "/";
    size_t from = 0;
    const std::string& extra = sources.extraPorts;
    while (from <= extra.size()) {
        size_t to = extra.find(':', from);
        if (to == std::string::npos) to = extra.size();
        std::string path = extra.substr(from, to - from);
        from = to + 1;
        if (path.empty() || path.size() > kMaxPath) continue;
        if (path.size() > devPrefix.size() && path.compare(0, devPrefix.size(), devPrefix) == 0)
            path.erase(0, devPrefix.size());
        if (ComPortPath(path, sources.devRoot).empty()) continue;
        system.push_back(path);
    }
    return system;
}

std::string ComPortPath(const std::string& name, const std::string& devRoot) {
    std::string path = !name.empty() && name[0] == '/' ? name : devRoot + "/" + name;
    if (path.size() > kMaxPath) return {};
    return path;
}

ComPort::~ComPort() { CloseHandle(); }

bool ComPort::Open(const std::string& devicePath, int baud) {
    CloseHandle();
    timeouts_ = {20, 20, 20, 20, 20};
    if (devicePath.empty()) return false;

    // Non-blocking from the start: open must not wait for carrier, and every transfer is
    // bounded by poll() anyway.
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // TIOCEXCL keeps other openers out, but not root; the lock also refuses a port that
    // another program (or another link of ours) already holds.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;

    // From here on nothing is fatal: a port whose settings cannot be applied still counts as
    // open, and a missing answer then shows up as a short read.
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    if (baud > 0) SetLineSpeed(fd, static_cast<uint32_t>(baud));
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);  // fails on a pty, which has no modem lines
    ::tcflush(fd, TCIOFLUSH);
    return true;
}

void ComPort::CloseHandle() {
    if (fd_ < 0) return;
    // Exclusive mode belongs to the tty, not to our descriptor: it would outlive us while
    // anyone else keeps the device open.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

bool ComPort::Close() {
    if (fd_ < 0) return false;
    CloseHandle();
    return true;
}

void ComPort::Write(const uint8_t* data, size_t n) {
    if (fd_ < 0 || n == 0) return;
    const auto limit = static_cast<long long>(timeouts_.WriteTotalTimeoutMultiplier) * static_cast<long long>(n) +
                       timeouts_.WriteTotalTimeoutConstant;
    WriteUntil(fd_, data, n, IoClock::now() + std::chrono::milliseconds(limit));
}

size_t ComPort::Read(uint8_t* data, size_t n) {
    if (fd_ < 0 || n == 0) return 0;
    const auto limit = static_cast<long long>(timeouts_.ReadTotalTimeoutMultiplier) * static_cast<long long>(n) +
                       timeouts_.ReadTotalTimeoutConstant;
    // A device that went away gives the count it had; nothing waits for it.
    return ReadUntil(fd_, data, n, IoClock::now() + std::chrono::milliseconds(limit),
                     std::chrono::milliseconds(timeouts_.ReadIntervalTimeout))
        .count;
}

}  // namespace links
