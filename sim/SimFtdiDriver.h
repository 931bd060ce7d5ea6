// FTDI backend with virtual converters, each wired to a simulated counter. Tests plug and
// unplug them; time is simulated, so a read that would wait for its time-out returns at once
// and only records that it would have waited.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "links/FtdiDriver.h"
#include "sim/SimCounter.h"

namespace sim {

class SimFtdiDriver : public links::FtdiDriver {
public:
    // Speed: the counter's own USB converter carries bytes at any speed; an RS485 adapter only
    // when its speed equals the counter's.
    enum class Line { Usb, Rs485 };

    // A converter with this description and serial number, attached to the counter. Without a
    // line kind, a counter on the addressed framing sits behind an RS485 adapter, else USB.
    // Returns the converter's id. Fires onDeviceChange.
    int plug(const std::string& description, const std::string& serial, SimCounter& counter,
             std::optional<Line> line = std::nullopt);
    // Gone: every handle on it fails from now on. Fires onDeviceChange.
    void unplug(int id);

    // Like the system's device-change notification.
    std::function<void()> onDeviceChange;

    // Every call, in order, e.g. "OpenByDescription(RS485)=0", "SetBaudRate(19200)",
    // "Purge(2)", "Read(14)=0"; the number after '=' is the status.
    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // The descriptions asked for, in order.
    std::vector<std::string> descriptionsTried() const { return tried_; }
    // Reads that came back short: on a real converter each would have waited its time-out.
    unsigned readsTimedOut() const { return readsTimedOut_; }
    uint64_t simulatedWaitMs() const { return waitedMs_; }
    // The speed set on a converter (the FTDI default 9600 until SetBaudRate), 0 for no such id.
    uint32_t baudRate(int id) const;
    // Open handles on a converter.
    int openHandles(int id) const;

    links::FT_STATUS OpenByDescription(const char* description, links::FT_HANDLE* handle) override;
    links::FT_STATUS GetDeviceInfo(links::FT_HANDLE handle, char serialNumber[links::kSerialNumberSize],
                                   char description[links::kDescriptionSize]) override;
    links::FT_STATUS SetTimeouts(links::FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) override;
    links::FT_STATUS SetBaudRate(links::FT_HANDLE handle, uint32_t baud) override;
    links::FT_STATUS SetDataCharacteristics(links::FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                            uint8_t parity) override;
    links::FT_STATUS Purge(links::FT_HANDLE handle, uint32_t mask) override;
    links::FT_STATUS Write(links::FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written) override;
    links::FT_STATUS Read(links::FT_HANDLE handle, void* data, uint32_t n, uint32_t* read) override;
    links::FT_STATUS Close(links::FT_HANDLE handle) override;

private:
    struct Converter {
        std::string description;
        std::string serial;
        SimCounter* counter = nullptr;
        Line line = Line::Usb;
        bool plugged = true;
        bool open = false;
        uint32_t baud = 9600;
        uint32_t readTimeoutMs = 500;  // before any SetTimeouts, like the Linux backend
        std::deque<uint8_t> rx;        // answers waiting to be read
    };

    Converter* converterOf(links::FT_HANDLE h);
    links::FT_STATUS log(std::string call, links::FT_STATUS status);
    bool lineCarries(const Converter& c) const;

    std::map<int, Converter> converters_;
    std::map<links::FT_HANDLE, int> handles_;  // handle -> converter id
    int nextId_ = 1;
    links::FT_HANDLE nextHandle_ = 1;
    std::vector<std::string> calls_;
    std::vector<std::string> tried_;
    unsigned readsTimedOut_ = 0;
    uint64_t waitedMs_ = 0;
};

}  // namespace sim
