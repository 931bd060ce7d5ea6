/*
 * Tests the counter client against a FakeLink that hands back queued answers and records every
 * write, discard and purge. A parameterised suite spoils one identity answer in a different way
 * per case and checks the Failure that readInfo reports. Other tests check four things: counter
 * reports are acknowledged; repeats are recognised by sequence number, which starts afresh when
 * readInfo sees another serial; a settings write sends the whole record and waits for a
 * confirmation; and the trace observer gets the client's own verdict and reason. Expected request
 * and answer bytes are always built with MakeFrame, so every comparison is byte for byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/CounterClient.h"
#include "tests/support/TestSupport.h"

using namespace proto;
using testing_support::Bytes;
using testing_support::FakeLink;
using testing_support::MakeFrame;
using testing_support::RecordBytes;

namespace {

// The serial number and firmware text set here are the values checked after a successful read.
DeviceInfo SampleInfo() {
    DeviceInfo info{};
    info.SerialNumber = 4242;
    // Only the nine characters are copied, with no terminator, and the check after the read
    // compares exactly those nine bytes.
    std::memcpy(info.Firmware, "TRQS-1.07", 9);
    info.SupplyVoltage = 24.5f;
    return info;
}

// Each value names one way the answer is spoiled before the client sees it; the switch in the test
// turns it into the bytes that are queued.
enum class Fault { None, Silent, Short, Corrupt, OtherCommand, OtherAddress };

// A case pairs a framing and a fault with the Failure that readInfo must report; the name is used
// for printing and as the test suffix.
struct FailureCase {
    const char* name;
    Framing framing;
    Fault fault;
    Failure failure;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ClientFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ClientFailures, ReadInfoSaysWhyThereIsNoRecord) {
    const FailureCase& c = GetParam();
    FakeLink link;
    // The untouched answer is an identity frame from address 9, the same address the client is
    // built with, so only the fault can make the read fail.
    const Bytes whole = MakeFrame(c.framing, StartData, CmdReadInfo, RecordBytes(SampleInfo()), 9);
    switch (c.fault) {
    case Fault::None: link.answers.push_back(whole); break;
    // Nothing is queued, so the client reads nothing at all and must say NoAnswer.
    case Fault::Silent: break;
    // Only the first 7 bytes arrive, far fewer than a whole identity answer.
    case Fault::Short: link.answers.push_back(Bytes(whole.begin(), whole.begin() + 7)); break;
    case Fault::Corrupt: {
        Bytes b = whole;
        // One flipped bit inside the frame keeps its length and shape but breaks its checksum, so
        // the answer is rejected.
        b[6] ^= 0x10;
        link.answers.push_back(b);
        break;
    }
    case Fault::OtherCommand:
        // A sound settings answer from the right address, but to a different command.
        link.answers.push_back(MakeFrame(c.framing, StartData, CmdReadSettings, Bytes(16, 0), 9));
        break;
    case Fault::OtherAddress:
        // The right command from address 10; only the addressed framing carries an address that
        // can be compared.
        link.answers.push_back(MakeFrame(c.framing, StartData, CmdReadInfo, RecordBytes(SampleInfo()), 10));
        break;
    }
    // The third argument is the address the client asks and expects its answers from.
    CounterClient client(link, c.framing, 9);

    const Outcome<DeviceInfo> info = client.readInfo();

    EXPECT_EQ(info.failure, c.failure);
    // An Outcome tests true exactly when its failure is None.
    EXPECT_EQ(static_cast<bool>(info), c.failure == Failure::None);
    if (info) {
        EXPECT_EQ(info->SerialNumber, 4242);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->Firmware), 9), "TRQS-1.07");
    }
    // Stale bytes are thrown away before the request, every time.
    EXPECT_EQ(link.discards, 1);
    // The single write is the plain request with no payload; even a failed read sends nothing
    // more.
    ASSERT_EQ(link.writes.size(), 1u);
    EXPECT_EQ(link.writes[0], MakeFrame(c.framing, StartRequest, CmdReadInfo, {}, 9));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClientFailures,
    ::testing::Values(FailureCase{"UsbWhole", Framing::Direct, Fault::None, Failure::None},
                      FailureCase{"Rs485Whole", Framing::Addressed, Fault::None, Failure::None},
                      FailureCase{"UsbSilent", Framing::Direct, Fault::Silent, Failure::NoAnswer},
                      FailureCase{"Rs485Silent", Framing::Addressed, Fault::Silent, Failure::NoAnswer},
                      FailureCase{"Rs485Short", Framing::Addressed, Fault::Short, Failure::ShortAnswer},
                      FailureCase{"UsbCorrupt", Framing::Direct, Fault::Corrupt, Failure::Rejected},
                      FailureCase{"Rs485OtherCommand", Framing::Addressed, Fault::OtherCommand, Failure::OtherAnswer},
                      // The direct framing carries no address, so nothing to compare there.
                      FailureCase{"UsbOtherAddressIsNoAddress", Framing::Direct, Fault::OtherAddress, Failure::None},
                      FailureCase{"Rs485OtherAddress", Framing::Addressed, Fault::OtherAddress, Failure::OtherAnswer}),
    [](const auto& info) { return std::string(info.param.name); });

// The second answer is the first 20 bytes of the first one. If the client judged only the buffer,
// the bytes after 20 left over from the first read would make it look whole.
TEST(CounterClient, AnEarlierAnswerLeftInTheBufferDoesNotCompleteAShortOne) {
    FakeLink link;
    const Bytes whole = MakeFrame(Framing::Addressed, StartData, CmdReadInfo, RecordBytes(SampleInfo()));
    link.answers.push_back(whole);
    link.answers.push_back(Bytes(whole.begin(), whole.begin() + 20));
    CounterClient client(link, Framing::Addressed);
    ASSERT_TRUE(client.readInfo());
    EXPECT_EQ(client.readInfo().failure, Failure::ShortAnswer);
}

// Each successful readCounters writes a request and then an acknowledgement, so four reads give
// eight writes, with the acknowledgements at the odd indices.
TEST(CounterClient, ReportsAreAcknowledgedAndRepetitionsRecognised) {
    for (Framing f : {Framing::Direct, Framing::Addressed}) {
        FakeLink link;
        auto report = [&](uint8_t seq, uint16_t in) {
            CounterReport r{};
            r.Sequence = seq;
            r.CountIn = in;
            return MakeFrame(f, StartData, CmdReadCounters, RecordBytes(r), 3);
        };
        // Sequences 0, 5, 5, 6: only the third report repeats the one before it.
        link.answers = {report(0, 1), report(5, 2), report(5, 2), report(6, 9)};
        CounterClient client(link, f, 3);
        std::vector<bool> repeated;
        for (int i = 0; i < 4; ++i) {
            const Outcome<CounterRead> r = client.readCounters();
            ASSERT_TRUE(r) << FailureName(r.failure);
            repeated.push_back(r->repeated);
        }
        // A first report numbered 0 is new: no report was seen before it.
        EXPECT_EQ(repeated, (std::vector<bool>{false, false, true, false}));
        // The last sequence is kept as an optional and holds the latest report's number.
        EXPECT_EQ(client.lastSequence(), 6);
        ASSERT_EQ(link.writes.size(), 8u);
        // Each acknowledgement is a StartAck frame for the counters command, with no payload and
        // the client's address 3.
        for (size_t i = 1; i < 8; i += 2) EXPECT_EQ(link.writes[i], MakeFrame(f, StartAck, CmdReadCounters, {}, 3));
    }
}

// The report's last byte, its checksum, is spoiled, so it is Rejected. Only the request is written
// and no acknowledgement follows, and the last sequence stays empty.
TEST(CounterClient, AFailedReportIsNotAcknowledgedAndKeepsTheLastSequence) {
    FakeLink link;
    CounterReport r{};
    r.Sequence = 4;
    Bytes bad = MakeFrame(Framing::Addressed, StartData, CmdReadCounters, RecordBytes(r));
    bad.back() ^= 1;
    link.answers = {bad};
    CounterClient client(link, Framing::Addressed);
    EXPECT_EQ(client.readCounters().failure, Failure::Rejected);
    EXPECT_EQ(link.writes.size(), 1u);
    EXPECT_FALSE(client.lastSequence().has_value());
}

// Another counter on the address (swapped while the tool ran) numbers its reports afresh: its
// first one is new even when its number equals the last one of the counter before.
TEST(CounterClient, AnotherSerialNumberStartsTheSequenceAfresh) {
    // The serial of the counter that answers the second readInfo, and whether the next report,
    // which again carries sequence 7, must count as repeated.
    struct Case {
        uint16_t secondSerial;
        bool repeated;
    };
    // Serial 4242 is the one from SampleInfo, so the numbering carries over and 7 repeats; serial
    // 4343 is a different counter, so its 7 is new.
    for (const Case& c : {Case{4242, true}, Case{4343, false}}) {
        FakeLink link;
        CounterReport r{};
        r.Sequence = 7;
        DeviceInfo second = SampleInfo();
        second.SerialNumber = c.secondSerial;
        // The queue is identity, report 7, identity, report 7, all from address 250.
        link.answers = {MakeFrame(Framing::Addressed, StartData, CmdReadInfo, RecordBytes(SampleInfo()), 250),
                        MakeFrame(Framing::Addressed, StartData, CmdReadCounters, RecordBytes(r), 250),
                        MakeFrame(Framing::Addressed, StartData, CmdReadInfo, RecordBytes(second), 250),
                        MakeFrame(Framing::Addressed, StartData, CmdReadCounters, RecordBytes(r), 250)};
        CounterClient client(link, Framing::Addressed);
        ASSERT_TRUE(client.readInfo());
        ASSERT_TRUE(client.readCounters());
        ASSERT_TRUE(client.readInfo());
        const Outcome<CounterRead> again = client.readCounters();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->repeated, c.repeated) << c.secondSerial;
    }
}

TEST(CounterClient, WriteSendsTheWholeRecordAndWaitsForTheConfirmation) {
    DeviceSettings s{};
    s.Address = 17;
    s.Mode = 0xA2;
    for (int i = 0; i < 8; ++i) s.Opaque1[i] = static_cast<uint8_t>(0xB0 + i);
    s.Distance = 98;
    s.BaudRate = 57600;
    for (bool confirmed : {false, true}) {
        FakeLink link;
        if (confirmed) link.answers.push_back(MakeFrame(Framing::Addressed, StartAck, CmdWriteSettings, {}, 250));
        CounterClient client(link, Framing::Addressed, 250, true);
        const Outcome<Confirmation> w = client.writeSettings(s);
        EXPECT_EQ(static_cast<bool>(w), confirmed);
        EXPECT_EQ(w.failure, confirmed ? Failure::None : Failure::NoAnswer);
        // The link's transmit side is purged exactly once before the write.
        EXPECT_EQ(link.purges, 1);
        // Exactly one write, the whole settings record as the payload of a StartRequest frame; it
        // is not sent again when no confirmation comes.
        EXPECT_EQ(link.writes, std::vector<Bytes>{MakeFrame(Framing::Addressed, StartRequest, CmdWriteSettings,
                                                            RecordBytes(s), 250)});
    }
}

TEST(CounterClient, SettingsComeBackByteForByte) {
    DeviceSettings s{};
    s.Address = 1;
    s.Mode = 0xE5;
    s.Opaque2 = 0x77;
    s.BaudRate = 9600;
    FakeLink link;
    link.answers.push_back(MakeFrame(Framing::Addressed, StartData, CmdReadSettings, RecordBytes(s), 1));
    CounterClient client(link, Framing::Addressed, 1);
    const Outcome<DeviceSettings> read = client.readSettings();
    ASSERT_TRUE(read);
    // Comparing the raw record bytes also checks the fields that were left at zero.
    EXPECT_EQ(RecordBytes(*read), RecordBytes(s));
}

// The trace tells the client's own verdict on an answer, with the reason, not only whether the
// frame's checksum and length were right.
struct VerdictCase {
    // The queued answer, whether readInfo takes it, the Rejection the trace event must carry, and
    // the expected tail of the formatted trace line.
    const char* name;
    Bytes answer;
    bool accepted;
    Rejection why;
    const char* traced;  // the end of the trace line
};
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class TraceVerdicts : public ::testing::TestWithParam<VerdictCase> {};

// Keeps every frame event in the order it is reported; each read yields two events, and the second
// is the answer.
struct Recorder : FrameObserver {
    std::vector<FrameEvent> events;
    void onFrame(const FrameEvent& e) override { events.push_back(e); }
};

TEST_P(TraceVerdicts, AreTheClientsWithTheReason) {
    const VerdictCase& c = GetParam();
    FakeLink link;
    link.answers.push_back(c.answer);
    Recorder trace;
    CounterClient client(link, Framing::Addressed, 9);
    client.setObserver(&trace);

    const bool taken = static_cast<bool>(client.readInfo());

    EXPECT_EQ(taken, c.accepted);
    ASSERT_EQ(trace.events.size(), 2u);
    const FrameEvent& answer = trace.events[1];
    EXPECT_EQ(answer.kind, FrameKind::Answer);
    EXPECT_EQ(answer.accepted, c.accepted);
    EXPECT_EQ(answer.rejection, c.why);
    const std::string line = FormatTraceLine(answer);
    // Only the end of the formatted line is compared; whatever comes before it is not checked.
    EXPECT_EQ(line.substr(line.size() - std::string(c.traced).size()), c.traced) << line;
}

Bytes WithCrcFlipped(Bytes b) {
    // Flips the low bit of the last byte, the checksum, and leaves the start, address, command and
    // length intact.
    b.back() ^= 0x01;
    return b;
}

// In the length case the two bytes 0xFF, 0x00 read low byte first as 255, as the 6-byte requests
// carry 0x06, 0x00. The frame claims 255 bytes but only 23 were sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceVerdicts,
    ::testing::Values(
        VerdictCase{"Taken", MakeFrame(Framing::Addressed, StartData, CmdReadInfo, RecordBytes(SampleInfo()), 9), true,
                    Rejection::None, "answer accepted"},
        VerdictCase{"FromAnotherAddress", MakeFrame(Framing::Addressed, StartData, CmdReadInfo, RecordBytes(SampleInfo()), 10),
                    false, Rejection::Address, "answer rejected (address)"},
        // A settings answer is one byte shorter than the identity asked for: sound in itself.
        VerdictCase{"AnotherCommandsAnswer", MakeFrame(Framing::Addressed, StartData, CmdReadSettings, Bytes(16, 0), 9), false,
                    Rejection::Command, "answer short (22 of 23), rejected (command)"},
        VerdictCase{"WrongStartByte", MakeFrame(Framing::Addressed, StartAck, CmdReadInfo, RecordBytes(SampleInfo()), 9), false,
                    Rejection::StartByte, "answer rejected (start byte)"},
        VerdictCase{"WrongChecksum", WithCrcFlipped(MakeFrame(Framing::Addressed, StartData, CmdReadInfo, RecordBytes(SampleInfo()), 9)),
                    false, Rejection::Checksum, "answer rejected (checksum)"},
        VerdictCase{"LengthFieldOutsideTheBuffer", Bytes{0x3E, 9, 83, 0xFF, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
                    false, Rejection::Length, "answer rejected (length)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
