// Connecting and disconnecting over the FTDI interfaces, the polls, interface changes and
// device removal, on a fake driver.
#include <algorithm>

#include "tests/window/WindowFixture.h"
#include "ui/toolkit/Convert.h"

using namespace proto;
using namespace ui;
using namespace testing_support;

namespace {

// These helpers read back what the fake driver recorded: whole call entries and the commands of
// written frames.
class Connecting : public WindowTest {
protected:
    // Sets the index from code. The tests that need the interface box's change handler use
    // userSelect instead.
    void SelectFromCode(int kind) { form->cbInterface.setItemIndex(kind); }
    // Looks for a full entry with arguments and result, such as SetTimeouts(500,0)=0. Elsewhere
    // driver.called is given bare names.
    bool Called(const std::string& call) const {
        return std::find(driver.calls().begin(), driver.calls().end(), call) != driver.calls().end();
    }
    std::vector<uint8_t> SentCommands() const {
        std::vector<uint8_t> commands;
        // A five-byte request carries its command at index 1. Longer ones have an address byte
        // there and the command at index 2. Frames that are not requests, such as
        // acknowledgements, are recorded as 0.
        for (const Bytes& w : driver.writes) commands.push_back(w[0] == StartRequest ? w[w.size() == 5 ? 1 : 2] : 0);
        return commands;
    }
};

// A USB connect replaces the old log with four lines and opens only the Kelvarion description. It
// sets the read timeout to 500 and the write timeout to 0, then starts the timer.
TEST_F(Connecting, UsbLogsTheSequenceReadsEverythingAndStartsPolling) {
    SelectFromCode(0);
    form->memoInfo.append("old line");
    QueueConnectAnswers(0);
    form->btConnect.userClick();

    const std::vector<std::string> expected = {"Модуль пассажиропотока подключен", "Серийный номер модуля: KV000123",
                                               "Чтение настроек...", "Настройки прочитаны"};
    EXPECT_EQ(form->memoInfo.lines(), expected);
    EXPECT_EQ(form->btConnect.text(), "Отключиться");
    EXPECT_TRUE(form->Timer1.enabled());
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
    EXPECT_EQ(driver.descriptionsTried(), std::vector<std::string>{"Kelvarion"});
    EXPECT_TRUE(Called("SetTimeouts(500,0)=0"));
    // USB never sets a speed or a data format. Those calls appear only for the adapter.
    EXPECT_FALSE(driver.called("SetBaudRate") || driver.called("SetDataCharacteristics"));
    // Info, settings, counters, then the acknowledgement of the report.
    EXPECT_EQ(SentCommands(), (std::vector<uint8_t>{CmdReadInfo, CmdReadSettings, CmdReadCounters, 0}));
    // lbSN shows the identity answer's serial, while the log's serial line carries another value
    // taken from the plugged device.
    EXPECT_EQ(form->lbSN.text(), "4242");
    EXPECT_EQ(form->lbAdr.text(), "17");

    // The first tick asks for the counters, the next for the identity.
    driver.writes.clear();
    form->Timer1.tick();
    form->Timer1.tick();
    EXPECT_EQ(SentCommands(), (std::vector<uint8_t>{CmdReadCounters, CmdReadInfo}));
}

// The adapter tries the RS485 description first and the generic one only when RS485 is absent. The
// data format is set once in every case. The speed is set only when an item is selected: item 0
// gives 19200 and item 2 gives 115200.
TEST_F(Connecting, AdapterTriesRs485ThenTheGenericDescription) {
    struct Case {
        std::vector<std::string> present;
        std::vector<std::string> attempts;
        int speedIndex;
        const char* baudCall;  // nullptr: no speed set
    } cases[] = {
        {{"FT232R USB UART"}, {"RS485", "FT232R USB UART"}, 0, "SetBaudRate(19200)=0"},
        {{"FT232R USB UART", "RS485"}, {"RS485"}, 2, "SetBaudRate(115200)=0"},
        {{"RS485"}, {"RS485"}, -1, nullptr},
    };
    for (const Case& c : cases) {
        // Each case gets its own driver and window, with ports and Config.ini under a temporary
        // directory, so the fixture's devices and files play no part.
        SimFtdiDriver d;
        for (const std::string& p : c.present) d.plug(p, "AD1");
        TempDir where;
        ui::TForm1 f(ui::Environment{d, clock, links::PortSources{where.path().string(), where.path().string(), ""},
                                     (where.path() / "Config.ini").string()});
        f.cbInterface.setItemIndex(1);
        f.cbBaudRateConnect.setItemIndex(c.speedIndex);
        f.btConnectClick();
        EXPECT_EQ(d.descriptionsTried(), c.attempts);
        // When both devices are plugged, the RS485 one is the one opened.
        EXPECT_EQ(d.openDescriptions(), std::vector<std::string>{c.present.size() == 2 ? "RS485" : c.present[0]});
        EXPECT_EQ(std::count(d.calls().begin(), d.calls().end(), "SetDataCharacteristics(8,0,0)=0"), 1);
        EXPECT_EQ(d.called("SetBaudRate"), c.baudCall != nullptr);
        if (c.baudCall) {
            EXPECT_NE(std::find(d.calls().begin(), d.calls().end(), c.baudCall), d.calls().end());
        }
        // No counter answers here, so the exchanges add their own lines around it.
        const auto& lines = f.memoInfo.lines();
        // No answers are queued, so the settings read fails and logs its not-read line with the
        // time.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Настройки не прочитаны 09:05:07"), lines.end());
        EXPECT_EQ(std::count(f.memoInfo.lines().begin(), f.memoInfo.lines().end(), "Модуль пассажиропотока подключен"), 1);
    }
}

// The line after the settings read says whether a settings answer was taken, with the
// interface's own time suffix either way.
TEST_F(Connecting, SettingsLineSaysWhetherTheSettingsAnswerCame) {
    struct Case {
        int kind;
        const char* read;
        const char* notRead;
    } cases[] = {
        {0, "Настройки прочитаны", "Настройки не прочитаны"},
        {1, "Настройки прочитаны 09:05:07", "Настройки не прочитаны 09:05:07"},
        {2, "Настройки прочитаны09:05:07", "Настройки не прочитаны09:05:07"},
    };
    // The identity record is all zero. Its content does not matter here, only that an identity
    // answer comes before the settings request.
    proto::DeviceInfo info{};
    // For kind 1, only the adapter description needs to be present.
    driver.plug("RS485", "AD000777");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const Bytes settings = Answer(c.kind, StartData, CmdReadSettings, RecordBytes(SampleSettings()));
        // Flips bits in the last byte so the otherwise complete frame no longer passes.
        const Bytes wrongChecksum = [&] {
            Bytes b = settings;
            // The answer is never empty; the check keeps GCC at -O3 from warning that it might be.
            if (!b.empty()) b.back() ^= 0x55;
            return b;
        }();
        // What came for the settings request: a sound answer, nothing, a cut one, a corrupt
        // one, the identity instead.
        const std::pair<Bytes, bool> answers[] = {
            {settings, true},
            {{}, false},
            {Bytes(settings.begin(), settings.begin() + 9), false},
            {wrongChecksum, false},
            {Answer(c.kind, StartData, CmdReadInfo, RecordBytes(info)), false},
        };
        // Each attempt starts from a closed link and an empty log, so ConnectDevice runs its whole
        // sequence again.
        for (const auto& [answer, read] : answers) {
            form->memoInfo.clear();
            form->converter().close();
            form->state().clear(FtdiLinkOpen);
            form->cbInterface.setItemIndex(c.kind);
            FakeLink& port = com;
            // For kind 2 the window talks through the com fake, so the answers are queued there
            // instead of on the driver.
            if (c.kind == 2) form->state().comLink = &port;
            auto queue = [&](const Bytes& b) {
                if (c.kind == 2)
                    port.answers.push_back(b);
                else
                    driver.pending.push_back(b);
            };
            queue(Answer(c.kind, StartData, CmdReadInfo, RecordBytes(info)));
            queue(answer);
            // An empty answer for the counters read that follows the settings line.
            queue({});
            form->ConnectDevice();
            const auto& lines = form->memoInfo.lines();
            // Exactly one settings line appears, and never the opposite one, whatever came for the
            // request.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), read ? c.read : c.notRead), 1);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), read ? c.notRead : c.read), 0);
            // Leftover answers are dropped so they cannot feed the next attempt.
            port.answers.clear();
            driver.pending.clear();
        }
    }
}

// USB looks only for its own description, even with adapter devices plugged. Finding none, it logs
// the failure and leaves the caption offering to connect, while the timer keeps running.
TEST_F(Connecting, UsbNeverTriesTheAdapterDescriptions) {
    driver.unplugAll();  // these two only
    driver.plug("RS485", "A");
    driver.plug("FT232R USB UART", "B");
    SelectFromCode(0);
    form->btConnectClick();
    EXPECT_EQ(driver.descriptionsTried(), std::vector<std::string>{"Kelvarion"});
    EXPECT_EQ(form->memoInfo.lines(), std::vector<std::string>{"Модуль пассажиропотока не подключен"});
    EXPECT_EQ(form->btConnect.text(), "Подключится");
    EXPECT_TRUE(form->Timer1.enabled());
    EXPECT_FALSE(form->state().has(FtdiLinkOpen));
}

TEST_F(Connecting, NoInterfaceSelectedOpensNothing) {
    // Index -1 selects no interface, so no description is tried and only the failure line is
    // logged.
    SelectFromCode(-1);
    form->btConnectClick();
    EXPECT_TRUE(driver.descriptionsTried().empty());
    EXPECT_EQ(form->memoInfo.lines(), std::vector<std::string>{"Модуль пассажиропотока не подключен"});
    EXPECT_FALSE(form->state().has(FtdiLinkOpen));
}

// A failed liveness check right after opening still counts the link as open and switches the
// caption. However, no timeouts are set and nothing is written, so the log stops after its first
// line.
TEST_F(Connecting, FailedLivenessRightAfterTheOpenSendsNothing) {
    SelectFromCode(0);
    driver.failCall("GetDeviceInfo", links::FT_DEVICE_NOT_OPENED);
    form->btConnectClick();
    EXPECT_EQ(form->memoInfo.lines(), std::vector<std::string>{"Модуль пассажиропотока подключен"});
    EXPECT_EQ(form->btConnect.text(), "Отключиться");
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
    EXPECT_TRUE(driver.writes.empty());
    EXPECT_FALSE(Called("SetTimeouts(500,0)=0"));
}

// Pressing the button while connected checks liveness first and then closes. A failure at either
// step leaves the link open. Only a successful close stops the timer and switches the caption
// back.
TEST_F(Connecting, DisconnectAndItsFailures) {
    SelectFromCode(0);
    form->btConnectClick();

    driver.failCall("GetDeviceInfo", links::FT_DEVICE_NOT_OPENED);  // a failed liveness test changes nothing and closes nothing
    form->btConnectClick();
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
    EXPECT_EQ(driver.callCount("Close"), 0);

    // Failing with FT_OK makes the call succeed again.
    driver.failCall("GetDeviceInfo", links::FT_OK);
    driver.failCall("Close", links::FT_INVALID_HANDLE);  // a failed close changes nothing either
    form->btConnectClick();
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
    EXPECT_TRUE(form->Timer1.enabled());

    driver.failCall("Close", links::FT_OK);
    form->btConnectClick();
    EXPECT_FALSE(form->state().has(FtdiLinkOpen));
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_EQ(form->btConnect.text(), "Подключиться");
    EXPECT_EQ(form->memoInfo.lines().back(), "Модуль пассажиропотока отключен");
}

// The poll phase alternates whether or not a request goes out. A busy exchange skips the counters
// request, and the next tick asks for the identity.
TEST_F(Connecting, TickThatFindsAnExchangeUnfinishedSkipsItsRequest) {
    SelectFromCode(0);
    form->btConnectClick();
    driver.writes.clear();
    form->state().clear(ExchangeIdle);
    form->Timer1.tick();  // phase flips to counters, nothing sent
    EXPECT_TRUE(driver.writes.empty());
    form->state().set(ExchangeIdle);
    form->Timer1.tick();
    EXPECT_EQ(SentCommands(), std::vector<uint8_t>{CmdReadInfo});
}

// Polls take their address from the last frame held in the buffer, not from the edit, so the
// change to 99 plays no part. The report from 0x21 moves both the acknowledgement and the next
// identity request to 0x21.
TEST_F(Connecting, PollsKeepTheLastAnswersAddress) {
    driver.unplugAll();  // this one only
    driver.plug("RS485", "A");
    SelectFromCode(1);
    form->btConnectClick();
    driver.pending.push_back(Answer(1, StartData, CmdReadCounters, ReportPayload(1, 1, 0), 0x21));
    form->leAdrConnRS.setText("99");
    form->Timer1.tick();  // counters: still to 250, the address of the last frame in the buffer
    form->Timer1.tick();  // info: to 0x21, carried from the report
    ASSERT_GE(driver.writes.size(), 3u);
    const size_t n = driver.writes.size();
    EXPECT_EQ(driver.writes[n - 3][1], 250);
    EXPECT_EQ(driver.writes[n - 2], MakeFrame(Framing::Addressed, StartAck, CmdReadCounters, {}, 0x21));
    EXPECT_EQ(driver.writes[n - 1][1], 0x21);
}

// The empty connection address throws inside the connect handler after the link is opened. The
// caption is already switched, the timer never starts and the exchange flag stays idle.
TEST_F(Connecting, BadConnectionAddressStopsTheSequenceWithTheLinkOpen) {
    driver.unplugAll();  // this one only
    driver.plug("RS485", "A");
    SelectFromCode(1);
    form->leAdrConnRS.setText("5");
    EXPECT_THROW(form->leAdrConnRS.setText(""), tk::EConvertError);
    EXPECT_THROW(form->btConnectClick(), tk::EConvertError);
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
    EXPECT_EQ(form->btConnect.text(), "Отключиться");
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_TRUE(form->state().has(ExchangeIdle));
}

// A user change of interface closes an open FTDI link exactly once but leaves the caption and the
// timer untouched. The table then checks which address, speed and port controls each kind shows.
TEST_F(Connecting, InterfaceChangeClosesTheFtdiLinkAndAdaptsTheControls) {
    SelectFromCode(0);
    form->btConnectClick();
    form->cbInterface.userSelect(1);
    EXPECT_FALSE(form->state().has(FtdiLinkOpen));
    EXPECT_EQ(driver.callCount("Close"), 1);
    EXPECT_EQ(form->btConnect.text(), "Отключиться");  // the caption may offer the wrong action now
    EXPECT_TRUE(form->Timer1.enabled());

    struct Visibility {
        int kind;
        bool rs485, com;
    } table[] = {{0, false, false}, {1, true, false}, {2, true, true}, {0, false, false}};
    for (const Visibility& v : table) {
        form->cbInterface.userSelect(v.kind);
        // The connection address, connect speed and its caption belong to both the adapter and the
        // serial port.
        for (const tk::Control* c : std::initializer_list<const tk::Control*>{&form->leAdrConnRS, &form->cbBaudRateConnect, &form->lbBaudRateText})
            EXPECT_EQ(c->visible(), v.rs485) << c->name() << " on " << v.kind;
        EXPECT_EQ(form->cbComPort.visible(), v.com);
        EXPECT_EQ(form->lbComPort.visible(), v.com);
    }
    form->cbInterface.userEditText("nothing");  // no item: the controls stay as they are
    EXPECT_FALSE(form->leAdrConnRS.visible());

    // Selecting USB again and pressing connects afresh.
    form->cbInterface.userSelect(0);
    driver.clearCalls();
    form->btConnectClick();
    EXPECT_EQ(driver.descriptionsTried(), std::vector<std::string>{"Kelvarion"});
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
}

// Device-change notices check the link only while it is open. A running check makes the notice a
// no-op. Otherwise a missing device closes the link, clears the busy flag, logs and resets the
// caption. The timer keeps running but sends nothing.
TEST_F(Connecting, UnpluggingIsNoticedOnTheNextDeviceChange) {
    SelectFromCode(0);
    form->WMDeviceChange();  // nothing open: nothing happens
    EXPECT_TRUE(driver.calls().empty());

    form->btConnectClick();
    form->WMDeviceChange();  // some other device came and went: still alive
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));

    driver.unplugAll();
    form->state().set(DeviceCheckBusy);
    form->WMDeviceChange();  // a check already running: ignored
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
    form->state().clear(DeviceCheckBusy);

    form->WMDeviceChange();
    EXPECT_FALSE(form->state().has(FtdiLinkOpen));
    EXPECT_FALSE(form->state().has(DeviceCheckBusy));
    EXPECT_EQ(form->memoInfo.lines().back(), "Модуль пассажиропотока отключен");
    EXPECT_EQ(form->btConnect.text(), "Подключиться");
    EXPECT_TRUE(form->Timer1.enabled());
    driver.writes.clear();
    form->Timer1.tick();
    EXPECT_TRUE(driver.writes.empty());

    // After the device returns, a fresh connect clears the log again, so its first line is the
    // connected one.
    driver.replugAll();
    form->btConnectClick();
    EXPECT_TRUE(form->state().has(FtdiLinkOpen));
    EXPECT_EQ(form->memoInfo.lines().front(), "Модуль пассажиропотока подключен");
}

}  // namespace
