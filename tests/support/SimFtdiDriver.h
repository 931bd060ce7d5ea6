// The FTDI backend of the tests: virtual converters with a description and serial number that
// tests plug and unplug. A converter is either wired to a simulated counter (what is written
// reaches the counter, its answers come back) or scripted (what is written is recorded, each
// read takes the next queued answer). Calls can be made to fail. Time is simulated, so a read
// that would wait for its time-out returns at once and only records that it would have waited.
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

namespace testing_support {

class SimFtdiDriver : public links::FtdiDriver {
public:
    using Bytes = std::vector<uint8_t>;

    // Speed: the counter's own USB converter carries bytes at any speed; an RS485 adapter only
    // when its speed equals the counter's.
    enum class Line { Usb, Rs485 };

    // A converter with this description and serial number, attached to the counter. Without a
    // line kind, a counter on the addressed framing sits behind an RS485 adapter, else USB.
    // Returns the converter's id. Fires onDeviceChange.
    int plug(const std::string& description, const std::string& serial, sim::SimCounter& counter,
             std::optional<Line> line = std::nullopt);
    // A scripted converter: its reads take the answers queued in `pending`.
    int plug(const std::string& description, const std::string& serial);
    // Gone: every handle on it fails from now on. Fires onDeviceChange.
    void unplug(int id);
    // The same converter back; handles that were open on it stay dead. Fires onDeviceChange.
    void replug(int id);
    void unplugAll();
    void replugAll();

    // Like the system's device-change notification.
    std::function<void()> onDeviceChange;

    // Every later call of this name (as it appears in calls(), e.g. "Close", "GetDeviceInfo")
    // fails with the status and does nothing; FT_OK makes it work again.
    void failCall(const std::string& name, links::FT_STATUS status = links::FT_IO_ERROR);

    // Answers for the scripted converters: each read takes the next one whole, cut to the
    // read's size; an empty entry, or none left, is a missing answer.
    std::deque<Bytes> pending;
    // Every block written to a converter, in order.
    std::vector<Bytes> writes;

    // Every call, in order, e.g. "OpenByDescription(RS485)=0", "SetBaudRate(19200)=0",
    // "Purge(2)=0", "Read(14)=0"; the number after '=' is the status.
    const std::vector<std::string>& calls() const { return calls_; }
    // Whether a call of this name (the text before '(' or '=') was made.
    bool called(const std::string& name) const { return callCount(name) > 0; }
    int callCount(const std::string& name) const;
    // Forgets the calls and the descriptions tried.
    void clearCalls();
    // The descriptions asked for, in order.
    const std::vector<std::string>& descriptionsTried() const { return tried_; }
    // The descriptions of the converters that have a handle open now.
    std::vector<std::string> openDescriptions() const;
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
    // A counter's converter holds what its counter sent and nobody read; a scripted one holds
    // nothing (its queued answers stand for answers still to come).
    links::FT_STATUS GetQueueStatus(links::FT_HANDLE handle, uint32_t* rxBytes) override;
    links::FT_STATUS Close(links::FT_HANDLE handle) override;

private:
    struct Converter {
        std::string description;
        std::string serial;
        sim::SimCounter* counter = nullptr;  // none: scripted
        Line line = Line::Usb;
        bool plugged = true;
        bool open = false;     // a handle of this plugging holds it
        unsigned plugging = 1;  // counts replugs: a handle from an earlier one stays dead
        uint32_t baud = 9600;
        uint32_t readTimeoutMs = 500;  // before any SetTimeouts, like the Linux backend
        std::deque<uint8_t> rx;        // the counter's answers waiting to be read
    };
    struct Handle {
        int converter = 0;
        unsigned plugging = 0;  // the converter's plugging it was opened on
    };

    int add(Converter c);
    void setPlugged(int id, bool plugged);
    // The converter behind a handle; the status says why there is none or it is gone.
    Converter* converterOf(links::FT_HANDLE h, links::FT_STATUS* status);
    links::FT_STATUS log(std::string call, links::FT_STATUS status);
    std::optional<links::FT_STATUS> scriptedFailure(const std::string& name) const;
    bool lineCarries(const Converter& c) const;
    void collect(Converter& c);

    std::map<int, Converter> converters_;
    std::map<links::FT_HANDLE, Handle> handles_;
    std::map<std::string, links::FT_STATUS> failing_;
    int nextId_ = 1;
    links::FT_HANDLE nextHandle_ = 1;
    std::vector<std::string> calls_;
    std::vector<std::string> tried_;
    unsigned readsTimedOut_ = 0;
    uint64_t waitedMs_ = 0;
};

}  // namespace testing_support
