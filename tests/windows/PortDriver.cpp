// A COM port made known the way a port driver makes it on Windows, for as long as this runs:
// its DOS device name (so QueryDosDevice finds it, as it finds every port Windows knows) and
// its entry in the system's serial-port map (so the port listing shows it). Wine does both only
// for the ports its prefix had when it started; a test maps its port later. Prints "ready" when
// the port is known, and takes both away again when its standard input closes.
//   pp_port_driver COMn UNIX-DEVICE
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr const wchar_t* kSerialMap = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

std::wstring Widen(const char* s) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
    w.resize(w.size() - 1);
    return w;
}

bool EnterInMap(const std::wstring& device, const std::wstring& port) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialMap, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr,
                          &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok = ::RegSetValueExW(key, device.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                                     static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: pp_port_driver COMn UNIX-DEVICE\n", stderr);
        return 2;
    }
    const std::wstring port = Widen(argv[1]);
    // The name leads where the port's own link in the prefix leads: the Unix device, through
    // wine's view of the Unix file system.
    std::wstring target = L"\\??\\unix" + Widen(argv[2]);
    for (wchar_t& c : target)
        if (c == L'/') c = L'\\';
    const std::wstring device = L"\\Device\\PpSimulated" + port;

    // A name left over from a run that ended without taking it away goes first.
    ::DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION, port.c_str(), nullptr);
    if (!::DefineDosDeviceW(DDD_RAW_TARGET_PATH, port.c_str(), target.c_str())) {
        std::fprintf(stderr, "pp_port_driver: DefineDosDevice %s: error %lu\n", argv[1], ::GetLastError());
        return 1;
    }
    if (!EnterInMap(device, port)) {
        std::fprintf(stderr, "pp_port_driver: cannot enter %s in the serial-port map\n", argv[1]);
        ::DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, port.c_str(),
                           target.c_str());
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    // Standard input stays open while the port is in use.
    char buf[64];
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0) {
    }

    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kSerialMap, device.c_str());
    ::DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, port.c_str(),
                       target.c_str());
    return 0;
}
