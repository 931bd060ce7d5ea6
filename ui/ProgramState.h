// Everything the window keeps program-wide: the two frame buffers, the three records, the flag
// byte, the last sequence numbers and the two links. One object per run; tests make a fresh one.
#pragma once

#include <cstdint>
#include <optional>

#include "protocol/Frames.h"
#include "protocol/Link.h"
#include "protocol/Records.h"

namespace ui {

enum StateFlag : uint8_t {
    DeviceCheckBusy = 0x01,
    FtdiLinkOpen = 0x02,
    ComLinkOpen = 0x04,
    ExchangeIdle = 0x10,
    CountModeChanged = 0x40,
};

struct ProgramState {
    proto::DirectFrameBuffer DirectBuffer{};
    proto::AddressedFrameBuffer AddressedBuffer{};

    proto::DeviceInfo deviceInfo{};
    proto::DeviceSettings deviceSettings{};
    proto::CounterReport counterReport{};

    uint8_t StateFlags = 0;
    // The last report's sequence number per framing; none before the first report, so that
    // report counts whatever its number. A repeat is a report whose acknowledgement was lost.
    std::optional<uint8_t> LastSeqDirect;
    std::optional<uint8_t> LastSeqAddressed;
    // The serial number of the counter those sequence numbers came from, once its identity
    // was read; another counter's numbers say nothing about what this one has sent.
    std::optional<uint16_t> reportsFrom;

    // A settings answer has come from the counter since the last connection began; until
    // then the settings record is not the counter's and is never written.
    bool settingsRead = false;

    // Owned by the window's connections: the link behind FtdiLinkOpen (a converter, for USB and
    // the USB-RS485 adapter) and the one behind ComLinkOpen (a port). Each stays after a close,
    // as a handle that does nothing, until the next open replaces it.
    proto::Link* ftdiLink = nullptr;
    proto::Link* comLink = nullptr;

    bool has(StateFlag f) const { return (StateFlags & f) != 0; }
    void set(StateFlag f) { StateFlags = static_cast<uint8_t>(StateFlags | f); }
    void clear(StateFlag f) { StateFlags = static_cast<uint8_t>(StateFlags & ~f); }

    proto::Frame frame(proto::Framing f) {
        return f == proto::Framing::Direct ? proto::Frame(DirectBuffer) : proto::Frame(AddressedBuffer);
    }
};

}  // namespace ui
