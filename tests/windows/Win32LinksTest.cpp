// The Windows half of the links without a port: how GetLastError is sorted into what a user can
// act on, the serial-port map in the registry, and the device-change watch.
#include <gtest/gtest.h>

#include "links/windows/Win32.h"  // windows.h before dbt.h

#include <dbt.h>

#include <random>
#include <string>
#include <vector>

#include "links/DeviceMonitor.h"
#include "links/windows/SerialComm.h"

namespace {

using links::SysFailure;

struct CodeCase {
    DWORD code;
    SysFailure failure;
};

class Win32ErrorSorting : public ::testing::TestWithParam<CodeCase> {};

TEST_P(Win32ErrorSorting, EachCodeLandsInItsCase) {
    const links::SysError e = links::sys::Win32Error("open \\\\.\\COM3", GetParam().code);
    EXPECT_EQ(e.failure, GetParam().failure);
    EXPECT_EQ(e.code, static_cast<int>(GetParam().code));
    EXPECT_EQ(e.failed(), GetParam().code != 0);
    EXPECT_EQ(e.message.empty(), !e.failed());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Win32ErrorSorting,
    ::testing::Values(CodeCase{ERROR_SUCCESS, SysFailure::None}, CodeCase{ERROR_FILE_NOT_FOUND, SysFailure::NotFound},
                      CodeCase{ERROR_PATH_NOT_FOUND, SysFailure::NotFound},
                      CodeCase{ERROR_DEVICE_REMOVED, SysFailure::NotFound},
                      // A port held by another program refuses access.
                      CodeCase{ERROR_ACCESS_DENIED, SysFailure::Busy},
                      CodeCase{ERROR_SHARING_VIOLATION, SysFailure::Busy},
                      CodeCase{ERROR_PRIVILEGE_NOT_HELD, SysFailure::NoPermission},
                      CodeCase{ERROR_GEN_FAILURE, SysFailure::Other}));

TEST(Win32ErrorText, NamesTheCallAndTheSystemsReasonOnOneLine) {
    const std::string text = links::sys::Win32Error("open \\\\.\\COM3", ERROR_FILE_NOT_FOUND).text();
    EXPECT_EQ(text.rfind("open \\\\.\\COM3: ", 0), 0u) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.');
}

TEST(CommDevicePath, EveryComNameGoesThroughTheDeviceNamespace) {
    EXPECT_EQ(links::sys::CommDevicePath("COM3"), "\\\\.\\COM3");
    EXPECT_EQ(links::sys::CommDevicePath("COM12"), "\\\\.\\COM12");  // COM10 and up need it
    EXPECT_EQ(links::sys::CommDevicePath("\\\\.\\COM4"), "\\\\.\\COM4");
}

// ---- The serial-port map -------------------------------------------------------------------

struct Value {
    const wchar_t* name;
    DWORD type;
    std::wstring data;  // as stored, without an added terminator
};

struct MapCase {
    const char* name;
    std::vector<Value> values;
    std::vector<std::string> ports;
    bool error;
};

// A key of our own under HKCU, laid out like the system's map and removed afterwards.
class SerialCommMap : public ::testing::TestWithParam<MapCase> {
protected:
    void SetUp() override {
        root = L"Software\\pp-test-" + std::to_wstring(std::random_device{}());
        key = root + L"\\SERIALCOMM";
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str()); }
    void make(const std::vector<Value>& values) {
        HKEY k = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        for (const Value& v : values)
            ::RegSetValueExW(k, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                             static_cast<DWORD>(v.data.size() * sizeof(wchar_t)));
        ::RegCloseKey(k);
    }
    std::wstring root, key;
};

TEST_P(SerialCommMap, ListsThePortsByTheirDeviceNames) {
    const MapCase& c = GetParam();
    make(c.values);
    const links::sys::SerialCommListing l = links::sys::ListSerialComm(HKEY_CURRENT_USER, key.c_str());
    EXPECT_EQ(l.ports, c.ports);
    EXPECT_EQ(l.error.failed(), c.error) << l.error.text();
}

const std::wstring kZ(1, L'\0');

INSTANTIATE_TEST_SUITE_P(
    Maps, SerialCommMap,
    ::testing::Values(
        // Sorted by device name without regard to case; the port names follow.
        MapCase{"ThreeDevices",
                {{L"\\Device\\Serial2", REG_SZ, L"COM1" + kZ},
                 {L"\\Device\\Serial0", REG_SZ, L"COM5" + kZ},
                 {L"\\Device\\serial1", REG_SZ, L"COM3" + kZ}},
                {"COM5", "COM3", "COM1"},
                false},
        MapCase{"EmptyKey", {}, {}, false},
        // Registry text need not end in a zero, and what follows a zero is not the name.
        MapCase{"TextEndings",
                {{L"\\Device\\VCP0", REG_SZ, L"COM7"}, {L"\\Device\\VCP1", REG_SZ, L"COM8" + kZ + L"junk"}},
                {"COM7", "COM8"},
                false},
        // A value that is not text is named and left out; the others still list.
        MapCase{"NotText",
                {{L"\\Device\\Serial0", REG_SZ, L"COM1" + kZ},
                 {L"\\Device\\Serial1", REG_BINARY, L"xx"},
                 {L"\\Device\\Serial2", REG_SZ, L"COM4" + kZ}},
                {"COM1", "COM4"},
                true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SerialCommMissing, NoKeyMeansNoPortsAndNoError) {
    const links::sys::SerialCommListing l =
        links::sys::ListSerialComm(HKEY_CURRENT_USER, L"Software\\pp-test-none\\SERIALCOMM");
    EXPECT_TRUE(l.ports.empty());
    EXPECT_FALSE(l.error.failed());
}

TEST(SerialCommSystem, TheSystemsMapIsReadWithoutAdministratorRights) {
    // Every Windows and every wine prefix has the key; asking for more than reading would be
    // refused to ordinary users and list nothing.
    HKEY k = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &k),
              ERROR_SUCCESS);
    const auto count = [k] {
        DWORD values = 0;
        ::RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                           nullptr, nullptr);
        return values;
    };
    // A port may come or go meanwhile (the window's walk enters one): a listing counts when
    // the map held the same number of ports before and after it.
    bool compared = false;
    for (int attempt = 0; attempt < 10 && !compared; ++attempt) {
        const DWORD before = count();
        const links::sys::SerialCommListing l = links::sys::ListSerialComm();
        if (count() != before) continue;
        EXPECT_FALSE(l.error.failed()) << l.error.text();
        EXPECT_EQ(l.ports.size(), before);
        compared = true;
    }
    ::RegCloseKey(k);
    EXPECT_TRUE(compared) << "the map kept changing";
}

// ---- The device-change watch ---------------------------------------------------------------

// This process's watch window; tests running beside us in other processes have their own.
HWND WatchWindow() {
    for (HWND w = nullptr; (w = ::FindWindowExW(HWND_MESSAGE, w, L"PpDeviceMonitor", nullptr)) != nullptr;) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        if (pid == ::GetCurrentProcessId()) return w;
    }
    return nullptr;
}

TEST(DeviceMonitorWin, ArrivalsAndRemovalsSignalTheEventUntilDrained) {
    links::DeviceMonitor monitor;
    ASSERT_FALSE(monitor.setupError().failed()) << monitor.setupError().text();
    ASSERT_NE(monitor.event(), nullptr);
    HWND w = WatchWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(::WaitForSingleObject(monitor.event(), 0), WAIT_TIMEOUT);

    DEV_BROADCAST_HDR hdr{sizeof hdr, DBT_DEVTYP_DEVICEINTERFACE, 0};
    // What the system sends the window when a converter goes, and when one comes.
    ::SendMessageW(w, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&hdr));
    ::SendMessageW(w, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&hdr));
    // Not a device coming or going: no wake-up.
    ::SendMessageW(w, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    EXPECT_EQ(::WaitForSingleObject(monitor.event(), 1000), WAIT_OBJECT_0);
    EXPECT_EQ(monitor.drain(), 2);
    EXPECT_EQ(::WaitForSingleObject(monitor.event(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(monitor.drain(), 0);
}

TEST(DeviceMonitorWin, TheWatchEndsWithItsOwner) {
    { links::DeviceMonitor monitor; }
    EXPECT_EQ(WatchWindow(), nullptr);
}

}  // namespace
