#include "FormView.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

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

#include "ui/HandlerThread.h"
#include "ui/PP_Conf.h"
#include "ui/WindowDescription.h"
#include "ui/qt/Accessibility.h"
#include "ui/qt/FrameOnTop.h"
#include "ui/qt/ControlAdapters.h"
#include "ui/qt/ErrorBox.h"
#include "ui/qt/Fonts.h"
#include "ui/toolkit/Convert.h"

namespace ui::qt {

FormView::FormView(FormModel& model, std::function<void()> formClose, QWidget* parent)
    : QWidget(parent), model_(model), formClose_(std::move(formClose)) {
    // The end of a handler that went on alone is told on its thread; the window takes it on its own.
    handlers_ = std::make_shared<HandlerThread>(
        [this] { QMetaObject::invokeMethod(this, [this] { handlerEnded(); }, Qt::QueuedConnection); });
    build();
    qApp->installEventFilter(this);
}

FormView::~FormView() {
    qApp->removeEventFilter(this);
    // A handler still under way ends first; what it changed is no longer shown.
    handlers_.reset();
    delete notifier_;
    notifier_ = nullptr;
    // The adapters unhook from the model and drop their connections before the widgets go.
    adapters_.clear();
}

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
    context.entry = [this](const std::function<void()>& call) { return run(call); };
    context.tick = [this](const std::function<void()>& call) { return runTick(call); };
    context.radios = new QButtonGroup(this);
    context.radios->setExclusive(true);
    context.syncRadios = [this] { syncAll(tk::Kind::RadioButton); };

    adapters_.push_back(MakeFormAdapter(model_.Form1, this));
    byName_["Form1"] = adapters_.back().get();

    std::map<std::string, QWidget*> containers{{"Form1", this}};
    for (const ControlDescription& d : WindowDescription()) {
        tk::Control* c = model_.find(d.name);
        auto parent = containers.find(d.parent);
        if (!c || parent == containers.end()) throw std::logic_error(std::string("window view: ") + d.name);
        adapters_.push_back(MakeAdapter(d, *c, parent->second, context));
        ControlAdapter* a = adapters_.back().get();
        if (QWidget* w = a->widget()) containers[d.name] = w;
        if (d.kind == tk::Kind::Timer) timer_ = qobject_cast<QTimer*>(a->object());
        byName_[d.name] = a;
    }
    for (const ControlDescription& d : WindowDescription()) {
        QWidget* w = widget(d.name);
        if (!w) continue;
        DescribeForScreenReaders(*w, d.name);
        // A memo's text area would cover edges of its frame at fractional scale factors.
        if (auto* framed = qobject_cast<QFrame*>(w); framed && d.kind == tk::Kind::Memo) KeepFrameOnTop(*framed);
    }
    // Created first, so they are already beneath; lowered all the same to say so.
    for (const char* hidden : {"Label8", "Label9", "Label10", "Label11"})
        if (QWidget* w = widget(hidden)) w->lower();

    for (auto& a : adapters_) {
        a->setGate([this](ControlAdapter& adapter) { return deferSync(adapter); });
        a->attach();
    }
    setTabOrder();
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

void FormView::syncAll(tk::Kind kind) {
    for (auto& a : adapters_)
        if (a->control().kind() == kind) a->refresh();
}

void FormView::closeEvent(QCloseEvent* event) {
    if (closed_ || !formClose_) {
        event->accept();
        return;
    }
    if (busy()) {
        // Closed once the handler under way has ended, as its queue would have done it.
        event->ignore();
        held_.hold(HeldCalls::Kind::View, [this] { close(); });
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

void FormView::closeThen(std::function<void()> then) {
    auto closeAndThen = [this, then = std::move(then)] {
        close();
        if (then) then();
    };
    if (busy())
        held_.hold(HeldCalls::Kind::View, std::move(closeAndThen));
    else
        closeAndThen();
}

bool FormView::run(const std::function<void()>& call) {
    if (busy()) {
        held_.hold(HeldCalls::Kind::Model, call);
        return true;
    }
    return runNow(call);
}

bool FormView::runTick(const std::function<void()>& call) {
    if (busy()) {
        // Ticks that come meanwhile make one, as a timer's messages do in a queue.
        held_.hold(HeldCalls::Kind::Tick, call);
        return true;
    }
    return runNow(call);
}

bool FormView::busy() const { return handlers_ && handlers_->away(); }

std::function<void()> FormView::linkWaitHook() const {
    return [handlers = std::weak_ptr<HandlerThread>(handlers_)] {
        if (auto h = handlers.lock()) h->letGo();
    };
}

bool FormView::deferSync(ControlAdapter& adapter) {
    if (QThread::currentThread() == thread() && !busy()) return false;
    pending_.add(&adapter);
    return true;
}

void FormView::handlerEnded() {
    if (!handlers_ || !handlers_->away()) return;
    try {
        handlers_->finish();
        pending_.syncAll();
    } catch (const std::exception& e) {
        pending_.syncAll();
        unsetCursor();
        showError(QString::fromStdString(e.what()));
    } catch (...) {
        pending_.syncAll();
        unsetCursor();
        showError(QString());
    }
    if (busy()) return;
    unsetCursor();
    replayHeld();
}

void FormView::replayHeld() {
    held_.replay([this] { return !busy(); }, [this](const std::function<void()>& call) { runNow(call); });
}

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
    if (!busy() || !holdsInputFor(watched)) return false;
    // A bare move over the window changes nothing of the model; it may go by.
    if (event->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) return false;
    // The widget may be gone by then.
    held_.hold(HeldCalls::Kind::View, [target = QPointer<QObject>(watched), held = std::shared_ptr<QEvent>(event->clone())] {
        if (target) QCoreApplication::sendEvent(target, held.get());
    });
    return true;
}

bool FormView::runNow(const std::function<void()>& call) {
    try {
        // A handler that went on alone is still changing the model: what it changed so far is
        // shown once it has ended.
        if (handlers_->run(call))
            pending_.syncAll();
        else
            setCursor(Qt::BusyCursor);
        return true;
    } catch (const tk::EConvertError& e) {
        pending_.syncAll();
        showError(QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        pending_.syncAll();
        // Nothing may cross Qt's event loop; the box is what the user always got.
        showError(QString::fromStdString(e.what()));
    } catch (...) {
        pending_.syncAll();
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

void FormView::watchDescriptor(int fd, std::function<void()> onReadable) {
    delete notifier_;
    notifier_ = nullptr;
    if (fd < 0) return;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this,
            [this, onReadable = std::move(onReadable)] { run(onReadable); });
}

std::unique_ptr<FormView> MakeMainWindow(TForm1& form) {
    auto view = std::make_unique<FormView>(form, [&form] { form.FormClose(); });
    form.setLinkWaitHook(view->linkWaitHook());
    return view;
}

}  // namespace ui::qt
