// The converter maker's D2XX driver library (ftd2xx.dll), as its programmer's guide documents
// it: the calls the tool makes, declared here and bound at run time, so that the program starts
// and serves serial ports on machines without the driver.
#pragma once

#include "links/windows/Win32.h"

namespace links::d2xx {

using FT_HANDLE = PVOID;
using FT_STATUS = ULONG;  // FT_OK (0) or a failure
using FT_DEVICE = ULONG;

// FT_OpenEx: the first argument is a zero-terminated description.
inline constexpr DWORD FT_OPEN_BY_DESCRIPTION = 2;

using FT_OpenEx_t = FT_STATUS(WINAPI*)(PVOID arg, DWORD flags, FT_HANDLE* handle);
using FT_GetDeviceInfo_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, FT_DEVICE* type, LPDWORD id, PCHAR serialNumber,
                                              PCHAR description, PVOID reserved);
using FT_SetTimeouts_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, ULONG readTimeoutMs, ULONG writeTimeoutMs);
using FT_SetBaudRate_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, ULONG baud);
using FT_SetDataCharacteristics_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits,
                                                       UCHAR parity);
using FT_Purge_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, ULONG mask);
using FT_Write_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, LPVOID buffer, DWORD toWrite, LPDWORD written);
using FT_Read_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read);
using FT_GetQueueStatus_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, LPDWORD rxBytes);
using FT_Close_t = FT_STATUS(WINAPI*)(FT_HANDLE handle);

// The status names of the guide, for messages; "FT_STATUS n" past the known ones.
const char* StatusName(FT_STATUS status);

}  // namespace links::d2xx
