#include "links/windows/ConverterPorts.h"

#include "links/windows/Win32.h"  // windows.h before the headers that build on it

#include <initguid.h>  // the property keys and class GUIDs below are defined here, once

#include <cfgmgr32.h>
#include <devguid.h>
#include <devpkey.h>
#include <setupapi.h>

#include <cstring>

#include "links/System.h"

namespace links {

namespace {

std::string PortNameOf(HDEVINFO devs, SP_DEVINFO_DATA* info) {
    HKEY key = ::SetupDiOpenDevRegKey(devs, info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    std::string port;
    if (::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
        port = sys::Narrow(name, ::wcsnlen(name, size / sizeof(wchar_t)));
    ::RegCloseKey(key);
    return port;
}

// The USB serial number: the last part of the USB device's instance path, unless Windows made
// that part up (it then holds '&').
std::string SerialOf(SP_DEVINFO_DATA* info) {
    DEVINST parent = 0;
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    DEVINST node = info->DevInst;
    // The COM port sits on the USB device itself (CDC) or one level below it (the maker's bus).
    for (int level = 0; level < 2; ++level) {
        if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) return {};
        if (::CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
        if (std::wcsncmp(id, L"USB\\", 4) == 0) break;
        node = parent;
    }
    if (std::wcsncmp(id, L"USB\\", 4) != 0) return {};
    const wchar_t* last = std::wcsrchr(id, L'\\');
    if (!last || std::wcschr(last, L'&')) return {};
    return sys::Narrow(last + 1, std::wcslen(last + 1));
}

}  // namespace

std::vector<ConverterPort> ListConverterPorts(SysError* error) {
    std::vector<ConverterPort> out;
    HDEVINFO devs = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devs == INVALID_HANDLE_VALUE) {
        if (error) *error = LastSysError("SetupDiGetClassDevs Ports");
        return out;
    }
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devs, i, &info); ++i) {
        wchar_t desc[256] = {};
        DEVPROPTYPE type = 0;
        DWORD size = 0;
        if (!::SetupDiGetDevicePropertyW(devs, &info, &DEVPKEY_Device_BusReportedDeviceDesc, &type,
                                         reinterpret_cast<BYTE*>(desc), sizeof desc - sizeof(wchar_t), &size, 0) ||
            type != DEVPROP_TYPE_STRING)
            continue;
        ConverterPort c;
        c.description = sys::Narrow(desc, ::wcsnlen(desc, size / sizeof(wchar_t)));
        c.port = PortNameOf(devs, &info);
        if (c.port.empty()) continue;
        c.serial = SerialOf(&info);
        out.push_back(std::move(c));
    }
    ::SetupDiDestroyDeviceInfoList(devs);
    return out;
}

namespace sys {

std::vector<FtdiDriver::DeviceEntry> ListConverters(const PortSources&, SysError* error) {
    std::vector<FtdiDriver::DeviceEntry> out;
    for (ConverterPort& c : ListConverterPorts(error))
        out.push_back({std::move(c.port), std::move(c.description), std::move(c.serial)});
    return out;
}

// The device manager keeps no state of a port we hold open: its handle tells alone.
SysError CheckConverterListed(const std::string&, const PortSources&) { return {}; }

}  // namespace sys
}  // namespace links
