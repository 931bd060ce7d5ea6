// Editing the settings record through the controls, the defaults, and writing it.
#include <cstring>

#include "tests/window/WindowFixture.h"
#include "ui/toolkit/Convert.h"

using namespace proto;
using namespace ui;
using namespace testing_support;

namespace {

class Editing : public WindowTest {
protected:
    // The record is the form's own state copy, so each check reads what the controls wrote into
    // it.
    DeviceSettings& record() { return form->state().deviceSettings; }
    void Type(tk::LabeledEdit& edit, const std::u16string& keys) {
        // Keys go in one at a time and the change handler runs after each, so "300" passes through
        // 3 and 30 before it is clamped.
        for (char16_t k : keys) edit.typeChar(k);
    }
    // Empties an edit as the user can; its handler refuses the empty text.
    static void Clear(tk::LabeledEdit& edit) {
        // An edit already empty is left alone; otherwise setting "" must throw yet still leave the
        // text empty, so the next Type starts from nothing.
        if (edit.text().empty()) return;
        EXPECT_THROW(edit.setText(""), tk::EConvertError);
        EXPECT_EQ(edit.text(), "");
    }
};

TEST_F(Editing, AddressEditsTakeDigitsAndBackspaceAndLeaveTheEditingShortcutsToTheEdit) {
    // Letters, Cyrillic, a space, signs, Enter, Escape, another control code and an en dash are
    // all refused and leave "1".
    const char16_t refused[] = {u'a', u'Z', u'Я', u'ё', u' ', u'-', u'+', 13, 27, 2, 0x2013};
    // Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z: the edit's own select all, copy, paste, cut, undo.
    const char16_t shortcuts[] = {1, 3, 22, 24, 26};
    for (tk::LabeledEdit* edit : {&form->leAdrChange, &form->leAdrConnRS}) {
        edit->setText("1");
        for (char16_t k : refused) {
            EXPECT_FALSE(edit->typeChar(k)) << int(k);
            EXPECT_EQ(edit->text(), "1");
        }
        for (char16_t k : shortcuts) {
            // Each shortcut comes back as an editor action and leaves the text as it was.
            EXPECT_EQ(edit->pressKey(tk::KeyStroke::ForChar(k), {0, 1}).outcome, tk::KeyOutcome::EditorAction) << int(k);
            EXPECT_EQ(edit->text(), "1");
        }
        // Every digit passes the filter unchanged; typing 2 and then backspace brings the text
        // back to "1".
        for (char16_t k = u'0'; k <= u'9'; ++k) EXPECT_EQ(edit->filterKey(k), k);
        EXPECT_TRUE(edit->typeChar(u'2'));
        EXPECT_TRUE(edit->typeChar(8));
        EXPECT_EQ(edit->text(), "1");
    }
}

TEST_F(Editing, TypedAddressIsClampedTo255) {
    struct Case {
        std::u16string keys;
        const char* text;
        uint8_t address;
    } cases[] = {{u"300", "255", 255}, {u"0255", "0255", 255}, {u"17", "17", 17}, {u"256", "255", 255}};
    for (const Case& c : cases) {
        Clear(form->leAdrChange);
        Type(form->leAdrChange, c.keys);
        EXPECT_EQ(form->leAdrChange.text(), c.text);
        EXPECT_EQ(record().Address, c.address);
        EXPECT_EQ(form->lbAdr.text(), std::to_string(c.address));
    }
    Clear(form->leAdrConnRS);
    // The connection address edit clamps the same way, 999 to "255".
    Type(form->leAdrConnRS, u"999");
    EXPECT_EQ(form->leAdrConnRS.text(), "255");
}

TEST_F(Editing, EmptiedAddressRaisesTheConversionErrorAndKeepsTheRecord) {
    form->leAdrChange.setText("42");
    try {
        form->leAdrChange.typeChar(8);
        form->leAdrChange.typeChar(8);
        FAIL() << "no conversion error";
    } catch (const tk::EConvertError& e) {
        // The second backspace empties the edit and the conversion error leaves typeChar.
        EXPECT_STREQ(e.what(), "'''' is not a valid integer value.");
    }
    // The first backspace left "4", a valid address; the second is refused and changes nothing.
    EXPECT_EQ(record().Address, 4);
    EXPECT_EQ(form->lbAdr.text(), "4");
}

TEST_F(Editing, EachEditorWritesItsField) {
    // A move to 98 stores 98 and labels it with the unit; a move to 500 stores 135.
    form->tbSpeed.userMove(98);
    EXPECT_EQ(record().Distance, 98);
    EXPECT_EQ(form->lbDist.text(), "98см");
    form->tbSpeed.userMove(500);
    EXPECT_EQ(record().Distance, 135);

    form->cbBaudRateSetup.userSelect(1);
    uint8_t speed[4];
    // BaudRate is read as raw bytes: item 1 stores 57600, 0xE100, as 00 E1 00 00 in little-endian
    // order. A speed typed into the box keeps the stored 57600.
    std::memcpy(speed, &record().BaudRate, 4);
    EXPECT_EQ(Bytes(speed, speed + 4), (Bytes{0x00, 0xE1, 0x00, 0x00}));
    form->cbBaudRateSetup.userEditText("12345");
    EXPECT_EQ(int32_t{record().BaudRate}, 57600);

    // The top three bits are preset so the checks show each box toggles only its own bit and
    // leaves those set.
    record().Mode = 0xE0;
    struct Click {
        tk::CheckBox* box;
        uint8_t bit;
    } boxes[] = {{&form->cbChangeInEx, ModeSwapInOut}, {&form->cbDoorFiltr, ModeIgnoreDoorMotion}, {&form->cbInd, ModeIndication}};
    for (const Click& c : boxes) {
        c.box->userClick();
        EXPECT_EQ(record().Mode & c.bit, c.bit) << c.box->name();
        c.box->userClick();
        EXPECT_EQ(record().Mode & c.bit, 0) << c.box->name();
    }
    form->rbSwitchOff.userClick();
    EXPECT_EQ(record().Mode & ModeCountWhenSwitchOpen, ModeCountWhenSwitchOpen);
    form->rbSwitchOn.userClick();
    EXPECT_EQ(record().Mode & ModeCountWhenSwitchOpen, 0);
    EXPECT_EQ(record().Mode & 0xE0, 0xE0);
}

TEST_F(Editing, SeparateCountingBoxMarksTheModeChangedEitherWay) {
    // The first click clears ModeCombined and the second sets it; either click marks the counting
    // mode changed.
    form->cbInpExit.userClick();
    EXPECT_EQ(record().Mode & ModeCombined, 0);
    EXPECT_TRUE(form->state().has(CountModeChanged));
    form->cbInpExit.userClick();
    EXPECT_EQ(record().Mode & ModeCombined, ModeCombined);
    EXPECT_TRUE(form->state().has(CountModeChanged));
}

TEST_F(Editing, DefaultsSetTheEditorsAndLeaveTheRest) {
    // Boxes and selections are moved away from the defaults first so the defaults can be seen
    // replacing them; the connection address keeps its 7.
    form->cbDoorFiltr.setChecked(true);
    form->cbInpExit.setChecked(true);
    form->cbChangeInEx.setChecked(true);
    form->cbBaudRateSetup.setItemIndex(2);
    form->leAdrConnRS.setText("7");
    form->btDefault.userClick();

    EXPECT_EQ(form->leAdrChange.text(), "250");
    EXPECT_EQ(record().Address, 250);
    EXPECT_EQ(form->cbBaudRateSetup.itemIndex(), 0);
    EXPECT_EQ(int32_t{record().BaudRate}, 19200);
    EXPECT_EQ(form->tbSpeed.position(), 98);
    EXPECT_EQ(record().Distance, 98);
    EXPECT_EQ(form->lbDist.text(), "98см");
    EXPECT_FALSE(form->cbChangeInEx.checked());
    EXPECT_TRUE(form->cbInd.checked());
    EXPECT_TRUE(form->rbSwitchOn.checked());
    EXPECT_TRUE(form->cbDoorFiltr.checked());
    EXPECT_TRUE(form->cbInpExit.checked());
    EXPECT_EQ(record().Mode, ModeIndication | ModeIgnoreDoorMotion);
    EXPECT_EQ(form->leAdrConnRS.text(), "7");
    // Defaults only change the form: nothing goes out on the USB or COM link.
    EXPECT_TRUE(Sent(0).empty() && Sent(2).empty());

    // Already showing 250: no address handler runs.
    form->lbAdr.setText("untouched");
    form->btDefault.userClick();
    EXPECT_EQ(form->lbAdr.text(), "untouched");
}

// The record was read from the counter: saving may send it.
class Saving : public Editing {
protected:
    // The flag is set directly, as a settings answer would set it.
    Saving() { form->state().settingsRead = true; }
};

// A record that never came from the counter is never written: not at start, and not after a
// new connection whose settings read failed.
TEST_F(Editing, SavingBeforeTheSettingsWereReadSendsNothingAndSaysWhy) {
    for (int kind : {0, 1, 2}) {
        Select(kind);
        // Totals and the combined flag are primed so that any partial save would show in them;
        // each kind must refuse in the same way.
        form->TotalIn = 12;
        form->CombinedShown = true;  // would zero the totals on a real save
        form->memoInfo.clear();
        form->btSaveClick();
        EXPECT_TRUE(Sent(kind).empty());
        EXPECT_EQ(form->memoInfo.lines(), std::vector<std::string>{"Настройки не прочитаны: запись отменена"});
        EXPECT_EQ(form->TotalIn, 12);
        // Label2 keeps its designed text, so no saved address is shown.
        EXPECT_EQ(form->Label2.text(), "Label2");
    }
}

TEST_F(Editing, ASettingsAnswerAllowsSavingUntilTheNextConnection) {
    Select(2);
    // A whole settings answer over COM allows the save: the second write carries the
    // write-settings command at byte 2.
    Run(2, CmdReadSettings, Answer(2, StartData, CmdReadSettings, RecordBytes(SampleSettings())));
    form->btSaveClick();
    ASSERT_EQ(Sent(2).size(), 2u);
    EXPECT_EQ(Sent(2)[1][2], CmdWriteSettings);

    // Connecting again: the counter now there has not answered its settings (nothing queued).
    form->ConnectDevice();
    const size_t sent = Sent(2).size();
    form->memoInfo.clear();
    form->btSaveClick();
    EXPECT_EQ(Sent(2).size(), sent);
    EXPECT_EQ(form->memoInfo.lines(), std::vector<std::string>{"Настройки не прочитаны: запись отменена"});
}

TEST_F(Saving, FrameGoesToTheConnectionAddressWithTheNewAddressInside) {
    for (int kind : {1, 2}) {
        Select(kind);
        // The frame goes to 250 from the connection edit while the record's address field, byte 5
        // of the frame, holds 17 from the address edit, which Label2 then shows.
        form->leAdrConnRS.setText("250");
        form->leAdrChange.setText("17");
        form->btSave.userClick();
        const Bytes& w = Sent(kind).front();
        EXPECT_EQ(w, MakeFrame(Framing::Addressed, StartRequest, CmdWriteSettings, RecordBytes(record()), 250));
        EXPECT_EQ(w[5], 17);
        EXPECT_EQ(form->Label2.text(), "17");
        EXPECT_EQ(form->memoInfo.lines().front(), "Запись настроек...");
        form->memoInfo.clear();
    }
}

TEST_F(Saving, UsbIgnoresTheConnectionAddress) {
    Select(0);
    // The connection address is emptied yet the USB save still goes out, since direct framing
    // carries no address.
    Clear(form->leAdrConnRS);
    form->btSaveClick();
    EXPECT_EQ(Sent(0).front(), MakeFrame(Framing::Direct, StartRequest, CmdWriteSettings, RecordBytes(record())));
}

TEST_F(Saving, BadConnectionAddressSendsNothing) {
    Select(2);
    try {
        // The bad text raises in its own handler first; the save then raises the same conversion
        // error before anything is sent or logged.
        form->leAdrConnRS.setText("x");
    } catch (const tk::EConvertError&) {
    }
    EXPECT_THROW(form->btSaveClick(), tk::EConvertError);
    EXPECT_TRUE(Sent(2).empty());
    EXPECT_TRUE(form->memoInfo.lines().empty());
}

TEST_F(Saving, NoInterfaceLogsAnEmptyLineAndSendsNothing) {
    // With no interface the save logs one empty line and sends nothing.
    form->cbInterface.setItemIndex(-1);
    form->btSaveClick();
    EXPECT_EQ(form->memoInfo.lines(), std::vector<std::string>{""});
    EXPECT_TRUE(Sent(0).empty() && Sent(2).empty());
}

TEST_F(Saving, TotalsRestartWhenTheCountingModeChanged) {
    struct Case {
        bool combinedShown;
        uint8_t mode;
        bool modeChanged;
        int32_t totalIn;
        const char* label;
    } cases[] = {
        {true, 0, false, 0, "0"},               // shown combined, separate written: both zero and shown
        {false, 0, true, 0, "12"},              // toggled and back: zeroed, labels kept
        {false, 0, false, 12, "12"},            // nothing changed
        {false, ModeCombined, false, 0, "0"},
    };
    // Each case saves with 12 in, 5 out and the label "12": totals are zeroed when the shown
    // counting differs from the mode written or the changed flag is set, and the label is
    // rewritten only when the shown counting differs.
    for (const Case& c : cases) {
        Select(0);
        form->TotalIn = 12;
        form->TotalOut = 5;
        form->lbIn.setText("12");
        form->CombinedShown = c.combinedShown;
        record().Mode = c.mode;
        if (c.modeChanged) form->state().set(CountModeChanged); else form->state().clear(CountModeChanged);
        form->btSaveClick();
        EXPECT_EQ(form->TotalIn, c.totalIn);
        EXPECT_EQ(form->lbIn.text(), c.label);
        // Every save, whichever case, clears the mode-changed flag.
        EXPECT_FALSE(form->state().has(CountModeChanged));
    }
}

}  // namespace
