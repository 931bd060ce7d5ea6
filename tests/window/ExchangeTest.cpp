/*
 * Tests drive Exchange and HandleAnswer directly on a bare FormModel and ProgramState, with fake
 * links in place of the FTDI converter and the serial port and a fixed clock for the timestamps.
 * Each test picks an interface index (0 USB with direct framing, 1 RS485 through the FTDI adapter,
 * 2 RS485 over COM), builds the request in the matching state buffer, queues answer bytes on the
 * fake link, runs one exchange and then checks the log, the totals, the writes and the reads.
 * Missing, short, corrupt or mismatched answers must leave counts, sequence numbers, flags and the
 * next poll's address as they were, with no acknowledgement written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "ui/ProgramState.h"
#include "ui/Exchange.h"
#include "tests/support/TestSupport.h"
#include "ui/FormModel.h"
#include "ui/toolkit/Convert.h"

using namespace proto;
using namespace ui;
using testing_support::Bytes;
using testing_support::FakeLink;
using testing_support::MakeFrame;

namespace {

class ExchangeTest : public ::testing::Test {
protected:
    // Both fakes are wired into the state and the exchange starts idle, as the window is between
    // exchanges.
    ExchangeTest() {
        state.ftdiLink = &ftdi;
        state.comLink = &com;
        state.set(ExchangeIdle);
    }

    // Selects the interface and builds a request as the window would.
    void Request(int kind, uint8_t command) {
        // The combo index alone decides the link and framing Exchange uses; kind 0 fills the
        // direct buffer with no address, and every other index, -1 included, falls to the
        // addressed buffer aimed at 250.
        form.cbInterface.setItemIndex(kind);
        if (kind == 0)
            BuildRequest(Frame(state.DirectBuffer), command);
        else
            BuildRequest(Frame(state.AddressedBuffer), command, uint8_t{250});
    }

    ui::FormModel form;
    ProgramState state;
    FakeLink ftdi, com;
    testing_support::FixedClock clock;
    // Members are built in declaration order, so form, state and clock must stay declared above
    // the context that is built from them.
    ExchangeContext ctx{form, state, clock, nullptr};
};

struct MissingCase {
    const char* name;
    int kind;
    // The count of leading bytes of the full answer that reach the link; zero queues an empty
    // answer.
    size_t received;  // of the expected answer
    const char* line;  // nullptr: no line
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingOrShort : public ExchangeTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingOrShort, LogsExactlyTheLineAndChangesNothingElse) {
    const MissingCase& c = GetParam();
    Request(c.kind, CmdReadCounters);
    const Framing framing = c.kind == 0 ? Framing::Direct : Framing::Addressed;
    // The full answer is a counter report frame with an 8-byte payload in the interface's framing;
    // only its first received bytes are queued on the link the interface reads.
    const Bytes answer = MakeFrame(framing, StartData, CmdReadCounters, {5, 1, 0, 1, 0, 0, 0, 0});
    FakeLink& link = c.kind == 2 ? com : ftdi;
    link.answers.push_back(Bytes(answer.begin(), answer.begin() + static_cast<long>(c.received)));
    const std::string inBefore = form.lbIn.text();

    Exchange(ctx);

    // A cut USB answer logs nothing while each RS485 case logs one line; every case leaves the in
    // label, the total and the idle flag as they were.
    if (c.line)
        EXPECT_EQ(form.memoInfo.lines(), std::vector<std::string>{c.line});
    else
        EXPECT_TRUE(form.memoInfo.lines().empty());
    EXPECT_EQ(form.lbIn.text(), inBefore);
    EXPECT_EQ(form.TotalIn, 0);
    EXPECT_EQ(link.writes.size(), 1u);  // the request, no acknowledgement
    EXPECT_TRUE(state.has(ExchangeIdle));
}

// USB with nothing logs a line with no time; on RS485 a missing answer puts " null " before the
// time, and a short one joins the time straight onto "RS485" with no space.
INSTANTIATE_TEST_SUITE_P(
    Lines, MissingOrShort,
    ::testing::Values(MissingCase{"UsbNothing", 0, 0, "Ошибка при приеме USB null."},
                      MissingCase{"UsbShort", 0, 7, nullptr},
                      MissingCase{"AdapterNothing", 1, 0, "Ошибка при приеме RS485 null 09:05:07"},
                      MissingCase{"ComNothing", 2, 0, "Ошибка при приеме RS485 null 09:05:07"},
                      MissingCase{"AdapterShort", 1, 3, "Ошибка при приеме RS48509:05:07"},
                      MissingCase{"ComShort", 2, 13, "Ошибка при приеме RS48509:05:07"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, CompleteAnswerLogsNothingAndIsHandled) {
    Request(0, CmdReadInfo);
    DeviceInfo info{};
    info.SerialNumber = 65535;
    // The info answer is whole and sound, so it is handled silently and its serial number reaches
    // the label.
    ftdi.answers.push_back(MakeFrame(Framing::Direct, StartData, CmdReadInfo, testing_support::RecordBytes(info)));
    Exchange(ctx);
    EXPECT_TRUE(form.memoInfo.lines().empty());
    EXPECT_EQ(form.lbSN.text(), "65535");
}

TEST_F(ExchangeTest, FtdiInterfacesPurgeThenSendTheRequestAndReadTheExpectedLength) {
    // A fresh fake per kind keeps the counts to one pass: one purge, one request of 5 bytes direct
    // or 6 addressed, and one read sized to the info answer, 22 or 23 bytes, the addressed form
    // one byte longer each time.
    for (int kind : {0, 1}) {
        FakeLink fresh;
        state.ftdiLink = &fresh;
        Request(kind, CmdReadInfo);
        Exchange(ctx);
        EXPECT_EQ(fresh.purges, 1);
        ASSERT_EQ(fresh.writes.size(), 1u);
        EXPECT_EQ(fresh.writes[0].size(), kind == 0 ? 5u : 6u);
        EXPECT_EQ(fresh.readSizes, std::vector<size_t>{kind == 0 ? 22u : 23u});
        EXPECT_EQ(com.writes.size(), 0u);
    }
}

TEST_F(ExchangeTest, SerialInterfaceMakesNoFtdiCall) {
    // Over COM neither link is purged; the single read asks for 22 bytes, the whole addressed
    // settings answer.
    Request(2, CmdReadSettings);
    Exchange(ctx);
    EXPECT_EQ(ftdi.purges, 0);
    EXPECT_TRUE(ftdi.writes.empty());
    EXPECT_TRUE(ftdi.readSizes.empty());
    EXPECT_EQ(com.purges, 0);
    EXPECT_EQ(com.writes, std::vector<Bytes>{MakeFrame(Framing::Addressed, StartRequest, CmdReadSettings)});
    EXPECT_EQ(com.readSizes, std::vector<size_t>{22});
}

TEST_F(ExchangeTest, NoInterfaceSendsAndReadsNothing) {
    // Index -1 selects no interface; clearing the idle flag first shows Exchange sets it again
    // even when it sends nothing.
    Request(-1, CmdReadInfo);
    state.clear(ExchangeIdle);
    Exchange(ctx);
    EXPECT_TRUE(ftdi.writes.empty() && com.writes.empty());
    EXPECT_TRUE(ftdi.readSizes.empty() && com.readSizes.empty());
    EXPECT_TRUE(form.memoInfo.lines().empty());
    EXPECT_TRUE(state.has(ExchangeIdle));
}

TEST_F(ExchangeTest, IdleIsClearWhileRunningAndSetAfterAHandlingThrows) {
    Request(1, CmdReadSettings);
    bool idleDuringWrite = true;
    // The write hook samples the idle flag mid-exchange; the throwing change handler fires while
    // the settings answer is handled, and the flag must be set again once the exception has left
    // Exchange.
    ftdi.onWrite = [&](const Bytes&) { idleDuringWrite = state.has(ExchangeIdle); };
    ftdi.answers.push_back(MakeFrame(Framing::Addressed, StartData, CmdReadSettings, Bytes(16, 7)));
    form.leAdrChange.onChange = [] { throw tk::EConvertError(""); };

    EXPECT_THROW(Exchange(ctx), tk::EConvertError);
    EXPECT_FALSE(idleDuringWrite);
    EXPECT_TRUE(state.has(ExchangeIdle));
}

TEST_F(ExchangeTest, SoundAnswerToAnotherCommandIsShortAndNotHandled) {
    // Info was asked (23 bytes expected); a whole counter report of 14 bytes came instead.
    Request(2, CmdReadInfo);
    com.answers.push_back(MakeFrame(Framing::Addressed, StartData, CmdReadCounters, {1, 4, 0, 2, 0, 0, 0, 0}));
    // Route::None is what Exchange returns when nothing was handled; the totals stay at zero and
    // only the request is written.
    EXPECT_EQ(Exchange(ctx), Route::None);
    EXPECT_EQ(form.memoInfo.lines(), std::vector<std::string>{"Ошибка при приеме RS48509:05:07"});
    EXPECT_EQ(form.TotalIn, 0);
    EXPECT_EQ(form.TotalOut, 0);
    EXPECT_EQ(com.writes.size(), 1u);  // no acknowledgement
}

// A command that only other faces send has a route of its own and no handling in the window:
// an answer on that route changes nothing, where the same buffer on the report's route counts
// and is acknowledged.
TEST_F(ExchangeTest, ARouteWithNoHandlingInTheWindowChangesNothing) {
    form.cbInterface.setItemIndex(2);
    const Bytes report = MakeFrame(Framing::Addressed, StartData, CmdReadCounters, {1, 4, 0, 2, 0, 0, 0, 0});
    // The report is copied straight into the addressed buffer, so HandleAnswer reads it with no
    // link exchange.
    std::copy(report.begin(), report.end(), state.AddressedBuffer.begin());
    const uint8_t flags = state.StateFlags;
    const auto lastSeq = state.LastSeqAddressed;
    // The route is derived from CounterReport's value, so this needs a route numbered right after
    // it.
    const auto unhandled = static_cast<Route>(static_cast<int>(Route::CounterReport) + 1);

    EXPECT_FALSE(HandleAnswer(ctx, Framing::Addressed, unhandled));
    EXPECT_EQ(form.TotalIn, 0);
    EXPECT_EQ(state.LastSeqAddressed, lastSeq);
    EXPECT_EQ(state.StateFlags, flags);
    EXPECT_TRUE(form.memoInfo.lines().empty());
    EXPECT_TRUE(com.writes.empty());

    // The same bytes on the report route add 4 in and write one acknowledgement.
    EXPECT_TRUE(HandleAnswer(ctx, Framing::Addressed, Route::CounterReport));
    EXPECT_EQ(form.TotalIn, 4);
    EXPECT_EQ(com.writes.size(), 1u);
}

// A report cut to its sequence number, whose own length and checksum are sound, lands over the
// rest of the last report in the buffer; handled, it would count that report's passengers again.
struct ShortReportCase {
    const char* name;
    int kind;
    const char* shortLine;  // what the short answer logs; nullptr: nothing
};

void PrintTo(const ShortReportCase& c, std::ostream* os) { *os << c.name; }

class ShortReport : public ExchangeTest, public ::testing::WithParamInterface<ShortReportCase> {};

TEST_P(ShortReport, CountsNothingAndIsNotAcknowledged) {
    const ShortReportCase& c = GetParam();
    const Framing framing = c.kind == 0 ? Framing::Direct : Framing::Addressed;
    FakeLink& link = c.kind == 2 ? com : ftdi;
    // Both stored sequences start at 9, a number none of the steps uses.
    state.LastSeqDirect = state.LastSeqAddressed = 9;
    const Bytes acknowledgement = MakeFrame(framing, StartAck, CmdReadCounters);
    struct Step {
        Bytes answer;
        int32_t in, out;
        bool acknowledged;
        Route handled;
    } steps[] = {
        {MakeFrame(framing, StartData, CmdReadCounters, {1, 5, 0, 3, 0, 0, 0, 0}), 5, 3, true, Route::CounterReport},
        {MakeFrame(framing, StartData, CmdReadCounters, {2}), 5, 3, false, Route::None},
        {MakeFrame(framing, StartData, CmdReadCounters, {3, 1, 0, 1, 0, 0, 0, 0}), 6, 4, true, Route::CounterReport},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::PrintToString(step.answer));
        // Clearing writes and log per step lets each step's checks see only its own request,
        // acknowledgement and line.
        link.writes.clear();
        form.memoInfo.clear();
        Request(c.kind, CmdReadCounters);
        link.answers.push_back(step.answer);
        EXPECT_EQ(Exchange(ctx), step.handled);
        EXPECT_EQ(form.TotalIn, step.in);
        EXPECT_EQ(form.TotalOut, step.out);
        EXPECT_EQ(form.lbIn.text(), std::to_string(step.in));
        EXPECT_EQ(form.lbOut.text(), std::to_string(step.out));
        ASSERT_EQ(link.writes.size(), step.acknowledged ? 2u : 1u);
        if (step.acknowledged) {
            EXPECT_EQ(link.writes[1], acknowledgement);
        }
        // Only a refused step may log, and only on RS485: a short USB answer logs nothing, as in
        // the missing and short cases.
        if (!step.acknowledged && c.shortLine) {
            EXPECT_EQ(form.memoInfo.lines(), std::vector<std::string>{c.shortLine});
        } else {
            EXPECT_TRUE(form.memoInfo.lines().empty());
        }
    }
    // The stored sequence is the last counted report's, 3; the refused report's 2 never replaced
    // it.
    EXPECT_EQ(c.kind == 0 ? state.LastSeqDirect : state.LastSeqAddressed, 3);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, ShortReport,
                         ::testing::Values(ShortReportCase{"Usb", 0, nullptr},
                                           ShortReportCase{"Adapter", 1, "Ошибка при приеме RS48509:05:07"},
                                           ShortReportCase{"Com", 2, "Ошибка при приеме RS48509:05:07"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, StaleBytesNeverCompleteAShortAnswer) {
    // A whole settings answer first; then 21 of 22 bytes of one whose checksum byte the first
    // left in place: its own length claims the whole answer, but its last byte never came.
    Request(2, CmdReadSettings);
    // Sixteen payload bytes of 7 make the addressed settings answer the expected 22 bytes.
    const Bytes first = MakeFrame(Framing::Addressed, StartData, CmdReadSettings, Bytes(16, 7));
    com.answers.push_back(first);
    ASSERT_EQ(Exchange(ctx), Route::Settings);
    Request(2, CmdReadSettings);
    // The buffer still holds the first answer's checksum at the missing position, yet the answer
    // is reported short, so completeness is judged by the bytes read, not by what the buffer
    // holds.
    com.answers.push_back(Bytes(first.begin(), first.end() - 1));
    form.memoInfo.clear();
    EXPECT_EQ(Exchange(ctx), Route::None);
    EXPECT_EQ(form.memoInfo.lines(), std::vector<std::string>{"Ошибка при приеме RS48509:05:07"});
}

TEST_F(ExchangeTest, RejectedAnswerChangesNothing) {
    Request(2, CmdReadCounters);
    Bytes corrupt = MakeFrame(Framing::Addressed, StartData, CmdReadCounters, {1, 4, 0, 2, 0, 0, 0, 0});
    // Flipping every bit of the last byte breaks the checksum while the length stays whole.
    corrupt.back() ^= 0xFF;
    com.answers.push_back(corrupt);
    const uint8_t flags = state.StateFlags;
    Exchange(ctx);
    EXPECT_TRUE(form.memoInfo.lines().empty());
    EXPECT_EQ(form.TotalIn, 0);
    // No sequence had been stored, and the rejected report must not store one.
    EXPECT_FALSE(state.LastSeqAddressed.has_value());
    EXPECT_EQ(state.StateFlags, flags);
    EXPECT_EQ(com.writes.size(), 1u);
}

TEST_F(ExchangeTest, AnswersAddressByteIsCarriedIntoTheAckAndTheNextPoll) {
    Request(2, CmdReadCounters);
    // The sound answer carries address 0x11 instead of the requested 250.
    com.answers.push_back(MakeFrame(Framing::Addressed, StartData, CmdReadCounters, {3, 0, 0, 0, 0, 0, 0, 0}, 0x11));
    Exchange(ctx);
    ASSERT_EQ(com.writes.size(), 2u);
    EXPECT_EQ(com.writes[1], MakeFrame(Framing::Addressed, StartAck, CmdReadCounters, {}, 0x11));

    // The next request goes out with 0x11, the address the sound answer left in the buffer.
    BuildRequest(Frame(state.AddressedBuffer), CmdReadInfo);  // a poll sets no address
    Exchange(ctx);
    EXPECT_EQ(com.writes[2], MakeFrame(Framing::Addressed, StartRequest, CmdReadInfo, {}, 0x11));
}

// Garbage in the address byte of a rejected or cut answer must not become the address of the
// next poll: the counter would never be asked again.
TEST_F(ExchangeTest, RejectedOrShortAnswersLeaveTheNextPollAtTheRequestsAddress) {
    // The corrupt frame carries address 59 under a broken checksum; the cut answer is only three
    // bytes.
    Bytes corrupt = MakeFrame(Framing::Addressed, StartData, CmdReadCounters, {3, 0, 0, 0, 0, 0, 0, 0}, 59);
    corrupt.back() ^= 0xFF;
    const Bytes cut = Bytes{0x3E, 98, 0x06};
    for (const Bytes& answer : {corrupt, cut}) {
        // A fresh link per answer makes the two-write check count only this pass: the refused
        // answer writes no acknowledgement.
        FakeLink fresh;
        state.comLink = &fresh;
        Request(2, CmdReadCounters);  // to 250
        fresh.answers.push_back(answer);
        Exchange(ctx);
        BuildRequest(Frame(state.AddressedBuffer), CmdReadInfo);  // a poll sets no address
        Exchange(ctx);
        ASSERT_EQ(fresh.writes.size(), 2u);
        EXPECT_EQ(fresh.writes[1], MakeFrame(Framing::Addressed, StartRequest, CmdReadInfo, {}, 250));
    }
}

}  // namespace
