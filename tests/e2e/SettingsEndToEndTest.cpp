// Reading, editing and writing the settings against the simulated counter.
#include <cstring>

#include "tests/support/EndToEndFixture.h"

using namespace proto;
using namespace ui;
using namespace testing_support;

namespace {

// Every test starts the counter from this record and derives its expectation from it by changing
// only the edited fields, so a field the tool alters on its own shows up in the byte comparison.
DeviceSettings CounterDefaults() {
    // The two high mode bits are not the tool's to change.
    return MakeSettings(
        {.address = 250, .mode = ModeIndication | 0x60, .opaqueFrom = 0x90, .distance = 70, .opaque2 = 0xA7, .baud = 19200});
}

// Adds two helpers to the end-to-end fixture: key-by-key typing into an editor, and a snapshot of
// the settings the simulated counter holds.
class Settings : public EndToEnd {
protected:
    // Each UTF-16 unit goes in as a separate keystroke through typeChar, so the editor's own key
    // filtering applies just as it would for a person.
    void Type(tk::LabeledEdit& edit, const std::u16string& keys) {
        for (char16_t k : keys) edit.typeChar(k);
    }
    // Counter runs the lambda against the simulated counter and hands back its result, here a copy
    // of the record it holds.
    DeviceSettings Held() {
        return Counter([](sim::SimCounter& c) { return c.settings(); });
    }
};

TEST_F(Settings, ConnectFillsEveryEditorAndSavingWritesExactlyWhatWasEdited) {
    // The counter is set up before the window starts, so the first connect reads these values.
    counter.setSettings(CounterDefaults());
    counter.setFirmware("TRQS-2.10");
    counter.setSupplyVoltage(24.5f);
    StartOnSerialPort();
    form->btConnect.userClick();

    EXPECT_EQ(form->lbFW.text(), "TRQS-2.10");
    EXPECT_EQ(form->lbVolt.text(), "24.5В");
    EXPECT_EQ(form->leAdrChange.text(), "250");
    EXPECT_EQ(form->tbSpeed.position(), 70);
    // Setup speed index 0 goes with the 19200 held in the defaults; other tests use index 1 for
    // 57600 and index 2 for 115200.
    EXPECT_EQ(form->cbBaudRateSetup.itemIndex(), 0);
    EXPECT_TRUE(form->cbInd.checked());
    EXPECT_TRUE(form->cbInpExit.checked());
    EXPECT_TRUE(form->rbSwitchOn.checked());

    // Every editor, as a person would use it.
    form->leAdrChange.typeChar(8);
    // Two backspaces (character 8) then "x4": "250" becomes "25", then "2", then "24" once the
    // letter is refused.
    form->leAdrChange.typeChar(8);
    Type(form->leAdrChange, u"x4");  // the letter is refused: "24"
    form->tbSpeed.userMove(120);
    form->cbInd.userClick();
    form->cbChangeInEx.userClick();
    form->cbDoorFiltr.userClick();
    form->rbSwitchOff.userClick();
    form->cbInpExit.userClick();  // combined counting
    form->btSave.userClick();

    // The expected record is the defaults with exactly the edited fields replaced, so every
    // untouched byte must survive the save.
    DeviceSettings expected = CounterDefaults();
    expected.Address = 24;
    expected.Distance = 120;
    // ModeIndication is gone because cbInd was clicked off; the other flags follow the clicks
    // above, and the two high bits are carried over unchanged.
    expected.Mode = ModeCombined | ModeCountWhenSwitchOpen | ModeSwapInOut | ModeIgnoreDoorMotion | 0x60;
    EXPECT_EQ(RecordBytes(Held()), RecordBytes(expected));
    // The new address is said, with the reconnection it needs.
    ASSERT_GE(form->memoInfo.lines().size(), 2u);
    // The second-to-last log line is the write confirmation; the last one is the address notice.
    EXPECT_EQ(form->memoInfo.lines()[form->memoInfo.lines().size() - 2], "Настроки записаны");
    EXPECT_EQ(form->memoInfo.lines().back(), "Адрес изменён на 24. Переподключитесь..");
    EXPECT_EQ(form->leAdrConnRS.text(), "24");  // later connections go to the new address
    EXPECT_EQ(form->lbInText.text(), "Проходящие");
    EXPECT_FALSE(form->lbOut.visible());

    // The polls keep the address of the last answer, the confirmation from the old address,
    // so they go unanswered until the user reconnects.
    form->Timer1.tick();
    // The poll goes to the old address, so the counter now at 24 stays silent and the tool logs a
    // receive error at the fixed clock's time.
    EXPECT_EQ(form->memoInfo.lines().back(), "Ошибка при приеме RS485 null 09:05:07");
    // Disconnect, then connect again; the new connection goes to the address in leAdrConnRS and
    // reads the settings back.
    form->btConnect.userClick();
    form->btConnect.userClick();
    EXPECT_EQ(RecordBytes(form->state().deviceSettings), RecordBytes(expected));
    EXPECT_EQ(form->tbSpeed.position(), 120);
    // Counter needs a return value from its lambda, hence the return 0.
    Counter([](sim::SimCounter& c) {
        c.addPassengers(5, 0);
        return 0;
    });
    form->Timer1.tick();  // info
    form->Timer1.tick();  // counters
    EXPECT_EQ(form->TotalIn, 5);  // counting restarted at the save
}

// The counter answers through the simulated USB converter, so the tool can reopen the link at the
// new speed by itself.
TEST_F(Settings, SpeedChangeOverTheAdapterReconnectsAndPollingGoesOn) {
    sim::SimCounter rs(Framing::Addressed, 250);
    rs.setSettings(CounterDefaults());
    ftdi.plug("RS485", "AD9", rs);
    StartWindow();
    // Interface index 1 is the converter interface; index 0 of the connect speed list is 19200,
    // the counter's own speed.
    form->cbInterface.userSelect(1);
    form->cbBaudRateConnect.userSelect(0);
    form->btConnect.userClick();
    ASSERT_EQ(form->lbAdr.text(), "250");

    form->cbBaudRateSetup.userSelect(1);  // 57600
    form->btSave.userClick();

    // The counter has switched to 57600, and the tool's connect speed list has followed it to
    // index 1.
    EXPECT_EQ(rs.speed(), 57600u);
    EXPECT_EQ(form->cbBaudRateConnect.itemIndex(), 1);
    EXPECT_TRUE(form->Timer1.enabled());
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
    const std::vector<std::string> reconnected = {"Модуль пассажиропотока подключен", "Серийный номер модуля: AD9",
                                                  "Чтение настроек...", "Настройки прочитаны 09:05:07"};
    // The log holds only the four lines of the automatic reconnection, so the earlier lines are
    // gone and no error line came in between.
    EXPECT_EQ(form->memoInfo.lines(), reconnected);
    EXPECT_EQ(int32_t{form->state().deviceSettings.BaudRate}, 57600);

    // Of the three ticks, at least one must be a counters poll answered at the new speed for
    // TotalOut to reach 3.
    rs.addPassengers(2, 3);
    form->Timer1.tick();
    form->Timer1.tick();
    form->Timer1.tick();
    EXPECT_EQ(form->TotalOut, 3);
    EXPECT_EQ(form->memoInfo.lines(), reconnected);  // nothing missing at the new speed
}

TEST_F(Settings, SpeedChangeOnTheSerialPortAsksToReconnectAndReconnectingWorks) {
    counter.setSettings(CounterDefaults());
    StartOnSerialPort(true);
    form->cbBaudRateConnect.userSelect(0);
    form->btConnect.userClick();
    ASSERT_EQ(form->lbAdr.text(), "250");

    // Index 2 is 115200, as the counter's speed checked just below shows.
    form->cbBaudRateSetup.userSelect(2);
    form->btSave.userClick();
    const std::vector<std::string> tail = {"Запись настроек...", "Настроки записаны",
                                           "Скорость обмена изменена. Переподключитесь.."};
    EXPECT_EQ(LinesFrom(form->memoInfo, "Запись настроек..."), tail);
    // The counter switched speed as soon as the write went through, while the tool's port is still
    // at the old speed.
    EXPECT_EQ(Counter([](sim::SimCounter& c) { return c.speed(); }), 115200u);

    // Still at the old speed: the counter no longer hears us.
    form->Timer1.tick();
    EXPECT_EQ(form->memoInfo.lines().back(), "Ошибка при приеме RS485 null 09:05:07");

    form->btConnect.userClick();  // disconnect
    form->btConnect.userClick();  // connect at the speed now selected
    EXPECT_EQ(form->cbBaudRateConnect.text(), "115200");
    EXPECT_EQ(form->memoInfo.lines().back(), "Настройки прочитаны09:05:07");
    Counter([](sim::SimCounter& c) {
        c.addPassengers(1, 0);
        return 0;
    });
    form->Timer1.tick();  // the alternation goes on where it stood: info
    form->Timer1.tick();  // counters
    EXPECT_EQ(form->TotalIn, 1);
}

// Opens and loses a converter link first, so the tool still has a closed converter behind it when
// it saves over the serial port.
TEST_F(Settings, SpeedChangeOnTheSerialPortLeavesAVanishedConverterAlone) {
    // Connected over an adapter once, which then went away; now on the serial port.
    sim::SimCounter gone(Framing::Addressed, 250);
    const int id = ftdi.plug("RS485", "AD9", gone);
    counter.setSettings(CounterDefaults());
    StartOnSerialPort();
    form->cbInterface.userSelect(1);
    form->cbBaudRateConnect.userSelect(0);
    form->btConnect.userClick();
    // Unplugging ends the converter link; the guard makes sure the rest of the test starts from
    // that state.
    ftdi.unplug(id);
    ASSERT_FALSE(form->state().has(FtdiLinkOpen));
    form->cbInterface.userSelect(2);
    form->btConnect.userClick();
    ASSERT_TRUE(form->state().has(ComLinkOpen));
    // Drops the driver calls made so far, so the empty check at the end covers only what the save
    // did.
    ftdi.clearCalls();

    form->cbBaudRateSetup.userSelect(1);
    form->btSave.userClick();
    const std::vector<std::string> tail = {"Запись настроек...", "Настроки записаны",
                                           "Скорость обмена изменена. Переподключитесь.."};
    EXPECT_EQ(LinesFrom(form->memoInfo, "Запись настроек..."), tail);
    // The serial link stays open and polling goes on, with no reconnection attempt, even though
    // the speed changed.
    EXPECT_EQ(form->btConnect.text(), "Отключиться");
    EXPECT_TRUE(form->state().has(ComLinkOpen));
    EXPECT_TRUE(form->Timer1.enabled());
    EXPECT_TRUE(ftdi.calls().empty());
}

// Direct framing over the USB converter; Defaults then Save must write a record that differs from
// the counter's defaults only in Distance.
TEST_F(Settings, DefaultsThenSaveOverUsb) {
    sim::SimCounter usb(Framing::Direct);
    usb.setSettings(CounterDefaults());
    ftdi.plug("Kelvarion", "KV1", usb);
    StartWindow();
    form->cbInterface.userSelect(0);
    form->btConnect.userClick();
    form->btDefault.userClick();
    form->btSave.userClick();

    DeviceSettings expected = CounterDefaults();
    // The Defaults button gives a distance of 98 and leaves every other byte of the record as it
    // was read.
    expected.Distance = 98;
    EXPECT_EQ(RecordBytes(usb.settings()), RecordBytes(expected));
    EXPECT_EQ(form->memoInfo.lines().back(), "Настроки записаны");
}

}  // namespace
