#include "links/SerialConnection.h"

#include "links/HeldLowLatency.h"
#include "links/System.h"

namespace links {

namespace {

class SerialConnection : public Connection {
public:
    SerialConnection(const LinkKind& kind, const LinkChoice& choice, const LinkPlaces& places)
        : Connection(kind, choice), devRoot_(places.ports.devRoot) {}

    bool open(const LinkChoice& choice, OpenError* error, OpenSteps* steps) override {
        choose(choice);
        SysError why;
        path_ = sys::NamedPortPath(choice.port, devRoot_, &why);
        identity_ = 0;
        if (path_.empty()) {
            port_.CloseHandle();
            if (error) *error = OpenError::At(OpenError::Stage::PortName, why, choice.port);
            return false;
        }
        if (!port_.Open(path_, choice.baud)) {
            if (error) *error = OpenError::At(OpenError::Stage::Port, port_.lastError(), sys::MessagePortName(path_));
            return false;
        }
        identity_ = sys::PortIdentity(path_);
        if (steps) steps->opened();
        return true;
    }

    proto::Link& link() override { return port_; }

    bool changeSpeed(int baud, OpenError* error) override {
        const uint64_t device = identity_;
        LinkChoice c = choice();
        c.baud = baud;
        if (open(c, error, nullptr)) return true;
        // The port was open a moment ago: its device gone is the port going away, not a name
        // that was never there.
        if (error && device != 0 && sys::PortIdentity(path_) != device) error->stage = OpenError::Stage::PortGone;
        return false;
    }

    void setReadTimeout(std::chrono::milliseconds total) override {
        ComTimeouts t = port_.Timeouts();
        t.ReadIntervalTimeout = 0;
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = static_cast<unsigned>(total.count());
        port_.SetTimeouts(t);
    }
    void setReadSlice(std::chrono::milliseconds total, std::chrono::milliseconds pause) override {
        ComTimeouts t = port_.Timeouts();
        t.ReadIntervalTimeout = static_cast<unsigned>(pause.count());
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = static_cast<unsigned>(total.count());
        port_.SetTimeouts(t);
    }
    std::unique_ptr<Held> holdLowLatency() override { return std::make_unique<HeldLowLatency>(port_); }

    // An unplugged adapter or a closed pty takes its device with it.
    // A port the system could not name at the open (wine's late-mapped ports) cannot be told
    // gone by its name: only a closed handle says so then.
    bool alive() override { return port_.StillAttached() && (identity_ == 0 || sys::PortIdentity(path_) == identity_); }

    bool close() override { return port_.Close(); }
    bool isOpen() const override { return port_.IsOpen(); }

    LinkDescription describe() const override {
        return {LinkDescription::What::SerialPort, sys::MessagePortName(path_), {}, choice().baud, true};
    }

private:
    ComPort port_;
    std::string devRoot_;
    std::string path_;
    uint64_t identity_ = 0;
};

}  // namespace

bool TakesSerialPort(const LinkChoice& choice) { return choice.iface && choice.iface->device == Device::Port; }

std::unique_ptr<Connection> MakeSerialConnection(const LinkKind& kind, const LinkChoice& choice, const LinkPlaces& places) {
    return std::make_unique<SerialConnection>(kind, choice, places);
}

}  // namespace links
