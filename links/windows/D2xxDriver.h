// Converters through the maker's D2XX driver library (ftd2xx.dll), bound at run time: every
// call the tool makes is looked up when the library loads, so a library lacking one is not used.
#pragma once

#include <memory>
#include <string>

#include "links/FtdiDriver.h"
#include "links/windows/Win32.h"

namespace links {

// The driver over the library at path, loaded with the given LoadLibraryEx search flags; null
// when it cannot be loaded or lacks a call, and then *error says why.
std::unique_ptr<FtdiDriver> LoadD2xxDriver(const std::wstring& path, DWORD searchFlags, SysError* error);

}  // namespace links
