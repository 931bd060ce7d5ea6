// The simulated counter: answers byte for byte, addressing, the write, the report sequence
// with its acknowledgements, resynchronisation after garbage, and the scripted faults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/SimCounter.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using namespace simtest;
using proto::Framing;
using sim::SimCounter;
using ::testing::IsEmpty;

// Short aliases for the two framings, which the tables below use in every row.
constexpr Framing D = Framing::Direct;
constexpr Framing A = Framing::Addressed;

// ---- Every command, both framings --------------------------------------------------------

struct CommandCase {
    Framing framing;
    // The hex bytes of the request exactly as sent, including its checksum.
    const char* request;  // as the tool sends it, with address 250 on RS485
    // The start byte the answer must begin with.
    uint8_t answerStart;
    // The command whose record the answer must carry.
    uint8_t command;
};

class SimCounterCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(SimCounterCommands, AnswersTheToolsRequestWithTheWholeRecord) {
    const CommandCase& c = GetParam();
    SimCounter counter(c.framing);
    Bytes expectedPayload;
    // The expected payload is built from the counter's own state. Identity and settings are its
    // records. The counter report is a fresh one, all zero except the counter's mode.
    switch (c.command) {
    case proto::CmdReadInfo: expectedPayload = RecordBytes(counter.identity()); break;
    case proto::CmdReadSettings: expectedPayload = RecordBytes(counter.settings()); break;
    case proto::CmdReadCounters: expectedPayload = RecordBytes(proto::CounterReport{0, 0, 0, counter.settings().Mode, 0, 0}); break;
    default: break;
    }
    // The answer must equal the frame built here byte for byte, and its size must equal
    // ExpectedAnswerLength for that framing and command.
    const Bytes expected = MakeFrame(c.framing, c.answerStart, c.command, expectedPayload);
    const Bytes answer = Ask(counter, Hex(c.request));
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(answer.size(), proto::ExpectedAnswerLength(c.framing, c.command));
}

// Per framing, the three requests differ in command and checksum. Each addressed request is one
// byte longer than its direct form.
INSTANTIATE_TEST_SUITE_P(
    Table, SimCounterCommands,
    ::testing::Values(CommandCase{D, "31 06 05 00 E9", '>', 6}, CommandCase{D, "31 02 05 00 77", '>', 2},
                      CommandCase{D, "31 53 05 00 A7", '>', 83}, CommandCase{A, "31 FA 06 06 00 58", '>', 6},
                      CommandCase{A, "31 FA 02 06 00 C6", '>', 2}, CommandCase{A, "31 FA 53 06 00 16", '>', 83}));

// A default-built counter has address 250, indication mode, distance 98, speed 19200 and firmware
// text TRQS-1.07.
TEST(SimCounterDefaults, IdentityAndSettingsAreThoseOfAFreshCounter) {
    const SimCounter c;
    EXPECT_EQ(c.address(), 250);
    EXPECT_EQ(c.settings().Mode, proto::ModeIndication);
    EXPECT_EQ(c.settings().Distance, 98);
    EXPECT_EQ(c.speed(), 19200u);
    // Only the first nine bytes of the firmware record are compared, as raw bytes rather than as a
    // terminated string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.identity().Firmware), 9), "TRQS-1.07");
}

// ---- The write -----------------------------------------------------------------------------

class SimCounterWrite : public ::testing::TestWithParam<Framing> {};

TEST_P(SimCounterWrite, IsConfirmedFromTheOldAddressThenTakesEffectWhole) {
    const Framing f = GetParam();
    SimCounter counter(f);
    // The read-back below finds these settings at address 17, and the speed check expects 57600
    // after the write.
    const proto::DeviceSettings next = OddSettings(17);
    const Bytes confirmation = Ask(counter, Write(f, next));
    // Confirmed as the counter was: its old address (on RS485), its old speed.
    EXPECT_EQ(confirmation, MakeFrame(f, proto::StartAck, proto::CmdWriteSettings, {}, 250));
    // All setting bytes must match, not only the fields the counter acts on.
    EXPECT_EQ(RecordBytes(counter.settings()), RecordBytes(next));
    EXPECT_EQ(counter.speed(), 57600u);

    // Read back: exactly what was written, uninterpreted bytes and mode bits included.
    const uint8_t at = f == A ? 17 : 250;
    // On the addressed framing the read goes to the new address 17. On the direct framing the
    // default 250 is passed, since no address goes on the line.
    const Bytes answer = Ask(counter, Request(f, proto::CmdReadSettings, at));
    EXPECT_EQ(answer, MakeFrame(f, proto::StartData, proto::CmdReadSettings, RecordBytes(next), at));
}

INSTANTIATE_TEST_SUITE_P(Framings, SimCounterWrite, ::testing::Values(D, A));

TEST(SimCounterAddressing, OnlyFramesForItsOwnAddressAreAnsweredAndANewAddressRulesAfterAWrite) {
    SimCounter counter(A, 250);
    // Both frames to 17 are received, so framesReceived counts 2, but neither is answered, and the
    // write meant for 17 leaves this counter at 250.
    EXPECT_THAT(Ask(counter, Request(A, proto::CmdReadInfo, 17)), IsEmpty());
    EXPECT_THAT(Ask(counter, Write(A, OddSettings(99), 17)), IsEmpty());
    EXPECT_EQ(counter.address(), 250) << "a write for another counter changes nothing";
    EXPECT_EQ(counter.framesReceived(), 2u);

    // A write to 250 that carries address 17 is confirmed, and from then on 250 is silent and 17
    // answers with 17 in its second byte.
    ASSERT_FALSE(Ask(counter, Write(A, OddSettings(17), 250)).empty());
    EXPECT_THAT(Ask(counter, Request(A, proto::CmdReadInfo, 250)), IsEmpty());
    const Bytes answer = Ask(counter, Request(A, proto::CmdReadInfo, 17));
    ASSERT_EQ(answer.size(), 23u);
    EXPECT_EQ(answer[1], 17);
}

// The counter is built with address 17, yet a direct request with no address is answered. The
// 22-byte answer has the command in its second byte, where the addressed form has the address.
TEST(SimCounterAddressing, TheDirectFramingCarriesNoAddress) {
    SimCounter counter(D, 17);
    const Bytes answer = Ask(counter, Hex("31 53 05 00 A7"));
    ASSERT_EQ(answer.size(), 22u);
    EXPECT_EQ(answer[1], proto::CmdReadInfo);
}

// ---- Reports and acknowledgements ------------------------------------------------------

// One step of a conversation: what happens at the door, whether the tool acknowledges the
// previous report, and the report the next poll must bring.
struct ReportStep {
    const char* what;
    // Passengers added just before the poll.
    unsigned in, out;
    int door;      // -1 unchanged, 0 closed, 1 open
    int combined;  // -1 unchanged
    bool ackBefore;
    // The sequence number the poll's report must carry.
    uint8_t seq;
    // The counts that report must carry.
    uint16_t countIn, countOut;
};

class SimCounterReports : public ::testing::TestWithParam<Framing> {};

TEST_P(SimCounterReports, SequenceMovesOnlyWithNewsAfterAnAcknowledgement) {
    const Framing f = GetParam();
    // Traced: the first poll reports sequence 0. An ack plus 3 in and 2 out gives sequence 1 with
    // 3/2. Without an ack the next poll repeats 3/2 and holds the new 1 in back. The next ack
    // releases it as sequence 2. An ack with no news keeps 2. A door change alone is news (3).
    // Combined mode reports 2 in and 3 out as 5 in.
    const ReportStep steps[] = {
        {"nothing to report at first", 0, 0, -1, -1, false, 0, 0, 0},
        {"passengers after an ack", 3, 2, -1, -1, true, 1, 3, 2},
        {"no ack: the same report again", 1, 0, -1, -1, false, 1, 3, 2},
        {"ack: what came meanwhile", 0, 0, -1, -1, true, 2, 1, 0},
        {"ack, no news: same number", 0, 0, -1, -1, true, 2, 0, 0},
        {"the door opens", 0, 0, 1, -1, true, 3, 0, 0},
        {"combined: everybody counts as entering", 2, 3, -1, 1, true, 4, 5, 0},
        {"back to separate counting", 0, 4, -1, 0, true, 5, 0, 4},
    };
    SimCounter counter(f);
    unsigned polls = 0, acks = 0;
    for (const ReportStep& s : steps) {
        SCOPED_TRACE(s.what);
        // The ack is sent before anything changes, so it acknowledges the previous poll's report,
        // not the one about to be made.
        if (s.ackBefore) {
            counter.receive(Ack(f));
            ++acks;
        }
        if (s.door >= 0) counter.setDoorOpen(s.door == 1);
        if (s.combined >= 0) counter.setCombined(s.combined == 1);
        counter.addPassengers(s.in, s.out);
        const Bytes answer = Ask(counter, Request(f, proto::CmdReadCounters));
        ++polls;
        EXPECT_TRUE(Accepted(f, answer));
        ASSERT_EQ(answer.size(), proto::ExpectedAnswerLength(f, proto::CmdReadCounters));
        const auto r = RecordFrom<proto::CounterReport>(answer, f);
        EXPECT_EQ(r.Sequence, s.seq);
        EXPECT_EQ(unsigned{r.CountIn}, s.countIn);
        EXPECT_EQ(unsigned{r.CountOut}, s.countOut);
        // The door bit in the report follows the counter's door state at the time of the poll.
        EXPECT_EQ((r.Status & proto::StatusDoorOpen) != 0, counter.doorOpen());
        EXPECT_EQ(r.Mode, counter.settings().Mode);
    }
    EXPECT_EQ(counter.acksReceived(), acks);
    EXPECT_EQ(counter.reportsSent(), polls);
    EXPECT_EQ(counter.unacknowledgedReports(), 2u) << "the repeated one and the last";
}

INSTANTIATE_TEST_SUITE_P(Framings, SimCounterReports, ::testing::Values(D, A));

// CountIn holds at most 65535. With 70000 waiting, the first report carries 65535 and the rest,
// 4465, waits for the ack and the next report.
TEST(SimCounterReportsLimits, CountsBeyondAFieldWaitForTheNextReport) {
    SimCounter counter(D);
    counter.addPassengers(70000, 0);
    auto poll = [&] { return RecordFrom<proto::CounterReport>(Ask(counter, Request(D, proto::CmdReadCounters)), D); };
    EXPECT_EQ(unsigned{poll().CountIn}, 65535u);
    counter.receive(Ack(D));
    EXPECT_EQ(unsigned{poll().CountIn}, 70000u - 65535u);
}

TEST(SimCounterReportsLimits, OnlyAValidAcknowledgementForThisCounterCounts) {
    SimCounter counter(A);
    counter.addPassengers(1, 0);
    Ask(counter, Request(A, proto::CmdReadCounters));
    Bytes badCrc = Ack(A);
    badCrc.back() ^= 0x01;
    // None of the three counts as an ack: one has its last byte flipped, one is for address 17,
    // and one uses the ack start byte with another command. So the report stays unacknowledged.
    for (const Bytes& notAnAck : {badCrc, Ack(A, 17), MakeFrame(A, proto::StartAck, proto::CmdReadInfo)}) counter.receive(notAnAck);
    EXPECT_EQ(counter.acksReceived(), 0u);
    EXPECT_TRUE(counter.awaitingAck());
    counter.receive(Hex("41 FA 06 06 00 35"));  // the tool's acknowledgement to address 250
    EXPECT_EQ(counter.acksReceived(), 1u);
    EXPECT_FALSE(counter.awaitingAck());
}

// loseNextAck drops one ack, so the next poll repeats the same sequence and count. The second ack
// is then counted once, with one report made, 4 in and 1 out acknowledged.
TEST(SimCounterReportsLimits, ALostAcknowledgementBringsTheSameReportAgainAndCountsOnce) {
    SimCounter counter(A);
    counter.addPassengers(4, 1);
    auto poll = [&] { return RecordFrom<proto::CounterReport>(Ask(counter, Request(A, proto::CmdReadCounters)), A); };
    const proto::CounterReport first = poll();
    counter.loseNextAck();
    counter.receive(Ack(A));
    const proto::CounterReport again = poll();
    EXPECT_EQ(unsigned{again.Sequence}, unsigned{first.Sequence});
    EXPECT_EQ(unsigned{again.CountIn}, 4u);
    counter.receive(Ack(A));
    EXPECT_EQ(counter.reportsMade(), 1u);
    EXPECT_EQ(counter.acknowledgedIn(), 4u);
    EXPECT_EQ(counter.acknowledgedOut(), 1u);
}

// ---- Garbage on the line -----------------------------------------------------------------

struct GarbageCase {
    const char* what;
    const char* before;  // bytes ahead of a valid request
};

class SimCounterResync : public ::testing::TestWithParam<GarbageCase> {};

TEST_P(SimCounterResync, SkipsGarbageAndAnswersTheNextValidRequestOnce) {
    SimCounter counter(A);
    const Bytes request = Hex("31 FA 53 06 00 16");
    Bytes line = Hex(GetParam().before);
    line.insert(line.end(), request.begin(), request.end());
    // Byte by byte, as a slow line delivers them: nothing may be answered early.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        // Every byte except the last is fed on its own. Output must stay empty throughout, so the
        // garbage plus a prefix of the real request never completes a frame.
        counter.receive(&line[i], 1);
        ASSERT_EQ(counter.pendingOutput(), 0u) << "after byte " << i;
    }
    // The final byte completes the request, which must give exactly one 23-byte data answer.
    counter.receive(&line.back(), 1);
    const Bytes answer = counter.takeOutput();
    ASSERT_EQ(answer.size(), 23u);
    EXPECT_EQ(answer[0], proto::StartData);
    // And it keeps serving.
    EXPECT_EQ(Ask(counter, request).size(), 23u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimCounterResync,
    ::testing::Values(GarbageCase{"noise without start bytes", "00 FF 3E 12 0D 0A"},
                      GarbageCase{"a start byte with an impossible length", "31 FA 53 FF FF"},
                      GarbageCase{"a frame with a bad checksum", "31 FA 53 06 00 17"},
                      GarbageCase{"an ack start byte with a request length", "41 FA 01 16 00"},
                      GarbageCase{"a cut-off frame", "31 FA 06"},
                      GarbageCase{"a write whose checksum is wrong", "31 FA 01 16 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}));

// Three direct requests share one chunk, with a stray byte between the first and the second. The
// answers follow each other (13 + 21 + 22 = 56 bytes), and the stray byte is not counted as a
// frame.
TEST(SimCounterResyncWhole, SeveralRequestsInOneChunkAreAllAnswered) {
    SimCounter counter(D);
    counter.receive(Hex("31 06 05 00 E9 00 31 02 05 00 77 31 53 05 00 A7"));
    EXPECT_EQ(counter.takeOutput().size(), 13u + 21u + 22u);
    EXPECT_EQ(counter.framesReceived(), 3u);
}

TEST(SimCounterResyncWhole, UnknownCommandsGoUnanswered) {
    SimCounter counter(D);
    // An unknown command, and a write frame that carries no settings record, both get no answer,
    // and nothing is applied.
    EXPECT_THAT(Ask(counter, Request(D, 0x07)), IsEmpty());
    EXPECT_THAT(Ask(counter, MakeFrame(D, proto::StartRequest, proto::CmdWriteSettings)), IsEmpty());
    EXPECT_EQ(counter.writesApplied(), 0u);
}

// ---- Scripted faults -----------------------------------------------------------------------

TEST(SimCounterFaults, SilenceSwallowsRequestsWholeThenEnds) {
    // silence(2) swallows the next two requests whole, so the write does not move the counter, and
    // the third request is answered. kForever lasts until clearSilence.
    SimCounter counter(A);
    counter.silence(2);
    EXPECT_THAT(Ask(counter, Request(A, proto::CmdReadInfo)), IsEmpty());
    EXPECT_THAT(Ask(counter, Write(A, OddSettings(17))), IsEmpty());
    EXPECT_EQ(counter.address(), 250) << "a request not heard has no effect";
    EXPECT_EQ(Ask(counter, Request(A, proto::CmdReadInfo)).size(), 23u);

    counter.silence(SimCounter::kForever);
    for (int i = 0; i < 5; ++i) EXPECT_THAT(Ask(counter, Request(A, proto::CmdReadSettings)), IsEmpty());
    counter.clearSilence();
    EXPECT_EQ(Ask(counter, Request(A, proto::CmdReadSettings)).size(), 22u);
}

TEST(SimCounterFaults, AShortOrCorruptAnswerHitsOnlyTheNextAnswer) {
    SimCounter counter(A);
    const Bytes full = Ask(counter, Request(A, proto::CmdReadInfo));

    // shortNextAnswer(3) cuts the next answer to its first three bytes. The answer after that is
    // whole again.
    counter.shortNextAnswer(3);
    EXPECT_EQ(Ask(counter, Request(A, proto::CmdReadInfo)), Bytes(full.begin(), full.begin() + 3));
    EXPECT_EQ(Ask(counter, Request(A, proto::CmdReadInfo)), full);

    // corruptNextAnswer changes only the last byte of the next answer and then lapses.
    counter.corruptNextAnswer();
    const Bytes bad = Ask(counter, Request(A, proto::CmdReadInfo));
    ASSERT_EQ(bad.size(), full.size());
    EXPECT_TRUE(std::equal(full.begin(), full.end() - 1, bad.begin()));
    EXPECT_NE(bad.back(), full.back());
    EXPECT_EQ(Ask(counter, Request(A, proto::CmdReadInfo)), full);
}

// The corrupted report is not acknowledged, so the next poll repeats its record byte for byte. The
// 9 in and 9 out added meanwhile wait, and CountIn is still 4.
TEST(SimCounterFaults, ACorruptReportIsNotAcknowledgedAndComesBackUnchanged) {
    SimCounter counter(D);
    counter.addPassengers(4, 1);
    counter.corruptNextAnswer();
    const auto first = RecordFrom<proto::CounterReport>(Ask(counter, Request(D, proto::CmdReadCounters)), D);
    counter.addPassengers(9, 9);
    const auto again = RecordFrom<proto::CounterReport>(Ask(counter, Request(D, proto::CmdReadCounters)), D);
    EXPECT_EQ(RecordBytes(again), RecordBytes(first));
    EXPECT_EQ(unsigned{again.CountIn}, 4u);
}

TEST(SimCounterFrames, EveryFrameInAndOutIsReported) {
    SimCounter counter(A);
    std::vector<std::pair<sim::Direction, Bytes>> seen;
    counter.onFrame = [&](sim::Direction d, const uint8_t* p, size_t n) { seen.emplace_back(d, Bytes(p, p + n)); };
    counter.shortNextAnswer(4);
    // The leading 00 is not reported as a frame. The received entry is the six request bytes, and
    // the sent entry is the four bytes that went out after shortNextAnswer.
    Ask(counter, Hex("00 31 FA 53 06 00 16"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(sim::Direction::Received, Hex("31 FA 53 06 00 16")));
    EXPECT_EQ(seen[1].first, sim::Direction::Sent);
    EXPECT_EQ(seen[1].second.size(), 4u) << "as it went out on the line";
}

TEST(SimCounterText, FirmwareTextIsEncodedInWindows1251) {
    // ASCII passes through unchanged, Cyrillic letters become single bytes, and a four-byte UTF-8
    // character outside the code page becomes '?'.
    EXPECT_EQ(sim::Utf8ToCp1251("TRQS-2.1"), "TRQS-2.1");
    EXPECT_EQ(sim::Utf8ToCp1251("Пр-1ё"), "\xCF\xF0-1\xB8");
    EXPECT_EQ(sim::Utf8ToCp1251("a\xE2\x82\xAC" "b\xF0\x9F\x98\x80"), "a\x88" "b?");
    SimCounter c;
    c.setFirmware(sim::Utf8ToCp1251("Версия-1.234"));
    // The comparison covers the first nine bytes of the firmware record, already encoded.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.identity().Firmware), 9), "\xC2\xE5\xF0\xF1\xE8\xFF-1.");
}

}  // namespace
