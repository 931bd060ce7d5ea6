// The serial port link and the listing of the computer's serial ports. Portable; each system's
// half lives in links/<system>/ComPort.cpp.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "links/SysError.h"
#include "protocol/Link.h"

namespace links {

// Where the ports are looked for; tests point the roots at a fake tree.
struct PortSources {
    std::string sysRoot = "/sys";
    std::string devRoot = "/dev";
    std::string extraPorts;  // colon-separated device paths, from PP_EXTRA_PORTS
    // Remote ports the user listed (links/RemotePortsFile.h), whole: their names hold colons.
    std::vector<std::string> remotePorts = {};
    static PortSources FromEnvironment();
};

// The stable name the installed udev rule gives the counter's own converter (/dev/ppcounter).
// At most 9 characters, so Config.ini can keep it as the chosen port.
inline constexpr const char* kCounterLink = "ppcounter";

// Port names as the user sees them: relative to /dev when they lie there, else the full path.
// The system's ports first, sorted by device name without regard to letter case, then the
// counter's link when it is there, then the extra ports in the order given, then the remote
// ports listed.
std::vector<std::string> EnumerateComPorts(const PortSources& sources);

// The device path of a listed name: the devRoot followed by the name, or the name itself when
// it is a full path. Empty when the name is too long to be a path. On Windows \\.\ and the
// name (COM10 and up open only that way); devRoot is not used there.
std::string ComPortPath(const std::string& name, const std::string& devRoot = "/dev");

// Read and write time-outs of the open port, in milliseconds.
struct ComTimeouts {
    unsigned ReadIntervalTimeout = 0;
    unsigned ReadTotalTimeoutMultiplier = 0;
    unsigned ReadTotalTimeoutConstant = 0;
    unsigned WriteTotalTimeoutMultiplier = 0;
    unsigned WriteTotalTimeoutConstant = 0;
};

class ComPort : public proto::Link {
public:
    ComPort();
    ~ComPort() override;
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    // Opens the device exclusively, raw, 8N1, no flow control, DTR and RTS off, the given
    // speed (any whole number the driver takes), both queues purged; all time-outs 20 ms.
    // false when it cannot be opened, and then nothing is left open and lastError() says why.
    bool Open(const std::string& devicePath, int baud);
    bool IsOpen() const { return impl_ != nullptr; }
    // CloseHandle: closes the port; harmless when nothing is open.
    void CloseHandle();

    const ComTimeouts& Timeouts() const { return timeouts_; }
    // Other time-outs until the next Open, for faces that wait as long as the line needs (a bus
    // scan) rather than as the window does; Open sets the window's again.
    void SetTimeouts(const ComTimeouts& t) { timeouts_ = t; }
    // The driver's low-latency switch (see links/LowLatency.h); the state before, or nothing
    // when the port is closed or its driver has no such switch.
    std::optional<bool> SetLowLatency(bool on);
    // The open port still reaches its device: false once the device was unplugged or hung up
    // (the system refuses the handle we hold), or when nothing is open.
    bool StillAttached() const;

    void PurgeTx() override {}  // the exchange never purges the serial port
    void Write(const uint8_t* data, size_t n) override;
    // Ends when n bytes arrived, when more than the interval passes between two bytes, or
    // multiplier * n + constant after it began.
    size_t Read(uint8_t* data, size_t n) override;
    bool Close() override;
    // Reads away whatever arrived unasked (a late or over-long answer, line noise).
    std::vector<uint8_t> DiscardInput() override;

    // The last system call that failed since Open began: why the open failed, a speed the
    // driver refused (the port still opens), a device that went away during a transfer.
    const SysError& lastError() const { return lastError_; }

private:
    // The system's half.
    struct Impl;
    bool openSystem(const std::string& devicePath, int baud);
    void writeSystem(const uint8_t* data, size_t n, std::chrono::milliseconds total);
    size_t readSystem(uint8_t* data, size_t n, std::chrono::milliseconds total, std::chrono::milliseconds interval);
    std::vector<uint8_t> discardSystem();

    std::unique_ptr<Impl> impl_;  // while open
    ComTimeouts timeouts_{};
    SysError lastError_;
};

}  // namespace links
