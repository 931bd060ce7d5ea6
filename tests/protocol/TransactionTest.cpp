/*
 * Tests the request and answer exchange on a frame buffer. BuildRequest writes a request into the
 * buffer, and Transact writes it to the link, reads the answer back into the same buffer, and
 * reports what arrived, whether it was accepted and where it routes. A FakeLink records the
 * writes, read sizes, purges and discards, and hands back the queued answers or stale bytes. A
 * Recorder observer keeps every FrameEvent the exchange reports, in order. The last tests cover
 * SendFrame for acknowledgements and FormatTraceLine, which turns one event into a time-stamped
 * trace line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/FrameObserver.h"
#include "protocol/Transaction.h"
#include "tests/support/TestSupport.h"

using namespace proto;
using testing_support::Bytes;
using testing_support::FakeLink;
using testing_support::MakeFrame;

namespace {

// Keeps each event in the order it was reported, so tests can check both the count and the
// sequence, for example Request then Answer.
class Recorder : public FrameObserver {
public:
    std::vector<FrameEvent> events;
    void onFrame(const FrameEvent& e) override { events.push_back(e); }
};

// One row of the reception test: how many answer bytes the link yields, whether the last byte is
// altered, and what Transact must report for reception, acceptance and route.
struct ReceptionCase {
    const char* name;
    size_t received;  // bytes of the whole 14-byte report that arrive
    bool corrupt;
    Reception reception;
    bool accepted;
    Route route;
};

// gtest prints a failing parameter by its name through this, instead of dumping the struct's
// bytes.
void PrintTo(const ReceptionCase& c, std::ostream* os) { *os << c.name; }

class TransactReception : public ::testing::TestWithParam<ReceptionCase> {};

TEST_P(TransactReception, JudgesWhatCameIntoTheRequestBuffer) {
    const ReceptionCase& c = GetParam();
    AddressedFrameBuffer buf{};
    // Address 250 makes an addressed request with no data; its exact bytes are checked against the
    // MakeFrame request frame below.
    BuildRequest(Frame(buf), CmdReadCounters, uint8_t{250});
    // An answer with 8 data bytes of 1 makes the whole report 14 bytes long, which is the length
    // Transact must expect and ask the link for.
    Bytes answer = MakeFrame(Framing::Addressed, StartData, CmdReadCounters, Bytes(8, 1));
    // XOR with 0x55 changes the last byte but keeps the length, so reception stays Whole while
    // acceptance turns false.
    if (c.corrupt) answer.back() ^= 0x55;
    FakeLink link;
    // Only the first received bytes are queued, for example 9 of 14 in the Short case.
    link.answers.push_back(Bytes(answer.begin(), answer.begin() + static_cast<long>(c.received)));
    Recorder seen;

    // No purge and no discard; the recorder is the observer.
    const TransactionResult r = Transact(&link, Frame(buf), {false, false, &seen});

    EXPECT_EQ(link.writes, std::vector<Bytes>{MakeFrame(Framing::Addressed, StartRequest, CmdReadCounters)});
    // Transact asks for the whole expected length in a single read.
    EXPECT_EQ(link.readSizes, std::vector<size_t>{14});
    EXPECT_EQ(r.expected, 14u);
    EXPECT_EQ(r.received, c.received);
    EXPECT_EQ(r.reception(), c.reception);
    EXPECT_EQ(r.accepted, c.accepted);
    EXPECT_EQ(r.route, c.route);
    // Both the sent request and the answer are reported, even when nothing came; the answer event
    // carries only the bytes that arrived.
    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[0].kind, FrameKind::Request);
    EXPECT_EQ(seen.events[1].kind, FrameKind::Answer);
    EXPECT_EQ(seen.events[1].bytes.size(), c.received);
    EXPECT_EQ(seen.events[1].accepted, c.accepted);
}

// The Corrupt case shows that a full-length answer alone earns neither acceptance nor a route.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransactReception,
    ::testing::Values(
        // Nothing came: the buffer still holds the request, which is sound but routes nowhere.
        ReceptionCase{"Nothing", 0, false, Reception::None, true, Route::None},
        ReceptionCase{"Short", 9, false, Reception::Short, false, Route::None},
        ReceptionCase{"Whole", 14, false, Reception::Whole, true, Route::CounterReport},
        ReceptionCase{"Corrupt", 14, true, Reception::Whole, false, Route::None}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of the four purge and discard combinations runs on a fresh buffer and link. Stale bytes are
// reported, as the first event, only when discard is asked, which gives three events then and two
// otherwise.
TEST(Transact, PurgesAndDiscardsOnlyWhenAskedAndReportsWhatWasThrownAway) {
    for (bool purge : {false, true})
        for (bool discard : {false, true}) {
            DirectFrameBuffer buf{};
            BuildRequest(Frame(buf), CmdReadInfo);
            FakeLink link;
            link.stale = {0x3E, 0x01, 0x02};
            Recorder seen;
            Transact(&link, Frame(buf), {purge, discard, &seen});
            EXPECT_EQ(link.purges, purge ? 1 : 0);
            EXPECT_EQ(link.discards, discard ? 1 : 0);
            if (discard) {
                ASSERT_EQ(seen.events.size(), 3u);
                EXPECT_EQ(seen.events[0].kind, FrameKind::Discarded);
                EXPECT_EQ(seen.events[0].bytes, (Bytes{0x3E, 0x01, 0x02}));
            } else {
                EXPECT_EQ(seen.events.size(), 2u);
            }
        }
}

// A length field of 500 must not make Transact write past the buffer: the write is clipped to the
// buffer's size.
TEST(Transact, LengthFieldBeyondTheBufferSendsNoMoreThanTheBuffer) {
    DirectFrameBuffer buf{};
    BuildRequest(Frame(buf), CmdReadInfo);
    Frame(buf).setLength(500);
    FakeLink link;
    Transact(&link, Frame(buf));
    ASSERT_EQ(link.writes.size(), 1u);
    EXPECT_EQ(link.writes[0].size(), buf.size());
}

// With a null link, Transact returns an empty result and tells the observer nothing, even when
// purge and discard are asked.
TEST(Transact, WithoutALinkNothingIsSentObservedOrReceived) {
    AddressedFrameBuffer buf{};
    BuildRequest(Frame(buf), CmdReadSettings, uint8_t{7});
    Recorder seen;
    const TransactionResult r = Transact(nullptr, Frame(buf), {true, true, &seen});
    EXPECT_EQ(r.reception(), Reception::None);
    EXPECT_EQ(r.route, Route::None);
    EXPECT_TRUE(seen.events.empty());
}

// BuildAck turns the report copied into the buffer into an acknowledgement that keeps its command
// and the 0x11 argument, but uses StartAck and carries no data.
TEST(SendFrame, WritesTheAcknowledgementAndTellsTheObserver) {
    AddressedFrameBuffer buf{};
    const Bytes report = MakeFrame(Framing::Addressed, StartData, CmdReadCounters, Bytes(8, 0), 0x11);
    std::copy(report.begin(), report.end(), buf.begin());
    BuildAck(Frame(buf));
    FakeLink link;
    Recorder seen;
    SendFrame(&link, Frame(buf), &seen);
    const Bytes ack = MakeFrame(Framing::Addressed, StartAck, CmdReadCounters, {}, 0x11);
    EXPECT_EQ(link.writes, std::vector<Bytes>{ack});
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0].kind, FrameKind::Acknowledgement);
    EXPECT_EQ(seen.events[0].bytes, ack);
}

// One trace line to check: the event's fields, and the exact text expected after the time stamp.
struct TraceCase {
    const char* name;
    FrameKind kind;
    Bytes bytes;
    size_t expected;
    bool accepted;
    const char* tail;  // what follows the time stamp
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class TraceLine : public ::testing::TestWithParam<TraceCase> {};

// The time is now, so only the text after the 23-character stamp is compared exactly; the dash and
// the point pin down the stamp's shape.
TEST_P(TraceLine, SaysDirectionBytesAndVerdict) {
    const TraceCase& c = GetParam();
    FrameEvent e;
    e.time = std::chrono::system_clock::now();
    e.kind = c.kind;
    e.bytes = c.bytes;
    e.expected = c.expected;
    e.accepted = c.accepted;
    const std::string line = FormatTraceLine(e);
    // "YYYY-MM-DD hh:mm:ss.mmm" then the rest.
    ASSERT_GT(line.size(), 23u);
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[19], '.');
    EXPECT_EQ(line.substr(23), c.tail);
}

// Sent kinds are marked -> and received ones <-. An answer's verdict comes from its bytes against
// the expected count: none gives missing, fewer gives short with both counts, and a full answer
// gives accepted or rejected.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TraceLine,
    ::testing::Values(
        TraceCase{"Request", FrameKind::Request, {0x31, 0xFA, 0x06, 0x06, 0x00, 0x58}, 0, false,
                  " -> 31 FA 06 06 00 58  request"},
        TraceCase{"Ack", FrameKind::Acknowledgement, {0x41, 0x06, 0x05, 0x00, 0x41}, 0, false,
                  " -> 41 06 05 00 41  acknowledgement"},
        TraceCase{"Accepted", FrameKind::Answer, {0x3E, 0x0A}, 2, true, " <- 3E 0A  answer accepted"},
        TraceCase{"Rejected", FrameKind::Answer, {0x3E, 0x0A}, 2, false, " <- 3E 0A  answer rejected"},
        TraceCase{"Missing", FrameKind::Answer, {}, 14, false, " <- (nothing)  answer missing (14 expected)"},
        TraceCase{"Short", FrameKind::Answer, {0x3E}, 14, false, " <- 3E  answer short (1 of 14), rejected"},
        TraceCase{"Discarded", FrameKind::Discarded, {0xFF, 0x00}, 0, false, " <- FF 00  discarded 2 stale bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
