// The system's serial-port map in the registry: one value per port under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, named after the port's device, its text the port's name.
#pragma once

#include <string>
#include <vector>

#include "links/windows/Win32.h"

namespace links::sys {

struct SerialCommListing {
    std::vector<std::string> ports;  // port names, in the order of their device names
    SysError error;                  // the key could not be read, or a value was not text
};

// The port names of the values under root\subkey, ordered by the values' names without regard
// to letter case (the user's locale), as the window lists them. A missing key gives no ports.
// A value whose data is not text is left out and named in error; the others are still listed.
SerialCommListing ListSerialComm(HKEY root = HKEY_LOCAL_MACHINE,
                                 const wchar_t* subkey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM");

}  // namespace links::sys
