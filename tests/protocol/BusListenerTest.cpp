// Listening to a bus: the stream cut into frames by start bytes and lengths, noise set apart
// and the line resynchronised after it, damaged and cut frames said as such, and the requests
// each counter left unanswered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/BusListener.h"
#include "protocol/Records.h"
#include "tests/support/TestSupport.h"

namespace {

using proto::BusListener;
using proto::SniffedFrame;
using proto::SniffedKind;
using testing_support::Bytes;
using testing_support::MakeFrame;
using testing_support::RecordBytes;

constexpr auto A = proto::Framing::Addressed;

Bytes Req(uint8_t address, uint8_t command = proto::CmdReadCounters) {
    return MakeFrame(A, proto::StartRequest, command, {}, address);
}
Bytes Report(uint8_t address) {
    return MakeFrame(A, proto::StartData, proto::CmdReadCounters, RecordBytes(proto::CounterReport{3, 2, 1, 2, 0, 0}), address);
}
Bytes Ack(uint8_t address) { return MakeFrame(A, proto::StartAck, proto::CmdReadCounters, {}, address); }
Bytes Info(uint8_t address) {
    return MakeFrame(A, proto::StartData, proto::CmdReadInfo, RecordBytes(proto::DeviceInfo{1234, {}, 24.0f, 0}), address);
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
Bytes Cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}
Bytes Damaged(Bytes b) {
    b.back() ^= 0x5A;
    return b;
}

// "R1" request to 1, "K1" acknowledgement, "N1" answer from 1, "C1" confirmation from 1, "~3" three
// noise bytes; "!" marks a wrong checksum, "/n" a frame cut to n bytes.
std::string Describe(const std::vector<SniffedFrame>& frames) {
    std::string s;
    for (const SniffedFrame& f : frames) {
        if (!s.empty()) s += ' ';
        switch (f.kind) {
        case SniffedKind::Request: s += 'R'; break;
        case SniffedKind::Acknowledgement: s += 'K'; break;
        case SniffedKind::Answer: s += 'N'; break;
        case SniffedKind::Confirmation: s += 'C'; break;
        // Appended piece by piece: GCC 12's -Wrestrict misfires on "literal" + std::string
        // when optimising.
        case SniffedKind::Noise: s += '~'; s += std::to_string(f.bytes.size()); continue;
        }
        s += std::to_string(f.address);
        if (!f.checksumOk) s += '!';
        if (f.cut()) {
            s += '/';
            s += std::to_string(f.bytes.size());
        }
    }
    return s;
}

struct StreamCase {
    const char* name;
    Bytes stream;
    const char* frames;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class Streams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Streams, AreCutTheSameWhetherTheyComeAtOnceOrByteByByte) {
    const StreamCase& c = GetParam();
    for (bool byteByByte : {false, true}) {
        BusListener l;
        const auto t = std::chrono::system_clock::now();
        if (byteByByte)
            for (uint8_t b : c.stream) l.feed(&b, 1, t);
        else
            l.feed(c.stream.data(), c.stream.size(), t);
        l.finish();
        EXPECT_EQ(Describe(l.take()), c.frames) << (byteByByte ? "byte by byte" : "at once");
    }
}

const Bytes kWrite = MakeFrame(A, proto::StartRequest, proto::CmdWriteSettings, Bytes(16, 0x11), 3);
const Bytes kConfirm = MakeFrame(A, proto::StartAck, proto::CmdWriteSettings, {}, 3);

INSTANTIATE_TEST_SUITE_P(
    Bus, Streams,
    ::testing::Values(
        StreamCase{"PollAnswerAck", Join({Req(1), Report(1), Ack(1)}), "R1 N1 K1"},
        StreamCase{"WriteAndConfirmation", Join({kWrite, kConfirm, Req(3, proto::CmdReadInfo), Info(3)}), "R3 C3 R3 N3"},
        StreamCase{"NoiseBetweenFrames", Join({Req(1), {0x00, 0xFF, 0x13}, Report(1)}), "R1 ~3 N1"},
        // A start byte in the noise with a header that fits no frame.
        StreamCase{"StrayStartByte", Join({{0x31, 0x01, 0x06, 0x99, 0x00}, Req(2)}), "~5 R2"},
        // A start byte whose header fits, swallowing the real frame: the real one is found.
        StreamCase{"StartByteThatLooksLikeAHeader", Join({{0x31, 0x02, 0x06, 0x06, 0x00}, Req(2)}), "~5 R2"},
        StreamCase{"DamagedAnswer", Join({Req(1), Damaged(Report(1)), Req(2)}), "R1 N1! R2"},
        StreamCase{"AnswerCutByTheEnd", Join({Req(1), Cut(Report(1), 9)}), "R1 N1!/9"},
        // The master asks the next counter right after a cut answer, with no gap between.
        StreamCase{"RequestRightAfterACutAnswer", Join({Req(4), Cut(Report(4), 6), Req(2)}), "R4 N4!/6 R2"},
        StreamCase{"OnlyNoise", Bytes{0x00, 0x3E, 0x41}, "~3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BusListenerTraffic, CountsForEachCounterTheRequestsItLeftUnanswered) {
    BusListener l;
    const auto t = std::chrono::system_clock::now();
    // 1 answers twice; 2 is silent twice; 3's answer is damaged; the last request to 4 waits
    // until the listening ends.
    const Bytes stream = Join({Req(1), Report(1), Ack(1), Req(2), Req(3), Damaged(Report(3)), Req(1), Report(1),
                               Ack(1), Req(2), Req(4)});
    l.feed(stream.data(), stream.size(), t);
    EXPECT_EQ(l.finish(), 4);
    std::vector<int> silentBefore;  // each master frame that found a request unanswered
    for (const SniffedFrame& f : l.take())
        if (f.unansweredBefore >= 0) silentBefore.push_back(f.unansweredBefore);
    EXPECT_EQ(silentBefore, (std::vector<int>{2, 3, 2}));
    const auto& traffic = l.traffic();
    ASSERT_EQ(traffic.size(), 4u);
    EXPECT_EQ(traffic.at(1).requests, 2u);
    EXPECT_EQ(traffic.at(1).answered, 2u);
    EXPECT_EQ(traffic.at(1).unanswered, 0u);
    EXPECT_EQ(traffic.at(2).unanswered, 2u);
    EXPECT_EQ(traffic.at(3).unanswered, 1u);
    EXPECT_EQ(traffic.at(4).unanswered, 1u);
}

TEST(BusListenerTime, AFrameHasTheTimeOfItsFirstByteAndAQuietLineEndsAHalfFrame) {
    BusListener l;
    const auto t0 = std::chrono::system_clock::now();
    const Bytes r = Report(1);
    l.feed(r.data(), 4, t0);
    l.feed(r.data() + 4, 4, t0 + std::chrono::milliseconds(1));
    EXPECT_TRUE(l.take().empty());
    l.idle();
    const auto frames = l.take();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].time, t0);
    EXPECT_TRUE(frames[0].cut());
    // What comes after the gap is the next frame, not the end of the old one.
    l.feed(r.data() + 8, r.size() - 8, t0 + std::chrono::milliseconds(50));
    l.feed(Req(2).data(), 6, t0 + std::chrono::milliseconds(60));
    EXPECT_EQ(Describe(l.take()), "~6 R2");
}

// One read joined a request and its answer; at 19200 bit/s a byte takes 520 833 ns on the line.
TEST(BusListenerTime, FramesThatOneReadJoinedAreDatedBackByTheLineTimeOfTheBytesAfterThem) {
    using std::chrono::nanoseconds;
    const auto t0 = std::chrono::system_clock::now();
    const Bytes req = Req(1), answer = Report(1), both = Join({req, answer});
    const nanoseconds byte(520'833);
    struct Case {
        int baud;
        nanoseconds requestBefore, answerBefore;  // how long before the read's time
    };
    for (const Case c : {Case{19200, byte * static_cast<long>(both.size() - 1), byte * static_cast<long>(answer.size() - 1)},
                         Case{0, nanoseconds(0), nanoseconds(0)}}) {
        SCOPED_TRACE(c.baud);
        BusListener l;
        l.setLineSpeed(c.baud);
        l.feed(both.data(), both.size(), t0);
        const auto frames = l.take();
        ASSERT_EQ(Describe(frames), "R1 N1");
        // Within the clock's grain (100 ns on Windows).
        EXPECT_NEAR(static_cast<double>(nanoseconds(t0 - frames[0].time).count()), c.requestBefore.count(), 100);
        EXPECT_NEAR(static_cast<double>(nanoseconds(t0 - frames[1].time).count()), c.answerBefore.count(), 100);
    }
    // Never before what an earlier read gave: a read that came soon after the last one.
    BusListener l;
    l.setLineSpeed(19200);
    l.feed(req.data(), req.size(), t0);
    l.feed(answer.data(), answer.size(), t0 + std::chrono::microseconds(100));
    const auto frames = l.take();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].time, t0);
}

}  // namespace
