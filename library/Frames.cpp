// Frames and the checksum for integrators who bring their own transport: the core's builders
// and its acceptance rule over the caller's bytes.
#include <algorithm>
#include <cstring>

#include "library/Handle.h"
#include "protocol/Crc.h"
#include "protocol/Frames.h"

namespace kpp {

namespace {

// The public C constants are pinned to the core's values, so commands, start bytes and status bits
// pass through without conversion.
static_assert(KPP_CMD_WRITE_SETTINGS == proto::CmdWriteSettings && KPP_CMD_READ_SETTINGS == proto::CmdReadSettings &&
              KPP_CMD_READ_COUNTERS == proto::CmdReadCounters && KPP_CMD_READ_INFO == proto::CmdReadInfo);
static_assert(KPP_START_REQUEST == proto::StartRequest && KPP_START_DATA == proto::StartData &&
              KPP_START_ACK == proto::StartAck);
// A caller's buffer of KPP_MAX_FRAME bytes holds a frame of either framing.
static_assert(KPP_MAX_FRAME == std::tuple_size_v<proto::AddressedFrameBuffer> &&
              KPP_MAX_FRAME >= std::tuple_size_v<proto::DirectFrameBuffer>);
static_assert(KPP_DEFAULT_ADDRESS == proto::DefaultAddress && KPP_DEFAULT_BAUD == proto::DefaultSpeed);
static_assert(KPP_STATUS_DOOR_OPEN == proto::StatusDoorOpen && KPP_STATUS_POWER_LOSS == proto::StatusPowerLoss &&
              KPP_STATUS_NO_LINK == proto::StatusNoLink && KPP_STATUS_TX_NOT_CONNECTED == proto::StatusTxNotConnected &&
              KPP_STATUS_TX_PINS_SHORTED == proto::StatusTxPinsShorted &&
              KPP_STATUS_TX_SHORT_TO_GROUND == proto::StatusTxShortToGround);

// Any framing value outside the two is refused as an invalid argument before Of is used. Of maps
// everything that is not direct to addressed.
bool Known(kpp_framing f) { return f == KPP_FRAMING_DIRECT || f == KPP_FRAMING_ADDRESSED; }
proto::Framing Of(kpp_framing f) { return f == KPP_FRAMING_DIRECT ? proto::Framing::Direct : proto::Framing::Addressed; }

// A frame built in the core's buffer of the framing, copied out whole.
template <class Build>
kpp_result Encode(kpp_framing framing, uint8_t* out, size_t size, size_t* length, Build build) {
    // Both buffers live on the stack, and the frame views the one that matches the framing.
    proto::AddressedFrameBuffer addressed{};
    proto::DirectFrameBuffer direct{};
    proto::Frame f = framing == KPP_FRAMING_DIRECT ? proto::Frame(direct) : proto::Frame(addressed);
    build(f);
    const size_t n = f.length();
    *length = n;
    if (n > size) return KPP_ERR_BUFFER_TOO_SMALL;
    std::memcpy(out, f.data(), n);
    return KPP_OK;
}

// The record of a decoded answer, when it answers the command with the whole record.
kpp_result Record(const kpp_frame* frame, uint8_t command, void* record, size_t size) {
    // A null frame, or a null payload that claims a length, is an invalid argument.
    if (!frame || (!frame->payload && frame->payload_length)) return KPP_ERR_INVALID_ARGUMENT;
    // Another command or a start byte other than data is another answer. A longer payload is
    // accepted, and only its first size bytes are used.
    if (frame->command != command || frame->start != proto::StartData) return KPP_ERR_OTHER_ANSWER;
    if (frame->payload_length < size) return KPP_ERR_SHORT_ANSWER;
    std::memcpy(record, frame->payload, size);
    return KPP_OK;
}

}  // namespace

}  // namespace kpp

extern "C" {

// A null pointer gives 0 whatever the count.
uint8_t kpp_crc8(const uint8_t* data, size_t count) { return data ? proto::Crc8(data, count) : 0; }

kpp_result kpp_encode_request(kpp_framing framing, uint8_t command, uint8_t address, const uint8_t* payload,
                              size_t payload_length, uint8_t* out, size_t size, size_t* length) {
    if (!kpp::Known(framing) || !out || !length || (payload_length && !payload)) return KPP_ERR_INVALID_ARGUMENT;
    const proto::Command* row = proto::CommandByCode(command);
    // The payload length must match the command's table entry exactly; an unknown command code is
    // refused.
    if (!row || row->requestPayload != payload_length) return KPP_ERR_INVALID_ARGUMENT;
    return kpp::Encode(framing, out, size, length, [&](proto::Frame f) {
        if (command == proto::CmdWriteSettings) {
            proto::DeviceSettings s{};
            std::memcpy(&s, payload, sizeof s);
            proto::BuildWriteRequest(f, s, address);
        } else {
            proto::BuildRequest(f, command, address);
        }
    });
}

kpp_result kpp_encode_ack(kpp_framing framing, uint8_t address, uint8_t* out, size_t size, size_t* length) {
    if (!kpp::Known(framing) || !out || !length) return KPP_ERR_INVALID_ARGUMENT;
    return kpp::Encode(framing, out, size, length, [&](proto::Frame f) {
        // The address is set on the frame before BuildAck fills in the rest.
        f.setAddress(address);
        proto::BuildAck(f);
    });
}

size_t kpp_answer_length(kpp_framing framing, uint8_t command) {
    if (!kpp::Known(framing)) return 0;
    // An unknown framing gives 0; otherwise the core's expected length for that command.
    return proto::ExpectedAnswerLength(kpp::Of(framing), command);
}

kpp_result kpp_decode_frame(kpp_framing framing, const uint8_t* data, size_t size, kpp_frame* frame) {
    if (!kpp::Known(framing) || !data || !frame) return KPP_ERR_INVALID_ARGUMENT;
    const proto::Framing fr = kpp::Of(framing);
    const size_t header = proto::HeaderSize(fr);
    // Fewer bytes than a header cannot even yield a length, so this is reported as short.
    if (size < header) return KPP_ERR_SHORT_ANSWER;
    // Judged in the core's own buffer, as the tools judge an answer.
    proto::AddressedFrameBuffer addressed{};
    proto::DirectFrameBuffer direct{};
    proto::Frame f = framing == KPP_FRAMING_DIRECT ? proto::Frame(direct) : proto::Frame(addressed);
    // At most a buffer's capacity is copied. The frame's own header then states its length.
    std::memcpy(f.data(), data, std::min(size, f.capacity()));
    const size_t len = f.length();
    // A stated length outside the possible range is a bad frame, checked before shortness so that
    // garbage is not reported as a short answer.
    if (len < proto::MinFrameLength(fr) || len > f.capacity()) return KPP_ERR_BAD_FRAME;
    // The caller must have passed the whole frame the header announces.
    if (size < len) return KPP_ERR_SHORT_ANSWER;
    if (!proto::AnswerAccepted(f)) return KPP_ERR_BAD_FRAME;
    kpp_frame out{};
    out.start = f.start();
    out.address = f.address();
    out.command = f.command();
    out.length = static_cast<uint16_t>(len);
    // The payload points into the caller's bytes, not into a copy, so it is valid only as long as
    // data is.
    out.payload = data + header;
    out.payload_length = len - proto::MinFrameLength(fr);
    *frame = out;
    return KPP_OK;
}

kpp_result kpp_decode_info(const kpp_frame* frame, kpp_info* info) {
    if (!info) return KPP_ERR_INVALID_ARGUMENT;
    // This decode runs guarded because InfoOf builds strings and may throw. With no handle, an
    // exception gives only a result code.
    return kpp::Guarded(nullptr, [&] {
        proto::DeviceInfo record{};
        const kpp_result r = kpp::Record(frame, proto::CmdReadInfo, &record, sizeof record);
        // The info's address is the one the frame carries.
        if (r == KPP_OK) *info = kpp::InfoOf(record, frame->address);
        return r;
    });
}

kpp_result kpp_decode_settings(const kpp_frame* frame, kpp_settings* settings) {
    if (!settings) return KPP_ERR_INVALID_ARGUMENT;
    proto::DeviceSettings record{};
    const kpp_result r = kpp::Record(frame, proto::CmdReadSettings, &record, sizeof record);
    if (r == KPP_OK) *settings = kpp::SettingsOf(record);
    return r;
}

kpp_result kpp_decode_report(const kpp_frame* frame, kpp_report* report) {
    if (!report) return KPP_ERR_INVALID_ARGUMENT;
    proto::CounterReport record{};
    const kpp_result r = kpp::Record(frame, proto::CmdReadCounters, &record, sizeof record);
    if (r == KPP_OK) *report = kpp::ReportOf(record, false);
    return r;
}

}  // extern "C"
