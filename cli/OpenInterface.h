// Opening the chosen interface the way the window does, and listing what could be opened.
// The only part of pp_ctl that knows the links.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "links/LowLatency.h"
#include "protocol/Interfaces.h"
#include "protocol/Link.h"

namespace cli {

class Connection {
public:
    virtual ~Connection() = default;
    virtual proto::Link& link() = 0;
    // The line speed after the counter took a new one: the serial port is opened again at it,
    // a converter is set to it. false, with the reason, when that fails.
    virtual bool changeSpeed(int baud, std::string* error) = 0;
    // The total time-out of the next reads, for a scan that waits as long as the line needs;
    // the window's time-outs hold until this is called.
    virtual void setReadTimeout(std::chrono::milliseconds total) = 0;
    // The driver's low latency while the returned guard lives (see links/LowLatency.h); the
    // guard says whether the driver took it.
    struct Held {
        virtual ~Held() = default;
        bool engaged = false;
    };
    virtual std::unique_ptr<Held> holdLowLatency() = 0;
    // false once the port or converter has gone away (unplugged, the far end of a pty closed).
    virtual bool alive() = 0;
    // "serial port /dev/pts/3, 19200 bit/s" or "converter \"RS485\" (serial FT1234), 19200 bit/s".
    virtual std::string describe() const = 0;
    const proto::Interface& iface() const { return *iface_; }

protected:
    explicit Connection(const proto::Interface& iface) : iface_(&iface) {}

private:
    const proto::Interface* iface_;
};

// The guard of a link's low latency, as a connection hands it out; both systems' halves use it.
template <class L>
struct HeldLatency : Connection::Held {
    explicit HeldLatency(L& link) : guard(link) { engaged = guard.engaged(); }
    links::LowLatency guard;
};

// Why the interface could not be opened, for people: what was tried and what stood in the
// way (not found, busy, no permission).
struct OpenFailure {
    std::string message;
    bool permission = false;
};

// nullptr and *failure when nothing could be opened.
std::unique_ptr<Connection> OpenConnection(const Target& target, OpenFailure* failure);

struct SerialPortEntry {
    std::string name;  // as --port takes it
    std::string path;
};
struct ConverterEntry {
    std::string device;   // ttyUSB0
    std::string product;  // the USB product string, which the interfaces look for
    std::string serial;
    const proto::Interface* serves = nullptr;  // the first interface that would take it
};

std::vector<SerialPortEntry> ListSerialPorts();
std::vector<ConverterEntry> ListConverters();

}  // namespace cli
