// Whole transactions: Exchange and its handlings on the form model, over the real serial link
// to a counter served on a pty, and over the FTDI link to simulated converters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "links/ComPort.h"
#include "links/FtdiLink.h"
#include "ui/Exchange.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/EndToEndFixture.h"
#include "ui/FormModel.h"

namespace {

using namespace simtest;
using proto::Framing;
using sim::SimCounter;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing_support::CounterRig;
using testing_support::FixedClock;

// The three links a counter can be reached through; each test runs once per link.
enum class Path { SerialPortToPty, FtdiUsb, FtdiRs485Adapter };

// interfaceKind is the index selected in cbInterface: 0 for USB, 1 for the RS485 adapter and 2 for
// the serial port, as the instantiation pairs them.
struct RigCase {
    const char* name;
    Path path;
    int interfaceKind;
};

// One counter and the tool's state wired to it through one of the three interfaces.
class EndToEnd : public ::testing::TestWithParam<RigCase>, protected CounterRig {
protected:
    // CounterRig is built before the constructor body and before SetUp, so the framing must be
    // picked here from the parameter: Direct for USB (kind 0), and Addressed for both RS485 links.
    EndToEnd() : CounterRig(GetParam().interfaceKind == 0 ? Framing::Direct : Framing::Addressed) {}

    void SetUp() override {
        const RigCase& rig = GetParam();
        // Kept so that exchange and write can pick the request buffer that matches the counter's
        // framing.
        framing = counter.framing();
        counter.setSerialNumber(4321);
        form.cbInterface.setItemIndex(rig.interfaceKind);
        // Set to the idle state that the tests later expect each exchange to return to.
        state.set(ui::ExchangeIdle);
        switch (rig.path) {
        case Path::SerialPortToPty:
            ServeOnPty();
            // An ASSERT that fails inside ServeOnPty only returns from that helper, so the fatal
            // failure is checked here before the port is opened.
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(port.Open(server->slavePath(), 19200));
            state.comLink = &port;
            break;
        case Path::FtdiUsb:
        case Path::FtdiRs485Adapter:
            // USB uses the "Kelvarion" description and the adapter uses "RS485". The link is
            // opened with the same description the converter was plugged in under.
            ftdi.plug(rig.path == Path::FtdiUsb ? "Kelvarion" : "RS485", "FT01", counter);
            ASSERT_TRUE(ftdiLink.Open(rig.path == Path::FtdiUsb ? "Kelvarion" : "RS485"));
            ftdiLink.SetTimeouts(500, 0);
            // Only the adapter is set to the counter's speed of 19200.
            if (rig.path == Path::FtdiRs485Adapter) ftdiLink.SetBaudRate(19200);
            state.ftdiLink = &ftdiLink;
            break;
        }
    }

    // Builds the request into the buffer for the rig's framing. The addressed request carries the
    // counter's address (250 unless another is given). It then runs one full transaction with its
    // handling.
    void exchange(uint8_t command, uint8_t address = 250) {
        if (framing == Framing::Direct)
            proto::BuildRequest(proto::Frame(state.DirectBuffer), command);
        else
            proto::BuildRequest(proto::Frame(state.AddressedBuffer), command, address);
        ui::Exchange(ctx);
    }
    // The settings are stored in the program state as well as encoded, then sent as one write
    // transaction.
    void write(const proto::DeviceSettings& s, uint8_t address = 250) {
        state.deviceSettings = s;
        if (framing == Framing::Direct)
            proto::BuildWriteRequest(proto::Frame(state.DirectBuffer), s);
        else
            proto::BuildWriteRequest(proto::Frame(state.AddressedBuffer), s, address);
        ui::Exchange(ctx);
    }
    // True for both the adapter and the serial port, whose counters use addressed framing.
    bool rs485() const { return framing == Framing::Addressed; }

    Framing framing = Framing::Direct;
    links::ComPort port;
    links::FtdiLink ftdiLink{ftdi};
    ui::FormModel form;
    ui::ProgramState state;
    FixedClock clock;
    // Declared last, so it is built after the form, state and clock it refers to.
    ui::ExchangeContext ctx{form, state, clock, nullptr};
};

TEST_P(EndToEnd, InfoAnswerShowsTheIdentity) {
    Counter([](SimCounter& c) {
        c.setFirmware("TRQS-2.05");
        c.setSupplyVoltage(12.25f);
        c.setExtra(65535);
        return 0;
    });
    exchange(proto::CmdReadInfo);
    EXPECT_EQ(form.lbSN.text(), "4321");
    EXPECT_EQ(form.lbFW.text(), "TRQS-2.05");
    // 12.25 volts are shown with one decimal, as 12.2 followed by the volt sign.
    EXPECT_EQ(form.lbVolt.text(), "12.2В");
    EXPECT_EQ(form.Label6.text(), "65535");
    // A good answer adds nothing to the log.
    EXPECT_THAT(form.memoInfo.lines(), IsEmpty());
    EXPECT_TRUE(state.has(ui::ExchangeIdle));
}

TEST_P(EndToEnd, SettingsAnswerFillsTheSettingsTab) {
    exchange(proto::CmdReadSettings);
    // The received settings must equal the counter's own, compared byte for byte.
    EXPECT_EQ(RecordBytes(state.deviceSettings), Counter([](SimCounter& c) { return RecordBytes(c.settings()); }));
    EXPECT_EQ(form.lbAdr.text(), "250");
    EXPECT_EQ(form.leAdrChange.text(), "250");
    EXPECT_EQ(form.lbDist.text(), "98");
    EXPECT_TRUE(form.cbInd.checked());
    EXPECT_EQ(form.cbBaudRateSetup.itemIndex(), 0);
}

TEST_P(EndToEnd, CounterReportsAddUpAndAreAcknowledged) {
    Counter([](SimCounter& c) {
        c.addPassengers(3, 2);
        c.setFaultBits(proto::StatusPowerLoss);
        return 0;
    });
    exchange(proto::CmdReadCounters);
    EXPECT_EQ(form.lbIn.text(), "3");
    EXPECT_EQ(form.lbOut.text(), "2");
    EXPECT_EQ(form.lbDoor.text(), "Закрыта");
    EXPECT_THAT(form.memoError.lines(),
                ElementsAre(rs485() ? "Устройство работает нормально." : "Устройство работает нормально",
                            "Зафиксировано отключение питания"));
    // Over the pty the acknowledgement arrives on the server thread, so each check on it waits a
    // bounded while.
    EXPECT_TRUE(CounterReaches([](SimCounter& c) { return c.acksReceived() == 1; }));

    // Acknowledged, so the next report is new: the door opened and one more came in.
    Counter([](SimCounter& c) {
        c.setDoorOpen(true);
        c.addPassengers(1, 0);
        return 0;
    });
    exchange(proto::CmdReadCounters);
    EXPECT_EQ(form.lbIn.text(), "4");
    EXPECT_EQ(form.lbOut.text(), "2");
    EXPECT_EQ(form.lbDoor.text(), "Открыта");
    EXPECT_EQ(form.Label1.text(), "2");
    EXPECT_TRUE(CounterReaches([](SimCounter& c) { return c.acksReceived() == 2 && c.unacknowledgedReports() == 0; }));
}

TEST_P(EndToEnd, AWriteIsConfirmedAndTheCounterKeepsEveryByte) {
    // Address 17 on RS485 lets the test see an address change; USB keeps 250.
    proto::DeviceSettings next = OddSettings(rs485() ? 17 : 250);
    next.BaudRate = 19200;  // stay reachable at the speed the link runs at
    // The speed choice is unchanged, so the confirmation asks for no reconnection.
    form.cbBaudRateConnect.setItemIndex(0);
    form.cbBaudRateSetup.setItemIndex(0);
    write(next);
    // On RS485 the counter moved to address 17: the log asks for the reconnection the polls need.
    if (rs485())
        EXPECT_THAT(form.memoInfo.lines(), ElementsAre("Настроки записаны", "Адрес изменён на 17. Переподключитесь.."));
    else
        EXPECT_THAT(form.memoInfo.lines(), ElementsAre("Настроки записаны"));
    EXPECT_TRUE(CounterReaches([&](SimCounter& c) { return RecordBytes(c.settings()) == RecordBytes(next); }));
    // lbOut is shown exactly when the written mode lacks the ModeCombined bit.
    EXPECT_TRUE(form.lbOut.visible() != ((next.Mode & proto::ModeCombined) != 0));

    // Read back at the counter's new address, which is 17 on RS485.
    exchange(proto::CmdReadSettings, next.Address);
    EXPECT_EQ(form.lbAdr.text(), rs485() ? "17" : "250");
    EXPECT_EQ(form.lbDist.text(), "135");
}

TEST_P(EndToEnd, MissingShortAndCorruptAnswersAreHandledAsTheToolDoes) {
    Counter([](SimCounter& c) {
        c.silence(1);
        return 0;
    });
    exchange(proto::CmdReadInfo);
    Counter([](SimCounter& c) {
        c.shortNextAnswer(3);
        return 0;
    });
    exchange(proto::CmdReadInfo);
    Counter([](SimCounter& c) {
        c.corruptNextAnswer();
        return 0;
    });
    exchange(proto::CmdReadInfo);
    // Over RS485 the silent answer and the short answer each log a line, and the corrupt one logs
    // none. Over USB only the silent answer logs a line.
    if (rs485())
        EXPECT_THAT(form.memoInfo.lines(), ElementsAre("Ошибка при приеме RS485 null 09:05:07", "Ошибка при приеме RS485" "09:05:07"));
    else
        EXPECT_THAT(form.memoInfo.lines(), ElementsAre("Ошибка при приеме USB null."));
    EXPECT_EQ(form.lbSN.text(), "00000") << "none of the three answers is taken";

    // And the next answer is taken again.
    exchange(proto::CmdReadInfo);
    // The counter answers normally again, so the serial number set in SetUp appears.
    EXPECT_EQ(form.lbSN.text(), "4321");
}

// Each case is named after its link, and that name is used to name the generated tests.
INSTANTIATE_TEST_SUITE_P(Interfaces, EndToEnd,
                         ::testing::Values(RigCase{"SerialPort", Path::SerialPortToPty, 2}, RigCase{"Usb", Path::FtdiUsb, 0},
                                           RigCase{"Rs485Adapter", Path::FtdiRs485Adapter, 1}),
                         [](const ::testing::TestParamInfo<RigCase>& i) { return std::string(i.param.name); });

}  // namespace
