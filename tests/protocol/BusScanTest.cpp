// The bus scan: its order (likely addresses first at every speed), its waits from the line, and
// what it makes of answers, late answers, garbled answers, a stop and a refused speed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "protocol/BusScan.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using proto::Probe;
using proto::ScanPlan;
using testing_support::Bytes;
using testing_support::MakeFrame;
using testing_support::RecordBytes;

std::vector<std::pair<uint32_t, int>> Pairs(const std::vector<Probe>& probes) {
    std::vector<std::pair<uint32_t, int>> v;
    for (const Probe& p : probes) v.emplace_back(p.speed, p.address);
    return v;
}

TEST(BusScanOrder, LikelyAddressesAtEverySpeedComeBeforeTheRest) {
    ScanPlan plan;
    plan.speeds = {19200, 115200};
    plan.addresses = {7, 3, 250, 0, 3};
    EXPECT_EQ(Pairs(proto::ProbeOrder(plan)),
              (std::vector<std::pair<uint32_t, int>>{{19200, 250}, {19200, 3}, {115200, 250}, {115200, 3},
                                                     {19200, 0}, {19200, 7}, {115200, 0}, {115200, 7}}));

    const std::vector<uint8_t> all = proto::LikelyFirst({});
    ASSERT_EQ(all.size(), 256u);
    EXPECT_EQ((std::vector<uint8_t>(all.begin(), all.begin() + 7)), (std::vector<uint8_t>{250, 1, 2, 3, 4, 0, 5}));
    EXPECT_EQ(all.back(), 255);
    EXPECT_EQ(proto::ProbeOrder(ScanPlan{}).size(), 3u * 256u);
}

TEST(BusScanWaits, FollowTheLineAtEachSpeed) {
    struct Case {
        uint32_t speed;
        std::chrono::milliseconds margin, first, rest;
    };
    // First byte: the 6 request bytes and one answer byte, then the margin; the rest: 22 bytes.
    const Case cases[] = {
        {19200, 3ms, 7ms, 15ms},  // 3.65 ms + 3; 11.46 ms + 3
        {57600, 3ms, 5ms, 7ms},   // 1.22 ms + 3; 3.82 ms + 3
        {115200, 3ms, 4ms, 5ms},  // 0.61 ms + 3; 1.91 ms + 3
        {115200, 20ms, 21ms, 22ms},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(proto::FirstByteWait(c.speed, c.margin), c.first) << c.speed;
        EXPECT_EQ(proto::RestWait(c.speed, c.margin), c.rest) << c.speed;
    }
    EXPECT_EQ(proto::LineTime(23, 19200), 11980us);
}

// A line whose counters are a table: (speed, address) -> answer bytes.
class TableLine : public proto::ScanLine, public proto::Link {
public:
    std::map<std::pair<uint32_t, uint8_t>, Bytes> answers;
    std::map<std::pair<uint32_t, uint8_t>, Bytes> lateAnswers;  // come after the wait
    std::map<std::pair<uint32_t, uint8_t>, Bytes> slowAnswers;  // come in the next request's wait
    // Come while the speed changes to the next one (a remote line's change is a round trip).
    std::map<std::pair<uint32_t, uint8_t>, Bytes> speedChangeAnswers;
    uint32_t refuse = 0;  // a speed the line cannot take
    uint32_t speed = 0;
    std::vector<std::chrono::milliseconds> timeouts;

    proto::Link& link() override { return *this; }
    bool setSpeed(uint32_t baud, std::string* error) override {
        if (baud == refuse) {
            *error = "speed refused";
            return false;
        }
        speed = baud;
        if (auto it = speedChangeAnswers.find(asked_); it != speedChangeAnswers.end()) late_ = it->second;
        return true;
    }
    void setReadTimeout(std::chrono::milliseconds total) override { timeouts.push_back(total); }

    void PurgeTx() override {}
    void Write(const uint8_t* data, size_t n) override {
        ASSERT_EQ(n, 6u);
        pending_ = std::exchange(carried_, {});
        const auto key = std::make_pair(speed, data[1]);
        asked_ = key;
        if (auto it = answers.find(key); it != answers.end()) pending_.insert(pending_.end(), it->second.begin(), it->second.end());
        if (auto it = lateAnswers.find(key); it != lateAnswers.end()) late_ = it->second;
        if (auto it = slowAnswers.find(key); it != slowAnswers.end()) carried_ = it->second;
    }
    size_t Read(uint8_t* data, size_t n) override {
        const size_t k = std::min(n, pending_.size());
        std::copy(pending_.begin(), pending_.begin() + static_cast<long>(k), data);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(k));
        return k;
    }
    bool Close() override { return true; }
    std::vector<uint8_t> DiscardInput() override { return std::exchange(late_, {}); }

private:
    Bytes pending_, late_, carried_;
    std::pair<uint32_t, uint8_t> asked_{};
};

Bytes Identity(uint8_t address, uint16_t serial) {
    proto::DeviceInfo info{serial, {'F', 'W'}, 24.0f, 0};
    return MakeFrame(proto::Framing::Addressed, proto::StartData, proto::CmdReadInfo, RecordBytes(info), address);
}

TEST(BusScanRun, FindsEachCounterOnceAtItsSpeedWithItsIdentityAndSetsApartWhatIsGarbled) {
    TableLine line;
    line.answers[{57600, 1}] = Identity(1, 11);
    line.answers[{115200, 200}] = Identity(200, 22);
    Bytes clash = Identity(9, 33);
    clash[7] ^= 0x40;  // two counters talking at once
    line.answers[{19200, 9}] = clash;
    line.lateAnswers[{19200, 30}] = Identity(30, 44);

    std::vector<int> seen;
    proto::ScanCallbacks cb;
    cb.found = [&](const proto::FoundCounter& f) { seen.push_back(f.address); };
    size_t progressCalls = 0;
    cb.progress = [&](const proto::ScanProgress& p) {
        EXPECT_EQ(p.done, progressCalls++);
        EXPECT_EQ(p.total, 768u);
    };
    const proto::ScanResult r = proto::ScanBus(line, ScanPlan{}, cb);
    EXPECT_EQ(r.probes, 768u);
    EXPECT_FALSE(r.interrupted);
    EXPECT_EQ(seen, (std::vector<int>{1, 30, 200}));  // 1 among the likely ones; 30 late, after its wait
    ASSERT_EQ(r.found.size(), 3u);
    EXPECT_EQ(r.found[0].speed, 57600u);
    EXPECT_EQ(r.found[0].info.SerialNumber, 11);
    EXPECT_FALSE(r.found[0].late);
    EXPECT_EQ(r.found[1].speed, 19200u);
    EXPECT_TRUE(r.found[1].late);
    EXPECT_EQ(r.found[2].info.SerialNumber, 22);
    ASSERT_EQ(r.garbled.size(), 1u);
    EXPECT_EQ(r.garbled[0].address, 9);
    EXPECT_EQ(r.garbled[0].bytes, clash);
    // One wait for the first byte per probe, one more for each answer's rest.
    EXPECT_EQ(line.timeouts.size(), 768u + 3u);
}

// On a loaded line an answer can come so late that it meets the next request: it is the counter
// that was asked before, found late, and nothing is garbled at the address asked now.
TEST(BusScanRun, AnAnswerThatMeetsTheNextRequestIsTheEarlierCounters) {
    TableLine line;
    line.slowAnswers[{19200, 1}] = Identity(1, 55);  // 250, 1, 2...: it comes while 2 is asked
    const proto::ScanResult r = proto::ScanBus(line, ScanPlan{});
    ASSERT_EQ(r.found.size(), 1u);
    EXPECT_EQ(r.found[0].address, 1);
    EXPECT_EQ(r.found[0].info.SerialNumber, 55);
    EXPECT_TRUE(r.found[0].late);
    EXPECT_TRUE(r.garbled.empty()) << static_cast<int>(r.garbled[0].address);
}

// The answer of a counter at 57600 comes while the line changes to 115200: it was sent at
// 57600, and is found there, not at the speed asked next.
TEST(BusScanRun, AnAnswerThatComesDuringASpeedChangeIsTheLastSpeeds) {
    TableLine line;
    line.speedChangeAnswers[{57600, 250}] = Identity(250, 66);
    ScanPlan plan;
    plan.addresses = {250};
    const proto::ScanResult r = proto::ScanBus(line, plan);
    ASSERT_EQ(r.found.size(), 1u);
    EXPECT_EQ(r.found[0].speed, 57600u);
    EXPECT_EQ(r.found[0].info.SerialNumber, 66);
    EXPECT_TRUE(r.found[0].late);
}

TEST(BusScanRun, AStopEndsTheScanWithWhatWasFoundAndARefusedSpeedEndsItWithTheReason) {
    TableLine line;
    line.answers[{19200, 250}] = Identity(250, 1);
    line.answers[{57600, 250}] = Identity(250, 2);
    std::atomic<bool> stop{false};
    proto::ScanCallbacks cb;
    cb.found = [&](const proto::FoundCounter&) { stop = true; };
    const proto::ScanResult r = proto::ScanBus(line, ScanPlan{}, cb, &stop);
    EXPECT_TRUE(r.interrupted);
    EXPECT_EQ(r.probes, 1u);
    ASSERT_EQ(r.found.size(), 1u);
    EXPECT_EQ(r.found[0].info.SerialNumber, 1);

    // A stop asked from a progress report holds before the probe the report told of.
    TableLine told;
    std::atomic<bool> stopNow{false};
    proto::ScanCallbacks progress;
    progress.progress = [&](const proto::ScanProgress& p) { stopNow = p.done == 2; };
    const proto::ScanResult early = proto::ScanBus(told, ScanPlan{}, progress, &stopNow);
    EXPECT_TRUE(early.interrupted);
    EXPECT_EQ(early.probes, 2u);

    TableLine refusing;
    refusing.refuse = 57600;
    const proto::ScanResult refused = proto::ScanBus(refusing, ScanPlan{});
    EXPECT_EQ(refused.lineError, "speed refused");
    EXPECT_EQ(refused.probes, 5u);  // the likely addresses at 19200
}

}  // namespace
