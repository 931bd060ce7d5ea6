/*
 * Implements the remote-port Connection over a RemoteLink. Opening checks the name before any
 * network traffic and hands the chosen allowance and speed to the link. Speed changes go through
 * the link's RFC 2217 settings, and over raw TCP only the speed already chosen is accepted.
 */
#include "links/RemoteConnection.h"

#include "links/RemoteAddress.h"
#include "links/RemoteLink.h"

namespace links {

namespace {

class RemoteConnection : public Connection {
public:
    RemoteConnection(const LinkKind& kind, const LinkChoice& choice) : Connection(kind, choice) {}

    bool open(const LinkChoice& choice, OpenError* error, OpenSteps* steps) override {
        choose(choice);
        // A faulty name is refused as a PortName failure without connecting; CloseHandle drops
        // whatever an earlier open left.
        if (!ParseRemoteAddress(choice.port)) {
            link_.CloseHandle();
            if (error) *error = OpenError::At(OpenError::Stage::PortName, Failure("open " + choice.port, SysFailure::NotFound, "not a remote port's name"), choice.port);
            return false;
        }
        // Set before Open, because Open reads it both to lengthen its negotiation waits and in
        // place of the round trip it measures.
        link_.SetAllowance(choice.netAllowance);
        if (!link_.Open(choice.port, choice.baud)) {
            if (error) *error = OpenError::At(OpenError::Stage::Port, link_.lastError(), choice.port);
            return false;
        }
        if (steps) steps->opened();
        return true;
    }

    proto::Link& link() override { return link_; }

    bool changeSpeed(int baud, OpenError* error) override {
        if (!link_.Rfc2217()) {
            // Raw TCP moves bytes only: the far line keeps the speed it has.
            if (baud == choice().baud) return true;
            if (error) *error = OpenError::At(OpenError::Stage::SpeedFixed, Failure("set speed " + std::to_string(baud) + " on " + choice().port, SysFailure::Other, "raw TCP cannot change the far line's speed"), choice().port, baud);
            return false;
        }
        if (!link_.SetSpeed(baud)) {
            // A failure after the connection dropped is reported as the port gone rather than as a
            // refused speed.
            if (error) *error = OpenError::At(link_.StillAttached() ? OpenError::Stage::Speed : OpenError::Stage::PortGone, link_.lastError(), choice().port, baud);
            return false;
        }
        // The recorded choice changes only after the server confirmed the speed, so describe()
        // keeps the old speed when setting fails.
        LinkChoice c = choice();
        c.baud = baud;
        choose(c);
        return true;
    }

    bool canChangeSpeed() const override { return link_.Rfc2217(); }
    std::chrono::milliseconds netAllowance() const override { return link_.Allowance(); }
    bool remote() const override { return true; }

    void setReadTimeout(std::chrono::milliseconds total) override {
        ComTimeouts t = link_.Timeouts();
        t.ReadIntervalTimeout = 0;
        t.ReadTotalTimeoutMultiplier = 0;
        // With interval and multiplier zero, RemoteLink::Read waits this total plus the allowance,
        // whatever count is asked.
        t.ReadTotalTimeoutConstant = static_cast<unsigned>(total.count());
        link_.SetTimeouts(t);
    }
    // A stream from afar comes in chunks whose gaps say nothing of the line's: the total
    // alone ends a read, and the reader cuts frames by their lengths.

    std::unique_ptr<Held> holdLowLatency() override { return std::make_unique<Held>(); }
    bool alive() override { return link_.StillAttached(); }
    bool close() override { return link_.Close(); }
    bool isOpen() const override { return link_.IsOpen(); }

    LinkDescription describe() const override {
        return {LinkDescription::What::RemotePort, choice().port, {}, choice().baud, link_.Rfc2217()};
    }

private:
    RemoteLink link_;
};

}  // namespace

bool TakesRemotePort(const LinkChoice& choice) {
    return choice.iface && choice.iface->device == Device::Port && IsRemotePortName(choice.port);
}

std::unique_ptr<Connection> MakeRemoteConnection(const LinkKind& kind, const LinkChoice& choice, const LinkPlaces&) {
    return std::make_unique<RemoteConnection>(kind, choice);
}

}  // namespace links
