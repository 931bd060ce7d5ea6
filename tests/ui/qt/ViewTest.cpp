// What only the Qt view has, on the offscreen platform: the widgets Qt draws each control with,
// what a screen reader hears, Qt's keys and the typing path, the log's mouse selection, and the
// window on a real TForm1 (typing, the error box at close, a picture of each tab). What both
// views promise is in tests/ui/ViewContract.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <ostream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "protocol/Cp1251.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/FormModel.h"
#include "ui/WindowDescription.h"
#include "ui/qt/ErrorBox.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/FormView.h"
#include "ui/qt/KeyInput.h"
#include "ui/qt/LogView.h"
#include "ui/toolkit/Convert.h"
#include "ui/toolkit/Keys.h"

namespace {

using namespace ui_test;
using ui::qt::FormView;

QString Qs(const std::string& s) { return QString::fromStdString(s); }

int PixelSize(tk::FontSize f) { return f == tk::FontSize::Large ? 32 : f == tk::FontSize::Medium ? 24 : 11; }

// ---- The design, on a bare form model --------------------------------------------------------

class ViewDesign : public ::testing::Test {
protected:
    ui::FormModel model;
    FormView view{model};
};

// What the shared contract leaves to each view: the widgets Qt draws each kind with.
TEST_F(ViewDesign, EachKindIsTheQtWidgetAsDesigned) {
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        SCOPED_TRACE(d.name);
        if (d.kind == tk::Kind::Timer) {
            ASSERT_NE(view.timer(), nullptr);
            EXPECT_FALSE(view.timer()->isActive());
            continue;
        }
        QWidget* w = view.widget(d.name);
        ASSERT_NE(w, nullptr);
        switch (d.kind) {
        case tk::Kind::Label: {
            auto* l = qobject_cast<QLabel*>(w);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->size(), l->sizeHint());
            EXPECT_EQ(l->font().pixelSize(), PixelSize(d.font));
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
            break;
        }
        case tk::Kind::GroupBox: EXPECT_NE(qobject_cast<QGroupBox*>(w), nullptr); break;
        case tk::Kind::Button: EXPECT_NE(qobject_cast<QPushButton*>(w), nullptr); break;
        case tk::Kind::CheckBox: EXPECT_NE(qobject_cast<QCheckBox*>(w), nullptr); break;
        case tk::Kind::RadioButton: EXPECT_NE(qobject_cast<QRadioButton*>(w), nullptr); break;
        case tk::Kind::LabeledEdit: EXPECT_NE(qobject_cast<QLineEdit*>(w), nullptr); break;
        case tk::Kind::ComboBox: {
            auto* cb = qobject_cast<QComboBox*>(w);
            ASSERT_NE(cb, nullptr);
            EXPECT_TRUE(cb->isEditable());
            break;
        }
        case tk::Kind::TrackBar: {
            auto* s = qobject_cast<QSlider*>(w);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->orientation(), Qt::Horizontal);
            EXPECT_EQ(s->tickPosition(), QSlider::TicksBelow);
            EXPECT_EQ(s->tickInterval(), d.frequency);
            EXPECT_EQ(s->singleStep(), 1);
            EXPECT_EQ(s->pageStep(), 2);
            break;
        }
        case tk::Kind::Memo: {
            // The log is a read-only list of lines; an editable memo a text field.
            auto* m = qobject_cast<QAbstractScrollArea*>(w);
            ASSERT_NE(m, nullptr);
            if (std::string(d.name) == "memoInfo") {
                auto* log = qobject_cast<ui::qt::LogView*>(w);
                ASSERT_NE(log, nullptr);
                EXPECT_EQ(log->editTriggers(), QAbstractItemView::NoEditTriggers);
            } else {
                auto* edit = qobject_cast<QPlainTextEdit*>(w);
                ASSERT_NE(edit, nullptr);
                EXPECT_FALSE(edit->isReadOnly());
            }
            EXPECT_EQ(m->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            break;
        }
        case tk::Kind::PageControl: EXPECT_NE(qobject_cast<QTabWidget*>(w), nullptr); break;
        default: break;
        }
    }
}

TEST_F(ViewDesign, FixedDialogFrameWithCaption) {
    EXPECT_EQ(view.minimumSize(), view.maximumSize());
    const Qt::WindowFlags flags = view.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(view.palette().color(QPalette::Window), view.palette().color(QPalette::Button));
}

TEST_F(ViewDesign, LabelsBeneathThePageControlAreCovered) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const char* name : {"Label8", "Label9", "Label10", "Label11"}) {
        QWidget* label = view.widget(name);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        QWidget* top = view.childAt(label->geometry().center());
        EXPECT_NE(top, label) << name;
        EXPECT_TRUE(view.widget("pcPass")->isAncestorOf(top)) << name;
    }
}

// What a screen reader hears: every control by its caption, the log by its own name, and the
// labels beneath the page control never as showing.
TEST_F(ViewDesign, ScreenReadersHearEachControlByItsCaption) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const std::pair<const char*, const char*> names[] = {
        {"cbInterface", "Интерфейс"},  {"cbBaudRateConnect", "Скорость"}, {"cbComPort", "Порт"},
        {"leAdrConnRS", "Адрес датчика"}, {"leAdrChange", "Адрес"},       {"cbBaudRateSetup", "Скорость"},
        {"tbSpeed", "Расстояние"},     {"memoError", "Ошибки"},          {"memoInfo", "Журнал"},
        {"btConnect", "Подключится"},   {"cbInd", "Включить индикацию"}, {"rbSwitchOn", "концевик замкнут"},
    };
    for (const auto& [control, name] : names) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view.widget(control));
        ASSERT_NE(a, nullptr) << control;
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(name)) << control;
    }
    // A combo box's choice is its value, not its name.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view.widget("cbInterface"));
    EXPECT_EQ(iface->role(), QAccessible::ComboBox);
    EXPECT_EQ(iface->text(QAccessible::Value), qobject_cast<QComboBox*>(view.widget("cbInterface"))->currentText());
    for (const char* covered : {"Label8", "Label9", "Label10", "Label11"}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view.widget(covered));
        ASSERT_NE(a, nullptr) << covered;
        EXPECT_TRUE(a->state().invisible) << covered;
    }
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(view.widget("lbIn"))->state().invisible);
}

// The timer's own widget and a label's size follow the model; the rest of the mirror is the
// shared contract's.
TEST_F(ViewDesign, TheTimerAndALabelsSizeFollowTheModel) {
    model.Timer1.setEnabled(true);
    EXPECT_TRUE(view.timer()->isActive());
    EXPECT_EQ(view.timer()->interval(), 2000);
    model.Timer1.setEnabled(false);
    EXPECT_FALSE(view.timer()->isActive());

    auto* lbIn = qobject_cast<QLabel*>(view.widget("lbIn"));
    model.lbIn.setText("12345");
    EXPECT_EQ(lbIn->size(), lbIn->sizeHint());
}

// ---- Totals too wide for their place ---------------------------------------------------------

// Where a total stands and how it shrinks is the shared contract's; here, that the label's own
// size never clips it, and pictures of the wide totals for a person to look at.
TEST_F(ViewDesign, AShrunkTotalIsNotClippedByItsOwnLabel) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    struct Totals {
        const char* text;
        const char* screenshot;  // written beside the build, or nullptr
    };
    for (const Totals& c : {Totals{"123", nullptr}, Totals{"12345", "screenshot-big-totals.png"},
                            Totals{"2147483647", nullptr}, Totals{"-2147483648", "screenshot-widest-totals.png"}}) {
        model.lbIn.setText(c.text);
        model.lbOut.setText(c.text);
        for (const char* name : {"lbIn", "lbOut"}) {
            auto* l = qobject_cast<QLabel*>(view.widget(name));
            EXPECT_EQ(l->size(), l->sizeHint()) << name << " " << c.text;
        }
        if (c.screenshot) {
            const QString path = QStringLiteral(PP_BUILD_DIR) + "/" + c.screenshot;
            EXPECT_TRUE(view.grabTab(0, path)) << path.toStdString();
        }
    }
}

TEST_F(ViewDesign, ReturnPressesTheFocusedButton) {
    int clicks = 0;
    model.btDefault.onClick = [&clicks] { ++clicks; };
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    model.pcPass.setActivePageIndex(1);
    auto* button = qobject_cast<QPushButton*>(view.widget("btDefault"));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(button, Qt::Key_Enter);
    EXPECT_EQ(clicks, 2);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 3);
}

// Control bytes in the firmware show as characters the window's fonts draw, not empty boxes.
TEST_F(ViewDesign, ControlBytesInTheFirmwareShowInTheWindowsFont) {
    auto* fw = qobject_cast<QLabel*>(view.widget("lbFW"));
    for (uint8_t b = 1; b < 0x20; ++b) {
        const uint8_t bytes[] = {'T', b, '1', 0x7F};
        model.lbFW.setText(proto::Cp1251ToVisibleUtf8(bytes, sizeof bytes));
        const QString shown = fw->text();
        EXPECT_EQ(shown.size(), 6) << int(b);
        const QFontMetrics metrics(fw->font());
        for (const QChar ch : shown) EXPECT_TRUE(metrics.inFont(ch)) << int(b) << " U+" << std::hex << int(ch.unicode());
    }
}

// Nine characters of firmware, the widest of them included, stay whole inside the group's frame.
TEST_F(ViewDesign, NineCharacterFirmwareStaysInsideItsFrame) {
    auto* fw = qobject_cast<QLabel*>(view.widget("lbFW"));
    const int frame = view.widget("gbFW")->width() - 1;
    for (const char* text : {"TRQS-0.00", "WWWWWWWWW", "ЖЖЖЖЖЖЖЖЖ", "TRQS-12.3"}) {
        model.lbFW.setText(text);
        EXPECT_EQ(fw->text(), Qs(text));
        EXPECT_EQ(fw->size(), fw->sizeHint()) << text;
        EXPECT_LT(fw->geometry().right(), frame) << text;
        EXPECT_GE(fw->font().pixelSize(), 8) << text;
    }
    model.lbFW.setText("TRQS-1.07");
    EXPECT_EQ(fw->font().pixelSize(), 32);
}

// A day's lines: the log's widget holds what the memo holds and no more, shows the newest line
// as lines come, and stays where the user scrolled to while they keep coming.
TEST_F(ViewDesign, LogAfterADaysLinesHoldsTheMemosLinesAndShowsTheNewest) {
    auto* log = qobject_cast<ui::qt::LogView*>(view.widget("memoInfo"));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const size_t limit = model.memoInfo.lineLimit();
    for (int i = 1; i <= 100000; ++i) {
        model.memoInfo.append("Ошибка при приеме RS485 null " + std::to_string(i));
        if (i % 5000 == 0) {
            QCoreApplication::processEvents();
            ASSERT_EQ(static_cast<size_t>(log->model()->rowCount()), model.memoInfo.lines().size()) << i;
            ASSERT_LE(static_cast<size_t>(log->model()->rowCount()), limit + limit / 10) << i;
        }
    }
    QCoreApplication::processEvents();
    const QModelIndex newest = log->model()->index(log->model()->rowCount() - 1, 0);
    EXPECT_EQ(newest.data().toString(), "Ошибка при приеме RS485 null 100000");
    EXPECT_TRUE(log->viewport()->rect().contains(log->visualRect(newest)));

    // Scrolled up, the log stays on the line the user reads while new ones come, also when the
    // oldest thousand go above it.
    log->scrollTo(log->model()->index(5000, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const QString read = log->indexAt(QPoint(1, 1)).data().toString();
    ASSERT_FALSE(read.isEmpty());
    const uint64_t oldest = model.memoInfo.firstLine();
    for (size_t i = 0; i <= limit / 10; ++i) model.memoInfo.append("Еще строка " + std::to_string(i));
    QCoreApplication::processEvents();
    ASSERT_GT(model.memoInfo.firstLine(), oldest);  // some went
    EXPECT_FALSE(log->followsEnd());
    EXPECT_EQ(log->indexAt(QPoint(1, 1)).data().toString(), read);
    // Back at the end, it follows again.
    log->scrollToBottom();
    model.memoInfo.append("Последняя");
    QCoreApplication::processEvents();
    const QModelIndex last = log->model()->index(log->model()->rowCount() - 1, 0);
    EXPECT_EQ(last.data().toString(), "Последняя");
    EXPECT_TRUE(log->viewport()->rect().contains(log->visualRect(last)));
}

// The user selects lines with the mouse and the keys and copies them: whole lines, in their
// order, however they were picked.
TEST_F(ViewDesign, LogCopiesTheSelectedLines) {
    auto* log = qobject_cast<ui::qt::LogView*>(view.widget("memoInfo"));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    model.memoInfo.setLineLimit(10);
    for (int i = 0; i < 14; ++i) model.memoInfo.append("Строка " + std::to_string(i));  // 0..3 gone
    QCoreApplication::processEvents();
    ASSERT_EQ(log->text().split('\n').front(), "Строка 4");
    log->setFocus();
    QClipboard* clipboard = QApplication::clipboard();

    // A click, then Shift+Up twice: three lines, chosen upwards, copied downwards.
    log->scrollToBottom();
    QCoreApplication::processEvents();
    const QModelIndex last = log->model()->index(log->model()->rowCount() - 1, 0);
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, log->visualRect(last).center());
    QTest::keyClick(log, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(log, Qt::Key_Up, Qt::ShiftModifier);
    clipboard->clear();
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "Строка 11\nСтрока 12\nСтрока 13");

    // Lines apart from each other, picked with Ctrl and a click, last first.
    const QModelIndex first = log->model()->index(0, 0);
    log->scrollToTop();
    QCoreApplication::processEvents();
    log->selectionModel()->clearSelection();
    log->selectionModel()->select(log->model()->index(5, 0), QItemSelectionModel::Select);
    QTest::mouseClick(log->viewport(), Qt::LeftButton, Qt::ControlModifier, log->visualRect(first).center());
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "Строка 4\nСтрока 9");

}

// The log's menu speaks the window's language, in the catalogue's words the Windows log uses.
TEST_F(ViewDesign, LogMenuIsInTheWindowsLanguage) {
    auto* log = qobject_cast<ui::qt::LogView*>(view.widget("memoInfo"));
    ASSERT_NE(log, nullptr);
    QStringList shown;
    for (const QAction* a : log->actions()) shown << a->text();
    EXPECT_EQ(shown, (QStringList{"&Копировать\tCtrl+C", "Выделить &все\tCtrl+A"}));
}

// ---- A handler that waits on a link ----------------------------------------------------------

// The handler of btConnect stands for an exchange: it tells the view it is about to wait on a
// link, then waits until the test lets it go on, as a read waits for its time-out.
class ViewAway : public ::testing::Test {
protected:
    void SetUp() override {
        view.setErrorBox([this](const QString&, const QString& text) { boxes << text; });
        model.btConnect.onClick = [this] {
            calls.push_back("btConnect");
            model.memoInfo.append("asked");
            hook();
            std::unique_lock lock(mutex);
            released.wait(lock, [this] { return goOn; });
            model.memoInfo.append("answer");
            if (fail) throw tk::EConvertError("x");
        };
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void letItGoOn() {
        {
            const std::lock_guard lock(mutex);
            goOn = true;
        }
        released.notify_all();
        const QDeadlineTimer deadline(5000);
        while (view.busy() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(view.busy());
    }
    template <class W>
    W* get(const char* name) {
        return qobject_cast<W*>(view.widget(name));
    }

    ui::FormModel model;
    int closes = 0;
    FormView view{model, [this] { ++closes; }};
    std::function<void()> hook = view.linkWaitHook();
    std::mutex mutex;
    std::condition_variable released;
    bool goOn = false;
    bool fail = false;
    std::vector<std::string> calls;
    QStringList boxes;
};

// How the input is held and handed over is the shared contract's; here, what the user sees
// meanwhile: the busy cursor, and the window still painting.
TEST_F(ViewAway, TheCursorIsBusyAndTheWindowPaintsWhileTheHandlerWaits) {
    QTest::mouseClick(get<QPushButton>("btConnect"), Qt::LeftButton);
    ASSERT_TRUE(view.busy());
    EXPECT_EQ(view.cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(view.grab().width() > 0);
    letItGoOn();
    EXPECT_NE(view.cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(get<ui::qt::LogView>("memoInfo")->text(), "asked\nanswer");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ViewAway, ErrorAtTheEndOfTheWaitShowsTheBoxAndCloseWaitsForIt) {
    fail = true;
    QTest::mouseClick(get<QPushButton>("btConnect"), Qt::LeftButton);
    ASSERT_TRUE(view.busy());
    view.close();  // held: the handler under way ends first
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(closes, 0);
    letItGoOn();
    EXPECT_EQ(boxes, QStringList{"''x'' is not a valid integer value."});
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(get<ui::qt::LogView>("memoInfo")->text(), "asked\nanswer");
}

// ---- Input on a real TForm1 ------------------------------------------------------------------

class ViewInput : public ::testing::Test {
protected:
    void SetUp() override {
        form = rig.start();
        view = ui::qt::MakeMainWindow(*form);
        view->setErrorBox([this](const QString& title, const QString& text) { boxes.push_back({title, text}); });
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    template <class W>
    W* get(const char* name) {
        auto* w = qobject_cast<W*>(view->widget(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    void showSettings() { get<QTabWidget>("pcPass")->setCurrentIndex(1); }

    struct Box {
        QString title, text;
    };
    FormRig rig;
    std::unique_ptr<ui::TForm1> form;
    std::unique_ptr<FormView> view;
    std::vector<Box> boxes;
};

struct TypingCase {
    const char* name;
    std::function<void(QLineEdit*)> keys;
    const char* modelText;
};

const TypingCase kTyping[] = {
    {"OverRangeBecomes255", [](QLineEdit* e) { QTest::keyClicks(e, "300"); }, "255"},
    {"LettersRefused", [](QLineEdit* e) { QTest::keyClicks(e, "1a2 b"); }, "12"},
    {"BackspacePasses",
     [](QLineEdit* e) {
         QTest::keyClicks(e, "12");
         QTest::keyClick(e, Qt::Key_Backspace);
     },
     "1"},
    {"KeyboardPasteIsTheEditsPaste",
     [](QLineEdit* e) {
         QTest::keyClicks(e, "1");
         QGuiApplication::clipboard()->setText("77");
         QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
     },
     "177"},
    // Ctrl+A selects the address, so that what is typed next replaces it.
    {"SelectAllThenTypeReplaces",
     [](QLineEdit* e) {
         QTest::keyClicks(e, "250");
         QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(e, "12");
     },
     "12"},
    {"CutTakesTheSelection",
     [](QLineEdit* e) {
         QTest::keyClicks(e, "123");
         e->setSelection(0, 1);
         QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
     },
     "23"},
    {"InputMethodTextFiltered",
     [](QLineEdit* e) {
         QInputMethodEvent composed;
         composed.setCommitString("4x5");
         QCoreApplication::sendEvent(e, &composed);
     },
     "45"},
    {"MenuPasteGoesStraightToTheText",
     [](QLineEdit* e) {
         QGuiApplication::clipboard()->setText("77");
         e->paste();  // what the context menu does
     },
     "77"},
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class ViewTyping : public ViewInput, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(ViewTyping, TypedCharactersPassTheKeyHandler) {
    showSettings();
    auto* edit = get<QLineEdit>("leAdrChange");
    edit->setFocus();
    GetParam().keys(edit);
    EXPECT_EQ(form->leAdrChange.text(), GetParam().modelText);
    EXPECT_EQ(edit->text(), GetParam().modelText);
    EXPECT_EQ(form->lbAdr.text(), GetParam().modelText);
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(View, ViewTyping, ::testing::ValuesIn(kTyping),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewInput, TheCursorFollowsTheTyping) {
    showSettings();
    auto* edit = get<QLineEdit>("leAdrChange");
    edit->setFocus();
    QTest::keyClicks(edit, "20");
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_1);
    EXPECT_EQ(form->leAdrChange.text(), "120");
    EXPECT_EQ(edit->cursorPosition(), 1);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "20");
    EXPECT_EQ(edit->cursorPosition(), 0);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "0");  // 200: stays
    QTest::keyClicks(edit, "0");  // 2000: the change handler puts 255 in its place
    EXPECT_EQ(edit->text(), "255");
    EXPECT_EQ(edit->cursorPosition(), 3);
    EXPECT_TRUE(boxes.empty());
}

// The connection address as a user replaces it: select all, type, and the old address is gone;
// a copy takes the selected text.
TEST_F(ViewInput, EditingShortcutsWorkOnTheConnectionAddress) {
    form->cbInterface.setItemIndex(2);
    form->cbInterfaceChange();
    auto* edit = get<QLineEdit>("leAdrConnRS");
    ASSERT_EQ(form->leAdrConnRS.text(), "250");
    edit->setFocus();
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "250");
    QTest::keyClicks(edit, "12");
    EXPECT_EQ(form->leAdrConnRS.text(), "12");
    EXPECT_EQ(edit->text(), "12");
    EXPECT_TRUE(boxes.empty());
}

// ---- One typing path: a key on the product's edit does what the toolkit's stroke does ---------

struct KeyTranslation {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    std::u16string seen;  // what the key handler sees
};

void PrintTo(const KeyTranslation& c, std::ostream* os) { *os << c.name; }

class KeyTranslations : public ::testing::TestWithParam<KeyTranslation> {};

TEST_P(KeyTranslations, GiveTheHandlerThePlatformsCharacters) {
    const KeyTranslation& c = GetParam();
    const QKeyEvent e(QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.text));
    EXPECT_EQ(tk::HandlerChars(ui::qt::ToKeyStroke(e)), c.seen);
}

INSTANTIATE_TEST_SUITE_P(
    View, KeyTranslations,
    ::testing::Values(KeyTranslation{"Digit", Qt::Key_7, Qt::NoModifier, "7", u"7"},
                      KeyTranslation{"Letter", Qt::Key_A, Qt::NoModifier, "a", u"a"},
                      KeyTranslation{"ShiftedLetter", Qt::Key_A, Qt::ShiftModifier, "A", u"A"},
                      KeyTranslation{"CyrillicLayout", Qt::Key_A, Qt::NoModifier, "ф", u"ф"},
                      KeyTranslation{"Space", Qt::Key_Space, Qt::NoModifier, " ", u" "},
                      KeyTranslation{"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", u"\b"},
                      KeyTranslation{"Return", Qt::Key_Return, Qt::NoModifier, "\r", u"\r"},
                      KeyTranslation{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, "\r", u"\r"},
                      KeyTranslation{"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", u"\x1b"},
                      KeyTranslation{"CtrlV", Qt::Key_V, Qt::ControlModifier, "\x16", u"\x16"},
                      KeyTranslation{"CtrlVWithoutText", Qt::Key_V, Qt::ControlModifier, "", u"\x16"},
                      KeyTranslation{"CtrlShiftZ", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "", u"\x1a"},
                      KeyTranslation{"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", u""},
                      KeyTranslation{"Delete", Qt::Key_Delete, Qt::NoModifier, "\x7f", u""},
                      KeyTranslation{"Left", Qt::Key_Left, Qt::NoModifier, "", u""},
                      KeyTranslation{"F5", Qt::Key_F5, Qt::NoModifier, "", u""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SamePathCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    char16_t typed;    // the same key for the toolkit
    const char* text;  // the address edit's text afterwards, from "12"
};

void PrintTo(const SamePathCase& c, std::ostream* os) { *os << c.name; }

class SameTypingPath : public ViewInput, public ::testing::WithParamInterface<SamePathCase> {};

TEST_P(SameTypingPath, KeyOnTheWidgetAndToolkitStrokeAgree) {
    const SamePathCase& c = GetParam();
    QGuiApplication::clipboard()->setText("77");

    showSettings();
    auto* edit = get<QLineEdit>("leAdrChange");
    edit->setFocus();
    form->leAdrChange.setText("12");
    edit->end(false);
    QTest::keyClick(edit, static_cast<Qt::Key>(c.key), c.mods);

    // The toolkit alone, on a window with no view.
    std::unique_ptr<ui::TForm1> bare = rig.start();
    bare->leAdrChange.setText("12");
    bare->leAdrChange.typeChar(c.typed);

    EXPECT_EQ(form->leAdrChange.text(), c.text);
    EXPECT_EQ(bare->leAdrChange.text(), c.text);
    EXPECT_EQ(edit->text(), c.text);
    EXPECT_EQ(form->lbAdr.text(), bare->lbAdr.text());
    EXPECT_EQ(form->state().deviceSettings.Address, bare->state().deviceSettings.Address);
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(View, SameTypingPath,
                         ::testing::Values(SamePathCase{"Digit", Qt::Key_7, Qt::NoModifier, u'7', "127"},
                                           SamePathCase{"LetterRefused", Qt::Key_A, Qt::NoModifier, u'a', "12"},
                                           SamePathCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, 8, "1"},
                                           SamePathCase{"CtrlBRefused", Qt::Key_B, Qt::ControlModifier, 2, "12"},
                                           SamePathCase{"EscapeRefused", Qt::Key_Escape, Qt::NoModifier, 27, "12"},
                                           SamePathCase{"EnterRefused", Qt::Key_Return, Qt::NoModifier, 13, "12"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewInput, ConversionErrorShowsTheBoxAndTheProgramGoesOn) {
    showSettings();
    auto* edit = get<QLineEdit>("leAdrChange");
    QGuiApplication::clipboard()->setText("ab");
    edit->paste();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "''ab'' is not a valid integer value.");
    EXPECT_EQ(boxes[0].title, ui::qt::ApplicationTitle(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(boxes[0].title, "ui_view_tests");
    EXPECT_EQ(form->leAdrChange.text(), "ab");

    edit->selectAll();
    QTest::keyClicks(edit, "9");
    EXPECT_EQ(form->leAdrChange.text(), "9");
    EXPECT_EQ(form->lbAdr.text(), "9");
}

TEST_F(ViewInput, ClicksChoicesAndMovesReachTheModel) {
    showSettings();
    QTest::mouseClick(get<QCheckBox>("cbInd"), Qt::LeftButton);
    EXPECT_TRUE(form->cbInd.checked());
    EXPECT_TRUE(form->state().deviceSettings.Mode & proto::ModeIndication);

    QTest::mouseClick(get<QRadioButton>("rbSwitchOff"), Qt::LeftButton);
    QTest::mouseClick(get<QRadioButton>("rbSwitchOn"), Qt::LeftButton);
    EXPECT_TRUE(form->rbSwitchOn.checked());
    EXPECT_FALSE(form->rbSwitchOff.checked());
    EXPECT_FALSE(get<QRadioButton>("rbSwitchOff")->isChecked());

    auto* slider = get<QSlider>("tbSpeed");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(form->tbSpeed.position(), 16);
    EXPECT_EQ(form->lbDist.text(), "16см");
    EXPECT_EQ(get<QLabel>("lbDist")->text(), "16см");

    QTest::mouseClick(get<QPushButton>("btDefault"), Qt::LeftButton);
    EXPECT_EQ(get<QLineEdit>("leAdrChange")->text(), "250");
    EXPECT_EQ(slider->value(), 98);
    EXPECT_EQ(get<QLabel>("lbDist")->text(), "98см");

    get<QTabWidget>("pcPass")->setCurrentIndex(0);
    EXPECT_EQ(form->pcPass.activePageIndex(), 0);
    auto* iface = get<QComboBox>("cbInterface");
    iface->setFocus();
    QTest::keyClick(iface, Qt::Key_Down);  // USB → RS485(MV)
    EXPECT_EQ(form->cbInterface.itemIndex(), 1);
    EXPECT_FALSE(get<QComboBox>("cbBaudRateConnect")->isHidden());
    EXPECT_FALSE(view->captionLabel("leAdrConnRS")->isHidden());
    EXPECT_TRUE(get<QComboBox>("cbComPort")->isHidden());

    QTest::keyClicks(get<QPlainTextEdit>("memoError"), "notiz");
    EXPECT_EQ(form->memoError.lines(), std::vector<std::string>{"notiz"});
    EXPECT_TRUE(boxes.empty());
}

// ---- The track bar: every movement notice runs its handler, one at a limit too ---------------

struct SliderCase {
    const char* name;
    int from;                             // the position before
    std::function<void(QSlider*)> input;  // what the user does
    int to;                               // the position, Distance and lbDist after
};

void PrintTo(const SliderCase& c, std::ostream* os) { *os << c.name; }

void Key(QSlider* s, Qt::Key k) { QTest::keyClick(s, k); }

void Wheel(QSlider* s, int angle) {
    const QPointF at = QRectF(s->rect()).center();
    QWheelEvent e(at, s->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(s, &e);
}

class ViewTrackBar : public ViewInput, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(ViewTrackBar, EachNoticeRunsTheHandlerOnce) {
    const SliderCase& c = GetParam();
    showSettings();
    form->tbSpeed.setPosition(c.from);
    // What the handler would overwrite, so a run shows; right after start this is the state.
    form->state().deviceSettings.Distance = 0;
    form->lbDist.setText("0см");
    int runs = 0;
    form->tbSpeed.onChange = [this, &runs, handler = form->tbSpeed.onChange] {
        ++runs;
        handler();
    };

    auto* slider = get<QSlider>("tbSpeed");
    slider->setFocus();
    c.input(slider);

    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form->tbSpeed.position(), c.to);
    EXPECT_EQ(slider->value(), c.to);
    EXPECT_EQ(form->state().deviceSettings.Distance, c.to);
    EXPECT_EQ(get<QLabel>("lbDist")->text(), QString::number(c.to) + "см");
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    View, ViewTrackBar,
    ::testing::Values(SliderCase{"LeftAtTheStart", 15, [](QSlider* s) { Key(s, Qt::Key_Left); }, 15},
                      SliderCase{"HomeAtTheBottom", 15, [](QSlider* s) { Key(s, Qt::Key_Home); }, 15},
                      SliderCase{"PageDownAtTheBottom", 15, [](QSlider* s) { Key(s, Qt::Key_PageDown); }, 15},
                      SliderCase{"WheelDownAtTheBottom", 15, [](QSlider* s) { Wheel(s, -120); }, 15},
                      SliderCase{"RightAtTheTop", 135, [](QSlider* s) { Key(s, Qt::Key_Right); }, 135},
                      SliderCase{"EndAtTheTop", 135, [](QSlider* s) { Key(s, Qt::Key_End); }, 135},
                      SliderCase{"PageUpAtTheTop", 135, [](QSlider* s) { Key(s, Qt::Key_PageUp); }, 135},
                      SliderCase{"WheelUpAtTheTop", 135, [](QSlider* s) { Wheel(s, 120); }, 135},
                      SliderCase{"RightMovesOneStep", 15, [](QSlider* s) { Key(s, Qt::Key_Right); }, 16},
                      SliderCase{"PageUpMovesTwo", 40, [](QSlider* s) { Key(s, Qt::Key_PageUp); }, 42},
                      SliderCase{"EndMovesToTheTop", 98, [](QSlider* s) { Key(s, Qt::Key_End); }, 135}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewInput, ClosingWithABadAddressKeepsTheWindowOpen) {
    auto* address = get<QComboBox>("cbInterface");
    address->setFocus();
    QTest::keyClick(address, Qt::Key_Down);  // RS485(MV): the address edit shows
    auto* edit = get<QLineEdit>("leAdrConnRS");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    ASSERT_EQ(boxes.size(), 1u) << "the change handler already refuses the empty text";

    EXPECT_FALSE(view->close());
    EXPECT_TRUE(view->isVisible());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "'''' is not a valid integer value.");
    EXPECT_EQ(ReadBytes(rig.config), "Interface=0\r\nBaudRateConnect=0\r\nAdrConn=250\r\nPort=ttyS0\r\n");

    QTest::keyClicks(edit, "12");
    EXPECT_TRUE(view->close());
    EXPECT_EQ(ReadBytes(rig.config), "Interface=1\r\nBaudRateConnect=0\r\nAdrConn=12\r\nPort=ttyS0\r\n");
    EXPECT_EQ(boxes.size(), 2u);
}

// ---- The conversion box at close, as the product shows it ------------------------------------

// What the box looked like while it was up.
struct SeenBox {
    bool found = false;
    QString text;
    bool visible = false, exposed = false, modal = false, onTop = false, ownerShown = false;
    QWidget* parent = nullptr;
    QWindow* transientParent = nullptr;
};

// Waits in the box's own loop for the modal box, notes what it sees and presses OK.
void InspectTheModalBox(SeenBox& seen, QWidget* owner) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, &seen, owner] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && !deadline->hasExpired()) return;
        poll->stop();
        poll->deleteLater();
        if (!box) return;
        seen.found = true;
        seen.exposed = QTest::qWaitForWindowExposed(box);
        seen.text = box->text();
        seen.visible = box->isVisible();
        seen.modal = box->isModal();
        seen.parent = box->parentWidget();
        seen.transientParent = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
        // On X this asks the server which window is uppermost at the box's middle.
        seen.onTop = QGuiApplication::topLevelAt(box->mapToGlobal(box->rect().center())) == box->windowHandle();
        seen.ownerShown = owner->isVisible();
        box->button(QMessageBox::Ok)->click();
    });
    poll->start();
}

TEST(ViewCloseBox, ABadAddressAtCloseShowsTheBoxOverTheOpenWindow) {
    FormRig rig;
    std::unique_ptr<ui::TForm1> form = rig.start();
    std::unique_ptr<FormView> view = ui::qt::MakeMainWindow(*form);  // the product's own box
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_TRUE(view->run([&form] { form->cbInterface.userSelect(1); }));  // RS485(MV)
    EXPECT_THROW(form->leAdrConnRS.setText(""), tk::EConvertError);
    const std::string config = ReadBytes(rig.config);

    SeenBox seen;
    InspectTheModalBox(seen, view.get());
    EXPECT_FALSE(view->close());

    ASSERT_TRUE(seen.found) << "no box while the close ran";
    EXPECT_EQ(seen.text, "'''' is not a valid integer value.");
    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.exposed);
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.onTop) << "the box is beneath another window";
    EXPECT_TRUE(seen.ownerShown) << "the window went away behind the box";
    EXPECT_EQ(seen.parent, view.get());
    EXPECT_EQ(seen.transientParent, view->windowHandle());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(ReadBytes(rig.config), config);
}

// The window of the real form, for a person to look at (and the README's picture); written
// beside the build. The contract's own screenshots are of a bare model.
TEST_F(ViewInput, ScreenshotOfEachTab) {
    const QString dir = QStringLiteral(PP_BUILD_DIR);
    for (const auto& [index, file] : {std::pair{0, "screenshot-state.png"}, std::pair{1, "screenshot-settings.png"}}) {
        const QString path = dir + "/" + file;
        ASSERT_TRUE(view->grabTab(index, path)) << path.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 0);
    }
    EXPECT_EQ(get<QTabWidget>("pcPass")->currentIndex(), 0) << "the shown tab is restored";
}

}  // namespace
