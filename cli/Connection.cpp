// The links are used here only. PP_SYSFS_ROOT and PP_DEV_ROOT move the places where ports and
// converters are looked for (a fake tree in the tests); unset, they are /sys and /dev.
#include "cli/Connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "links/Comport.h"
#include "links/FtdiLink.h"
#include "links/linux/FtdiLinux.h"

namespace cli {

namespace {

// The window's converter read time-out.
constexpr uint32_t kConverterReadMs = 500;

// Returns the variable only when it is set and not empty, so PP_SYSFS_ROOT="" still gives /sys.
std::string EnvOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}
std::string SysRoot() { return EnvOr("PP_SYSFS_ROOT", "/sys"); }
std::string DevRoot() { return EnvOr("PP_DEV_ROOT", "/dev"); }

// The reason the links kept for a failed open, as a person needs it.
std::string Reason(const links::SysError& e, bool* permission) {
    // Only NoPermission sets *permission; None gives a bare "failed", and Other falls through to
    // the message the links kept.
    switch (e.failure) {
    case links::SysFailure::NotFound: return "not found";
    case links::SysFailure::NoPermission: *permission = true; return "no permission";
    case links::SysFailure::Busy: return "busy: another program has it open";
    case links::SysFailure::None: return "failed";
    case links::SysFailure::Other: break;
    }
    return e.message;
}

// A serial port at a path and speed; open() keeps the device number of the node so that alive()
// can tell the same node from one made again at that path.
class SerialConnection : public Connection {
public:
    SerialConnection(const proto::Interface& iface, std::string path, int baud)
        : Connection(iface), path_(std::move(path)), baud_(baud) {}

    bool open(OpenFailure* failure) {
        if (!port_.Open(path_, baud_)) {
            failure->message = "cannot open the serial port " + path_ + ": " + Reason(port_.lastError(), &failure->permission);
            return false;
        }
        struct stat st {};
        // The node's device number, kept for alive(); when stat fails, device_ keeps its earlier
        // value.
        if (::stat(path_.c_str(), &st) == 0) device_ = st.st_rdev;
        return true;
    }

    proto::Link& link() override { return port_; }

    // The interval and the multiplier are zeroed, so the read's bound comes from the total alone:
    // 300 ms sets the constant to 300.
    void setReadTimeout(std::chrono::milliseconds total) override {
        links::ComTimeouts t = port_.Timeouts();
        t.ReadIntervalTimeout = 0;
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = static_cast<unsigned>(total.count());
        port_.SetTimeouts(t);
    }
    std::unique_ptr<Held> holdLowLatency() override { return std::make_unique<HeldLatency<links::ComPort>>(port_); }

    // The speed changes by opening the port again through open() with the new baud_; when that
    // fails, *error takes open's message.
    bool changeSpeed(int baud, std::string* error) override {
        baud_ = baud;
        OpenFailure f;
        if (open(&f)) return true;
        *error = f.message;
        return false;
    }

    bool alive() override {
        // An unplugged adapter or a closed pty takes its device node with it.
        struct stat st {};
        // All three must hold: the port is open, the node is still there, and it is the same
        // device that was opened.
        return port_.IsOpen() && ::stat(path_.c_str(), &st) == 0 && st.st_rdev == device_;
    }

    std::string describe() const override { return "serial port " + path_ + ", " + std::to_string(baud_) + " bit/s"; }

private:
    links::ComPort port_;
    std::string path_;
    int baud_;
    dev_t device_ = 0;
};

// A converter found by the interface's descriptions; driver_ is declared before link_, so the
// driver exists when the link is built over it.
class ConverterConnection : public Connection {
public:
    ConverterConnection(const proto::Interface& iface, int baud)
        : Connection(iface), driver_(SysRoot(), DevRoot()), link_(driver_), baud_(baud) {}

    bool open(OpenFailure* failure) {
        // The interface's converters in order, as the window tries them.
        for (std::string_view d : iface().converters) {
            if (d.empty()) continue;
            if (link_.Open(std::string(d).c_str())) {
                description_ = d;
                break;
            }
        }
        if (description_.empty()) {
            *failure = WhyNot();
            return false;
        }
        // DeviceInfo fills serial_ for describe(); a failure here means the device vanished
        // between the open and the query.
        if (!link_.DeviceInfo(&serial_)) {
            failure->message = "the converter \"" + description_ + "\" went away while it was opened";
            return false;
        }
        link_.SetTimeouts(kConverterReadMs, 0);
        // The speed and the 8N1 framing are set only when the interface chooses a speed; otherwise
        // the converter keeps its own.
        if (iface().speedChosen) {
            link_.SetBaudRate(static_cast<uint32_t>(baud_));
            link_.SetDataCharacteristics(links::FT_BITS_8, links::FT_STOP_BITS_1, links::FT_PARITY_NONE);
        }
        return true;
    }

    proto::Link& link() override { return link_; }

    void setReadTimeout(std::chrono::milliseconds total) override {
        link_.SetTimeouts(static_cast<uint32_t>(total.count()), 0);
    }
    std::unique_ptr<Held> holdLowLatency() override { return std::make_unique<HeldLatency<links::FtdiLink>>(link_); }

    bool changeSpeed(int baud, std::string* error) override {
        baud_ = baud;
        // Set on the handle that is already open, with no reopen, unlike the serial port.
        if (driver_.SetBaudRate(link_.FtdiHandle(), static_cast<uint32_t>(baud)) == links::FT_OK) return true;
        *error = "cannot set the converter \"" + description_ + "\" to " + std::to_string(baud) + " bit/s";
        return false;
    }

    // DeviceInfo without an output succeeds only while the converter is still there.
    bool alive() override { return link_.DeviceInfo(); }

    std::string describe() const override {
        std::string s = "converter \"" + description_ + "\" (serial " + serial_ + ")";
        if (iface().speedChosen) s += ", " + std::to_string(baud_) + " bit/s";
        return s;
    }

private:
    // What the driver found in the way of the last description tried: none there, or one
    // there that could not be had.
    OpenFailure WhyNot() const {
        // With descriptions "A" and "B", wanted reads "A" or "B", each in quotes.
        std::string wanted;
        for (std::string_view d : iface().converters)
            if (!d.empty()) wanted += (wanted.empty() ? "\"" : " or \"") + std::string(d) + "\"";
        OpenFailure f;
        const links::SysError& e = link_.lastError();
        // A NotFound error, or no recorded failure at all, reads as not found; any other error
        // names the call that failed and its reason.
        if (e.failure == links::SysFailure::NotFound || !e.failed())
            f.message = "no converter " + wanted + " found for " + std::string(iface().key) + ": not found";
        else
            f.message = "cannot open the converter " + wanted + " (" + e.call + "): " + Reason(e, &f.permission);
        return f;
    }

    // The declaration order matters: link_ takes driver_ in its constructor.
    links::LinuxFtdiDriver driver_;
    links::FtdiLink link_;
    int baud_;
    std::string description_;
    std::string serial_;
};

}  // namespace

// A serial interface opens the named port under DevRoot; every other interface opens a converter.
// On failure it returns null, with *failure filled in.
std::unique_ptr<Connection> OpenConnection(const Target& target, OpenFailure* failure) {
    const proto::Interface& iface = *target.iface;
    if (iface.link == proto::LinkKind::Serial) {
        const std::string path = links::ComPortPath(target.port, DevRoot());
        // An empty path means the port name could not be made into a device path.
        if (path.empty()) {
            failure->message = "the port name is too long to be a device";
            return nullptr;
        }
        auto c = std::make_unique<SerialConnection>(iface, path, target.baud);
        if (!c->open(failure)) return nullptr;
        return c;
    }
    auto c = std::make_unique<ConverterConnection>(iface, target.baud);
    if (!c->open(failure)) return nullptr;
    return c;
}

std::vector<SerialPortEntry> ListSerialPorts() {
    // Sources come from the environment, but both roots are replaced by the PP_ variables so that
    // the tests' fake tree applies here too.
    links::PortSources sources = links::PortSources::FromEnvironment();
    sources.sysRoot = SysRoot();
    sources.devRoot = DevRoot();
    std::vector<SerialPortEntry> out;
    for (const std::string& name : links::EnumerateComPorts(sources))
        out.push_back({name, links::ComPortPath(name, sources.devRoot)});
    return out;
}

std::vector<ConverterEntry> ListConverters() {
    links::LinuxFtdiDriver driver(SysRoot(), DevRoot());
    std::vector<ConverterEntry> out;
    // Each device gets the first interface, in Interfaces order, that lists c.product among its
    // converters; later matches are ignored, and empty entries never match.
    for (const links::FtdiDriver::DeviceEntry& d : driver.ListDevices()) {
        ConverterEntry c{d.location, d.description, d.serialNumber};
        for (const proto::Interface& i : proto::Interfaces)
            for (std::string_view wanted : i.converters)
                if (!c.serves && !wanted.empty() && wanted == c.product) c.serves = &i;
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace cli
