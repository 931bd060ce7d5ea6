// The links are used here only: the Windows half of pp_ctl's connections. COM ports by the
// names Windows lists, converters through ftd2xx.dll or their COM port.
#include "cli/Connection.h"

#include <algorithm>

#include "links/Comport.h"
#include "links/FtdiLink.h"
#include "links/windows/FtdiWindows.h"
#include "links/windows/Win32.h"

namespace cli {

namespace {

// The window's converter read time-out.
constexpr uint32_t kConverterReadMs = 500;

// The reason of a failed open, in the same words as on Linux.
std::string Reason(const links::SysError& e, bool* permission) {
    // Maps the failure kind to the same short words as on Linux; *permission is set only for
    // NoPermission and left as it was otherwise, and any other failure falls back to the system's
    // message, or "failed" when that is empty.
    switch (e.failure) {
    case links::SysFailure::NotFound: return "not found";
    case links::SysFailure::NoPermission: *permission = true; return "no permission";
    case links::SysFailure::Busy: return "busy: another program has it open";
    default: return e.message.empty() ? "failed" : e.message;
    }
}

// "COM3" of "\\.\COM3".
std::string DosName(const std::string& path) {
    // Keeps the text after the last backslash; a path without one comes back whole, so "COM3"
    // stays "COM3".
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Holds one ComPort opened at path_ and baud_; OpenConnection calls open before handing the
// connection out, so link() always refers to a port that opened once.
class SerialConnection : public Connection {
public:
    SerialConnection(const proto::Interface& iface, std::string path, int baud)
        : Connection(iface), path_(std::move(path)), baud_(baud) {}

    // On failure the message names the path and the reason, and Reason sets the permission flag
    // for access errors.
    bool open(OpenFailure* failure) {
        if (!port_.Open(path_, baud_)) {
            failure->message = "cannot open the serial port " + path_ + ": " + Reason(port_.lastError(), &failure->permission);
            return false;
        }
        return true;
    }

    proto::Link& link() override { return port_; }

    // The new speed is stored first, because open reads baud_; a failed reopen reports the same
    // message as a failed first open.
    bool changeSpeed(int baud, std::string* error) override {
        baud_ = baud;
        OpenFailure f;
        if (open(&f)) return true;
        *error = f.message;
        return false;
    }

    // Both checks must pass: the port object must still be open and QueryDosDeviceW must still
    // resolve the short COM name.
    bool alive() override {
        // An unplugged adapter takes its COM name with it.
        wchar_t target[512];
        return port_.IsOpen() &&
               ::QueryDosDeviceW(links::sys::Widen(DosName(path_)).c_str(), target, sizeof target / sizeof *target) != 0;
    }

    std::string describe() const override { return "serial port " + path_ + ", " + std::to_string(baud_) + " bit/s"; }

private:
    links::ComPort port_;
    std::string path_;
    int baud_;
};

// driver_ is declared before link_, so it is constructed first and link_(driver_) receives a built
// driver; swapping those members would hand link_ an unconstructed driver.
class ConverterConnection : public Connection {
public:
    ConverterConnection(const proto::Interface& iface, int baud) : Connection(iface), link_(driver_), baud_(baud) {}

    bool open(OpenFailure* failure) {
        // The interface's converters in order, as the window tries them.
        links::SysError why;
        // Empty descriptions are skipped, and the first description that opens wins; if none
        // opens, description_ stays empty, which is the signal checked below.
        for (std::string_view d : iface().converters) {
            if (d.empty()) continue;
            if (link_.Open(std::string(d).c_str())) {
                description_ = d;
                break;
            }
            // A converter that is there but could not be had says more than a later miss.
            if (!why.failed() || why.failure == links::SysFailure::NotFound) why = link_.lastError();
        }
        // why holds the most telling error seen, which WhyNot turns into a message.
        if (description_.empty()) {
            *failure = WhyNot(why);
            return false;
        }
        // DeviceInfo also fills serial_, which describe shows.
        if (!link_.DeviceInfo(&serial_)) {
            failure->message = "the converter \"" + description_ + "\" went away while it was opened";
            return false;
        }
        link_.SetTimeouts(kConverterReadMs, 0);
        // Speed and 8N1 framing are set only when the interface has a chosen speed; otherwise the
        // converter keeps its own settings.
        if (iface().speedChosen) {
            link_.SetBaudRate(static_cast<uint32_t>(baud_));
            link_.SetDataCharacteristics(links::FT_BITS_8, links::FT_STOP_BITS_1, links::FT_PARITY_NONE);
        }
        return true;
    }

    proto::Link& link() override { return link_; }

    // Goes straight to the driver with the open handle instead of reopening the way the serial
    // port does.
    bool changeSpeed(int baud, std::string* error) override {
        baud_ = baud;
        if (driver_.SetBaudRate(link_.FtdiHandle(), static_cast<uint32_t>(baud)) == links::FT_OK) return true;
        *error = "cannot set the converter \"" + description_ + "\" to " + std::to_string(baud) + " bit/s";
        return false;
    }

    bool alive() override { return link_.DeviceInfo(); }

    // Mentions the speed only under the same speedChosen condition that open uses to set it.
    std::string describe() const override {
        std::string s = "converter \"" + description_ + "\" (serial " + serial_ + ")";
        if (iface().speedChosen) s += ", " + std::to_string(baud_) + " bit/s";
        return s;
    }

private:
    // Quotes each non-empty description and joins them with " or ", for example "A" or "B". Any
    // failure other than NotFound reports its reason; otherwise the message says none was found
    // for the interface's key.
    OpenFailure WhyNot(const links::SysError& why) const {
        std::string wanted;
        for (std::string_view d : iface().converters)
            if (!d.empty()) wanted += (wanted.empty() ? "\"" : " or \"") + std::string(d) + "\"";
        OpenFailure f;
        if (why.failed() && why.failure != links::SysFailure::NotFound) {
            f.message = "cannot open the converter " + wanted + ": " + Reason(why, &f.permission);
            return f;
        }
        f.message = "no converter " + wanted + " found for " + std::string(iface().key) + ": not found";
        return f;
    }

    links::WindowsFtdiDriver driver_;
    links::FtdiLink link_;
    int baud_;
    std::string description_;
    std::string serial_;
};

}  // namespace

// Serial interfaces need a named port, turned into a full path by ComPortPath; every other link
// kind goes through a converter. Each failure returns null with *failure filled.
std::unique_ptr<Connection> OpenConnection(const Target& target, OpenFailure* failure) {
    const proto::Interface& iface = *target.iface;
    if (iface.link == proto::LinkKind::Serial) {
        if (target.port.empty()) {
            failure->message = "cannot open the serial port: no port named: not found";
            return nullptr;
        }
        auto c = std::make_unique<SerialConnection>(iface, links::ComPortPath(target.port), target.baud);
        if (!c->open(failure)) return nullptr;
        return c;
    }
    auto c = std::make_unique<ConverterConnection>(iface, target.baud);
    if (!c->open(failure)) return nullptr;
    return c;
}

// Each COM name fills both fields of the entry.
std::vector<SerialPortEntry> ListSerialPorts() {
    std::vector<SerialPortEntry> out;
    for (const std::string& name : links::EnumerateComPorts(links::PortSources::FromEnvironment()))
        out.push_back({name, name});
    return out;
}

// The converters' COM ports; with the maker's driver the same converters are reached by their
// description, so the listing serves either way.
std::vector<ConverterEntry> ListConverters() {
    std::vector<ConverterEntry> out;
    // serves points at the first interface, in proto::Interfaces order, that lists this product
    // among its converters; the !c.serves test keeps that first match, and serves stays unset when
    // no interface lists the product.
    for (const links::ConverterPort& p : links::ListConverterPorts()) {
        ConverterEntry c;
        c.device = p.port;
        c.product = p.description;
        c.serial = p.serial;
        for (const proto::Interface& i : proto::Interfaces)
            for (std::string_view d : i.converters)
                if (!c.serves && !d.empty() && d == c.product) c.serves = &i;
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace cli
