// The window in English: the same handlings put the English catalogue's words where the Russian
// window has its own, the diagnosis included; the Russian window is the other suites' subject.
#include "tests/window/WindowFixture.h"
#include "texts/Texts.h"

using namespace proto;
using namespace testing_support;

namespace {

// The language is chosen before the form is built, as pp_conf does.
class EnglishLanguage {
protected:
    // The scope is a member of the first base, so it is set before WindowTest's constructor builds
    // the form, and it lasts until after the form is destroyed.
    texts::LanguageScope language{"en"};
};

// Bases are constructed in declaration order; EnglishLanguage must stay first or the form would be
// built before the language is chosen.
class EnglishWindow : public EnglishLanguage, public WindowTest {};

TEST_F(EnglishWindow, DesignedTextsAreEnglish) {
    struct Case {
        const char* control;
        const char* text;
    };
    for (const Case& c : {Case{"tabPass", "Status"}, Case{"tabPassCfg", "Settings"}, Case{"btConnect", "Connect"},
                          Case{"gbPassInf", "Passengers"}, Case{"lbInText", "Entering"}, Case{"btSave", "Write settings"},
                          Case{"cbDoorFiltr", "Ignore door motion"}, Case{"rbSwitchOff", "switch open"}}) {
        // The lookup is asserted first so a control missing by name stops the test instead of
        // dereferencing null on the next line.
        ASSERT_NE(form->find(c.control), nullptr) << c.control;
        EXPECT_EQ(form->find(c.control)->text(), c.text) << c.control;
    }
    // The connection address edit is labeled, so its English words are checked through its
    // caption, not its text.
    EXPECT_EQ(form->leAdrConnRS.caption(), "Address");
}

TEST_F(EnglishWindow, ConnectingLogsAndLabelsInEnglish) {
    form->cbInterface.setItemIndex(0);
    // Info, settings and a first counter report are queued on the driver for the USB interface
    // before the click runs the connection sequence; the logged lines follow that order.
    QueueConnectAnswers(0);
    form->btConnect.userClick();
    const std::vector<std::string> expected = {"Passenger counter connected", "Counter serial number: KV000123",
                                               "Reading settings...", "Settings read"};
    EXPECT_EQ(form->memoInfo.lines(), expected);
    EXPECT_EQ(form->btConnect.text(), "Disconnect");
    EXPECT_EQ(form->lbDist.text(), "98");  // the settings answer shows the bare number, in every language
    EXPECT_EQ(form->lbDoor.text(), "Closed");  // the first report after start is new, whatever its number
    // Moving the slider afterwards relabels the distance with its unit, unlike the bare number
    // from the settings answer.
    form->tbSpeed.userMove(120);
    EXPECT_EQ(form->lbDist.text(), "120 cm");

    // A report with sequence 1 and the door-open status, queued on the driver, is read on the next
    // timer tick.
    driver.pending.push_back(Answer(0, StartData, CmdReadCounters, ReportPayload(1, 2, 1, 0, StatusDoorOpen)));
    form->Timer1.tick();
    EXPECT_EQ(form->lbDoor.text(), "Open");
    EXPECT_EQ(form->memoError.lines(), std::vector<std::string>{"The counter works normally"});

    // Unplugging every converter and sending the device-change notification drops the connection,
    // logs it and puts the button back to Connect.
    driver.unplugAll();
    form->WMDeviceChange();
    EXPECT_EQ(form->memoInfo.lines().back(), "Passenger counter disconnected");
    EXPECT_EQ(form->btConnect.text(), "Connect");
}

TEST_F(EnglishWindow, TimesStandAfterASpaceInEveryLine) {
    // Kind 2 routes both runs through the fake serial link; the first run queues an empty answer
    // and gives the no-answer line.
    Select(2);
    Run(2, CmdReadCounters, {});
    // The report frame is cut to its first 4 bytes, so the second run logs the cut-short line; the
    // fixed clock stamps both lines with the same time.
    Bytes cut = Answer(2, StartData, CmdReadCounters, ReportPayload(1, 0, 0));
    cut.resize(4);
    Run(2, CmdReadCounters, cut);
    const std::vector<std::string> lines = form->memoInfo.lines();
    // The two newest lines are read from the end, so any earlier log lines do not matter.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "RS485 receive error: no answer 09:05:07");
    EXPECT_EQ(lines.back(), "RS485 receive error: answer cut short 09:05:07");
}

TEST_F(EnglishWindow, DiagnosisOnBothFramings) {
    // The same statuses go over USB (kind 0) and RS485 over COM (kind 2): 0x02 ends the normal
    // line with a full stop on RS485 only, and 0x06 adds the power line on USB only.
    const std::string aim = "No beam. Possible cause: the receiver and transmitter do not face each other";
    const std::string power = "A power loss was recorded";
    struct Case {
        uint8_t status;
        std::vector<std::string> usb, rs485;
    } cases[] = {
        {0x02, {"The counter works normally", power}, {"The counter works normally.", power}},
        {0x06, {aim, power}, {aim}},
        {0x0C, {"No beam. Possible cause: the transmitter is not connected"}, {"No beam. Possible cause: the transmitter is not connected"}},
        {0x3C, {"No beam. Possible cause: the transmitter (grey wire) is shorted to ground"},
         {"No beam. Possible cause: the transmitter (grey wire) is shorted to ground"}},
    };
    // The sequence number rises across every case and both kinds, so no two reports carry the same
    // number.
    uint8_t seq = 1;
    for (int kind : {0, 2}) {
        Select(kind);
        for (const Case& c : cases) {
            Run(kind, CmdReadCounters, Answer(kind, StartData, CmdReadCounters, ReportPayload(seq++, 0, 0, 0, c.status)));
            EXPECT_EQ(form->memoError.lines(), kind == 0 ? c.usb : c.rs485) << int(c.status) << " on " << kind;
            // None of these statuses opens the door, so the label stays Closed in each case.
            EXPECT_EQ(form->lbDoor.text(), "Closed");
        }
    }
}

}  // namespace
