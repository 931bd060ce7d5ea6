#include "FormView.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>

#include "ui/PP_Conf.h"
#include "ui/WindowDescription.h"
#include "ui/qt/ControlAdapters.h"
#include "ui/qt/ErrorBox.h"
#include "ui/qt/Fonts.h"
#include "ui/toolkit/Convert.h"

namespace ui::qt {

FormView::FormView(FormModel& model, std::function<void()> formClose, QWidget* parent)
    : QWidget(parent), model_(model), formClose_(std::move(formClose)) {
    build();
}

FormView::~FormView() {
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
    // The design places a group's first controls just under a caption that sits in the frame's
    // top line; Fusion would put the caption above a frame that starts lower.
    setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0 1px; }"));

    AdapterContext context;
    context.window = this;
    context.entry = [this](const std::function<void()>& call) { return run(call); };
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
    // Created first, so they are already beneath; lowered all the same to say so.
    for (const char* hidden : {"Label8", "Label9", "Label10", "Label11"})
        if (QWidget* w = widget(hidden)) w->lower();

    for (auto& a : adapters_) a->attach();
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
        if (a->control().kind() == kind) a->sync();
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

void FormView::watchDescriptor(int fd, std::function<void()> onReadable) {
    delete notifier_;
    notifier_ = nullptr;
    if (fd < 0) return;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this,
            [this, onReadable = std::move(onReadable)] { run(onReadable); });
}

std::unique_ptr<FormView> MakeMainWindow(TForm1& form) {
    return std::make_unique<FormView>(form, [&form] { form.FormClose(); });
}

}  // namespace ui::qt
