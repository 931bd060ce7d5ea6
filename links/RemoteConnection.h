// The remote port kind of connection: a port named tcp://HOST:PORT or rfc2217://HOST:PORT.
#pragma once

#include <memory>

#include "links/Connection.h"

namespace links {

// A port choice whose name is a remote port's (sound or not: a faulty one is refused by name).
bool TakesRemotePort(const LinkChoice& choice);
std::unique_ptr<Connection> MakeRemoteConnection(const LinkKind& kind, const LinkChoice& choice, const LinkPlaces& places);

}  // namespace links
