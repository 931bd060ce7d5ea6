// The connection a face asks for by what the user chose: an interface, a port's name, a speed.
// One object opens with the one open sequence, exchanges, changes speed, tells whether its
// device is still there and describes itself; the kinds behind it (a serial port, a converter)
// each live in a file pair of their own and a row of the table in Connection.cpp.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "links/ComPort.h"
#include "links/FtdiDriver.h"
#include "links/Interfaces.h"
#include "links/SysError.h"
#include "protocol/Link.h"

namespace links {

// The read time-out a converter gets when it opens; a port's are its own (ComPort::Open).
inline constexpr std::chrono::milliseconds kConverterReadTimeout{500};

// What the user chose.
struct LinkChoice {
    const Interface* iface = nullptr;
    std::string port;  // on a port interface: as listed or typed (ttyUSB0, pts/3, /dev/ttyS0, COM3)
    int baud = 0;      // on an RS485 interface; 0 leaves a converter's speed as it is
    // A remote port's allowance for the far line, instead of the round trip it measures.
    std::optional<std::chrono::milliseconds> netAllowance = std::nullopt;
};

// Where connections find their devices, given once by a face: the converter driver chosen at
// start, and where ports are looked for.
struct LinkPlaces {
    FtdiDriver& converters;
    PortSources ports = {};
    DriverNote converterNote = {};  // told when no converter is found
};

// Why an open or a speed change failed, as facts; a face puts them in words.
struct OpenError {
    enum class Stage {
        None,
        PortName,       // the name can be no port here (too long; none given on Windows)
        Port,           // the port did not open, or refused its settings: error says which call
        Converter,      // no converter of the interface's descriptions opened: error is the telling one
        ConverterGone,  // a converter opened but failed the liveness test at once
        Speed,          // a converter refused the new speed
        PortGone,       // a port open a moment ago did not open again: its device has gone
        SpeedFixed,     // a raw TCP port: the far line's speed cannot be changed from here
    };
    Stage stage = Stage::None;
    SysError error;
    std::string device;  // the port's path, or the converter's description
    int baud = 0;        // the speed a converter (or a remote port) refused
    DriverNote driver;   // Converter: what about the driver the user must know

    static OpenError At(Stage stage, SysError error, std::string device = {}, int baud = 0) {
        OpenError e;
        e.stage = stage;
        e.error = std::move(error);
        e.device = std::move(device);
        e.baud = baud;
        return e;
    }
};

// What the open says between its steps, in order; the window logs there.
class OpenSteps {
public:
    virtual ~OpenSteps() = default;
    // The device opened; its liveness test and its settings follow.
    virtual void opened() {}
    // A converter passed the liveness test with this serial number; its settings follow.
    virtual void identified(const std::string& /*serialNumber*/) {}
};

// What a connection says of itself for messages; a face words it by the kind.
struct LinkDescription {
    enum class What { SerialPort, Converter, RemotePort } what = What::SerialPort;
    std::string device;        // the port's path, the converter's description, or a remote port's name
    std::string serialNumber;  // a converter's
    int baud = 0;
    bool speedShown = true;    // false for a converter whose speed is not chosen, and raw TCP
};

struct LinkKind;

class Connection {
public:
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens what the choice names, replacing what this connection had open. A port opens at the
    // speed with its own time-outs. A converter is tried by the interface's descriptions in
    // order; the one that opens passes the liveness test, gets kConverterReadTimeout and, on an
    // interface whose speed is chosen, the speed (when one is given) and 8 data bits, 1 stop bit,
    // no parity. false with *error when that fails; a converter that failed its liveness test
    // stays open, as a handle that does nothing.
    virtual bool open(const LinkChoice& choice, OpenError* error, OpenSteps* steps = nullptr) = 0;
    virtual proto::Link& link() = 0;
    // The line speed after the counter took a new one: a port is opened again at it, a
    // converter is set to it.
    virtual bool changeSpeed(int baud, OpenError* error) = 0;
    // false where the speed stays as it is (raw TCP): a change to another is refused.
    virtual bool canChangeSpeed() const { return true; }
    // A remote port: the time added to every wait for an answer (the round trip measured at
    // the open, or the one the choice gave); reads there come in chunks.
    virtual bool remote() const { return false; }
    virtual std::chrono::milliseconds netAllowance() const { return std::chrono::milliseconds(0); }
    // The total time-out of the next reads, for a scan that waits as long as the line needs;
    // the time-outs of the open hold until this is called.
    virtual void setReadTimeout(std::chrono::milliseconds total) = 0;
    // Reads that also end once the line has paused this long after a byte, so that frames close
    // together come in reads of their own; a link that cannot tell pauses keeps the total alone.
    virtual void setReadSlice(std::chrono::milliseconds total, std::chrono::milliseconds /*pause*/) {
        setReadTimeout(total);
    }
    // The driver's low latency while the returned guard lives (see links/LowLatency.h); the
    // guard says whether the driver took it.
    struct Held {
        virtual ~Held() = default;
        bool engaged = false;
    };
    virtual std::unique_ptr<Held> holdLowLatency() = 0;
    // false once the device has gone away (unplugged, the far end of a pty closed): a
    // converter's liveness test, a port's handle and identity.
    virtual bool alive() = 0;
    // Closes; false when the driver refused (a converter) or nothing was open (a port).
    virtual bool close() = 0;
    virtual bool isOpen() const = 0;
    virtual LinkDescription describe() const = 0;

    // The interface of the last open (the one made with, before any).
    const Interface& iface() const { return *choice_.iface; }
    const LinkKind& kind() const { return *kind_; }

protected:
    Connection(const LinkKind& kind, const LinkChoice& choice) : kind_(&kind), choice_(choice) {}
    const LinkChoice& choice() const { return choice_; }
    void choose(const LinkChoice& c) { choice_ = c; }

private:
    const LinkKind* kind_;
    LinkChoice choice_;
};

// A row of the table of link kinds: which choices it takes and how it makes a connection.
struct LinkKind {
    const char* name;
    bool (*takes)(const LinkChoice& choice);
    std::unique_ptr<Connection> (*make)(const LinkKind& kind, const LinkChoice& choice, const LinkPlaces& places);
};

// The kind that serves the choice (the first row that takes it); nullptr without an interface.
const LinkKind* KindFor(const LinkChoice& choice);

// A closed connection for the choice, nullptr when no kind takes it.
std::unique_ptr<Connection> MakeConnection(const LinkChoice& choice, const LinkPlaces& places);

// Opens the choice on *slot, keeping the connection there when its kind serves the choice (a
// converter reopened releases the handle it held) and making one of the right kind otherwise.
// *slot is never left empty for a choice some kind takes.
bool OpenConnection(std::unique_ptr<Connection>* slot, const LinkChoice& choice, const LinkPlaces& places,
                    OpenError* error, OpenSteps* steps = nullptr);

}  // namespace links
