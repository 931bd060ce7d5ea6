// Windows' converter driver, chosen once: with the converter maker's driver library
// (ftd2xx.dll) installed, converters are driven through it (links/windows/D2xxDriver.h);
// without it, through the virtual COM port the converter's driver makes, found by the
// description the converter reports on the bus (links/SerialFtdiDriver.h).
#pragma once

#include <memory>
#include <string>

#include "links/FtdiDriver.h"

namespace links {

// The library from the program's folder or the system's (never the working folder, where
// anyone's file could stand in for it); the COM ports when it is not there. *whyNot says why
// the library is not used, and is cleared when it is.
std::unique_ptr<FtdiDriver> ChooseFtdiDriver(SysError* whyNot);
// Tests: a stand-in library by its full path; an empty path means none, COM ports only.
std::unique_ptr<FtdiDriver> ChooseFtdiDriver(const std::wstring& libraryPath, SysError* whyNot);

}  // namespace links
