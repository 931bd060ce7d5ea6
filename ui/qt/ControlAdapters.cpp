#include "ControlAdapters.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "ui/qt/Fonts.h"
#include "ui/qt/GroupBoxStyle.h"
#include "ui/qt/LogView.h"
#include "ui/toolkit/ShownLines.h"
#include "ui/toolkit/ViewRules.h"

namespace ui::qt {

QWidget* ControlAdapter::widget() const { return qobject_cast<QWidget*>(object()); }

namespace {

QString Qs(const std::string& s) { return QString::fromStdString(s); }

QRect Rect(const tk::Bounds& b) { return {b.left, b.top, b.width, b.height}; }

// Hides or shows only on a change, so a widget is never shown twice.
void SetShown(QWidget* w, bool shown) {
    if (w && w->isHidden() == shown) w->setVisible(shown);
}

// A label's text sized to itself, placed at its designed top left; a caption keeps the
// window's font.
QLabel* MakeTextLabel(QWidget* parent, const tk::Bounds& at, const std::optional<QFont>& font) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);  // texts from the counter are never markup
    if (font) l->setFont(*font);
    l->setContentsMargins(DesignTextPadding(font ? l->font() : WindowFont(tk::FontSize::Normal)));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->move(at.left, at.top);
    return l;
}

// Labels size themselves to their text.
void ShowLabelText(QLabel* l, const QString& text) {
    if (l->text() != text || l->size() != l->sizeHint()) {
        l->setText(text);
        l->adjustSize();
    }
}

// A control shown by one widget of type W; the model's state is mirrored with the widget's
// signals blocked, so nothing echoes back into the model.
template <class M, class W>
class WidgetAdapter : public ControlAdapter {
public:
    WidgetAdapter(M& model, W* widget) : ControlAdapter(model), m_(model), w_(widget) {}
    QObject* object() const override { return w_; }
    void sync() final {
        const QSignalBlocker block(w_);
        mirror();
        SetShown(w_, m_.visible());
    }

protected:
    virtual void mirror() = 0;
    M& m_;
    W* w_;
};

// A designed widget at its bounds.
template <class W, class... Args>
W* Placed(const ControlDescription& d, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setGeometry(Rect(d.bounds));
    return w;
}

class FormAdapter : public ControlAdapter {
public:
    FormAdapter(tk::Form& form, QWidget* window) : ControlAdapter(form), window_(window) {}
    QObject* object() const override { return window_; }
    void sync() override { window_->setWindowTitle(Qs(control().text())); }

private:
    QWidget* window_;
};

class LabelAdapter : public WidgetAdapter<tk::Label, QLabel> {
public:
    LabelAdapter(const ControlDescription& d, tk::Label& m, QWidget* parent)
        : WidgetAdapter(m, MakeTextLabel(parent, d.bounds, WindowFont(d.font))),
          at_(d.bounds),
          room_(d.shrinkToWidth),
          font_(WindowFont(d.font)) {}
    void mirror() override {
        const QString text = Qs(m_.text());
        if (room_ > 0) fit(text);
        ShowLabelText(w_, text);
    }

private:
    // The largest font up to the designed one in which the text keeps to its room; it sits on
    // the designed baseline, so a smaller number still reads on the line of its neighbour.
    void fit(const QString& text) {
        QFont font = font_;
        font.setPixelSize(tk::FitPixelSize(font_.pixelSize(), kSmallestPixels, room_, [&](int px) {
            QFont f = font_;
            f.setPixelSize(px);
            return TextWidth(f, text);
        }));
        if (font.pixelSize() == w_->font().pixelSize()) return;
        const int baseline = at_.top + DesignTextPadding(font_).top() + QFontMetrics(font_).ascent();
        w_->setFont(font);
        const QMargins padding = DesignTextPadding(font);
        w_->setContentsMargins(padding);
        w_->move(at_.left, baseline - padding.top() - QFontMetrics(font).ascent());
    }
    static int TextWidth(const QFont& font, const QString& text) {
        return QFontMetrics(font).boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, text).width();
    }

    static constexpr int kSmallestPixels = 8;
    tk::Bounds at_;
    int room_;
    QFont font_;
};

class GroupBoxAdapter : public WidgetAdapter<tk::GroupBox, QGroupBox> {
public:
    GroupBoxAdapter(const ControlDescription& d, tk::GroupBox& m, QWidget* parent)
        : WidgetAdapter(m, Placed<QGroupBox>(d, parent)) {
        w_->setStyle(GroupBoxStyle());
    }
    void mirror() override { w_->setTitle(Qs(m_.text())); }
};

class PageControlAdapter : public WidgetAdapter<tk::PageControl, QTabWidget> {
public:
    PageControlAdapter(const ControlDescription& d, tk::PageControl& m, QWidget* parent)
        : WidgetAdapter(m, Placed<QTabWidget>(d, parent)) {}
    void mirror() override {
        const int i = m_.activePageIndex();
        if (i >= 0 && i < w_->count() && i != w_->currentIndex()) w_->setCurrentIndex(i);
    }
    void wire() override {
        // Keeps the model's page index what the user sees; no handler is attached to it.
        QObject::connect(w_, &QTabWidget::currentChanged, guard(), [this](int i) { m_.setActivePageIndex(i); });
    }
};

class TabSheetAdapter : public ControlAdapter {
public:
    TabSheetAdapter(const ControlDescription& d, tk::TabSheet& m, QWidget* parent)
        : ControlAdapter(m), tabs_(qobject_cast<QTabWidget*>(parent)) {
        if (!tabs_) throw std::logic_error(std::string("tab sheet outside a page control: ") + d.name);
        page_ = new QWidget;
        tabs_->addTab(page_, Qs(d.text));
    }
    QObject* object() const override { return page_; }
    void sync() override { tabs_->setTabText(tabs_->indexOf(page_), Qs(control().text())); }

private:
    QTabWidget* tabs_;
    QWidget* page_;
};

class LabeledEditAdapter : public WidgetAdapter<tk::LabeledEdit, QLineEdit> {
public:
    LabeledEditAdapter(const ControlDescription& d, tk::LabeledEdit& m, QWidget* parent, Entry entry)
        : WidgetAdapter(m, Placed<QLineEdit>(d, parent)),
          caption_(MakeTextLabel(parent, CaptionBounds(d), std::nullopt)),
          entry_(std::move(entry)) {}
    QLabel* caption() const override { return caption_; }
    void mirror() override {
        const QString text = Qs(m_.text());
        if (w_->text() != text) w_->setText(text);  // leaves the cursor alone while typing
        ShowLabelText(caption_, Qs(m_.caption()));
        SetShown(caption_, m_.visible());
    }
    void wire() override {
        ForwardTyping(*w_, m_, entry_);
        // Deleting and pasting end here; typed keys were dealt with by the toolkit.
        QObject::connect(w_, &QLineEdit::textEdited, guard(),
                         [this](const QString& t) { entry_([this, s = t.toStdString()] { m_.setText(s); }); });
    }

private:
    QLabel* caption_;
    Entry entry_;
};

class ComboBoxAdapter : public WidgetAdapter<tk::ComboBox, QComboBox> {
public:
    ComboBoxAdapter(const ControlDescription& d, tk::ComboBox& m, QWidget* parent, Entry entry)
        : WidgetAdapter(m, Placed<QComboBox>(d, parent)), entry_(std::move(entry)) {
        w_->setEditable(true);
        w_->setInsertPolicy(QComboBox::NoInsert);  // typing never adds an item
        w_->setCompleter(nullptr);                 // nor completes one behind the handler's back
    }
    void mirror() override {
        QStringList items;
        for (const std::string& item : m_.items()) items << Qs(item);
        bool same = w_->count() == items.size();
        for (int i = 0; same && i < w_->count(); ++i) same = w_->itemText(i) == items[i];
        if (!same) {
            w_->clear();
            w_->addItems(items);
        }
        const QString text = Qs(m_.text());
        const int cursor = w_->lineEdit()->cursorPosition();
        const QString before = w_->currentText();
        if (w_->currentIndex() != m_.itemIndex()) w_->setCurrentIndex(m_.itemIndex());
        if (w_->currentText() != text) w_->setEditText(text);
        // Text the user is typing keeps its cursor; a new choice shows from its start, as the
        // narrow boxes would otherwise show only the end of "RS485(COM)".
        w_->lineEdit()->setCursorPosition(before == text ? cursor : 0);
    }
    void wire() override {
        QObject::connect(w_, &QComboBox::activated, guard(), [this](int i) {
            entry_([this, i] { m_.userSelect(i); });
            w_->lineEdit()->setCursorPosition(0);  // a chosen item shows from its start
        });
        QObject::connect(w_->lineEdit(), &QLineEdit::textEdited, guard(),
                         [this](const QString& t) { entry_([this, s = t.toStdString()] { m_.userEditText(s); }); });
    }

private:
    Entry entry_;
};

class CheckBoxAdapter : public WidgetAdapter<tk::CheckBox, QCheckBox> {
public:
    CheckBoxAdapter(const ControlDescription& d, tk::CheckBox& m, QWidget* parent, Entry entry)
        : WidgetAdapter(m, Placed<QCheckBox>(d, parent)), entry_(std::move(entry)) {}
    void mirror() override {
        w_->setText(Qs(m_.text()));
        w_->setChecked(m_.checked());
    }
    void wire() override {
        // The model decides the state; show its state whatever the handler did.
        QObject::connect(w_, &QCheckBox::clicked, guard(), [this] {
            entry_([this] { m_.userClick(); });
            refresh();
        });
    }

private:
    Entry entry_;
};

class RadioButtonAdapter : public WidgetAdapter<tk::RadioButton, QRadioButton> {
public:
    RadioButtonAdapter(const ControlDescription& d, tk::RadioButton& m, QWidget* parent, const AdapterContext& context)
        : WidgetAdapter(m, Placed<QRadioButton>(d, parent)), context_(context) {
        context_.radios->addButton(w_);
    }
    void mirror() override {
        w_->setText(Qs(m_.text()));
        const bool checked = m_.checked();
        if (w_->isChecked() != checked) {
            // An exclusive group will not uncheck its checked button; the model may.
            const QSignalBlocker blockGroup(context_.radios);
            context_.radios->setExclusive(checked);
            w_->setChecked(checked);
            context_.radios->setExclusive(true);
        }
    }
    void wire() override {
        QObject::connect(w_, &QRadioButton::clicked, guard(), [this] {
            context_.entry([this] { m_.userClick(); });
            context_.syncRadios();
        });
    }

private:
    AdapterContext context_;
};

class TrackBarAdapter : public WidgetAdapter<tk::TrackBar, QSlider> {
public:
    TrackBarAdapter(const ControlDescription& d, tk::TrackBar& m, QWidget* parent, Entry entry)
        : WidgetAdapter(m, Placed<QSlider>(d, Qt::Horizontal, parent)), entry_(std::move(entry)) {
        w_->setTickPosition(QSlider::TicksBelow);
        w_->setSingleStep(1);  // arrow keys
        w_->setPageStep(2);    // page keys
    }
    void mirror() override {
        w_->setRange(m_.min(), m_.max());
        w_->setTickInterval(m_.frequency());
        w_->setValue(m_.position());
    }
    void wire() override {
        // Every movement notice reaches the model, one at a limit included (a key, the wheel or
        // a page click there changes no value, so valueChanged would stay silent). The slider
        // emits the action before it takes the new position: sliderPosition() is where it goes.
        // The model's answer is mirrored at once, so the value the slider then sets is already
        // there and no valueChanged follows.
        QObject::connect(w_, &QSlider::actionTriggered, guard(), [this](int action) {
            if (action == QAbstractSlider::SliderNoAction) return;
            entry_([this, at = w_->sliderPosition()] { m_.userMove(at); });
            refresh();  // the model's position, whatever its handler did
        });
        // The notice that ends a drag.
        QObject::connect(w_, &QSlider::sliderReleased, guard(),
                         [this] { entry_([this, at = w_->value()] { m_.userMove(at); }); });
        // A value set by other means than an action (accessibility tools).
        QObject::connect(w_, &QSlider::valueChanged, guard(), [this](int v) {
            if (v != m_.position()) entry_([this, v] { m_.userMove(v); });
        });
    }

private:
    Entry entry_;
};

class ButtonAdapter : public WidgetAdapter<tk::Button, QPushButton> {
public:
    ButtonAdapter(const ControlDescription& d, tk::Button& m, QWidget* parent, Entry entry)
        : WidgetAdapter(m, Placed<QPushButton>(d, parent)), entry_(std::move(entry)) {
        // Return presses the focused button, as on the system the window was made for.
        w_->setAutoDefault(true);
    }
    void mirror() override { w_->setText(Qs(m_.text())); }
    void wire() override {
        QObject::connect(w_, &QPushButton::clicked, guard(), [this] { entry_([this] { m_.userClick(); }); });
    }

private:
    Entry entry_;
};

// A memo's scroll bars: the vertical one where the design has it, never a horizontal one.
void ScrollBarsAsDesigned(QAbstractScrollArea& w, const ControlDescription& d) {
    w.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w.setVerticalScrollBarPolicy(d.scrollBars == ScrollBars::Vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// An editable memo: a plain text field whose edits go back to the model.
class MemoAdapter : public WidgetAdapter<tk::Memo, QPlainTextEdit> {
public:
    MemoAdapter(const ControlDescription& d, tk::Memo& m, QWidget* parent)
        : WidgetAdapter(m, Placed<QPlainTextEdit>(d, parent)) {
        w_->setReadOnly(m_.readOnly());
        // A log that runs all day keeps no undo history of its appends.
        w_->setUndoRedoEnabled(!m_.readOnly());
        w_->setTabChangesFocus(true);
        ScrollBarsAsDesigned(*w_, d);
    }
    void mirror() override {
        const tk::LineBuffer& lines = m_.lines();
        const uint64_t first = m_.firstLine();
        if (!shown_.follows(m_)) {
            QStringList all;
            for (const std::string& line : lines) all << Qs(line);
            w_->setPlainText(all.join(QLatin1Char('\n')));
        } else {
            if (first > shown_.first()) dropTop(static_cast<int>(first - shown_.first()));
            for (uint64_t n = shown_.end(); n < m_.endLine(); ++n)
                w_->appendPlainText(Qs(std::string(lines[static_cast<size_t>(n - first)])));
        }
        shown_.remember(m_);
    }
    void wire() override {
        if (m_.readOnly()) return;
        QObject::connect(w_, &QPlainTextEdit::textChanged, guard(), [this] {
            const QString text = w_->toPlainText();
            std::vector<std::string> lines;
            if (!text.isEmpty())
                for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
            m_.userSetLines(std::move(lines));
            shown_.remember(m_);
        });
    }

private:
    void dropTop(int count) {
        QTextCursor c(w_->document());
        c.movePosition(QTextCursor::Start);
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count);
        c.removeSelectedText();
    }

    tk::ShownLines shown_;
};

// A read-only memo, the log that runs all day: a list view given only what changed.
class LogAdapter : public WidgetAdapter<tk::Memo, LogView> {
public:
    LogAdapter(const ControlDescription& d, tk::Memo& m, QWidget* parent)
        : WidgetAdapter(m, Placed<LogView>(d, parent)) {
        ScrollBarsAsDesigned(*w_, d);
    }
    void mirror() override {
        const tk::LineBuffer& lines = m_.lines();
        const uint64_t first = m_.firstLine();
        if (!shown_.follows(m_)) {
            w_->reset(lines);
        } else {
            w_->dropOldest(static_cast<size_t>(first - shown_.first()));
            w_->append(lines, static_cast<size_t>(shown_.end() - first));
        }
        shown_.remember(m_);
    }

private:
    tk::ShownLines shown_;
};

class TimerAdapter : public ControlAdapter {
public:
    TimerAdapter(tk::Timer& m, QWidget* window, Entry tick)
        : ControlAdapter(m), m_(m), timer_(new QTimer(window)), tick_(std::move(tick)) {}
    QObject* object() const override { return timer_; }
    void sync() override {
        timer_->setInterval(m_.interval());
        if (!m_.enabled())
            timer_->stop();
        else if (!timer_->isActive())
            timer_->start();
    }
    void wire() override {
        QObject::connect(timer_, &QTimer::timeout, guard(), [this] { tick_([this] { m_.tick(); }); });
    }

private:
    tk::Timer& m_;
    QTimer* timer_;
    Entry tick_;
};

template <class M>
M& As(tk::Control& c) {
    return static_cast<M&>(c);
}

}  // namespace

std::unique_ptr<ControlAdapter> MakeAdapter(const ControlDescription& d, tk::Control& c, QWidget* parent,
                                            const AdapterContext& context) {
    if (c.kind() != d.kind) throw std::logic_error(std::string("window view: ") + d.name);
    switch (d.kind) {
    case tk::Kind::PageControl: return std::make_unique<PageControlAdapter>(d, As<tk::PageControl>(c), parent);
    case tk::Kind::TabSheet: return std::make_unique<TabSheetAdapter>(d, As<tk::TabSheet>(c), parent);
    case tk::Kind::GroupBox: return std::make_unique<GroupBoxAdapter>(d, As<tk::GroupBox>(c), parent);
    case tk::Kind::Label: return std::make_unique<LabelAdapter>(d, As<tk::Label>(c), parent);
    case tk::Kind::LabeledEdit:
        return std::make_unique<LabeledEditAdapter>(d, As<tk::LabeledEdit>(c), parent, context.entry);
    case tk::Kind::ComboBox: return std::make_unique<ComboBoxAdapter>(d, As<tk::ComboBox>(c), parent, context.entry);
    case tk::Kind::CheckBox: return std::make_unique<CheckBoxAdapter>(d, As<tk::CheckBox>(c), parent, context.entry);
    case tk::Kind::RadioButton:
        return std::make_unique<RadioButtonAdapter>(d, As<tk::RadioButton>(c), parent, context);
    case tk::Kind::TrackBar: return std::make_unique<TrackBarAdapter>(d, As<tk::TrackBar>(c), parent, context.entry);
    case tk::Kind::Button: return std::make_unique<ButtonAdapter>(d, As<tk::Button>(c), parent, context.entry);
    case tk::Kind::Memo:
        if (As<tk::Memo>(c).readOnly()) return std::make_unique<LogAdapter>(d, As<tk::Memo>(c), parent);
        return std::make_unique<MemoAdapter>(d, As<tk::Memo>(c), parent);
    case tk::Kind::Timer: return std::make_unique<TimerAdapter>(As<tk::Timer>(c), context.window, context.tick);
    case tk::Kind::Form: break;
    }
    throw std::logic_error(std::string("window view: no widget for ") + d.name);
}

std::unique_ptr<ControlAdapter> MakeFormAdapter(tk::Form& form, QWidget* window) {
    return std::make_unique<FormAdapter>(form, window);
}

}  // namespace ui::qt
