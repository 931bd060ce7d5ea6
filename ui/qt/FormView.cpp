#include "FormView.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QSignalBlocker>
#include <QSlider>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>

#include "links/DeviceMonitor.h"
#include "ui/PP_Conf.h"
#include "ui/toolkit/Convert.h"

namespace ui::qt {

namespace {

QString Qs(const std::string& s) { return QString::fromStdString(s); }

QRect Rect(const tk::Bounds& b) { return {b.left, b.top, b.width, b.height}; }

// Hides or shows only on a change, so a widget is never shown twice.
void SetShown(QWidget* w, bool shown) {
    if (w && w->isHidden() == shown) w->setVisible(shown);
}

QString FindFontFamily() {
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(QStringLiteral("Tahoma"))) return QStringLiteral("Tahoma");
    // Debian's fonts-wine ships a Tahoma with Cyrillic outside fontconfig's folders.
    for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/fonts/truetype/wine/tahoma.ttf"}) {
        if (!QFileInfo::exists(QString::fromLatin1(path))) continue;
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList{};
        if (!families.isEmpty()) return families.first();
    }
    for (const char* family : {"DejaVu Sans", "Liberation Sans", "Noto Sans", "FreeSans"}) {
        const QString f = QString::fromLatin1(family);
        if (installed.contains(f) && QFontDatabase::writingSystems(f).contains(QFontDatabase::Cyrillic)) return f;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// Padding that gives a label the height and baseline the design was drawn with: the
// design's text height comes from the font's Windows ascent and descent, while Qt may use
// the smaller typographic ones (wine's Tahoma asks for those), which would leave every label
// short and its text a little high.
QMargins DesignTextPadding(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    if (!raw.isValid() || os2.size() < 78 || raw.unitsPerEm() <= 0) return {};
    auto u16 = [&os2](int at) { return (static_cast<uint8_t>(os2[at]) << 8) | static_cast<uint8_t>(os2[at + 1]); };
    const double px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    const int winAscent = qRound(px * u16(74) / raw.unitsPerEm());
    const int winDescent = qRound(px * u16(76) / raw.unitsPerEm());
    const QFontMetrics m(font);
    return {0, std::max(0, winAscent - m.ascent()), 0, std::max(0, winDescent - m.descent())};
}

int PixelSize(tk::FontSize size) {
    switch (size) {
    case tk::FontSize::Large: return 32;
    case tk::FontSize::Medium: return 24;
    case tk::FontSize::Normal: break;
    }
    return 11;
}

// The characters a key press offers to an edit's key handler, as the edits always got them:
// printable text, backspace, enter, escape, and Ctrl+letter as its control character (Ctrl+V
// is 22, so a filter that takes digits only also refuses the keyboard paste). Navigation and
// Delete offer nothing and go straight to the edit.
std::u16string OfferedChars(const QKeyEvent& e) {
    switch (e.key()) {
    case Qt::Key_Backspace: return u"\b";
    case Qt::Key_Return:
    case Qt::Key_Enter: return u"\r";
    case Qt::Key_Escape: return u"\x1b";
    default: break;
    }
    const Qt::KeyboardModifiers mods = e.modifiers();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z)
        return std::u16string(1, static_cast<char16_t>(e.key() - Qt::Key_A + 1));
    const QString text = e.text();
    if (text.isEmpty()) return {};
    for (QChar ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) return {};
    return text.toStdU16String();
}

}  // namespace

QString ApplicationTitle(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    name = name.left(name.indexOf(QLatin1Char('.')));
    if (name.isEmpty()) return name;
    return name.left(1) + name.mid(1).toLower();
}

QString WindowFontFamily() {
    static const QString family = FindFontFamily();
    return family;
}

QFont WindowFont(tk::FontSize size) {
    QFont f(WindowFontFamily());
    f.setPixelSize(PixelSize(size));
    return f;
}

void PrepareApplication() {
    // One style everywhere: the layout is in fixed pixels, so it must not follow a desktop theme.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setFont(WindowFont(tk::FontSize::Normal));
}

void ShowErrorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(QCoreApplication::applicationFilePath()), text,
                    QMessageBox::Ok, parent);
    // The text carries what the user typed; it is shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

struct FormView::Binding {
    const ControlDescription* desc = nullptr;  // none for the form itself
    tk::Control* control = nullptr;
    QWidget* widget = nullptr;
    QLabel* caption = nullptr;           // a labelled edit's caption
    std::vector<std::string> memoShown;  // the lines a memo shows
};

FormView::FormView(FormModel& model, std::function<void()> formClose, QWidget* parent)
    : QWidget(parent), model_(model), formClose_(std::move(formClose)) {
    build();
}

FormView::~FormView() {
    delete notifier_;
    notifier_ = nullptr;
    // The model may outlive the view.
    for (auto& b : bindings_) b->control->onPropertyChanged = nullptr;
}

QWidget* FormView::widget(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second->widget;
}

QLabel* FormView::captionLabel(const std::string& editName) const {
    auto it = byName_.find(editName);
    return it == byName_.end() ? nullptr : it->second->caption;
}

void FormView::build() {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(WindowFont(tk::FontSize::Normal));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));  // the button face
    setPalette(pal);
    setAutoFillBackground(true);
    // The design places a group's first controls just under a caption that sits in the frame's
    // top line; Fusion would put the caption above a frame that starts lower.
    setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0 1px; }"));

    auto form = std::make_unique<Binding>();
    form->control = &model_.Form1;
    form->widget = this;
    byName_["Form1"] = form.get();
    bindings_.push_back(std::move(form));

    std::map<std::string, QWidget*> containers{{"Form1", this}};
    for (const ControlDescription& d : WindowDescription()) {
        tk::Control* c = model_.find(d.name);
        auto parent = containers.find(d.parent);
        if (!c || parent == containers.end()) throw std::logic_error(std::string("window view: ") + d.name);
        auto b = std::make_unique<Binding>();
        b->desc = &d;
        b->control = c;
        b->widget = makeWidget(d, parent->second, *b);
        if (b->widget) containers[d.name] = b->widget;
        byName_[d.name] = b.get();
        bindings_.push_back(std::move(b));
    }
    // Created first, so they are already beneath; lowered all the same to say so.
    for (const char* hidden : {"Label8", "Label9", "Label10", "Label11"})
        if (QWidget* w = widget(hidden)) w->lower();

    for (auto& b : bindings_) {
        Binding* raw = b.get();
        raw->control->onPropertyChanged = [this, raw](tk::Control&) { sync(*raw); };
        sync(*raw);
        wireInput(*raw);
    }
    setTabOrder();
}

QWidget* FormView::makeWidget(const ControlDescription& d, QWidget* parent, Binding& b) {
    QWidget* w = nullptr;
    switch (d.kind) {
    case tk::Kind::PageControl: w = new QTabWidget(parent); break;
    case tk::Kind::TabSheet: {
        auto* tabs = qobject_cast<QTabWidget*>(parent);
        if (!tabs) throw std::logic_error(std::string("tab sheet outside a page control: ") + d.name);
        auto* page = new QWidget;
        tabs->addTab(page, Qs(d.text));
        return page;
    }
    case tk::Kind::GroupBox: w = new QGroupBox(parent); break;
    case tk::Kind::Label: {
        auto* l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText);  // texts from the counter are never markup
        l->setFont(WindowFont(d.font));
        l->setContentsMargins(DesignTextPadding(l->font()));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->move(d.bounds.left, d.bounds.top);
        return l;
    }
    case tk::Kind::LabeledEdit: {
        auto* e = new QLineEdit(parent);
        b.caption = new QLabel(parent);
        b.caption->setTextFormat(Qt::PlainText);
        b.caption->setContentsMargins(DesignTextPadding(font()));
        b.caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const tk::Bounds cb = CaptionBounds(d);
        b.caption->move(cb.left, cb.top);
        w = e;
        break;
    }
    case tk::Kind::ComboBox: {
        auto* cb = new QComboBox(parent);
        cb->setEditable(true);
        cb->setInsertPolicy(QComboBox::NoInsert);  // typing never adds an item
        cb->setCompleter(nullptr);                 // nor completes one behind the handler's back
        w = cb;
        break;
    }
    case tk::Kind::CheckBox: w = new QCheckBox(parent); break;
    case tk::Kind::RadioButton: {
        auto* rb = new QRadioButton(parent);
        if (!radios_) {
            radios_ = new QButtonGroup(this);
            radios_->setExclusive(true);
        }
        radios_->addButton(rb);
        w = rb;
        break;
    }
    case tk::Kind::TrackBar: {
        auto* s = new QSlider(Qt::Horizontal, parent);
        s->setTickPosition(QSlider::TicksBelow);
        s->setSingleStep(1);  // arrow keys
        s->setPageStep(2);    // page keys
        w = s;
        break;
    }
    case tk::Kind::Button: w = new QPushButton(parent); break;
    case tk::Kind::Memo: {
        auto* m = new QPlainTextEdit(parent);
        m->setReadOnly(static_cast<tk::Memo*>(b.control)->readOnly());
        m->setTabChangesFocus(true);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setVerticalScrollBarPolicy(d.scrollBars == ScrollBars::Vertical ? Qt::ScrollBarAlwaysOn
                                                                            : Qt::ScrollBarAlwaysOff);
        w = m;
        break;
    }
    case tk::Kind::Timer:
        timer_ = new QTimer(this);
        return nullptr;
    case tk::Kind::Form: return nullptr;
    }
    w->setGeometry(Rect(d.bounds));
    return w;
}

void FormView::wireInput(Binding& b) {
    tk::Control* c = b.control;
    QWidget* w = b.widget;
    switch (c->kind()) {
    case tk::Kind::Button: {
        auto* m = static_cast<tk::Button*>(c);
        connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this, [this, m] { run([m] { m->userClick(); }); });
        break;
    }
    case tk::Kind::CheckBox: {
        auto* m = static_cast<tk::CheckBox*>(c);
        // The model decides the state; show its state whatever the handler did.
        connect(static_cast<QCheckBox*>(w), &QCheckBox::clicked, this, [this, m, &b] {
            run([m] { m->userClick(); });
            sync(b);
        });
        break;
    }
    case tk::Kind::RadioButton: {
        auto* m = static_cast<tk::RadioButton*>(c);
        connect(static_cast<QRadioButton*>(w), &QRadioButton::clicked, this, [this, m] {
            run([m] { m->userClick(); });
            syncAllRadios();
        });
        break;
    }
    case tk::Kind::LabeledEdit: {
        auto* m = static_cast<tk::LabeledEdit*>(c);
        w->installEventFilter(this);
        byEdit_[w] = &b;
        // Typing that passed the key handler, deleting and pasting all end here.
        connect(static_cast<QLineEdit*>(w), &QLineEdit::textEdited, this,
                [this, m](const QString& t) { run([m, &t] { m->setText(t.toStdString()); }); });
        break;
    }
    case tk::Kind::ComboBox: {
        auto* m = static_cast<tk::ComboBox*>(c);
        auto* cb = static_cast<QComboBox*>(w);
        connect(cb, &QComboBox::activated, this, [this, m, cb](int i) {
            run([m, i] { m->userSelect(i); });
            cb->lineEdit()->setCursorPosition(0);  // a chosen item shows from its start
        });
        connect(cb->lineEdit(), &QLineEdit::textEdited, this,
                [this, m](const QString& t) { run([m, &t] { m->userEditText(t.toStdString()); }); });
        break;
    }
    case tk::Kind::TrackBar: {
        auto* m = static_cast<tk::TrackBar*>(c);
        auto* s = static_cast<QSlider*>(w);
        // Every movement notice, the one that ends a drag included; the model's own
        // changes arrive here with signals blocked.
        connect(s, &QSlider::valueChanged, this, [this, m](int v) { run([m, v] { m->userMove(v); }); });
        connect(s, &QSlider::sliderReleased, this, [this, m, s] { run([m, s] { m->userMove(s->value()); }); });
        break;
    }
    case tk::Kind::Memo: {
        auto* m = static_cast<tk::Memo*>(c);
        auto* e = static_cast<QPlainTextEdit*>(w);
        if (m->readOnly()) break;
        connect(e, &QPlainTextEdit::textChanged, this, [m, e, &b] {
            const QString text = e->toPlainText();
            std::vector<std::string> lines;
            if (!text.isEmpty())
                for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
            b.memoShown = lines;
            m->userSetLines(std::move(lines));
        });
        break;
    }
    case tk::Kind::PageControl: {
        // Keeps the model's page index what the user sees; no handler is attached to it.
        auto* m = static_cast<tk::PageControl*>(c);
        connect(static_cast<QTabWidget*>(w), &QTabWidget::currentChanged, this,
                [m](int i) { m->setActivePageIndex(i); });
        break;
    }
    case tk::Kind::Timer: {
        auto* m = static_cast<tk::Timer*>(c);
        connect(timer_, &QTimer::timeout, this, [this, m] { run([m] { m->tick(); }); });
        break;
    }
    case tk::Kind::Form:
    case tk::Kind::TabSheet:
    case tk::Kind::GroupBox:
    case tk::Kind::Label: break;
    }
}

void FormView::setTabOrder() {
    // Within each container by its tab position; a container's own controls follow it.
    std::vector<QWidget*> chain;
    std::function<void(const std::string&)> walk = [&](const std::string& parent) {
        std::vector<const ControlDescription*> rows;
        for (const ControlDescription& d : WindowDescription())
            if (parent == d.parent && d.tabOrder >= 0) rows.push_back(&d);
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ControlDescription* a, const ControlDescription* b) { return a->tabOrder < b->tabOrder; });
        for (const ControlDescription* d : rows) {
            if (d->kind == tk::Kind::GroupBox) {
                walk(d->name);
                continue;
            }
            chain.push_back(widget(d->name));
            if (d->kind == tk::Kind::PageControl)
                for (const std::string& page : d->items) walk(page);
        }
    };
    walk("Form1");
    for (size_t i = 1; i < chain.size(); ++i)
        if (chain[i - 1] && chain[i]) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void FormView::syncAllRadios() {
    for (auto& b : bindings_)
        if (b->control->kind() == tk::Kind::RadioButton) sync(*b);
}

void FormView::sync(Binding& b) {
    tk::Control& c = *b.control;
    QWidget* w = b.widget;
    const QString text = Qs(c.text());

    switch (c.kind()) {
    case tk::Kind::Form:
        setWindowTitle(text);
        return;
    case tk::Kind::Timer: {
        auto& m = static_cast<tk::Timer&>(c);
        timer_->setInterval(m.interval());
        if (!m.enabled())
            timer_->stop();
        else if (!timer_->isActive())
            timer_->start();
        return;
    }
    case tk::Kind::TabSheet: {
        auto* tabs = static_cast<QTabWidget*>(widget("pcPass"));
        if (tabs) tabs->setTabText(tabs->indexOf(w), text);
        return;
    }
    default: break;
    }

    const QSignalBlocker block(w);
    switch (c.kind()) {
    case tk::Kind::PageControl: {
        auto* tabs = static_cast<QTabWidget*>(w);
        const int i = static_cast<tk::PageControl&>(c).activePageIndex();
        if (i >= 0 && i < tabs->count() && i != tabs->currentIndex()) tabs->setCurrentIndex(i);
        break;
    }
    case tk::Kind::GroupBox: static_cast<QGroupBox*>(w)->setTitle(text); break;
    case tk::Kind::Label: {
        auto* l = static_cast<QLabel*>(w);
        // Labels size themselves to their text.
        if (l->text() != text || l->size() != l->sizeHint()) {
            l->setText(text);
            l->adjustSize();
        }
        break;
    }
    case tk::Kind::LabeledEdit: {
        auto& m = static_cast<tk::LabeledEdit&>(c);
        auto* e = static_cast<QLineEdit*>(w);
        if (e->text() != text) e->setText(text);  // leaves the cursor alone while typing
        const QString caption = Qs(m.caption());
        if (b.caption->text() != caption || b.caption->size() != b.caption->sizeHint()) {
            b.caption->setText(caption);
            b.caption->adjustSize();
        }
        SetShown(b.caption, c.visible());
        break;
    }
    case tk::Kind::ComboBox: {
        auto& m = static_cast<tk::ComboBox&>(c);
        auto* cb = static_cast<QComboBox*>(w);
        QStringList items;
        for (const std::string& item : m.items()) items << Qs(item);
        bool same = cb->count() == items.size();
        for (int i = 0; same && i < cb->count(); ++i) same = cb->itemText(i) == items[i];
        if (!same) {
            cb->clear();
            cb->addItems(items);
        }
        const int cursor = cb->lineEdit()->cursorPosition();
        const QString before = cb->currentText();
        if (cb->currentIndex() != m.itemIndex()) cb->setCurrentIndex(m.itemIndex());
        if (cb->currentText() != text) cb->setEditText(text);
        // Text the user is typing keeps its cursor; a new choice shows from its start, as the
        // narrow boxes would otherwise show only the end of "RS485(COM)".
        cb->lineEdit()->setCursorPosition(before == text ? cursor : 0);
        break;
    }
    case tk::Kind::CheckBox: {
        auto* cb = static_cast<QCheckBox*>(w);
        cb->setText(text);
        cb->setChecked(static_cast<tk::CheckBox&>(c).checked());
        break;
    }
    case tk::Kind::RadioButton: {
        auto* rb = static_cast<QRadioButton*>(w);
        rb->setText(text);
        const bool checked = static_cast<tk::RadioButton&>(c).checked();
        if (rb->isChecked() != checked) {
            // An exclusive group will not uncheck its checked button; the model may.
            const QSignalBlocker blockGroup(radios_);
            radios_->setExclusive(checked);
            rb->setChecked(checked);
            radios_->setExclusive(true);
        }
        break;
    }
    case tk::Kind::TrackBar: {
        auto& m = static_cast<tk::TrackBar&>(c);
        auto* s = static_cast<QSlider*>(w);
        s->setRange(m.min(), m.max());
        s->setTickInterval(m.frequency());
        s->setValue(m.position());
        break;
    }
    case tk::Kind::Button: static_cast<QPushButton*>(w)->setText(text); break;
    case tk::Kind::Memo: {
        auto* e = static_cast<QPlainTextEdit*>(w);
        const std::vector<std::string>& lines = static_cast<tk::Memo&>(c).lines();
        const bool appended = lines.size() >= b.memoShown.size() &&
                              std::equal(b.memoShown.begin(), b.memoShown.end(), lines.begin());
        if (appended) {
            for (size_t i = b.memoShown.size(); i < lines.size(); ++i) e->appendPlainText(Qs(lines[i]));
        } else {
            QStringList all;
            for (const std::string& line : lines) all << Qs(line);
            e->setPlainText(all.join(QLatin1Char('\n')));
        }
        b.memoShown = lines;
        break;
    }
    case tk::Kind::Form:
    case tk::Kind::Timer:
    case tk::Kind::TabSheet: break;
    }
    SetShown(w, c.visible());
}

std::u16string FormView::offerToKeyHandler(QObject* edit, const std::u16string& offered) {
    auto* model = static_cast<tk::LabeledEdit*>(byEdit_.at(edit)->control);
    std::u16string accepted;
    if (!run([&] {
            for (char16_t ch : offered)
                if (const char16_t a = model->filterKey(ch)) accepted += a;
        }))
        accepted.clear();
    return accepted;
}

bool FormView::eventFilter(QObject* watched, QEvent* event) {
    const bool key = event->type() == QEvent::KeyPress && !passingKey_;
    const bool composed = event->type() == QEvent::InputMethod;
    if ((!key && !composed) || !byEdit_.count(watched)) return QWidget::eventFilter(watched, event);

    if (composed) {
        // Text committed by an input method is typed text too.
        auto* im = static_cast<QInputMethodEvent*>(event);
        if (im->commitString().isEmpty()) return false;
        const std::u16string offered = im->commitString().toStdU16String();
        const std::u16string accepted = offerToKeyHandler(watched, offered);
        if (accepted != offered) {
            QString text;
            for (char16_t ch : accepted)
                if (ch >= 0x20 && ch != 0x7F) text += QChar(ch);
            im->setCommitString(text, im->replacementStart(), im->replacementLength());
        }
        return false;
    }

    const std::u16string offered = OfferedChars(*static_cast<QKeyEvent*>(event));
    if (offered.empty()) return false;
    const std::u16string accepted = offerToKeyHandler(watched, offered);
    if (accepted.empty()) return true;  // discarded: the edit never sees the key
    if (accepted == offered) return false;     // the edit inserts, deletes or pastes

    // The handler put other characters in place of the typed ones: type those instead.
    // Control characters it substituted have no key to stand for and are dropped.
    QString text;
    for (char16_t ch : accepted)
        if (ch >= 0x20 && ch != 0x7F) text += QChar(ch);
    if (!text.isEmpty()) {
        QKeyEvent replacement(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        passingKey_ = true;
        QCoreApplication::sendEvent(watched, &replacement);
        passingKey_ = false;
    }
    return true;
}

void FormView::closeEvent(QCloseEvent* event) {
    if (closed_ || !formClose_) {
        event->accept();
        return;
    }
    // A bad address keeps the window open; the user corrects it and closes again.
    if (run(formClose_)) {
        closed_ = true;
        event->accept();
    } else {
        event->ignore();
    }
}

bool FormView::run(const std::function<void()>& call) {
    try {
        call();
        return true;
    } catch (const tk::EConvertError& e) {
        showError(QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        // Nothing may cross Qt's event loop; the box is what the user always got.
        showError(QString::fromStdString(e.what()));
    } catch (...) {
        showError(QString());
    }
    return false;
}

void FormView::showError(const QString& text) {
    if (errorBox_)
        errorBox_(ApplicationTitle(QCoreApplication::applicationFilePath()), text);
    else
        ShowErrorBox(this, text);
}

bool FormView::grabTab(int index, const QString& pngPath) {
    auto* tabs = static_cast<QTabWidget*>(widget("pcPass"));
    if (!tabs || index < 0 || index >= tabs->count()) return false;
    const int shown = tabs->currentIndex();
    bool saved = false;
    {
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(index);
        saved = grab().save(pngPath, "PNG");
        tabs->setCurrentIndex(shown);
    }
    return saved;
}

void FormView::watchDeviceChanges(std::function<void()> onChange) {
    delete notifier_;
    notifier_ = nullptr;
    monitor_ = std::make_unique<links::DeviceMonitor>();
    if (monitor_->fd() < 0) return;  // no udev here: nothing is noticed
    notifier_ = new QSocketNotifier(monitor_->fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this, onChange = std::move(onChange)] {
        run([&] {
            if (monitor_->drain() > 0) onChange();
        });
    });
}

std::unique_ptr<FormView> MakeMainWindow(TForm1& form) {
    return std::make_unique<FormView>(form, [&form] { form.FormClose(); });
}

}  // namespace ui::qt
