#include "links/Connection.h"

#include <array>

#include "links/ConverterConnection.h"
#include "links/RemoteConnection.h"
#include "links/SerialConnection.h"

namespace links {

namespace {

// The kinds of link, in the order they are asked: a kind that takes some port names (a remote
// port's tcp://…) stands before the serial port, which takes every name.
constexpr std::array<LinkKind, 3> kKinds{{
    {"converter", TakesConverter, MakeConverterConnection},
    {"remote port", TakesRemotePort, MakeRemoteConnection},
    {"serial port", TakesSerialPort, MakeSerialConnection},
}};

}  // namespace

const LinkKind* KindFor(const LinkChoice& choice) {
    if (!choice.iface) return nullptr;
    for (const LinkKind& k : kKinds)
        if (k.takes(choice)) return &k;
    return nullptr;
}

std::unique_ptr<Connection> MakeConnection(const LinkChoice& choice, const LinkPlaces& places) {
    const LinkKind* kind = KindFor(choice);
    return kind ? kind->make(*kind, choice, places) : nullptr;
}

bool OpenConnection(std::unique_ptr<Connection>* slot, const LinkChoice& choice, const LinkPlaces& places,
                    OpenError* error, OpenSteps* steps) {
    const LinkKind* kind = KindFor(choice);
    if (!kind) {
        if (error) *error = OpenError::At(OpenError::Stage::PortName, Failure("open", SysFailure::NotFound, "no interface"));
        return false;
    }
    if (!*slot || &(*slot)->kind() != kind) *slot = kind->make(*kind, choice, places);
    return (*slot)->open(choice, error, steps);
}

}  // namespace links
