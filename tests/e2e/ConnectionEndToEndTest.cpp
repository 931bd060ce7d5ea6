// Connecting, watching and disconnecting against the simulated counter on every interface.
#include <gmock/gmock.h>

#include <sstream>

#include "protocol/FrameObserver.h"
#include "tests/support/EndToEndFixture.h"

using namespace proto;
using namespace ui;
using namespace testing_support;

namespace {

// Adds nothing to EndToEnd; it groups the tests whose counter is served on a pseudo-terminal and
// reached through the serial port interface.
class SerialPort : public EndToEnd {};

TEST_F(SerialPort, ConnectReadsEverythingThenPollsAndAcknowledges) {
    // StartOnSerialPort builds the form, so it must come before any use of form. It also selects
    // interface 2 and checks that the pty is the only listed port.
    StartOnSerialPort();
    form->memoInfo.append("kept");
    form->btConnect.userClick();

    // Connecting appends to the memo rather than clearing it, so the line added before the click
    // stays first. The strings are compared exactly, spacing included.
    const std::vector<std::string> expected = {"kept", "Порт открыт...", "Чтение настроек...", "Настройки прочитаны09:05:07"};
    EXPECT_EQ(form->memoInfo.lines(), expected);
    EXPECT_EQ(form->btConnect.text(), "Отключиться");
    EXPECT_TRUE(form->Timer1.enabled());
    EXPECT_TRUE(form->state().has(ComLinkOpen));
    EXPECT_EQ(form->lbAdr.text(), "250");

    // Counter goes through the pty server whenever one is running, because the server's thread
    // uses the same counter. The lambda's 0 is only a value for Counter to hand back.
    Counter([](sim::SimCounter& c) {
        c.addPassengers(3, 1);
        c.setDoorOpen(true);
        return 0;
    });
    form->Timer1.tick();  // counters first
    EXPECT_EQ(form->TotalIn, 3);
    EXPECT_EQ(form->TotalOut, 1);
    EXPECT_EQ(form->lbIn.text(), "3");
    EXPECT_EQ(form->lbDoor.text(), "Открыта");
    // With no fault bits set, the error memo holds the single normal-state line.
    EXPECT_EQ(form->memoError.lines(), std::vector<std::string>{"Устройство работает нормально."});

    form->Timer1.tick();  // then the identity: the report stays as it was
    form->Timer1.tick();  // counters again, a repetition: nothing new counted
    EXPECT_EQ(form->TotalIn, 3);

    Counter([](sim::SimCounter& c) {
        c.addPassengers(2, 2);
        c.setFaultBits(StatusNoLink | StatusTxPinsShorted);
        return 0;
    });
    // Ticks alternate, starting with counters, so this pair is an identity poll and then a
    // counters poll: 3+2 in and 1+2 out give 5 and 3.
    form->Timer1.tick();
    form->Timer1.tick();
    EXPECT_EQ(form->TotalIn, 5);
    EXPECT_EQ(form->TotalOut, 3);
    // The two fault bits together produce one line, which names the shorted transmitter pins as
    // the cause of the lost link.
    EXPECT_EQ(form->memoError.lines(),
              std::vector<std::string>{"Нет связи. Возможная причина замкнуты выводы передатчика (серый и серо-белый провода)"});
    // Counters polls went out on the first, third and fifth ticks. The last acknowledgement may
    // still be on the server thread, hence the bounded wait.
    EXPECT_TRUE(CounterReaches([](sim::SimCounter& c) { return c.unacknowledgedReports() == 0 && c.acksReceived() >= 3; }));
    // A missing answer would have added a line, so the count staying at the connect lines shows
    // that every poll was answered.
    EXPECT_EQ(form->memoInfo.lines().size(), expected.size());  // no missing answers

    // Disconnecting: caption only; the timer keeps running but nothing goes out.
    form->btConnect.userClick();
    EXPECT_EQ(form->btConnect.text(), "Подключиться");
    EXPECT_EQ(form->memoInfo.lines().size(), expected.size());
    EXPECT_TRUE(form->Timer1.enabled());
    // The frame count taken here must not move over the next two ticks, which shows that a running
    // timer sends nothing while disconnected.
    const unsigned frames = Counter([](sim::SimCounter& c) { return c.framesReceived(); });
    form->Timer1.tick();
    form->Timer1.tick();
    EXPECT_EQ(Counter([](sim::SimCounter& c) { return c.framesReceived(); }), frames);
}

TEST_F(SerialPort, SilentShortAndCorruptAnswersAreReportedAndChangeNothing) {
    StartOnSerialPort();
    form->btConnect.userClick();
    // Cleared after connecting, so that only the lines the faulty answers add are counted below.
    form->memoInfo.clear();
    Counter([](sim::SimCounter& c) {
        c.addPassengers(4, 0);
        c.silence(1);
        return 0;
    });
    form->Timer1.tick();  // counters: no answer
    // A silent counter logs the RS485 receive error with "null" and the time.
    EXPECT_EQ(form->memoInfo.lines(), std::vector<std::string>{"Ошибка при приеме RS485 null 09:05:07"});

    Counter([](sim::SimCounter& c) {
        c.shortNextAnswer(5);
        return 0;
    });
    form->Timer1.tick();  // info: 5 of 23
    // A short answer logs a different line from a silent one, without "null". Both are compared
    // exactly.
    EXPECT_EQ(form->memoInfo.lines().back(), "Ошибка при приеме RS48509:05:07");

    Counter([](sim::SimCounter& c) {
        c.corruptNextAnswer();
        return 0;
    });
    form->Timer1.tick();  // counters: a report that fails its checksum is not counted nor acknowledged
    // Still two lines: the corrupt answer adds nothing to the log.
    EXPECT_EQ(form->memoInfo.lines().size(), 2u);
    EXPECT_EQ(form->TotalIn, 0);
    // The report is left unacknowledged, which makes the counter send it again on its next
    // counters poll.
    EXPECT_EQ(Counter([](sim::SimCounter& c) { return c.unacknowledgedReports(); }), 1u);

    form->Timer1.tick();  // info
    form->Timer1.tick();  // counters: the counter repeats the report and it counts once now
    EXPECT_EQ(form->TotalIn, 4);
    // The acknowledgement of the repeated report reaches the counter on the server thread, so the
    // test waits for it.
    EXPECT_TRUE(CounterReaches([](sim::SimCounter& c) { return !c.awaitingAck(); }));
}

// The only listed port is a path that cannot be opened. Pressing connect must leave no log line,
// no open link and a stopped timer.
TEST_F(SerialPort, UnopenablePortDoesNothing) {
    StartWindow("/nonexistent/ttyX");
    form->cbInterface.userSelect(2);
    form->btConnect.userClick();
    EXPECT_TRUE(form->memoInfo.lines().empty());
    EXPECT_FALSE(form->state().has(ComLinkOpen));
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_EQ(form->btConnect.text(), "Подключится");
}

TEST_F(SerialPort, APortThatDidNotOpenIsToldInTheTraceAlone) {
    StartWindow("/nonexistent/ttyX");
    std::ostringstream trace;
    proto::TraceWriter writer(trace);
    // The failure to open goes to the frame observer alone: the memo stays empty, while the trace
    // gets one line with the date, the time, a "!!" mark, the path and the system's reason.
    form->setFrameObserver(&writer);
    form->cbInterface.userSelect(2);
    form->btConnect.userClick();
    EXPECT_TRUE(form->memoInfo.lines().empty());
    EXPECT_FALSE(form->state().has(ComLinkOpen));
    EXPECT_THAT(trace.str(), ::testing::MatchesRegex(
                                 "[0-9-]+ [0-9:.]+ !! serial port not opened: open /nonexistent/ttyX: [^\n]+\n"));
}

// No pty server runs in these tests, so Counter calls and the counters' state are read directly on
// the test's thread.
class Converter : public EndToEnd {};

TEST_F(Converter, UsbConnectWatchUnplugAndReplug) {
    // Direct framing, which the USB interface (index 0) uses.
    sim::SimCounter usb(Framing::Direct);
    usb.setSerialNumber(31337);
    const int id = ftdi.plug("Kelvarion", "KV42", usb);
    StartWindow();
    form->cbInterface.userSelect(0);
    form->btConnect.userClick();

    // Over USB the connect lines carry no time and show the serial given when the converter was
    // plugged in. The lbSN label below shows the counter's own serial number instead.
    const std::vector<std::string> expected = {"Модуль пассажиропотока подключен", "Серийный номер модуля: KV42",
                                               "Чтение настроек...", "Настройки прочитаны"};
    EXPECT_EQ(form->memoInfo.lines(), expected);
    EXPECT_EQ(form->lbSN.text(), "31337");
    // Only the "Kelvarion" description was tried to find the USB converter.
    EXPECT_EQ(ftdi.descriptionsTried(), std::vector<std::string>{"Kelvarion"});

    usb.addPassengers(7, 2);
    usb.setFaultBits(StatusNoLink | StatusPowerLoss);
    form->Timer1.tick();
    EXPECT_EQ(form->TotalIn, 7);
    const std::vector<std::string> faults = {"Нет связи. Возможная причина приемник и пердатчик не направлены друг на друга",
                                             "Зафиксировано отключение питания"};
    EXPECT_EQ(form->memoError.lines(), faults);
    // No server thread is involved, so the acknowledgement is already counted when the tick
    // returns.
    EXPECT_EQ(usb.unacknowledgedReports(), 0u);

    // StartWindow hooked the driver's device-change callback to WMDeviceChange, so the unplug
    // reaches the window at once.
    ftdi.unplug(id);  // the device-change notification reaches the window
    EXPECT_EQ(form->memoInfo.lines().back(), "Модуль пассажиропотока отключен");
    EXPECT_EQ(form->btConnect.text(), "Подключиться");
    const unsigned frames = usb.framesReceived();
    form->Timer1.tick();
    EXPECT_EQ(usb.framesReceived(), frames);

    const int again = ftdi.plug("Kelvarion", "KV42", usb);
    form->btConnect.userClick();
    // The memo again holds only the connect lines, with the unplug notice gone, so connecting over
    // USB starts the log afresh.
    EXPECT_EQ(form->memoInfo.lines(), expected);
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
    // The vanished converter's handle was released, not leaked.
    EXPECT_EQ(ftdi.openHandles(id), 0);
    EXPECT_EQ(ftdi.openHandles(again), 1);
}

TEST_F(Converter, AdapterConnectsAtTheSelectedSpeedAndPollsTheCountersAddress) {
    sim::SimCounter rs(Framing::Addressed, 250);
    ftdi.plug("FT232R USB UART", "AD9", rs);
    StartWindow();
    form->cbInterface.userSelect(1);
    form->cbBaudRateConnect.userSelect(0);  // the counter talks at 19200
    form->btConnect.userClick();
    // The adapter link tries the "RS485" description first and then falls back to "FT232R USB
    // UART".
    EXPECT_EQ(ftdi.descriptionsTried(), (std::vector<std::string>{"RS485", "FT232R USB UART"}));
    EXPECT_EQ(form->memoInfo.lines().back(), "Настройки прочитаны 09:05:07");
    EXPECT_EQ(form->memoInfo.lines().size(), 4u);

    rs.addPassengers(1, 1);
    form->Timer1.tick();
    EXPECT_EQ(form->TotalOut, 1);

    // Changing the interface while connected closes the converter; back again, a press reconnects.
    form->cbInterface.userSelect(0);
    // Selecting another interface while connected closes the converter at once, without a button
    // press.
    EXPECT_FALSE(form->state().has(FtdiLinkOpen));
    form->cbInterface.userSelect(1);
    form->btConnect.userClick();
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
    EXPECT_EQ(form->memoInfo.lines().front(), "Модуль пассажиропотока подключен");
}

TEST_F(Converter, WrongSpeedGivesMissingAnswers) {
    sim::SimCounter rs(Framing::Addressed, 250);
    ftdi.plug("RS485", "AD9", rs);
    StartWindow();
    form->cbInterface.userSelect(1);
    form->cbBaudRateConnect.userSelect(2);  // 115200 against a counter at 19200
    form->btConnect.userClick();
    // Each failed read at the wrong speed logs a missing answer. Two of them come before the
    // settings-not-read line and one more follows it.
    const std::vector<std::string> expected = {
        "Модуль пассажиропотока подключен", "Серийный номер модуля: AD9", "Чтение настроек...",
        "Ошибка при приеме RS485 null 09:05:07", "Ошибка при приеме RS485 null 09:05:07",
        "Настройки не прочитаны 09:05:07", "Ошибка при приеме RS485 null 09:05:07"};
    EXPECT_EQ(form->memoInfo.lines(), expected);
    // With no identity read, the serial number label keeps "00000".
    EXPECT_EQ(form->lbSN.text(), "00000");
}

TEST_F(Converter, CounterVanishingMidExchangeIsAMissingAnswer) {
    sim::SimCounter usb(Framing::Direct);
    const int id = ftdi.plug("Kelvarion", "KV42", usb);
    StartWindow();
    form->cbInterface.userSelect(0);
    form->btConnect.userClick();
    form->memoInfo.clear();
    // Unplugged right as the request arrives; the notification comes after the exchange.
    ftdi.onDeviceChange = nullptr;
    // The converter vanishes the moment the counter receives the request, so the answer never
    // comes.
    usb.onFrame = [&](sim::Direction d, const uint8_t*, size_t) {
        if (d == sim::Direction::Received) ftdi.unplug(id);
    };
    form->Timer1.tick();
    EXPECT_EQ(form->memoInfo.lines(), std::vector<std::string>{"Ошибка при приеме USB null."});
    // The exchange still leaves the state idle after the device disappeared.
    EXPECT_TRUE(form->state().has(ExchangeIdle));
    // Delivered by hand here, since the callback was removed.
    form->WMDeviceChange();
    EXPECT_EQ(form->memoInfo.lines().back(), "Модуль пассажиропотока отключен");
}

}  // namespace
