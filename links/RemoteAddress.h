// The name of a remote serial port, as a user types it: tcp://HOST:PORT (the bytes as they are)
// or rfc2217://HOST:PORT (Telnet with the COM-port option); HOST a name, an IPv4 address or an
// IPv6 address in brackets.
#pragma once

#include <optional>
#include <string>

namespace links {

struct RemoteAddress {
    enum class Protocol { Raw, Rfc2217 };
    Protocol protocol = Protocol::Raw;
    std::string host;  // without the brackets of an IPv6 address
    std::string port;  // 1..65535, as digits
};

// Whether the name asks for a remote port at all (its scheme), sound or not.
bool IsRemotePortName(const std::string& name);

// The parts of a sound name; nothing for one that is not (no host, a port out of range, a path
// or anything after the port).
std::optional<RemoteAddress> ParseRemoteAddress(const std::string& name);

}  // namespace links
