/*
 * Builds the window's widgets from the model through one adapter per control, then sends every
 * entry from Qt into the model through the window session, which runs the call off the window's
 * thread and holds input meanwhile. build makes all adapters in description order and records each
 * by name. Only then does it give each one the session's sync gate and attach it, and then it sets
 * the tab chain. While the session is busy, an application-wide event filter takes user input
 * meant for this window or its popups and hands a copy to the session to replay later; closing is
 * deferred the same way. The destructor stops the session before the adapters go.
 */
#include "FormView.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include "ui/DescriptionWalk.h"
#include "ui/PP_Conf.h"
#include "ui/WindowDescription.h"
#include "ui/qt/Accessibility.h"
#include "ui/qt/FrameOnTop.h"
#include "ui/qt/ControlAdapters.h"
#include "ui/qt/ErrorBox.h"
#include "ui/qt/Fonts.h"

namespace ui::qt {

FormView::FormView(FormModel& model, std::function<void()> formClose, QWidget* parent)
    : QWidget(parent), model_(model), formClose_(std::move(formClose)) {
    build();
    // Installed on the application, not the window, so input to a popup that is its own top-level
    // window, such as a combo box's list, also passes through eventFilter.
    qApp->installEventFilter(this);
}

FormView::~FormView() {
    qApp->removeEventFilter(this);
    // A handler still under way ends first; what it changed is no longer shown.
    session_.stop();
    // Deleted after the session has stopped, so a readable descriptor can no longer start an entry
    // during teardown.
    delete notifier_;
    notifier_ = nullptr;
    // The adapters unhook from the model and drop their connections before the widgets go.
    adapters_.clear();
}

// Names missing from byName_, including any asked for before build has recorded them, give
// nullptr.
QWidget* FormView::widget(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second->widget();
}

QLabel* FormView::captionLabel(const std::string& editName) const {
    auto it = byName_.find(editName);
    return it == byName_.end() ? nullptr : it->second->caption();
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

    AdapterContext context;
    context.window = this;
    // Entries go through run, so an error ends the call and is shown; ticks go through runTick
    // instead.
    context.entry = [this](const std::function<void()>& call) { return run(call); };
    context.tick = [this](const std::function<void()>& call) { return session_.runTick(call); };
    // Parented to the window; being exclusive, checking one radio button unchecks the others,
    // which is why syncRadios refreshes every radio adapter and not just one.
    context.radios = new QButtonGroup(this);
    context.radios->setExclusive(true);
    context.syncRadios = [this] { syncAll(tk::Kind::RadioButton); };

    // Recorded first under "Form1", so widget("Form1") gives the window itself.
    adapters_.push_back(MakeFormAdapter(model_.Form1, this));
    byName_["Form1"] = adapters_.back().get();

    // A later control with the same name would replace the earlier entry in byName_. The timer has
    // no widget, so it is picked out through object(); qobject_cast gives nullptr if that object
    // is not a QTimer.
    WalkDescription(model_, static_cast<QWidget*>(this), [&](const ControlDescription& d, tk::Control& c, QWidget* parent) {
        adapters_.push_back(MakeAdapter(d, c, parent, context));
        ControlAdapter* a = adapters_.back().get();
        byName_[d.name] = a;
        if (d.kind == tk::Kind::Timer) timer_ = qobject_cast<QTimer*>(a->object());
        return a->widget();
    });
    for (const ControlDescription& d : WindowDescription()) {
        QWidget* w = widget(d.name);
        if (!w) continue;
        DescribeForScreenReaders(*w, d.name);
        // A memo's text area would cover edges of its frame at fractional scale factors.
        if (auto* framed = qobject_cast<QFrame*>(w); framed && d.kind == tk::Kind::Memo) KeepFrameOnTop(*framed);
    }
    // Created first, so they are already beneath; lowered all the same to say so.
    for (const ControlDescription& d : WindowDescription())
        if (QWidget* w = d.neverSeen ? widget(d.name) : nullptr) w->lower();

    // Done after the whole walk, so an adapter's first mirroring happens with every widget and
    // adapter already in place.
    for (auto& a : adapters_) {
        a->setGate(session_.syncGate());
        a->attach();
    }
    setTabOrder();
}

// A name without a widget breaks the chain: for A, B (missing), C, the B steps are skipped and
// `before` becomes nullptr, so C is not linked after A.
void FormView::setTabOrder() {
    QWidget* before = nullptr;
    for (const std::string& name : TabChain()) {
        QWidget* w = widget(name);
        if (before && w) QWidget::setTabOrder(before, w);
        before = w;
    }
}

void FormView::syncAll(tk::Kind kind) {
    for (auto& a : adapters_)
        if (a->control().kind() == kind) a->refresh();
}

// closed_ lets a second close after a successful FormClose be accepted without running FormClose
// again.
void FormView::closeEvent(QCloseEvent* event) {
    if (closed_ || !formClose_) {
        event->accept();
        return;
    }
    if (busy()) {
        // Closed once the handler under way has ended, as its queue would have done it.
        event->ignore();
        session_.holdView([this] { close(); });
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

// then runs whether or not the close was accepted, since close()'s result is not looked at.
void FormView::closeThen(std::function<void()> then) {
    auto closeAndThen = [this, then = std::move(then)] {
        close();
        if (then) then();
    };
    if (busy())
        session_.holdView(std::move(closeAndThen));
    else
        closeAndThen();
}

bool FormView::run(const std::function<void()>& call) { return session_.run(call); }

bool FormView::busy() const { return session_.busy(); }

std::function<void()> FormView::linkWaitHook() const { return session_.linkWaitHook(); }

// Queued, so step runs from the window thread's event loop even when this is called from another
// thread.
void FormView::wakeWindowThread(std::function<void()> step) {
    // Dropped with the window, should it go first.
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

bool FormView::onWindowThread() const { return QThread::currentThread() == thread(); }

void FormView::showBusy(bool busy) {
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void FormView::showError(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (errorBox_)
        errorBox_(ApplicationTitle(QCoreApplication::applicationFilePath()), shown);
    else
        ShowErrorBox(this, shown);
}

// For example, a combo box's list: its window() is the popup, whose parent widget is the combo box
// inside this window.
bool FormView::holdsInputFor(QObject* watched) const {
    if (!watched->isWidgetType()) return false;
    // The window's own widgets and its popups (a combo box's list).
    const QWidget* top = static_cast<QWidget*>(watched)->window();
    return top == this || (top->parentWidget() && (top->parentWidget() == this || isAncestorOf(top->parentWidget())));
}

bool FormView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
        break;
    default: return false;
    }
    // Returning false lets the event through; only input kinds reach this point, and only while
    // busy.
    if (!busy() || !holdsInputFor(watched)) return false;
    // A bare move over the window changes nothing of the model; it may go by.
    if (event->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) return false;
    // The widget may be gone by then.
    session_.holdInput([target = QPointer<QObject>(watched), held = std::shared_ptr<QEvent>(event->clone())] {
        if (target) QCoreApplication::sendEvent(target, held.get());
    });
    // true swallows the original; the clone is sent when the session releases held input.
    return true;
}

// Takes the last page control in the description. Signals are blocked, so the model is not told of
// either tab switch; the old tab is restored before the blocker ends.
bool FormView::grabTab(int index, const QString& pngPath) {
    QTabWidget* tabs = nullptr;
    for (const ControlDescription& d : WindowDescription())
        if (d.kind == tk::Kind::PageControl) tabs = qobject_cast<QTabWidget*>(widget(d.name));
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

// Each call replaces the previous watch; a negative fd only removes it. Readable data is handled
// through run, so errors are shown and busy rules apply.
void FormView::watchDescriptor(int fd, std::function<void()> onReadable) {
    delete notifier_;
    notifier_ = nullptr;
    if (fd < 0) return;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this,
            [this, onReadable = std::move(onReadable)] { run(onReadable); });
}

// The hook lets the model hand the running handler off the window's thread before it waits on a
// link.
std::unique_ptr<FormView> MakeMainWindow(TForm1& form) {
    auto view = std::make_unique<FormView>(form, [&form] { form.FormClose(); });
    form.setLinkWaitHook(view->linkWaitHook());
    return view;
}

}  // namespace ui::qt
