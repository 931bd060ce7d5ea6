/*
 * Tests the frame layer under the client: the Crc8 checksum, byte-for-byte building of requests,
 * writes and acknowledgements in both framings, and expected answer lengths. It also tests the
 * acceptance, routing and payload-copy checks made on a received buffer. Buffers are reused
 * between frames, so several tests fill them with other bytes first to show that only the frame's
 * own bytes and length decide. Frame works in place on the buffer it is given, and building then
 * checking is done through it.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "protocol/Crc.h"
#include "protocol/Frames.h"
#include "tests/support/TestSupport.h"

using namespace proto;
using testing_support::Bytes;
using testing_support::MakeFrame;

namespace {

// Because the checksum of nothing is 0, the checksum of the single byte i stands for entry i of
// the lookup table.
uint8_t TableEntry(uint8_t i) { return Crc8(&i, 1); }

TEST(Crc8, CheckValueAndEmptyInput) {
    const std::string digits = "123456789";
    EXPECT_EQ(Crc8(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0xA1);
    // A null pointer with a count of 0 gives 0.
    EXPECT_EQ(Crc8(nullptr, 0), 0);
}

TEST(Crc8, TableStartsAndEndsAsPublished) {
    const std::array<uint8_t, 8> first = {0x00, 0x5E, 0xBC, 0xE2, 0x61, 0x3F, 0xDD, 0x83};
    const std::array<uint8_t, 16> last = {0x74, 0x2A, 0xC8, 0x96, 0x15, 0x4B, 0xA9, 0xF7,
                                          0xB6, 0xE8, 0x0A, 0x54, 0xD7, 0x89, 0x6B, 0x35};
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(TableEntry(static_cast<uint8_t>(i)), first[i]) << i;
    for (size_t i = 0; i < last.size(); ++i) EXPECT_EQ(TableEntry(static_cast<uint8_t>(240 + i)), last[i]) << i;
}

TEST(Crc8, NeverReadsPast255Bytes) {
    std::array<uint8_t, 300> data{};
    data.fill(0x5A);
    // The count is cut to 255, so a count of 300 must give the same result as the first 255 bytes.
    EXPECT_EQ(Crc8(data.data(), 300), Crc8(data.data(), 255));
}

// The expected bytes of one read request; every case is built for address 250, 0xFA.
struct RequestCase {
    const char* name;
    Framing framing;
    uint8_t command;
    Bytes expected;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class Requests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(Requests, BuiltByteForByte) {
    const RequestCase& c = GetParam();
    DirectFrameBuffer direct{};
    AddressedFrameBuffer addressed{};
    Frame f = c.framing == Framing::Direct ? Frame(direct) : Frame(addressed);
    // The address is passed for both framings, but the direct frames carry no address byte.
    BuildRequest(f, c.command, uint8_t{250});
    EXPECT_EQ(Bytes(f.data(), f.data() + f.length()), c.expected);
}

// Direct requests are 5 bytes and addressed ones 6. Each is a start byte, an address byte on the
// addressed framing, the command, the frame's own length in two bytes low byte first, and the
// checksum last.
INSTANTIATE_TEST_SUITE_P(
    BothFramings, Requests,
    ::testing::Values(
        RequestCase{"UsbCounters", Framing::Direct, CmdReadCounters, {0x31, 0x06, 0x05, 0x00, 0xE9}},
        RequestCase{"UsbSettings", Framing::Direct, CmdReadSettings, {0x31, 0x02, 0x05, 0x00, 0x77}},
        RequestCase{"UsbInfo", Framing::Direct, CmdReadInfo, {0x31, 0x53, 0x05, 0x00, 0xA7}},
        RequestCase{"Rs485Counters", Framing::Addressed, CmdReadCounters, {0x31, 0xFA, 0x06, 0x06, 0x00, 0x58}},
        RequestCase{"Rs485Settings", Framing::Addressed, CmdReadSettings, {0x31, 0xFA, 0x02, 0x06, 0x00, 0xC6}},
        RequestCase{"Rs485Info", Framing::Addressed, CmdReadInfo, {0x31, 0xFA, 0x53, 0x06, 0x00, 0x16}}),
    [](const auto& info) { return std::string(info.param.name); });

// The write frame is 21 bytes direct and 22 addressed; on the addressed one the 16-byte record
// sits at bytes 5 to 20, between the 5-byte header and the checksum.
TEST(Requests, WriteCarriesTheRecordInOrderOnBothFramings) {
    DeviceSettings s{};
    s.Address = 17;
    s.Mode = 0xA5;
    for (int i = 0; i < 8; ++i) s.Opaque1[i] = static_cast<uint8_t>(0x10 + i);
    s.Distance = 98;
    s.Opaque2 = 0x77;
    s.BaudRate = 57600;
    const Bytes record = testing_support::RecordBytes(s);

    DirectFrameBuffer direct{};
    BuildWriteRequest(Frame(direct), s);
    EXPECT_EQ(Bytes(direct.begin(), direct.begin() + 21), MakeFrame(Framing::Direct, StartRequest, CmdWriteSettings, record));

    AddressedFrameBuffer addressed{};
    BuildWriteRequest(Frame(addressed), s, uint8_t{250});
    EXPECT_EQ(Bytes(addressed.begin(), addressed.begin() + 22),
              MakeFrame(Framing::Addressed, StartRequest, CmdWriteSettings, record, 250));
    EXPECT_EQ(Bytes(addressed.begin() + 5, addressed.begin() + 21), record);
}

TEST(Acknowledgement, KeepsTheReportsAddressByte) {
    DirectFrameBuffer direct{};
    const Bytes usbReport = MakeFrame(Framing::Direct, StartData, CmdReadCounters, Bytes(8, 1));
    std::copy(usbReport.begin(), usbReport.end(), direct.begin());
    // The report is turned into its acknowledgement in place. The start becomes 0x41 and the
    // command stays, the length shrinks to the bare 5 or 6 bytes, and a new checksum is written;
    // the addressed one keeps the report's 0xFA.
    BuildAck(Frame(direct));
    EXPECT_EQ(Bytes(direct.begin(), direct.begin() + 5), (Bytes{0x41, 0x06, 0x05, 0x00, 0x41}));

    AddressedFrameBuffer addressed{};
    const Bytes rsReport = MakeFrame(Framing::Addressed, StartData, CmdReadCounters, Bytes(8, 1), 0xFA);
    std::copy(rsReport.begin(), rsReport.end(), addressed.begin());
    BuildAck(Frame(addressed));
    EXPECT_EQ(Bytes(addressed.begin(), addressed.begin() + 6), (Bytes{0x41, 0xFA, 0x06, 0x06, 0x00, 0x35}));
}

// Each length is header plus payload plus checksum. For example, addressed info is 6 + 17 = 23,
// settings 6 + 16 = 22, counters 6 + 8 = 14 and the write confirmation 6; each direct length is
// one byte shorter.
TEST(Acceptance, ExpectedAnswerLengths) {
    const uint8_t commands[] = {CmdWriteSettings, CmdReadSettings, CmdReadCounters, CmdReadInfo};
    const size_t usb[] = {5, 21, 13, 22};
    const size_t rs485[] = {6, 22, 14, 23};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ExpectedAnswerLength(Framing::Direct, commands[i]), usb[i]);
        EXPECT_EQ(ExpectedAnswerLength(Framing::Addressed, commands[i]), rs485[i]);
    }
}

// Loads bytes at the start of a buffer that held something else before.
AddressedFrameBuffer Loaded(const Bytes& bytes, uint8_t fill = 0xEE) {
    AddressedFrameBuffer b{};
    // Fills with 0xEE by default, so any byte the test did not load is plainly stale.
    b.fill(fill);
    std::copy(bytes.begin(), bytes.end(), b.begin());
    return b;
}

// A request left in the buffer has a sound checksum, so it passes acceptance, but its start byte
// matches no answer route.
TEST(Acceptance, RequestLeftInTheBufferPassesTheChecksumButRoutesNowhere) {
    auto b = Loaded(MakeFrame(Framing::Addressed, StartRequest, CmdReadInfo));
    EXPECT_TRUE(AnswerAccepted(Frame(b)));
    EXPECT_EQ(RouteAnswer(Frame(b)), Route::None);
}

// The route depends on the start byte and the command together: a data answer for info, settings
// and counters, an ack only for the write. Every other pairing, and the unknown command 0x07,
// routes to None even though each frame is accepted.
TEST(Acceptance, RoutesByTheAnswersOwnCommandAndStart) {
    struct Case {
        uint8_t start, command;
        size_t payload;
        Route route;
    } cases[] = {
        {StartData, CmdReadInfo, 17, Route::Info},
        {StartData, CmdReadSettings, 16, Route::Settings},
        {StartAck, CmdWriteSettings, 0, Route::WriteConfirmation},
        {StartData, CmdReadCounters, 8, Route::CounterReport},
        {StartAck, CmdReadCounters, 0, Route::None},
        {StartData, CmdWriteSettings, 0, Route::None},
        {StartAck, CmdReadInfo, 17, Route::None},
        {StartData, 0x07, 8, Route::None},
    };
    for (const Case& c : cases) {
        auto b = Loaded(MakeFrame(Framing::Addressed, c.start, c.command, Bytes(c.payload, 3)));
        EXPECT_TRUE(AnswerAccepted(Frame(b)));
        EXPECT_EQ(RouteAnswer(Frame(b)), c.route) << int(c.command) << " " << c.start;
    }
}

// The request is built first; then 7 bytes of a 14-byte answer land over it, and the rest of the
// claimed length is the request's leftovers and zeros, so the frame is not taken.
TEST(Acceptance, ShortAnswerMixedWithOlderBytesIsRejected) {
    AddressedFrameBuffer b{};
    BuildRequest(Frame(b), CmdReadCounters, uint8_t{250});
    const Bytes answer = MakeFrame(Framing::Addressed, StartData, CmdReadCounters, Bytes(8, 9));
    std::copy(answer.begin(), answer.begin() + 7, b.begin());  // 7 of 14 arrived
    EXPECT_FALSE(AnswerAccepted(Frame(b)));
}

TEST(Acceptance, LengthOutsideTheBufferOrBelowTheHeaderIsRejected) {
    // Lengths 0 to 5 cannot hold the addressed header and checksum; 38 and up reach past the
    // buffer. CopyPayload must copy nothing for any of them.
    for (uint16_t len : {0, 1, 4, 5, 38, 255, 256, 0xFFFF}) {
        AddressedFrameBuffer b{};
        b.fill(0);
        Frame f(b);
        f.setStart(StartData);
        f.setCommand(CmdReadCounters);
        f.setLength(len);
        // Make the checksum right wherever it would land inside the buffer, so only the bound
        // can reject it.
        if (len >= 1 && len <= b.size()) b[len - 1] = Crc8(b.data(), len - 1);
        EXPECT_FALSE(AnswerAccepted(f)) << len;
        CounterReport r{};
        EXPECT_EQ(CopyPayload(f, &r, sizeof r), 0u) << len;
    }
    DirectFrameBuffer d{};
    Frame f(d);
    // The direct buffer gets the same check: 0 and 4 are too short, 37 and 300 too long.
    for (uint16_t len : {0, 4, 37, 300}) {
        f.setStart(StartData);
        f.setLength(len);
        EXPECT_FALSE(AnswerAccepted(f)) << len;
    }
}

TEST(Acceptance, PayloadCopyStopsAtTheRecord) {
    // 32 payload bytes fit the buffer but not the 8-byte report; the bytes after it survive.
    struct {
        CounterReport report;
        uint8_t guard[8];
    } target{};
    std::fill(std::begin(target.guard), std::end(target.guard), 0xCC);
    auto b = Loaded(MakeFrame(Framing::Addressed, StartData, CmdReadCounters, Bytes(31, 0x11)));
    EXPECT_TRUE(AnswerAccepted(Frame(b)));
    // The returned count is the number of bytes copied, capped at the size of the target record.
    EXPECT_EQ(CopyPayload(Frame(b), &target.report, sizeof target.report), sizeof(CounterReport));
    for (uint8_t g : target.guard) EXPECT_EQ(g, 0xCC);
}

TEST(Acceptance, ShorterPayloadReplacesOnlyTheStartOfTheRecord) {
    DeviceSettings s{};
    s.BaudRate = 19200;
    auto b = Loaded(MakeFrame(Framing::Addressed, StartData, CmdReadSettings, Bytes(4, 0x22)));
    // A 4-byte payload overwrites only the first 4 bytes of the settings, so Address takes 0x22
    // while BaudRate keeps 19200.
    EXPECT_EQ(CopyPayload(Frame(b), &s, sizeof s), 4u);
    EXPECT_EQ(s.Address, 0x22);
    EXPECT_EQ(s.BaudRate, 19200);
}

}  // namespace
