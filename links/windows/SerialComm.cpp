#include "SerialComm.h"

#include <algorithm>
#include <utility>

namespace links::sys {

SerialCommListing ListSerialComm(HKEY root, const wchar_t* subkey) {
    SerialCommListing out;
    HKEY key = nullptr;
    // Read access is all the listing needs; full access would be refused to most users.
    LSTATUS r = ::RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE, &key);
    if (r != ERROR_SUCCESS) {
        if (r != ERROR_FILE_NOT_FOUND) out.error = Win32Error("open registry key " + Narrow(subkey), static_cast<DWORD>(r));
        return out;
    }
    DWORD count = 0, maxName = 0, maxData = 0;
    r = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData,
                           nullptr, nullptr);
    if (r != ERROR_SUCCESS) {
        out.error = Win32Error("query registry key " + Narrow(subkey), static_cast<DWORD>(r));
        ::RegCloseKey(key);
        return out;
    }

    struct Entry {
        std::wstring name;
        std::string port;
    };
    std::vector<Entry> entries;
    std::wstring name(maxName + 1, L'\0');
    std::vector<BYTE> data(maxData + sizeof(wchar_t));
    for (DWORD i = 0; i < count; ++i) {
        DWORD nameLen = static_cast<DWORD>(name.size());
        DWORD type = 0;
        DWORD dataLen = static_cast<DWORD>(data.size() - sizeof(wchar_t));
        r = ::RegEnumValueW(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) {
            // A value added since the count was taken, most likely: the listing goes on.
            out.error = Win32Error("read registry value " + std::to_string(i), static_cast<DWORD>(r));
            continue;
        }
        std::wstring valueName(name.data(), nameLen);
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            out.error = Failure("read registry value " + Narrow(valueName), SysFailure::Other, "not text");
            continue;
        }
        // Registry text need not end in a zero; it stops at the first one when it does.
        const auto* text = reinterpret_cast<const wchar_t*>(data.data());
        size_t len = dataLen / sizeof(wchar_t);
        len = std::find(text, text + len, L'\0') - text;
        entries.push_back({std::move(valueName), Narrow(text, len)});
    }
    ::RegCloseKey(key);

    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.name.c_str(), -1, b.name.c_str(), -1) ==
               CSTR_LESS_THAN;
    });
    for (Entry& e : entries) out.ports.push_back(std::move(e.port));
    return out;
}

}  // namespace links::sys
