// Opening the chosen interface as the window does: a serial port by its name, a converter by
// the descriptions of the interface. The links are used here and in the system halves only.
#include "cli/OpenInterface.h"

#include <string_view>

#include "cli/OpenInterfaceSystem.h"
#include "links/ComPort.h"
#include "links/FtdiLink.h"
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;

// The window's converter read time-out.
constexpr uint32_t kConverterReadMs = 500;

// The reason the links kept for a failed open, as a person needs it.
std::string Reason(const links::SysError& e, bool* permission, bool* refused = nullptr) {
    switch (e.failure) {
    case links::SysFailure::NotFound: return Text(Msg::OpenNotFound);
    case links::SysFailure::NoPermission: *permission = true; return Text(Msg::OpenNoPermission);
    case links::SysFailure::Busy: return Text(Msg::OpenBusy);
    case links::SysFailure::NotATerminal: return Text(Msg::OpenNotATerminal);
    case links::SysFailure::None:
    case links::SysFailure::Other: break;
    }
    // The system's own words for the failure, as it gives them.
    const std::string message = e.message.empty() ? Text(Msg::OpenFailed) : e.message;
    // A port that opened but refused what it was asked for: say what it refused.
    if (!e.call.empty() && e.call.rfind("open ", 0) != 0) {
        if (refused) *refused = true;
        return Text(Msg::OpenRefused, {e.call, message});
    }
    return message;
}

class SerialConnection : public Connection {
public:
    SerialConnection(const proto::Interface& iface, std::string path, int baud)
        : Connection(iface), path_(std::move(path)), baud_(baud) {}

    bool open(OpenFailure* failure) {
        if (!port_.Open(path_, baud_)) {
            failure->message =
                Text(Msg::OpenSerialPort, {sys::SerialPortShown(path_), Reason(port_.lastError(), &failure->permission, &failure->refused)});
            return false;
        }
        identity_ = sys::SerialPortIdentity(path_);
        return true;
    }

    proto::Link& link() override { return port_; }
    void setReadTimeout(std::chrono::milliseconds total) override {
        links::ComTimeouts t = port_.Timeouts();
        t.ReadIntervalTimeout = 0;
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = static_cast<unsigned>(total.count());
        port_.SetTimeouts(t);
    }
    void setReadSlice(std::chrono::milliseconds total, std::chrono::milliseconds pause) override {
        links::ComTimeouts t = port_.Timeouts();
        t.ReadIntervalTimeout = static_cast<unsigned>(pause.count());
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = static_cast<unsigned>(total.count());
        port_.SetTimeouts(t);
    }
    std::unique_ptr<Held> holdLowLatency() override { return std::make_unique<HeldLatency<links::ComPort>>(port_); }

    bool changeSpeed(int baud, std::string* error) override {
        const std::string was = describe();
        const uint64_t device = identity_;
        baud_ = baud;
        OpenFailure f;
        if (open(&f)) return true;
        // The port was open a moment ago: its device gone is the port going away, not a name
        // that was never there.
        const bool gone = device != 0 && sys::SerialPortIdentity(path_) != device;
        *error = gone ? Text(Msg::PortWentAway, {was}) : f.message;
        return false;
    }

    // An unplugged adapter or a closed pty takes its device with it.
    // A port the system could not name at the open (wine's late-mapped ports) cannot be told
    // gone by its name: only a closed handle says so then.
    bool alive() override {
        return port_.StillAttached() && (identity_ == 0 || sys::SerialPortIdentity(path_) == identity_);
    }

    std::string describe() const override { return Text(Msg::LineSerialPort, {sys::SerialPortShown(path_), std::to_string(baud_)}); }

private:
    links::ComPort port_;
    std::string path_;
    int baud_;
    uint64_t identity_ = 0;
};

class ConverterConnection : public Connection {
public:
    ConverterConnection(const proto::Interface& iface, int baud)
        : Connection(iface), driver_(sys::MakeConverterDriver()), link_(*driver_), baud_(baud) {}

    bool open(OpenFailure* failure) {
        // The interface's converters in order, as the window tries them.
        links::SysError why;
        for (std::string_view d : iface().converters) {
            if (d.empty()) continue;
            if (link_.Open(std::string(d).c_str())) {
                description_ = d;
                break;
            }
            // A converter that is there but could not be had says more than a later miss.
            if (!why.failed() || why.failure == links::SysFailure::NotFound) why = link_.lastError();
        }
        if (description_.empty()) {
            *failure = WhyNot(why);
            return false;
        }
        if (!link_.DeviceInfo(&serial_)) {
            failure->message = Text(Msg::OpenConverterGone, {description_});
            return false;
        }
        link_.SetTimeouts(kConverterReadMs, 0);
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
        if (driver_->SetBaudRate(link_.FtdiHandle(), static_cast<uint32_t>(baud)) == links::FT_OK) return true;
        *error = Text(Msg::OpenConverterSpeed, {description_, std::to_string(baud)});
        return false;
    }

    bool alive() override { return link_.DeviceInfo(); }

    std::string describe() const override {
        if (iface().speedChosen) return Text(Msg::LineConverterSpeed, {description_, serial_, std::to_string(baud_)});
        return Text(Msg::LineConverter, {description_, serial_});
    }

private:
    OpenFailure WhyNot(const links::SysError& why) const {
        std::string wanted;
        for (std::string_view d : iface().converters) {
            if (d.empty()) continue;
            // Appended piece by piece: GCC 12 at -O3 warns falsely on "\"" + std::string(d).
            std::string quoted(1, '"');
            quoted.append(d).push_back('"');
            wanted = wanted.empty() ? quoted : Text(Msg::OpenConverterOr, {wanted, quoted});
        }
        OpenFailure f;
        if (why.failed() && why.failure != links::SysFailure::NotFound)
            f.message = Text(Msg::OpenConverter, {wanted, why.call, Reason(why, &f.permission)});
        else
            f.message = Text(Msg::OpenNoConverter, {wanted, iface().key});
        const std::string advice = sys::ConverterDriverAdvice(*driver_);
        if (!advice.empty()) f.message += "\npp_ctl: " + advice;
        return f;
    }

    std::unique_ptr<links::FtdiDriver> driver_;
    links::FtdiLink link_;
    int baud_;
    std::string description_;
    std::string serial_;
};

}  // namespace

std::unique_ptr<Connection> OpenConnection(const Target& target, OpenFailure* failure) {
    const proto::Interface& iface = *target.iface;
    if (iface.link == proto::LinkKind::Serial) {
        const std::string path = sys::SerialPortPath(target.port, &failure->message);
        if (path.empty()) return nullptr;
        auto c = std::make_unique<SerialConnection>(iface, path, target.baud);
        if (!c->open(failure)) return nullptr;
        return c;
    }
    auto c = std::make_unique<ConverterConnection>(iface, target.baud);
    if (!c->open(failure)) return nullptr;
    return c;
}

std::vector<SerialPortEntry> ListSerialPorts() { return sys::SerialPorts(); }

std::vector<ConverterEntry> ListConverters() {
    std::vector<ConverterEntry> out = sys::Converters();
    for (ConverterEntry& c : out)
        for (const proto::Interface& i : proto::Interfaces)
            for (std::string_view wanted : i.converters)
                if (!c.serves && !wanted.empty() && wanted == c.product) c.serves = &i;
    return out;
}

}  // namespace cli
