// Every row of the command table, both framings, through the tool's codec, the simulated
// counter and the bus listener: the request the tool builds is the length the row says, the
// counter takes it and answers as the row says, the tool accepts and routes that answer, and a
// listener cuts the exchange into the frames the row describes. A new row is checked here as
// it is added.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "protocol/BusListener.h"
#include "protocol/Commands.h"
#include "protocol/Frames.h"
#include "sim/SimCounter.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using namespace simtest;
using proto::Command;
using proto::Framing;
using sim::SimCounter;

constexpr uint8_t kAddress = 250;

// One buffer the size of the addressed framing's serves both framings' frames.
struct ToolBuffer {
    proto::DirectFrameBuffer direct{};
    proto::AddressedFrameBuffer addressed{};
    proto::Frame frame(Framing f) { return f == Framing::Direct ? proto::Frame(direct) : proto::Frame(addressed); }
};

// The request as the tool's codec builds it; a write carries the counter's own settings, so
// the counter keeps its address.
Bytes ToolRequest(ToolBuffer& buf, Framing f, const Command& c, const proto::DeviceSettings& settings) {
    const proto::Frame frame = buf.frame(f);
    if (c.code == proto::CmdWriteSettings) proto::BuildWriteRequest(frame, settings, kAddress);
    else proto::BuildRequest(frame, c.code, kAddress);
    return Bytes(frame.data(), frame.data() + frame.length());
}

// Lays bytes read off the line over the buffer, as the tool's read does.
void ReadBack(ToolBuffer& buf, Framing f, const Bytes& bytes) {
    const proto::Frame frame = buf.frame(f);
    ASSERT_LE(bytes.size(), frame.capacity());
    std::copy(bytes.begin(), bytes.end(), frame.data());
}

class CommandRows : public ::testing::TestWithParam<std::tuple<Command, Framing>> {};

TEST_P(CommandRows, RequestAnswerAndRoutingAreWhatTheRowSays) {
    const auto& [c, f] = GetParam();
    SimCounter counter(f, kAddress);
    ToolBuffer buf;

    const Bytes request = ToolRequest(buf, f, c, counter.settings());
    ASSERT_EQ(request.size(), proto::MinFrameLength(f) + c.requestPayload);

    counter.receive(request);
    const Bytes answer = counter.takeOutput();
    ASSERT_EQ(answer.size(), proto::MinFrameLength(f) + c.answerPayload);
    EXPECT_EQ(answer.size(), proto::ExpectedAnswerLength(f, c.code));
    EXPECT_EQ(answer[0], c.answerStart);

    ReadBack(buf, f, answer);
    const proto::Frame frame = buf.frame(f);
    EXPECT_TRUE(proto::AnswerAccepted(frame));
    EXPECT_EQ(frame.command(), c.code);
    EXPECT_EQ(proto::RouteAnswer(frame), c.route);
    uint8_t record[64];
    EXPECT_EQ(proto::CopyPayload(frame, record, sizeof record), c.answerPayload);

    // An acknowledgement of this command counts only where the row asks for one, and then
    // it is the one the tool's codec builds over the answer.
    const Bytes ack = MakeFrame(f, proto::StartAck, c.code, {}, kAddress);
    if (c.acknowledged) {
        proto::BuildAck(frame);
        EXPECT_EQ(Bytes(frame.data(), frame.data() + frame.length()), ack);
    }
    counter.receive(ack);
    EXPECT_EQ(counter.acksReceived(), c.acknowledged ? 1u : 0u);
    EXPECT_FALSE(counter.awaitingAck());
}

TEST_P(CommandRows, CounterIgnoresARequestOfAnotherLengthAndAnswersTheNextSoundOne) {
    const auto& [c, f] = GetParam();
    SimCounter counter(f, kAddress);
    ToolBuffer buf;
    const Bytes sound = ToolRequest(buf, f, c, counter.settings());
    // One payload byte more than the row allows, with a checksum that matches it.
    Bytes payload(sound.begin() + static_cast<long>(proto::HeaderSize(f)), sound.end() - 1);
    payload.push_back(0);
    const Bytes longer = MakeFrame(f, proto::StartRequest, c.code, payload, kAddress);

    counter.receive(longer);
    EXPECT_EQ(counter.pendingOutput(), 0u);
    counter.receive(sound);
    EXPECT_EQ(counter.takeOutput().size(), proto::ExpectedAnswerLength(f, c.code));
    EXPECT_EQ(counter.framesReceived(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandRows,
                         ::testing::Combine(::testing::ValuesIn(proto::Commands),
                                            ::testing::Values(Framing::Direct, Framing::Addressed)),
                         [](const auto& info) {
                             const Command& c = std::get<0>(info.param);
                             return std::string(c.name) +
                                    (std::get<1>(info.param) == Framing::Direct ? "Direct" : "Addressed");
                         });

// A bus carries the addressed framing only.
class ListenedRows : public ::testing::TestWithParam<Command> {};

TEST_P(ListenedRows, ListenerCutsTheExchangeIntoTheRowsFrames) {
    const Command& c = GetParam();
    const Framing f = Framing::Addressed;
    SimCounter counter(f, kAddress);
    ToolBuffer buf;
    Bytes line = ToolRequest(buf, f, c, counter.settings());
    counter.receive(line);
    const Bytes answer = counter.takeOutput();
    line.insert(line.end(), answer.begin(), answer.end());
    if (c.acknowledged) {
        const Bytes ack = MakeFrame(f, proto::StartAck, c.code, {}, kAddress);
        line.insert(line.end(), ack.begin(), ack.end());
    }

    proto::BusListener listener;
    listener.feed(line.data(), line.size(), {});
    listener.idle();
    const auto frames = listener.take();
    ASSERT_EQ(frames.size(), c.acknowledged ? 3u : 2u);
    EXPECT_EQ(frames[0].kind, proto::SniffedKind::Request);
    EXPECT_EQ(frames[1].kind, c.confirmed() ? proto::SniffedKind::Confirmation : proto::SniffedKind::Answer);
    if (c.acknowledged) {
        EXPECT_EQ(frames[2].kind, proto::SniffedKind::Acknowledgement);
    }
    for (const proto::SniffedFrame& s : frames) {
        EXPECT_TRUE(s.sound());
        EXPECT_EQ(s.command, c.code);
        EXPECT_EQ(s.bytes.size(), proto::BusListener::FrameLength(s.bytes[0], c.code));
    }
    EXPECT_EQ(frames[1].payloadSize(), c.answerPayload);
    EXPECT_EQ(listener.traffic().at(kAddress).answered, 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, ListenedRows, ::testing::ValuesIn(proto::Commands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandTable, NamesAreDistinctAndUnknownCodesAreNobodys) {
    for (size_t i = 0; i < proto::Commands.size(); ++i) {
        EXPECT_FALSE(proto::Commands[i].name.empty());
        EXPECT_EQ(proto::CommandByCode(proto::Commands[i].code), &proto::Commands[i]);
        for (size_t j = i + 1; j < proto::Commands.size(); ++j)
            EXPECT_NE(proto::Commands[i].name, proto::Commands[j].name);
    }
    for (const uint8_t unknown : {uint8_t{0}, uint8_t{7}, uint8_t{0xFF}}) {
        EXPECT_EQ(proto::CommandByCode(unknown), nullptr);
        EXPECT_EQ(proto::ExpectedAnswerLength(Framing::Addressed, unknown), 0u);
        EXPECT_EQ(proto::BusListener::FrameLength(proto::StartData, unknown), 0u);
        EXPECT_EQ(proto::BusListener::FrameLength(proto::StartAck, unknown), 0u);
    }
}

}  // namespace
