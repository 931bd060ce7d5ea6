// The window's exchanges against a counter that answers with anything: a stream of bytes that
// the fuzzer feeds into the link, a few at a time, between requests of every kind. Bytes that
// a read does not take stay for the next one, as on a real line.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "links/NoFtdiDriver.h"
#include "protocol/Clock.h"
#include "protocol/Commands.h"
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

class NoonClock : public proto::Clock {
public:
    proto::TimeOfDay now() const override { return {12, 0, 0}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static links::NoFtdiDriver ftdi;
    static NoonClock clock;
    // One window for the whole run, as in a long session: building it anew for every input
    // would cost more than the exchanges. Its program state and fields start afresh each time;
    // its controls keep what the last input left, as they would between two connections. No
    // ports and no Config.ini to be found: nothing on disk is read or written.
    static ui::TForm1 form(ui::Environment{ftdi, clock, links::PortSources{"/nonexistent", "/nonexistent", ""},
                                           "/nonexistent/Config.ini"});
    StreamLink link;
    form.state() = ui::ProgramState{};
    form.state().set(ui::ExchangeIdle);
    form.state().ftdiLink = &link;
    form.state().comLink = &link;
    form.TotalIn = form.TotalOut = 0;
    form.CombinedShown = form.PollPhase = false;
    form.memoInfo.clear();
    form.memoError.clear();

    const int kind = data[0] % 3;
    form.cbInterface.setItemIndex(kind);
    form.state().set(kind == 2 ? ui::ComLinkOpen : ui::FtdiLinkOpen);

    size_t at = 1;
    while (at + 1 < size) {
        const uint8_t op = data[at++];
        // The bytes the counter puts on the line before this request is read.
        size_t n = data[at++];
        if (n > size - at) n = size - at;
        link.line.insert(link.line.end(), data + at, data + at + n);
        at += n;
        try {
            const uint8_t command = proto::Commands[op % proto::Commands.size()].code;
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
