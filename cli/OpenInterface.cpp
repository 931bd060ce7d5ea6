// Opening the chosen interface through the links' connection, and putting in words what
// stood in the way. The links are used here and in the listings only.
#include "cli/OpenInterface.h"

#include <cstdlib>
#include <string_view>

#include "links/NoFtdiDriver.h"
#include "links/RemoteAddress.h"
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;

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

// What about the converter driver the user must know and do; empty when nothing.
std::string DriverAdvice(const links::DriverNote& note) {
    switch (note.what) {
    case links::DriverNote::What::LibraryMissing: return Text(Msg::OpenDriverMissing);
    case links::DriverNote::What::LibraryUnusable: return Text(Msg::OpenDriverUnusable, {note.why.text()});
    case links::DriverNote::What::None: break;
    }
    return {};
}

OpenFailure Words(const links::OpenError& e, const links::Interface& iface, const std::string& port) {
    using Stage = links::OpenError::Stage;
    OpenFailure f;
    switch (e.stage) {
    case Stage::PortName:
        f.message = Text(port.empty() ? Msg::OpenNoPortNamed : Msg::OpenPortNameTooLong);
        break;
    case Stage::Port:
    case Stage::PortGone:
        // A remote port's reasons are the network's and the server's, said as they are.
        if (links::IsRemotePortName(e.device)) {
            f.message = Text(Msg::OpenRemotePort, {e.device, e.error.message.empty() ? Text(Msg::OpenFailed) : e.error.message});
            break;
        }
        f.message = Text(Msg::OpenSerialPort, {e.device, Reason(e.error, &f.permission, &f.refused)}); break;
    case Stage::ConverterGone: f.message = Text(Msg::OpenConverterGone, {e.device}); break;
    case Stage::Speed:
        if (links::IsRemotePortName(e.device))
            f.message = Text(Msg::OpenRemoteSpeed, {e.device, std::to_string(e.baud), e.error.message});
        else
            f.message = Text(Msg::OpenConverterSpeed, {e.device, std::to_string(e.baud)});
        break;
    case Stage::SpeedFixed: f.message = Text(Msg::OpenSpeedFixed, {e.device, std::to_string(e.baud)}); break;
    case Stage::Converter:
    case Stage::None: {
        std::string wanted;
        for (std::string_view d : iface.converters) {
            if (d.empty()) continue;
            // Appended piece by piece: GCC 12 at -O3 warns falsely on "\"" + std::string(d).
            std::string quoted(1, '"');
            quoted.append(d).push_back('"');
            wanted = wanted.empty() ? quoted : Text(Msg::OpenConverterOr, {wanted, quoted});
        }
        if (e.error.failed() && e.error.failure != links::SysFailure::NotFound)
            f.message = Text(Msg::OpenConverter, {wanted, e.error.call, Reason(e.error, &f.permission)});
        else
            f.message = Text(Msg::OpenNoConverter, {wanted, iface.key});
        const std::string advice = DriverAdvice(e.driver);
        if (!advice.empty()) f.message += "\npp_ctl: " + advice;
        break;
    }
    }
    return f;
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Where ports and converters are looked for. PP_SYSFS_ROOT and PP_DEV_ROOT move the places
// (a fake tree in the tests); unset, they are the system's own.
links::PortSources Sources() {
    links::PortSources sources = links::PortSources::FromEnvironment();
    sources.sysRoot = EnvOr("PP_SYSFS_ROOT", sources.sysRoot);
    sources.devRoot = EnvOr("PP_DEV_ROOT", sources.devRoot);
    return sources;
}

class LinkConnection : public Connection {
public:
    LinkConnection(const links::Interface& iface, std::unique_ptr<links::FtdiDriver> driver, links::DriverNote note)
        : Connection(iface), driver_(std::move(driver)), places_{*driver_, Sources(), std::move(note)} {}

    bool open(const Target& target, OpenFailure* failure) {
        links::OpenError e;
        links::LinkChoice choice{&iface(), target.port, target.baud};
        if (target.netTimeoutMs) choice.netAllowance = std::chrono::milliseconds(*target.netTimeoutMs);
        if (links::OpenConnection(&c_, choice, places_, &e)) return true;
        *failure = Words(e, iface(), target.port);
        return false;
    }

    proto::Link& link() override { return c_->link(); }
    bool changeSpeed(int baud, std::string* error) override {
        const std::string was = describe();
        links::OpenError e;
        if (c_->changeSpeed(baud, &e)) return true;
        *error = e.stage == links::OpenError::Stage::PortGone ? Text(Msg::PortWentAway, {was}) : Words(e, iface(), {}).message;
        return false;
    }
    bool canChangeSpeed() const override { return c_->canChangeSpeed(); }
    bool remote() const override { return c_->remote(); }
    std::chrono::milliseconds allowance() const override { return c_->netAllowance(); }
    void setReadTimeout(std::chrono::milliseconds total) override { c_->setReadTimeout(total); }
    void setReadSlice(std::chrono::milliseconds total, std::chrono::milliseconds pause) override {
        c_->setReadSlice(total, pause);
    }
    std::unique_ptr<Held> holdLowLatency() override { return c_->holdLowLatency(); }
    bool alive() override { return c_->alive(); }

    std::string describe() const override {
        const links::LinkDescription d = c_->describe();
        const std::string baud = std::to_string(d.baud);
        if (d.what == links::LinkDescription::What::SerialPort) return Text(Msg::LineSerialPort, {d.device, baud});
        if (d.what == links::LinkDescription::What::RemotePort)
            return d.speedShown ? Text(Msg::LineRemotePort, {d.device, baud}) : Text(Msg::LineRemotePortRaw, {d.device});
        if (d.speedShown) return Text(Msg::LineConverterSpeed, {d.device, d.serialNumber, baud});
        return Text(Msg::LineConverter, {d.device, d.serialNumber});
    }

private:
    std::unique_ptr<links::FtdiDriver> driver_;
    links::LinkPlaces places_;
    std::unique_ptr<links::Connection> c_;
};

}  // namespace

std::unique_ptr<Connection> OpenConnection(const Target& target, OpenFailure* failure) {
    links::DriverNote note;
    std::unique_ptr<links::FtdiDriver> driver;
    // Only a converter needs the driver; the maker's library is not loaded for a port.
    if (target.iface->device == links::Device::Converter)
        driver = links::MakeFtdiDriver(Sources(), &note);
    else
        driver = std::make_unique<links::NoFtdiDriver>();
    auto c = std::make_unique<LinkConnection>(*target.iface, std::move(driver), std::move(note));
    if (!c->open(target, failure)) return nullptr;
    return c;
}

std::vector<SerialPortEntry> ListSerialPorts() { return links::ListSerialPorts(Sources()); }

std::vector<ConverterEntry> ListConverters() { return links::ListConverters(Sources()); }

}  // namespace cli
