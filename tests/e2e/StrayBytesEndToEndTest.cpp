// Bytes that are no answer to the request in hand: the rest of an over-long answer, an answer
// that came after its time-out, line noise. The window must lose nothing over them and be back
// with the counter at the next poll, on the serial port and over the USB-RS485 adapter.
#include <unistd.h>

#include "tests/support/EndToEndFixture.h"

using namespace proto;
using namespace ui;
using namespace testing_support;

namespace {

enum class Stray { OverLongAnswer, LateAnswer, Noise };

struct StrayCase {
    const char* name;
    Stray stray;
    bool adapter;  // RS485(MV) through the simulated converter; else RS485(COM) on a pty
};

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

class StrayBytes : public EndToEnd, public ::testing::WithParamInterface<StrayCase> {
protected:
    void Connect() {
        if (GetParam().adapter) {
            StartWindow();
            ftdi.plug("RS485", "AD000777", counter);
            form->cbInterface.userSelect(1);
            form->cbBaudRateConnect.setItemIndex(0);
        } else {
            StartOnSerialPort();
            if (HasFatalFailure()) return;
        }
        form->btConnect.userClick();
        ASSERT_EQ(form->lbAdr.text(), "250");
    }

    // Puts bytes on the line towards the tool as if the counter (or the cable) sent them.
    void Inject(const Bytes& b) {
        if (GetParam().adapter) {
            Counter([&](sim::SimCounter& c) {
                c.sendUnasked(b);
                return 0;
            });
            return;
        }
        // No wait before the next request: a read on the port takes in what was written here
        // before it (the kernel hands over the pty's pending input before it reports none), so
        // the tool finds these bytes as soon as it looks.
        ASSERT_EQ(::write(server->masterFd(), b.data(), b.size()), static_cast<ssize_t>(b.size()));
    }
};

TEST_P(StrayBytes, TheNextPollFindsTheCounterAgainAndNothingIsCountedTwice) {
    counter.setSerialNumber(4321);
    Connect();
    if (HasFatalFailure()) return;
    Counter([](sim::SimCounter& c) { return c.addPassengers(3, 1); });
    form->Timer1.tick();  // counters
    ASSERT_EQ(form->TotalIn, 3);

    switch (GetParam().stray) {
    case Stray::OverLongAnswer:
        Counter([](sim::SimCounter& c) {
            c.lengthenNextAnswer(9);
            return 0;
        });
        form->Timer1.tick();  // identity, with 9 bytes too many behind it
        break;
    case Stray::LateAnswer: {
        Counter([](sim::SimCounter& c) {
            c.silence(1);
            return 0;
        });
        form->Timer1.tick();  // identity: nothing within the time-out
        // ...then a report turns up after all, from a counter at another address (59).
        CounterReport late{};
        late.Sequence = 200;
        late.CountIn = 50;
        Inject(MakeFrame(Framing::Addressed, StartData, CmdReadCounters, RecordBytes(late), 59));
        break;
    }
    case Stray::Noise:
        form->Timer1.tick();  // identity
        Inject({0x3E, 0x3B, 0x06, 0x0E, 0x00, 0xFF, 0x41, 0x00, 0x31, 0x31, 0x3E});
        break;
    }
    const size_t linesBefore = form->memoInfo.lines().size();

    Counter([](sim::SimCounter& c) { return c.addPassengers(2, 2); });
    form->Timer1.tick();  // counters: must be the counter's own answer
    form->Timer1.tick();  // identity
    EXPECT_EQ(form->TotalIn, 5);
    EXPECT_EQ(form->TotalOut, 3);
    EXPECT_EQ(form->lbSN.text(), "4321");
    EXPECT_EQ(std::vector<std::string>(form->memoInfo.lines().begin() + static_cast<long>(linesBefore),
                                       form->memoInfo.lines().end()),
              std::vector<std::string>{})
        << "no missing or short answer after the stray bytes";
    EXPECT_TRUE(CounterReaches([](sim::SimCounter& c) { return c.unacknowledgedReports() == 0; }));
    // Polls still go to the counter's own address.
    EXPECT_EQ(form->state().AddressedBuffer[1], 250);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrayBytes,
    ::testing::Values(StrayCase{"OverLongAnswerOnThePort", Stray::OverLongAnswer, false},
                      StrayCase{"LateAnswerOnThePort", Stray::LateAnswer, false},
                      StrayCase{"NoiseOnThePort", Stray::Noise, false},
                      StrayCase{"OverLongAnswerOverTheAdapter", Stray::OverLongAnswer, true},
                      StrayCase{"LateAnswerOverTheAdapter", Stray::LateAnswer, true},
                      StrayCase{"NoiseOverTheAdapter", Stray::Noise, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
