// The view contract's bench for the Qt view: the widgets read and driven as a user and the
// offscreen platform see them. The one place these tests depend on the Qt view's own API.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "tests/ui/ViewContract.h"
#include "ui/FormModel.h"
#include "ui/WindowDescription.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/FormView.h"
#include "ui/qt/LogView.h"

namespace qt_test {

using view_contract::ViewBox;
using view_contract::ViewKey;
using view_contract::ViewShot;

inline std::string Str(const QString& s) { return s.toStdString(); }
inline QString Qs(const std::string& s) { return QString::fromStdString(s); }

// Wraps one FormView and reads or drives its widgets by their names in the window description.
// Error boxes are recorded rather than shown, and timer ticks are counted, so a test can check
// both after pumping events.
class QtBench {
public:
    // Each error box the view raises is appended to boxes_ as title and text, in the order raised.
    // Each timeout of the view's timer bumps ticks_, which ticksArrived reports.
    QtBench(ui::FormModel& model, std::function<void()> formClose) : view_(model, std::move(formClose)) {
        view_.setErrorBox([this](const QString& title, const QString& text) { boxes_.push_back({Str(title), Str(text)}); });
        QObject::connect(view_.timer(), &QTimer::timeout, [this] { ++ticks_; });
    }

    ui::qt::FormView& view() { return view_; }

    void show() {
        view_.show();
        // Uses EXPECT rather than ASSERT, so a window that never gets exposed fails the test but
        // lets it carry on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }
    bool has(const std::string& name) const { return view_.widget(name) != nullptr; }
    tk::Bounds bounds(const std::string& name) const { return BoundsOf(w(name)); }
    // Tries the widget kinds in turn and reads the text each kind shows: the current text for a
    // combo box, the title for a group box. Any other kind, or an unknown name, records a failure
    // and yields an empty string.
    std::string text(const std::string& name) const {
        QWidget* x = w(name);
        if (auto* l = qobject_cast<QLabel*>(x)) return Str(l->text());
        if (auto* e = qobject_cast<QLineEdit*>(x)) return Str(e->text());
        if (auto* c = qobject_cast<QComboBox*>(x)) return Str(c->currentText());
        if (auto* b = qobject_cast<QAbstractButton*>(x)) return Str(b->text());
        if (auto* g = qobject_cast<QGroupBox*>(x)) return Str(g->title());
        if (auto* m = qobject_cast<QPlainTextEdit*>(x)) return Str(m->toPlainText());
        ADD_FAILURE() << name << " shows no text";
        return {};
    }
    // isHidden is the widget's own flag, while isVisible also needs every ancestor visible. A
    // control on a tab that is not current is therefore shown but not showing.
    bool shown(const std::string& name) const { return !w(name)->isHidden(); }
    bool showing(const std::string& name) const { return w(name)->isVisible(); }
    bool checked(const std::string& name) const { return get<QAbstractButton>(name)->isChecked(); }
    std::vector<std::string> items(const std::string& name) const {
        std::vector<std::string> all;
        auto* c = get<QComboBox>(name);
        for (int i = 0; i < c->count(); ++i) all.push_back(Str(c->itemText(i)));
        return all;
    }
    int itemIndex(const std::string& name) const { return get<QComboBox>(name)->currentIndex(); }
    int position(const std::string& name) const { return get<QSlider>(name)->value(); }
    int minimum(const std::string& name) const { return get<QSlider>(name)->minimum(); }
    int maximum(const std::string& name) const { return get<QSlider>(name)->maximum(); }
    // True only for ScrollBarAlwaysOn; a bar shown as needed counts as false.
    bool verticalScrollBar(const std::string& name) const {
        return get<QAbstractScrollArea>(name)->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    }
    std::vector<std::string> memoLines(const std::string& name) const {
        const QString all = get<QPlainTextEdit>(name)->toPlainText();
        std::vector<std::string> lines;
        // Splitting an empty text would give one empty line, so an empty memo yields no lines
        // instead. A text "a\n" still yields "a" and "".
        if (!all.isEmpty())
            for (const QString& l : all.split(QLatin1Char('\n'))) lines.push_back(Str(l));
        return lines;
    }
    tk::Bounds captionBounds(const std::string& name) const { return BoundsOf(view_.captionLabel(name)); }
    std::string captionText(const std::string& name) const { return Str(view_.captionLabel(name)->text()); }
    bool captionShown(const std::string& name) const { return !view_.captionLabel(name)->isHidden(); }
    bool captionBesideItsEdit(const std::string& name) const {
        // The caption is a separate label, so it counts as beside its edit only when both share a
        // parent widget.
        return view_.captionLabel(name)->parentWidget() == w(name)->parentWidget();
    }
    std::string tabText(int i) const { return Str(get<QTabWidget>("pcPass")->tabText(i)); }
    int currentTab() const { return get<QTabWidget>("pcPass")->currentIndex(); }
    std::string title() const { return Str(view_.windowTitle()); }
    int clientWidth() const { return view_.width(); }
    int clientHeight() const { return view_.height(); }

    int fontPixels(const std::string& name) const { return w(name)->font().pixelSize(); }
    // Large is 32, Medium is 24, and any other size is 11.
    static int designedPixels(tk::FontSize f) { return f == tk::FontSize::Large ? 32 : f == tk::FontSize::Medium ? 24 : 11; }
    // Where the text stands on: the label's top, its padding and the font's ascent.
    int baseline(const std::string& name) const {
        const auto* l = get<QLabel>(name);
        return l->y() + l->contentsMargins().top() + l->fontMetrics().ascent();
    }
    int designedTextWidth(const std::string& name) const {
        // Measures the label's current text with the font the description asks for, not the font
        // the widget carries. With a multi-line text, the width is that of the widest line.
        const QFontMetrics designed(ui::qt::WindowFont(view_contract::Row(name).font));
        return designed.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, get<QLabel>(name)->text()).width();
    }
    // Heights as designed and widths as near as another rasteriser gets to them, with the
    // design's font; with another font neither is comparable.
    static std::optional<double> widthTolerance(int designed) {
        // Gives no tolerance, so no comparison, unless the window font is Tahoma. A designed width
        // of 50 allows max(3, 1.5) = 3 pixels; a width of 200 allows 6.
        if (ui::qt::WindowFontFamily() != "Tahoma") return std::nullopt;
        return std::max(3.0, 0.03 * designed);
    }

    std::vector<std::string> logLines() const {
        QAbstractItemModel* rows = log()->model();
        std::vector<std::string> lines;
        // Reads column 0 of each model row, top to bottom.
        for (int i = 0; i < rows->rowCount(); ++i) lines.push_back(Str(rows->index(i, 0).data().toString()));
        return lines;
    }
    bool logNewestInSight() {
        settle();
        const QModelIndex newest = log()->model()->index(log()->model()->rowCount() - 1, 0);
        // The newest entry is the last row. It counts as in sight only when its whole rectangle
        // lies inside the viewport, not when it is partly cut off.
        return log()->viewport()->rect().contains(log()->visualRect(newest));
    }
    std::string logTopLine() {
        settle();
        // The row under the viewport's top-left pixel is the topmost row in sight. Where no row
        // lies there, the result is an empty string.
        return Str(log()->indexAt(QPoint(1, 1)).data().toString());
    }
    void logScrollTo(int row) {
        log()->scrollTo(log()->model()->index(row, 0), QAbstractItemView::PositionAtTop);
        settle();
    }
    void logScrollToEnd() {
        log()->scrollToBottom();
        settle();
    }
    // Adds to the selection without clearing it, so successive calls select several rows.
    void logSelect(int row) { log()->selectionModel()->select(log()->model()->index(row, 0), QItemSelectionModel::Select); }
    void logSelectNone() { log()->selectionModel()->clearSelection(); }
    int logSelectedCount() const { return static_cast<int>(log()->selectionModel()->selectedRows().size()); }
    void logCtrl(char letter) {
        log()->setFocus();
        // Qt's letter key codes run consecutively, so 'C' becomes Key_A + 2, which is Key_C with
        // Ctrl. The letter must be uppercase A to Z.
        QTest::keyClick(log(), static_cast<Qt::Key>(Qt::Key_A + (letter - 'A')), Qt::ControlModifier);
    }
    static std::string clipboard() { return Str(QApplication::clipboard()->text()); }
    static void setClipboard(const std::string& text) { QApplication::clipboard()->setText(Qs(text)); }
    static const char* lineBreak() { return "\n"; }

    void click(const std::string& name) { QTest::mouseClick(w(name), Qt::LeftButton); }
    // A character as a key with its text; a control character as Ctrl and its letter. A combo
    // box takes it in its field.
    void typeChar(const std::string& name, char16_t ch) {
        QWidget* target = w(name);
        // An editable combo box receives typing in its line edit, so the keys go there.
        if (auto* c = qobject_cast<QComboBox*>(target)) target = c->lineEdit();
        target->setFocus();
        // Backspace is checked first: '\b' is 8, below 0x20, and would otherwise be sent as
        // Ctrl+H.
        if (ch == u'\b') {
            QTest::keyClick(target, Qt::Key_Backspace);
        } else if (ch < 0x20) {
            // Ctrl+A is character 1, hence ch - 1. For example 0x03 becomes Key_C with Ctrl.
            QTest::keyClick(target, static_cast<Qt::Key>(Qt::Key_A + (ch - 1)), Qt::ControlModifier);
        } else {
            const QString text(QChar(static_cast<char16_t>(ch)));
            // Qt's letter key codes are the uppercase characters, so 'a' goes as Key_A carrying
            // the text "a".
            QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(text.toUpper().at(0).unicode()), text,
                                Qt::NoModifier);
        }
    }
    void key(const std::string& name, ViewKey k) {
        static const std::map<ViewKey, Qt::Key> keys = {
            {ViewKey::Left, Qt::Key_Left},         {ViewKey::Right, Qt::Key_Right},        {ViewKey::Up, Qt::Key_Up},
            {ViewKey::Down, Qt::Key_Down},         {ViewKey::PageUp, Qt::Key_PageUp},      {ViewKey::PageDown, Qt::Key_PageDown},
            {ViewKey::Home, Qt::Key_Home},         {ViewKey::End, Qt::Key_End},            {ViewKey::Backspace, Qt::Key_Backspace}};
        w(name)->setFocus();
        // at() throws std::out_of_range for a key missing from the table.
        QTest::keyClick(w(name), keys.at(k));
    }
    // Qt's own key and mouse events already pass the window's input filter.
    void userKey(const std::string& name, ViewKey k) { key(name, k); }
    void userClick(const std::string& name) { click(name); }
    int caret(const std::string& name) const { return get<QLineEdit>(name)->cursorPosition(); }

    // Qt's focus chain holds every widget, shown or not: once round from the log.
    std::vector<std::string> tabChain() const {
        // Only controls with a tab order are named; group boxes are left out. Any other widget met
        // on the way is skipped.
        std::map<QWidget*, std::string> names;
        for (const ui::ControlDescription& d : ui::WindowDescription())
            if (d.tabOrder >= 0 && d.kind != tk::Kind::GroupBox) names[w(d.name)] = d.name;
        std::vector<std::string> chain;
        QWidget* x = w("memoInfo");
        // Follows the circular focus chain from memoInfo until it comes back round, so the chain
        // starts at memoInfo.
        do {
            if (auto it = names.find(x); it != names.end()) chain.push_back(it->second);
            x = x->nextInFocusChain();
        } while (x != w("memoInfo"));
        return chain;
    }
    static bool inTabChain(const std::string&) { return true; }

    void close() { view_.close(); }
    bool open() const { return view_.isVisible(); }
    bool busy() const { return view_.busy(); }
    std::function<void()> linkWaitHook() const { return view_.linkWaitHook(); }
    int ticksArrived() const { return ticks_; }
    template <class Pred>
    bool pumpUntil(Pred done, int ms) {
        const QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) QTest::qWait(5);
        return done();
    }
    void pumpFor(int ms) { QTest::qWait(ms); }

    std::vector<ViewBox>& boxes() { return boxes_; }
    static std::string programTitle() { return "ui_view_tests"; }

    ViewShot grabTab(int tab, const std::string& name) {
        // Beside the pictures of the real form (screenshot-*.png), not over them.
        const QString path = QStringLiteral(PP_BUILD_DIR) + "/contract-screenshot-" + Qs(name) + ".png";
        ViewShot shot;
        // written is the view's own answer, and the picture is then read back from the file. If
        // the file is missing, the image is null and the count of colours comes out 0.
        shot.written = view_.grabTab(tab, path);
        const QImage image(path);
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
        // Counts distinct pixel values: a picture of a single colour gives 1.
        shot.colours = colours.size();
        return shot;
    }

private:
    QWidget* w(const std::string& name) const {
        QWidget* x = view_.widget(name);
        // Records a non-fatal failure and returns nullptr.
        if (!x) ADD_FAILURE() << "no widget " << name;
        return x;
    }
    template <class W>
    W* get(const std::string& name) const {
        // qobject_cast yields null for a missing widget and for one of another type alike. A
        // missing name is therefore reported twice: once here and once by w.
        auto* x = qobject_cast<W*>(w(name));
        if (!x) ADD_FAILURE() << name << " is not a " << W::staticMetaObject.className();
        return x;
    }
    ui::qt::LogView* log() const { return get<ui::qt::LogView>("memoInfo"); }
    static tk::Bounds BoundsOf(const QWidget* x) {
        // geometry() is relative to the parent widget, not to the window.
        const QRect r = x->geometry();
        return {r.x(), r.y(), r.width(), r.height()};
    }
    // The list lays its rows out and scrolls in posted events.
    static void settle() {
        // Handling one posted event may post another, so three rounds of processing are run.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // Declared before boxes_ and ticks_, so it is built first. Both of those are ready before the
    // constructor body connects to them.
    ui::qt::FormView view_;
    std::vector<ViewBox> boxes_;
    int ticks_ = 0;
};

}  // namespace qt_test
