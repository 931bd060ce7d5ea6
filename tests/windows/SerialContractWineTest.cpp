// The serial link's and the converter device's contracts under wine (or on Windows): the port is
// a COM port that sim-port maps to a pseudo-terminal, the far end of the line tests/windows/pty-peer
// on its master, which takes commands through the pipe sim-port names and answers in its log.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "links/windows/Win32.h"
#include "tests/contract/ConverterDeviceContract.h"
#include "tests/contract/SerialLinkContract.h"

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A Linux path as wine's Z: drive shows it.
std::wstring FromLinux(const std::string& path) {
    std::wstring w = L"Z:" + links::sys::Widen(path);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    return w;
}

bool UnderWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

class WineComBench {
public:
    WineComBench()
        : com_(Env("PP_TEST_COM")), commands_(FromLinux(Env("PP_TEST_SIM_INPUT"))), log_(FromLinux(Env("PP_TEST_SIM_LOG"))) {
        EXPECT_FALSE(com_.empty()) << "run through sim-port --serve tests/windows/pty-peer";
    }
    std::string path() const { return links::sys::CommDevicePath(com_); }
    std::string missing() const { return links::sys::CommDevicePath("COM251"); }

    void send(const contract::Bytes& b) {
        std::string hex;
        for (uint8_t v : b) {
            char two[4];
            std::snprintf(two, sizeof two, "%02X", v);
            hex += two;
        }
        ask("send " + hex);
    }
    contract::Bytes heard(size_t n, int waitMs) {
        contract::Bytes out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (out.size() < n) {
            std::istringstream words(ask("heard").substr(5));
            for (std::string w; words >> w;) out.push_back(static_cast<uint8_t>(std::stoul(w, nullptr, 16)));
            if (out.size() >= n || std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return out;
    }
    std::optional<contract::LineSettings> settings() {
        std::istringstream words(ask("settings"));
        std::string tag;
        unsigned parity = 0, rtscts = 0, xon = 0;
        contract::LineSettings s;
        if (!(words >> tag >> s.speed >> s.dataBits >> parity >> s.stopBits >> rtscts >> xon) || tag != "settings")
            return std::nullopt;
        s.parity = parity != 0;
        s.hardwareFlow = rtscts != 0;
        s.softwareFlow = xon != 0;
        return s;
    }
    void hangUp() { ask("hangup"); }
    // Windows keeps a port to the program that opened it; wine does not for a Unix tty.
    static bool exclusive() { return !UnderWine(); }

private:
    // Sends one numbered command and waits for its answer in the peer's log.
    std::string ask(const std::string& command) {
        const std::string tag = std::to_string(++sequence_) + " ";
        const std::string line = tag + command + "\n";
        HANDLE pipe = ::CreateFileW(commands_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "cannot reach the peer's input";
            return {};
        }
        DWORD written = 0;
        ::WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        ::CloseHandle(pipe);

        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            std::istringstream log(readLog());
            for (std::string l; std::getline(log, l);)
                if (l.rfind(tag, 0) == 0) return l.substr(tag.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the peer did not answer " << command;
        return {};
    }
    std::string readLog() const {
        HANDLE f = ::CreateFileW(log_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return {};
        std::string text;
        char buf[4096];
        DWORD got = 0;
        while (::ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
        ::CloseHandle(f);
        return text;
    }

    std::string com_;
    std::wstring commands_, log_;
    int sequence_ = 0;
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(WineCom, SerialLinkContract, ::testing::Types<WineComBench>);
INSTANTIATE_TYPED_TEST_SUITE_P(WineComConverter, ConverterDeviceContract, ::testing::Types<WineComBench>);
}  // namespace contract
