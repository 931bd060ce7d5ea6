// The converter kind of connection: a USB-serial converter opened by the descriptions of the
// interface, through the converter driver chosen at start.
#pragma once

#include <memory>

#include "links/Connection.h"

namespace links {

bool TakesConverter(const LinkChoice& choice);
std::unique_ptr<Connection> MakeConverterConnection(const LinkKind& kind, const LinkChoice& choice, const LinkPlaces& places);

}  // namespace links
