// The Qt 6 view of the form model: one widget per control at its designed bounds, mirroring
// every property change of the model and turning the user's input into model calls. It
// decides nothing itself; the model and TForm1's handlers do.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/FormModel.h"
#include "ui/WindowSession.h"

class QLabel;
class QSocketNotifier;
class QTimer;

class QEvent;

namespace ui {
class TForm1;
}

namespace ui::qt {

class ControlAdapter;

class FormView : public QWidget, private SessionHost {
    Q_OBJECT

public:
    // (title, text) of an error box; replaceable so tests can see the box without a modal loop.
    using ErrorBox = std::function<void(const QString& title, const QString& text)>;

    // Builds the widgets for the model; formClose runs when the user closes the window and
    // may throw the conversion error, which keeps the window open. Not shown yet.
    explicit FormView(FormModel& model, std::function<void()> formClose = {}, QWidget* parent = nullptr);
    ~FormView() override;

    // The widget of a control by its name (a QTabWidget page for a tab sheet), or nullptr.
    QWidget* widget(const std::string& name) const;
    // The caption label of a labelled edit, or nullptr.
    QLabel* captionLabel(const std::string& editName) const;
    QTimer* timer() const { return timer_; }

    // Shows that tab and writes a PNG of the whole window; the shown tab is restored.
    bool grabTab(int index, const QString& pngPath);

    void setErrorBox(ErrorBox box) { errorBox_ = std::move(box); }

    // The event loop watches fd for the window's side (the device-change watch): each time it
    // can be read, onReadable runs as an entry from the event loop. A negative fd watches
    // nothing.
    void watchDescriptor(int fd, std::function<void()> onReadable);

    // The outermost entry from Qt into the model: a conversion error (or any other error of
    // ours) ends the call and is shown in the error box; the program goes on. false then.
    // The call runs off the window's thread; one that comes to wait on a link goes on there
    // while the window paints and moves, and true is returned at once (busy() until it ends).
    // An entry while one is under way is held and made after it, in order.
    bool run(const std::function<void()>& call);

    // A handler is under way off the window's thread: the cursor is busy, and input and timer
    // ticks are held for the window until it has ended.
    bool busy() const;
    // For the model to call just before it waits on a link (TForm1's link-wait hook): from there
    // the handler goes on without the window's thread. Harmless once the view is gone.
    std::function<void()> linkWaitHook() const;

    // Closes the window as the user's close does, then calls then: once the handler under way,
    // if any, has ended, so that the close step is never skipped by a program that ends.
    void closeThen(std::function<void()> then);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool holdsInputFor(QObject* watched) const;

    void build();
    void setTabOrder();
    void syncAll(tk::Kind kind);

    // SessionHost
    void wakeWindowThread(std::function<void()> step) override;
    bool onWindowThread() const override;
    void showBusy(bool busy) override;
    void showError(const std::string& text) override;

    FormModel& model_;
    std::function<void()> formClose_;
    ErrorBox errorBox_;
    bool closed_ = false;
    std::vector<std::unique_ptr<ControlAdapter>> adapters_;
    std::map<std::string, ControlAdapter*> byName_;
    QTimer* timer_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;

    WindowSession session_{*this};
};

// The main window for TForm1: closing it runs FormClose.
std::unique_ptr<FormView> MakeMainWindow(TForm1& form);

}  // namespace ui::qt
