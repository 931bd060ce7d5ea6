// The window's exchanges against a counter that answers with anything: a stream of bytes that
// the fuzzer feeds into the link, a few at a time, between requests of every kind. Bytes that
// a read does not take stay for the next one, as on a real line.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "links/FtdiDriver.h"
#include "protocol/Clock.h"
#include "protocol/Frames.h"
#include "ui/PP_Conf.h"
#include "ui/toolkit/Convert.h"

namespace {

class StreamLink : public proto::Link {
public:
    std::deque<uint8_t> line;
    void PurgeTx() override {}
    void Write(const uint8_t*, size_t) override {}
    size_t Read(uint8_t* data, size_t n) override {
        size_t k = 0;
        while (k < n && !line.empty()) {
            data[k++] = line.front();
            line.pop_front();
        }
        return k;
    }
    bool Close() override { return true; }
    std::vector<uint8_t> DiscardInput() override {
        std::vector<uint8_t> gone(line.begin(), line.end());
        line.clear();
        return gone;
    }
};

// No converter is ever found: a reconnection after a speed change fails quietly.
class NoConverters : public links::FtdiDriver {
public:
    links::FT_STATUS OpenByDescription(const char*, links::FT_HANDLE*) override { return links::FT_DEVICE_NOT_FOUND; }
    links::FT_STATUS GetDeviceInfo(links::FT_HANDLE, char*, char*) override { return links::FT_INVALID_HANDLE; }
    links::FT_STATUS SetTimeouts(links::FT_HANDLE, uint32_t, uint32_t) override { return links::FT_INVALID_HANDLE; }
    links::FT_STATUS SetBaudRate(links::FT_HANDLE, uint32_t) override { return links::FT_INVALID_HANDLE; }
    links::FT_STATUS SetDataCharacteristics(links::FT_HANDLE, uint8_t, uint8_t, uint8_t) override {
        return links::FT_INVALID_HANDLE;
    }
    links::FT_STATUS Purge(links::FT_HANDLE, uint32_t) override { return links::FT_INVALID_HANDLE; }
    links::FT_STATUS Write(links::FT_HANDLE, const void*, uint32_t, uint32_t*) override { return links::FT_INVALID_HANDLE; }
    links::FT_STATUS Read(links::FT_HANDLE, void*, uint32_t, uint32_t* read) override {
        *read = 0;
        return links::FT_INVALID_HANDLE;
    }
    links::FT_STATUS GetQueueStatus(links::FT_HANDLE, uint32_t* rxBytes) override {
        *rxBytes = 0;
        return links::FT_INVALID_HANDLE;
    }
    links::FT_STATUS Close(links::FT_HANDLE) override { return links::FT_INVALID_HANDLE; }
};

class NoonClock : public proto::Clock {
public:
    proto::TimeOfDay now() const override { return {12, 0, 0}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static NoConverters ftdi;
    static NoonClock clock;
    // No ports and no Config.ini to be found: nothing on disk is read or written.
    ui::TForm1 form(ui::Environment{ftdi, clock, links::PortSources{"/nonexistent", "/nonexistent", ""},
                                    "/nonexistent/Config.ini"});
    StreamLink link;
    form.state().ftdiLink = &link;
    form.state().comLink = &link;

    const int kind = data[0] % 3;
    form.cbInterface.setItemIndex(kind);
    form.state().set(kind == 2 ? ui::ComLinkOpen : ui::FtdiLinkOpen);
    static const uint8_t commands[] = {proto::CmdReadInfo, proto::CmdReadSettings, proto::CmdReadCounters,
                                       proto::CmdWriteSettings};

    size_t at = 1;
    while (at + 1 < size) {
        const uint8_t op = data[at++];
        // The bytes the counter puts on the line before this request is read.
        size_t n = data[at++];
        if (n > size - at) n = size - at;
        link.line.insert(link.line.end(), data + at, data + at + n);
        at += n;
        try {
            const uint8_t command = commands[op & 3];
            if (op & 4) {
                form.Timer1Timer();  // a poll: the address byte is what the buffer holds
            } else if (command == proto::CmdWriteSettings) {
                form.btSaveClick();
            } else {
                const proto::Framing f = kind == 0 ? proto::Framing::Direct : proto::Framing::Addressed;
                proto::BuildRequest(form.state().frame(f), command, static_cast<uint8_t>(op));
                ui::Exchange(form.context());
            }
        } catch (const tk::EConvertError&) {
            // The window shows the box and goes on.
        }
        if (!form.state().has(ui::ExchangeIdle)) __builtin_trap();
    }
    return 0;
}
