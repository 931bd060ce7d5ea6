// A stand-in for the converter maker's ftd2xx.dll, written from its programmer's guide: two
// converters ("RS485" and "FT232R USB UART") whose written bytes come back to be read, a log of
// the calls with their arguments, and hooks for the tests to unplug one. Built as ftd2xx.dll in
// a folder of its own, so that nothing finds it unless a test asks for it by path.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace {

// One simulated converter; its address in the array below is the handle that FT_OpenEx gives out,
// and received holds the bytes written but not yet read back.
struct Converter {
    const char* description;
    const char* serial;
    bool attached = true;
    bool open = false;
    std::deque<unsigned char> received;
};

// Both converters live for the whole load of the library, so their open and attached state carries
// from one test to the next until FakeD2xx_Reset.
Converter converters[] = {{"RS485", "FAKE0001", true, false, {}}, {"FT232R USB UART", "FAKE0002", true, false, {}}};
// Every call appends one line here, in call order, which the tests compare as a whole.
std::string calls;

// Formats one log line; anything past 159 characters is cut off by vsnprintf before the line feed
// is added.
void Log(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    calls += line;
    calls += '\n';
}

// A handle counts only while its converter is open, so any call after FT_Close, or with a pointer
// that is not one of the converters, gets kInvalidHandle.
Converter* Find(void* handle) {
    for (Converter& c : converters)
        if (&c == handle && c.open) return &c;
    return nullptr;
}

constexpr ULONG kOk = 0, kInvalidHandle = 1, kNotFound = 2, kNotOpened = 3, kIoError = 4, kBadParameter = 6;

}  // namespace

extern "C" {

// The call is logged before its arguments are checked, so a refused open still shows in the log.
__declspec(dllexport) ULONG WINAPI FT_OpenEx(void* arg, DWORD flags, void** handle) {
    Log("FT_OpenEx %s %lu", static_cast<const char*>(arg), flags);
    if (flags != 2 || !handle) return kBadParameter;
    for (Converter& c : converters) {
        if (!c.attached || std::strcmp(c.description, static_cast<const char*>(arg)) != 0) continue;
        // A second open of a converter that is already open is refused, and the first stays open.
        if (c.open) return kNotOpened;
        c.open = true;
        // Bytes left from an earlier session are dropped, so a fresh open reads back only what it
        // writes itself.
        c.received.clear();
        *handle = &c;
        return kOk;
    }
    return kNotFound;
}

__declspec(dllexport) ULONG WINAPI FT_GetDeviceInfo(void* handle, ULONG* type, DWORD* id, char* serial,
                                                    char* description, void* reserved) {
    // Only whether reserved is null is logged, not the other arguments.
    Log("FT_GetDeviceInfo %s", reserved ? "reserved-set" : "reserved-null");
    Converter* c = Find(handle);
    if (!c) return kInvalidHandle;
    // An unplugged converter still has a valid handle but fails here with kIoError.
    if (!c->attached) return kIoError;
    *type = 5;
    *id = 0x04036001;
    // The serial is cut to 15 characters plus the terminator, and the description to 63.
    std::snprintf(serial, 16, "%s", c->serial);
    std::snprintf(description, 64, "%s", c->description);
    return kOk;
}

__declspec(dllexport) ULONG WINAPI FT_SetTimeouts(void* handle, ULONG readMs, ULONG writeMs) {
    Log("FT_SetTimeouts %lu %lu", readMs, writeMs);
    return Find(handle) ? kOk : kInvalidHandle;
}

// Setting calls only check the handle, so they still succeed after an unplug.
__declspec(dllexport) ULONG WINAPI FT_SetBaudRate(void* handle, ULONG baud) {
    Log("FT_SetBaudRate %lu", baud);
    return Find(handle) ? kOk : kInvalidHandle;
}

__declspec(dllexport) ULONG WINAPI FT_SetDataCharacteristics(void* handle, UCHAR wordLength, UCHAR stopBits,
                                                             UCHAR parity) {
    Log("FT_SetDataCharacteristics %u %u %u", wordLength, stopBits, parity);
    return Find(handle) ? kOk : kInvalidHandle;
}

#ifndef PP_FAKE_WITHOUT_PURGE
__declspec(dllexport) ULONG WINAPI FT_Purge(void* handle, ULONG mask) {
    Log("FT_Purge %lu", mask);
    Converter* c = Find(handle);
    if (!c) return kInvalidHandle;
    // Only bit 1 of the mask empties the received bytes; any other bit is just logged.
    if (mask & 1) c->received.clear();
    return kOk;
}
#endif

__declspec(dllexport) ULONG WINAPI FT_Write(void* handle, void* buffer, DWORD n, DWORD* written) {
    Log("FT_Write %lu", n);
    Converter* c = Find(handle);
    if (!c) return kInvalidHandle;
    if (!c->attached) return kIoError;
    const auto* p = static_cast<const unsigned char*>(buffer);
    // Written bytes go to the back of the same converter's queue, which FT_Read drains from the
    // front.
    c->received.insert(c->received.end(), p, p + n);
    *written = n;
    return kOk;
}

__declspec(dllexport) ULONG WINAPI FT_Read(void* handle, void* buffer, DWORD n, DWORD* read) {
    Log("FT_Read %lu", n);
    Converter* c = Find(handle);
    if (!c) return kInvalidHandle;
    if (!c->attached) {
        *read = n;  // a failed read's count is no count: callers must not trust it
        return kIoError;
    }
    DWORD k = 0;
    auto* p = static_cast<unsigned char*>(buffer);
    // Reads as much as is queued, up to n, and returns at once with fewer bytes rather than
    // waiting; for example, 6 queued bytes and n of 8 give a count of 6.
    while (k < n && !c->received.empty()) {
        p[k++] = c->received.front();
        c->received.pop_front();
    }
    *read = k;
    return kOk;
}

__declspec(dllexport) ULONG WINAPI FT_GetQueueStatus(void* handle, DWORD* rxBytes) {
    Log("FT_GetQueueStatus");
    Converter* c = Find(handle);
    if (!c) return kInvalidHandle;
    if (!c->attached) return kIoError;
    *rxBytes = static_cast<DWORD>(c->received.size());
    return kOk;
}

__declspec(dllexport) ULONG WINAPI FT_Close(void* handle) {
    Log("FT_Close");
    Converter* c = Find(handle);
    if (!c) return kInvalidHandle;
    c->open = false;
    return kOk;
}

// The tests' hooks.
__declspec(dllexport) const char* FakeD2xx_Calls() { return calls.c_str(); }

// Puts both converters back to attached, closed and empty, and clears the log.
__declspec(dllexport) void FakeD2xx_Reset() {
    calls.clear();
    for (Converter& c : converters) {
        c.attached = true;
        c.open = false;
        c.received.clear();
    }
}

// The converter is left open, so later calls on its handle find it but report kIoError.
__declspec(dllexport) void FakeD2xx_Unplug(const char* description) {
    for (Converter& c : converters)
        if (std::strcmp(c.description, description) == 0) c.attached = false;
}

}  // extern "C"
