// Opening the chosen interface through the links' one connection, as the window does, with
// what fails put in words; and listing what could be opened. The only part of pp_ctl that
// knows the links.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "links/Connection.h"
#include "links/Interfaces.h"
#include "links/Listing.h"
#include "protocol/Link.h"

namespace cli {

// pp_ctl's view of a connection; commands and their tests see only this.
class Connection {
public:
    virtual ~Connection() = default;
    virtual proto::Link& link() = 0;
    // The line speed after the counter took a new one: the serial port is opened again at it,
    // a converter is set to it. false, with the reason, when that fails.
    virtual bool changeSpeed(int baud, std::string* error) = 0;
    // false where the line keeps the speed it has (a raw TCP port): a change is refused.
    virtual bool canChangeSpeed() const { return true; }
    // A port reached over the network: reads come in chunks, times are their arrival's, and
    // every wait for an answer is longer by allowance().
    virtual bool remote() const { return false; }
    virtual std::chrono::milliseconds allowance() const { return std::chrono::milliseconds(0); }
    // The total time-out of the next reads, for a scan that waits as long as the line needs;
    // the window's time-outs hold until this is called.
    virtual void setReadTimeout(std::chrono::milliseconds total) = 0;
    // Reads that also end once the line has paused this long after a byte, so that frames close
    // together come in reads of their own (sniff's time stamps); a link that cannot tell pauses
    // keeps the total alone.
    virtual void setReadSlice(std::chrono::milliseconds total, std::chrono::milliseconds /*pause*/) {
        setReadTimeout(total);
    }
    // The driver's low latency while the returned guard lives (see links/LowLatency.h); the
    // guard says whether the driver took it.
    using Held = links::Connection::Held;
    virtual std::unique_ptr<Held> holdLowLatency() = 0;
    // false once the port or converter has gone away (unplugged, the far end of a pty closed).
    virtual bool alive() = 0;
    // "serial port /dev/pts/3, 19200 bit/s" or "converter \"RS485\" (serial FT1234), 19200 bit/s".
    virtual std::string describe() const = 0;
    const links::Interface& iface() const { return *iface_; }

protected:
    explicit Connection(const links::Interface& iface) : iface_(&iface) {}

private:
    const links::Interface* iface_;
};

// Why the interface could not be opened, for people: what was tried and what stood in the
// way (not found, busy, no permission).
struct OpenFailure {
    std::string message;
    bool permission = false;
    bool refused = false;  // the port opened but refused its settings: the message says all
};

// nullptr and *failure when nothing could be opened.
std::unique_ptr<Connection> OpenConnection(const Target& target, OpenFailure* failure);

using links::ConverterEntry;
using links::SerialPortEntry;

std::vector<SerialPortEntry> ListSerialPorts();
std::vector<ConverterEntry> ListConverters();

}  // namespace cli
