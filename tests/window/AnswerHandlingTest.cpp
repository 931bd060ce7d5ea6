// What the identity, settings, write-confirmation and counter-report answers do to the window
// and the records, with the window's own change handlers running nested.
#include <cstring>

#include "tests/window/WindowFixture.h"
#include "ui/toolkit/Convert.h"

using namespace proto;
using namespace ui;
using namespace testing_support;

namespace {

class InfoAnswer : public WindowTest {};

// Each case builds a zero-filled identity record, runs one identity exchange on interface 0 and
// reads the labels right after it. Label6 receives Extra as a decimal string but stays hidden
// whatever the value, from 0 to 65535.
TEST_F(InfoAnswer, FillsTheIdentityLabels) {
    // Firmware is exactly nine bytes, with no room for a terminator. The first case fills all
    // nine, and the label must stop at the array's end. The second case shows that a zero byte
    // ends the text early: V2 is shown and the XX after it is dropped.
    struct Case {
        uint16_t serial;
        const char firmware[9];
        // Voltage is shown with one decimal and the В suffix. For example, 12.34 gives 12.3В,
        // 24.06 rounds up to 24.1В and 0 gives 0.0В.
        float volts;
        uint16_t extra;
        const char* sn;
        // The third case expects its high bytes to reach the label as the text Вер1 rather than
        // raw. The fourth case expects each control byte in caret form, for example a line feed as
        // ^J and 0x7F as ^?.
        const char* fw;
        const char* volt;
    } cases[] = {
        {65535, {'T', 'R', 'Q', 'S', '-', '1', '.', '2', '3'}, 12.34f, 65535, "65535", "TRQS-1.23", "12.3В", },
        {7, {'V', '2', 0, 'X', 'X'}, 24.06f, 0, "7", "V2", "24.1В"},
        {0, {static_cast<char>(0xC2), static_cast<char>(0xE5), static_cast<char>(0xF0), '1'}, 0.0f, 1, "0", "Вер1", "0.0В"},
        // Control bytes never reach the label raw: a line feed would make it two lines high.
        {1, {'V', '\n', '1', '\r', 0x1B, '[', '2', 'J', 0x7F}, 5.0f, 0, "1", "V^J1^M^[[2J^?", "5.0В"},
    };
    Select(0);
    for (const Case& c : cases) {
        DeviceInfo info{};
        info.SerialNumber = c.serial;
        // The copy takes the full field width, so the bytes after an embedded zero also reach the
        // window. The second case needs them there to show that they are ignored.
        std::memcpy(info.Firmware, c.firmware, sizeof info.Firmware);
        info.SupplyVoltage = c.volts;
        info.Extra = c.extra;
        Run(0, CmdReadInfo, Answer(0, StartData, CmdReadInfo, RecordBytes(info)));
        EXPECT_EQ(form->lbSN.text(), c.sn);
        EXPECT_EQ(form->lbFW.text(), c.fw);
        EXPECT_EQ(form->lbVolt.text(), c.volt);
        EXPECT_EQ(form->Label6.text(), std::to_string(c.extra));
        EXPECT_FALSE(form->Label6.visible());
    }
}

class SettingsAnswer : public WindowTest {};

// From the checks, SampleSettings carries address 17, distance 98, the speed of setup item 1 and
// separate counting with the indicator, switch-on and in/out-change bits set. The final comparison
// shows that the stored record is the answer's record byte for byte.
TEST_F(SettingsAnswer, ShowsEveryFieldAndKeepsTheRecordAsSent) {
    Select(1);
    const DeviceSettings s = SampleSettings();
    Run(1, CmdReadSettings, Answer(1, StartData, CmdReadSettings, RecordBytes(s)));

    EXPECT_EQ(form->lbAdr.text(), "17");
    // The new-address edit is shown and preset to the read address, so a later write keeps that
    // address unless the user types another.
    EXPECT_TRUE(form->leAdrChange.visible());
    EXPECT_EQ(form->leAdrChange.text(), "17");
    EXPECT_TRUE(form->cbInpExit.checked());
    EXPECT_EQ(form->lbInText.text(), "Входящие");
    EXPECT_TRUE(form->lbOut.visible());
    // CombinedShown stays false for separate counting. The combined test below shows a settings
    // answer raising it.
    EXPECT_FALSE(form->CombinedShown);
    EXPECT_TRUE(form->cbInd.checked());
    EXPECT_TRUE(form->rbSwitchOn.checked());
    EXPECT_FALSE(form->rbSwitchOff.checked());
    EXPECT_TRUE(form->cbChangeInEx.checked());
    EXPECT_FALSE(form->cbDoorFiltr.checked());
    // Distance 98 lies inside the track bar's range, so the position takes it unchanged and the
    // label repeats it.
    EXPECT_EQ(form->tbSpeed.position(), 98);
    EXPECT_EQ(form->lbDist.text(), "98");
    // Item 1 holds the sample's speed. In the next test, 115200 selects item 2.
    EXPECT_EQ(form->cbBaudRateSetup.itemIndex(), 1);
    EXPECT_EQ(RecordBytes(form->state().deviceSettings), RecordBytes(s));
}

// Replacing Mode drops the sample's indicator and switch-on bits, so cbInd turns off. It also sets
// the combined, switch-open and door-motion bits. The record check at the end covers the 0x40 bit
// as well.
TEST_F(SettingsAnswer, CombinedCountingAndTheOtherModeBits) {
    Select(0);
    DeviceSettings s = SampleSettings();
    s.Mode = ModeCombined | ModeCountWhenSwitchOpen | ModeIgnoreDoorMotion | 0x40;
    s.BaudRate = 115200;
    Run(0, CmdReadSettings, Answer(0, StartData, CmdReadSettings, RecordBytes(s)));

    // Combined counting hides the leaving count and its caption and renames the remaining caption.
    EXPECT_FALSE(form->cbInpExit.checked());
    EXPECT_FALSE(form->lbOut.visible());
    EXPECT_FALSE(form->lbOutText.visible());
    EXPECT_EQ(form->lbInText.text(), "Проходящие");
    EXPECT_TRUE(form->CombinedShown);
    EXPECT_FALSE(form->cbInd.checked());
    // The switch-open bit selects the Off radio button and clears the On one.
    EXPECT_TRUE(form->rbSwitchOff.checked());
    EXPECT_FALSE(form->rbSwitchOn.checked());
    EXPECT_TRUE(form->cbDoorFiltr.checked());
    EXPECT_EQ(form->cbBaudRateSetup.itemIndex(), 2);
    EXPECT_EQ(RecordBytes(form->state().deviceSettings), RecordBytes(s));
}

// The cases show the bar spanning 15 to 135. The answer writes the raw distance to the label and
// the record. Only when setting the position actually moves the bar does the bar's change handler
// run and overwrite both with the clamped position.
TEST_F(SettingsAnswer, DistanceOutsideTheTrackBarIsClampedOnlyWhenThePositionMoves) {
    // Worked examples: with the bar at 15, distance 200 moves it to 135, so the record and label
    // become 135. With the bar already at 135, the bar does not move, so 200 stays in both.
    // Distance 5 is clamped to 15 only when the bar was elsewhere.
    struct Case {
        int trackBefore;
        uint8_t distance;
        int trackAfter;
        uint8_t stored;
        const char* label;
    } cases[] = {
        {15, 200, 135, 135, "135"},
        {135, 200, 135, 200, "200"},
        {98, 5, 15, 15, "15"},
        {15, 5, 15, 5, "5"},
        {15, 60, 60, 60, "60"},
    };
    Select(0);
    for (const Case& c : cases) {
        // The position set before the answer decides whether the answer moves the bar.
        form->tbSpeed.setPosition(c.trackBefore);
        DeviceSettings s = SampleSettings();
        s.Distance = c.distance;
        Run(0, CmdReadSettings, Answer(0, StartData, CmdReadSettings, RecordBytes(s)));
        EXPECT_EQ(form->tbSpeed.position(), c.trackAfter) << int(c.distance);
        EXPECT_EQ(form->state().deviceSettings.Distance, c.stored) << int(c.distance);
        EXPECT_EQ(form->lbDist.text(), c.label);
    }
}

// 9600 matches no item in the box. The box keeps the index it had before the answer (2 here),
// while the record still holds 9600.
TEST_F(SettingsAnswer, UnknownSpeedStaysInTheRecordAndLeavesTheBoxAlone) {
    Select(0);
    form->cbBaudRateSetup.setItemIndex(2);
    DeviceSettings s = SampleSettings();
    s.BaudRate = 9600;
    Run(0, CmdReadSettings, Answer(0, StartData, CmdReadSettings, RecordBytes(s)));
    EXPECT_EQ(form->cbBaudRateSetup.itemIndex(), 2);
    EXPECT_EQ(int32_t{form->state().deviceSettings.BaudRate}, 9600);
}

// The first separate-counting answer raises CountModeChanged. After the flag is cleared, replaying
// the identical answer does not raise it again, because the mode stays the same.
TEST_F(SettingsAnswer, FirstSeparateCountingAnswerMarksTheModeChangedOnce) {
    Select(0);
    const Bytes answer = Answer(0, StartData, CmdReadSettings, RecordBytes(SampleSettings()));
    Run(0, CmdReadSettings, answer);
    EXPECT_TRUE(form->state().has(CountModeChanged));
    form->state().clear(CountModeChanged);
    Run(0, CmdReadSettings, answer);
    EXPECT_FALSE(form->state().has(CountModeChanged));
}

// Write confirmations compare the setup speed with the speed the link was opened at, and the new
// address with the connection address.
class WriteConfirmation : public WindowTest {
protected:
    // Settings as read from the counter at 57600, then the user picks another speed.
    void PrepareSpeedChange(int kind) {
        Select(kind);
        // Connect item 1 is the speed the settings are read at, so both boxes agree after the read
        // until the user picks item 2.
        form->cbBaudRateConnect.setItemIndex(1);
        Run(kind, CmdReadSettings, Answer(kind, StartData, CmdReadSettings, RecordBytes(SampleSettings())));
        // userSelect goes through the box's change handler as a real pick would. It leaves the
        // setup speed different from the connection speed.
        form->cbBaudRateSetup.userSelect(2);
        form->leAdrChange.setText("33");
        // Clearing the log and the recorded driver calls leaves the tests only the effects of the
        // confirmation itself.
        form->memoInfo.clear();
        driver.clearCalls();
    }
};

// On USB the confirmation only logs and redraws the counting labels from the stored Mode. The
// differing new address, connection address 250 and both speed boxes are left as they were, and
// nothing is closed.
TEST_F(WriteConfirmation, OnUsbOnlyReportsAndShowsTheCountingMode) {
    Select(0);
    form->leAdrConnRS.setText("250");
    form->leAdrChange.setText("12");
    form->cbBaudRateSetup.setItemIndex(2);
    form->cbBaudRateConnect.setItemIndex(1);
    form->state().deviceSettings.Mode = ModeCombined;
    Run(0, CmdWriteSettings, Answer(0, StartAck, CmdWriteSettings));
    EXPECT_EQ(form->memoInfo.lines(), std::vector<std::string>{"Настроки записаны"});
    EXPECT_EQ(form->lbInText.text(), "Проходящие");
    EXPECT_FALSE(form->lbOut.visible());
    // The confirmation switches the labels to combined without raising CombinedShown.
    EXPECT_FALSE(form->CombinedShown);
    EXPECT_EQ(form->leAdrConnRS.text(), "250");
    EXPECT_EQ(form->cbBaudRateConnect.itemIndex(), 1);
    EXPECT_EQ(driver.callCount("Close"), 0);
}

// At the same speed the address is taken over for later connections; the polls still go to
// the address the confirmation came from, so a new address asks the user to reconnect.
TEST_F(WriteConfirmation, SameSpeedTakesOverTheAddressAndAsksToReconnectWhenItChanged) {
    struct Case {
        int kind;
        const char* written;
        std::vector<std::string> log;
    } cases[] = {
        {1, "33", {"Настроки записаны", "Адрес изменён на 33. Переподключитесь.."}},
        {2, "7", {"Настроки записаны", "Адрес изменён на 7. Переподключитесь.."}},
        {1, "250", {"Настроки записаны"}},
        {2, "250", {"Настроки записаны"}},
    };
    // Both speed boxes are set to item 0, so the speeds match. Writing 250, the address the
    // requests already go to, copies the same value back and adds no reconnect line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Select(c.kind);
        form->cbBaudRateConnect.setItemIndex(0);
        form->cbBaudRateSetup.setItemIndex(0);
        form->leAdrChange.setText(c.written);
        form->memoInfo.clear();
        Run(c.kind, CmdWriteSettings, Answer(c.kind, StartAck, CmdWriteSettings));
        EXPECT_EQ(form->leAdrConnRS.text(), c.written);
        EXPECT_EQ(form->memoInfo.lines(), c.log);
        EXPECT_EQ(form->cbBaudRateConnect.itemIndex(), 0);
    }
    // None of the equal-speed confirmations closed the FTDI link.
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
}

// Over the adapter, the confirmation closes the link and moves the connect box to the written
// speed and the connection address to 33. It then connects again inside the answer handling,
// consuming the connect answers queued after the acknowledgement.
TEST_F(WriteConfirmation, SpeedChangeOverTheAdapterReconnectsAtTheNewSpeed) {
    PrepareSpeedChange(1);
    form->Timer1.setEnabled(true);
    driver.pending.push_back(Answer(1, StartAck, CmdWriteSettings));
    QueueConnectAnswers(1);
    // The write request for address 250 is built from the current record. Exchange sends it and
    // hands the acknowledgement to the window, and the nested reconnection runs from inside that
    // call.
    BuildWriteRequest(Frame(form->state().AddressedBuffer), form->state().deviceSettings, uint8_t{250});
    Exchange(form->context());

    EXPECT_EQ(form->cbBaudRateConnect.itemIndex(), 2);
    EXPECT_EQ(form->leAdrConnRS.text(), "33");
    EXPECT_TRUE(form->Timer1.enabled());
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
    EXPECT_TRUE(form->state().has(ExchangeIdle));
    EXPECT_EQ(form->btConnect.text(), "Отключиться");
    // The reconnection clears the log, so its own lines replace the speed-change line.
    const std::vector<std::string> expected = {"Модуль пассажиропотока подключен", "Серийный номер модуля: AD000777",
                                               "Чтение настроек...", "Настройки прочитаны 09:05:07"};
    EXPECT_EQ(form->memoInfo.lines(), expected);
    EXPECT_TRUE(driver.called("Close"));
    // The new link is opened at the written speed, item 2 of the box.
    EXPECT_NE(std::find(driver.calls().begin(), driver.calls().end(), "SetBaudRate(115200)=0"), driver.calls().end());
    // The reconnection's reads went to the address just written; last comes the report's ack.
    ASSERT_GE(driver.writes.size(), 2u);
    // The second-to-last frame is the counters request sent to 33, no longer to 250.
    EXPECT_EQ(driver.writes[driver.writes.size() - 2], MakeFrame(Framing::Addressed, StartRequest, CmdReadCounters, {}, 33));
}

// On the serial port the confirmation logs a reconnect request and moves the connect box to the
// written speed. No reconnection lines follow, and the timer keeps running.
TEST_F(WriteConfirmation, SpeedChangeOnTheSerialPortAsksTheUserToReconnect) {
    PrepareSpeedChange(2);
    form->Timer1.setEnabled(true);
    Run(2, CmdWriteSettings, Answer(2, StartAck, CmdWriteSettings));
    const std::vector<std::string> expected = {"Настроки записаны", "Скорость обмена изменена. Переподключитесь.."};
    EXPECT_EQ(form->memoInfo.lines(), expected);
    EXPECT_EQ(form->cbBaudRateConnect.itemIndex(), 2);
    EXPECT_TRUE(form->Timer1.enabled());
}

// When closing the adapter link fails, the confirmation logs the same reconnect request as the
// serial port. The link flag and the timer stay as they were.
TEST_F(WriteConfirmation, FailedCloseLeavesTheLinkAndTimerAlone) {
    PrepareSpeedChange(1);
    form->Timer1.setEnabled(true);
    driver.failCall("Close", links::FT_INVALID_HANDLE);
    Run(1, CmdWriteSettings, Answer(1, StartAck, CmdWriteSettings));
    const std::vector<std::string> expected = {"Настроки записаны", "Скорость обмена изменена. Переподключитесь.."};
    EXPECT_EQ(form->memoInfo.lines(), expected);
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
    EXPECT_TRUE(form->Timer1.enabled());
}

TEST_F(WriteConfirmation, EmptyNewAddressStopsBeforeTheSpeedComparison) {
    PrepareSpeedChange(1);
    // A valid number goes in first, so the emptied edit below is the only bad value.
    form->leAdrChange.setText("1");
    // An emptied edit: the text is gone but the handler refused it.
    EXPECT_THROW(form->leAdrChange.setText(""), tk::EConvertError);
    driver.pending.push_back(Answer(1, StartAck, CmdWriteSettings));
    BuildRequest(Frame(form->state().AddressedBuffer), CmdWriteSettings, uint8_t{250});
    // Reading the emptied edit in the confirmation throws after the first log line and before the
    // speeds are compared. As a result the connect box keeps item 1 and no reconnect line is
    // written.
    EXPECT_THROW(Exchange(form->context()), tk::EConvertError);
    // ExchangeIdle is still set after the exception, so later polls are not held back.
    EXPECT_TRUE(form->state().has(ExchangeIdle));
    EXPECT_EQ(form->memoInfo.lines(), std::vector<std::string>{"Настроки записаны"});
    EXPECT_EQ(form->cbBaudRateConnect.itemIndex(), 1);
}

class CounterReports : public WindowTest {};

// No report has been seen before the first one: it counts whatever its number (0 included),
// and only a report carrying the number just seen again is a repeat.
TEST_F(CounterReports, FirstReportAfterStartCountsWhateverItsSequence) {
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        // Restart gives each interface kind a fresh window, so no sequence number has been seen
        // yet.
        Restart();
        Select(kind);
        // Traced: seq 0 adds 5/4. Seq 1 differs and adds 1/0, giving 6/4. Seq 1 again is skipped.
        // Seq 0 differs from the last number, 1, and adds 2/2, giving 8/6.
        struct Step {
            uint8_t seq;
            uint16_t in, out;
            int32_t totalIn, totalOut;
        } steps[] = {{0, 5, 4, 5, 4}, {1, 1, 0, 6, 4}, {1, 1, 0, 6, 4}, {0, 2, 2, 8, 6}};
        for (const Step& s : steps) {
            Run(kind, CmdReadCounters, Answer(kind, StartData, CmdReadCounters, ReportPayload(s.seq, s.in, s.out, 0, StatusDoorOpen)));
            EXPECT_EQ(form->TotalIn, s.totalIn);
            EXPECT_EQ(form->TotalOut, s.totalOut);
            EXPECT_EQ(form->lbIn.text(), std::to_string(s.totalIn));
            EXPECT_EQ(form->lbOut.text(), std::to_string(s.totalOut));
            EXPECT_EQ(form->lbDoor.text(), "Открыта");
            // Each report writes a diagnosis to the error log, including the report that is
            // skipped as a repeat.
            EXPECT_FALSE(form->memoError.lines().empty());
            EXPECT_EQ(form->Label1.text(), std::to_string(s.seq));
            // Every report is acknowledged in its kind's framing, the skipped repeat included.
            EXPECT_EQ(Sent(kind).back(), MakeFrame(FramingFor(kind), StartAck, CmdReadCounters));
        }
    }
}

// The identity read at every connection (and between polls) tells one counter from another:
// a report repeated by the same counter is still skipped, while another counter's first
// report counts even when it carries the number the previous counter's last one had.
TEST_F(CounterReports, AnotherCounterStartsWithNoReportSeen) {
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        Restart();
        Select(kind);
        // Sends an identity answer that sets only the serial number; every other field is zero.
        const auto identity = [&](uint16_t serial) {
            DeviceInfo info{};
            info.SerialNumber = serial;
            Run(kind, CmdReadInfo, Answer(kind, StartData, CmdReadInfo, RecordBytes(info)));
        };
        struct Step {
            int serial;  // an identity answer before the report; -1: none
            uint8_t seq;
            uint16_t in, out;
            int32_t totalIn, totalOut;
        } steps[] = {
            {100, 7, 5, 4, 5, 4},   // first counter, first report
            {100, 7, 5, 4, 5, 4},   // its acknowledgement was lost: the same report again
            {-1, 7, 5, 4, 5, 4},    // and again, with no identity between
            {200, 7, 5, 4, 10, 8},  // another counter whose first report has the same number
            {200, 7, 5, 4, 10, 8},  // which it repeats
            {100, 7, 1, 1, 11, 9},  // the first counter again: what it sends now is new to us
        };
        for (const Step& s : steps) {
            // A serial of -1 skips the identity exchange, so the report follows the previous one
            // directly.
            if (s.serial >= 0) identity(static_cast<uint16_t>(s.serial));
            Run(kind, CmdReadCounters, Answer(kind, StartData, CmdReadCounters, ReportPayload(s.seq, s.in, s.out)));
            // In the last step 1/1 is added to 10/8, giving 11/9.
            EXPECT_EQ(form->TotalIn, s.totalIn) << "serial " << s.serial;
            EXPECT_EQ(form->TotalOut, s.totalOut) << "serial " << s.serial;
            EXPECT_EQ(Sent(kind).back(), MakeFrame(FramingFor(kind), StartAck, CmdReadCounters));
        }
    }
}

// Repeats are detected only against the immediately previous number. So 5 after 6 counts, and 0
// after 255 is an ordinary new report.
TEST_F(CounterReports, EveryNewSequenceCountsOnceAndEveryReportIsAcknowledged) {
    Select(1);
    struct Step {
        uint8_t seq;
        uint16_t in, out;
        // Totals traced: 3/1, then the repeat is skipped, then +2/2 gives 5/3, +1/0 gives 6/3, and
        // 65535 incoming gives 65541. That total is past one report's 16-bit field, and it is held
        // in a 32-bit total.
        int32_t totalIn, totalOut;
    } steps[] = {{6, 3, 1, 3, 1}, {6, 3, 1, 3, 1}, {5, 2, 2, 5, 3}, {255, 1, 0, 6, 3}, {0, 65535, 0, 65541, 3}};
    size_t acks = 0;
    for (const Step& s : steps) {
        Run(1, CmdReadCounters, Answer(1, StartData, CmdReadCounters, ReportPayload(s.seq, s.in, s.out)));
        EXPECT_EQ(form->TotalIn, s.totalIn);
        EXPECT_EQ(form->TotalOut, s.totalOut);
        EXPECT_EQ(form->lbIn.text(), std::to_string(s.totalIn));
        EXPECT_EQ(form->Label1.text(), std::to_string(s.seq));
        EXPECT_EQ(driver.writes.back(), MakeFrame(Framing::Addressed, StartAck, CmdReadCounters));
        ++acks;
    }
    // Each report costs exactly two writes, the request and its acknowledgement. This confirms
    // that the skipped repeat was acknowledged too.
    EXPECT_EQ(driver.writes.size(), 2 * acks);
}

// In combined mode the incoming count is added to TotalIn while the leaving count is ignored. So 4
// plus 3 gives 7 in, and out stays at 7 despite the report's 2.
TEST_F(CounterReports, CombinedCountingKeepsTheLeavingTotal) {
    Select(0);
    Run(0, CmdReadCounters, Answer(0, StartData, CmdReadCounters, ReportPayload(1, 4, 7)));
    Run(0, CmdReadCounters, Answer(0, StartData, CmdReadCounters, ReportPayload(2, 3, 2, ModeCombined)));
    EXPECT_EQ(form->TotalIn, 7);
    EXPECT_EQ(form->TotalOut, 7);
    EXPECT_FALSE(form->lbOut.visible());
    EXPECT_FALSE(form->lbOutText.visible());
    EXPECT_EQ(form->lbInText.text(), "Проходящие");
    // A later separate report restores the leaving label and counts on from the kept 7, giving 8.
    Run(0, CmdReadCounters, Answer(0, StartData, CmdReadCounters, ReportPayload(3, 0, 1)));
    EXPECT_TRUE(form->lbOut.visible());
    EXPECT_EQ(form->lbOut.text(), "8");
    EXPECT_EQ(form->lbInText.text(), "Входящие");
}

// The direct and addressed framings keep separate last numbers. So the same 9 on kind 2, right
// after kind 0, still counts and TotalIn reaches 2.
TEST_F(CounterReports, SequenceIsKeptPerFraming) {
    Select(0);
    Run(0, CmdReadCounters, Answer(0, StartData, CmdReadCounters, ReportPayload(9, 1, 0)));
    Select(2);
    Run(2, CmdReadCounters, Answer(2, StartData, CmdReadCounters, ReportPayload(9, 1, 0)));
    EXPECT_EQ(form->TotalIn, 2);
    EXPECT_EQ(form->state().LastSeqDirect, 9);
    EXPECT_EQ(form->state().LastSeqAddressed, 9);
    // The serial port interface acknowledges over the port.
    EXPECT_EQ(com.writes.back(), MakeFrame(Framing::Addressed, StartAck, CmdReadCounters));
}

// A stale line is added before each report to show that the report replaces the error log rather
// than appending to it.
TEST_F(CounterReports, DoorAndFaultDiagnosisOnBothFramings) {
    const std::string aim = "Нет связи. Возможная причина приемник и пердатчик не направлены друг на друга";
    const std::string tx = "Нет связи. Возможная причина передатчик не подключен";
    const std::string pins = "Нет связи. Возможная причина замкнуты выводы передатчика (серый и серо-белый провода)";
    const std::string ground = "Нет связи. Возможная причина замыкание передатчика (серый провод) на массу";
    const std::string power = "Зафиксировано отключение питания";
    // From the table: 0x38 without 0x04 reads as normal, and with 0x04 the extra bits pick one of
    // four causes. USB lines lack the full stop and add the power line for 0x02 in every case. On
    // the serial port, checked as kind 2, the power line follows only the normal line.
    struct Case {
        uint8_t status;
        std::vector<std::string> usb, rs485;
    } cases[] = {
        {0x00, {"Устройство работает нормально"}, {"Устройство работает нормально."}},
        {0x02, {"Устройство работает нормально", power}, {"Устройство работает нормально.", power}},
        {0x38, {"Устройство работает нормально"}, {"Устройство работает нормально."}},
        {0x04, {aim}, {aim}},
        {0x06, {aim, power}, {aim}},
        {0x0C, {tx}, {tx}},
        {0x1C, {pins}, {pins}},
        {0x3C, {ground}, {ground}},
        {0x3F, {ground, power}, {ground}},
    };
    // Seq keeps rising across both kinds, so no report is skipped as a repeat and every status is
    // displayed.
    uint8_t seq = 1;
    for (int kind : {0, 2}) {
        Select(kind);
        for (const Case& c : cases) {
            form->memoError.append("stale");
            const uint8_t status = c.status;
            Run(kind, CmdReadCounters, Answer(kind, StartData, CmdReadCounters, ReportPayload(seq++, 0, 0, 0, status)));
            EXPECT_EQ(form->memoError.lines(), kind == 0 ? c.usb : c.rs485) << int(status) << " on " << kind;
            // The door label follows the StatusDoorOpen bit alone.
            EXPECT_EQ(form->lbDoor.text(), (status & StatusDoorOpen) ? "Открыта" : "Закрыта");
        }
    }
}

}  // namespace
