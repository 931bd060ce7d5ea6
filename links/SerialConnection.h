// The serial port kind of connection: a port of this computer opened by its name, raw, 8N1.
#pragma once

#include <memory>

#include "links/Connection.h"

namespace links {

// Every port choice no other kind took.
bool TakesSerialPort(const LinkChoice& choice);
std::unique_ptr<Connection> MakeSerialConnection(const LinkKind& kind, const LinkChoice& choice, const LinkPlaces& places);

}  // namespace links
