// The Qt 6 view of the form model: one widget per control at its designed bounds, mirroring
// every property change of the model and turning the user's input into model calls. It
// decides nothing itself; the model and TForm1's handlers do.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QFont>
#include <QString>
#include <QWidget>

#include "ui/FormModel.h"
#include "ui/WindowDescription.h"

class QButtonGroup;
class QLabel;
class QSocketNotifier;
class QTimer;

namespace links {
class DeviceMonitor;
}

namespace ui {
class TForm1;
}

namespace ui::qt {

// The title of the error box: the executable's file name up to its first dot, every character
// after the first in lower case ("PP_Conf.exe" gives "Pp_conf", "pp_conf" stays "pp_conf").
QString ApplicationTitle(const QString& executablePath);

// The family of the window's texts: Tahoma when it is installed or wine's copy is there, else
// the closest sans with Cyrillic.
QString WindowFontFamily();
// Tahoma 8, 18 or 24 point at 96 dpi, as pixel sizes so the layout does not follow the
// screen's dpi.
QFont WindowFont(tk::FontSize size);

// Style and application font; call once after the QApplication is made.
void PrepareApplication();

// The stop-icon box with one OK button and the application's title; the text stays plain.
void ShowErrorBox(QWidget* parent, const QString& text);

class FormView : public QWidget {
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

    // Watches the system's device add/remove notices; each batch runs onChange.
    void watchDeviceChanges(std::function<void()> onChange);

    // The outermost entry from Qt into the model: a conversion error (or any other error of
    // ours) ends the call and is shown in the error box; the program goes on. false then.
    bool run(const std::function<void()>& call);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding;

    void build();
    QWidget* makeWidget(const ControlDescription& d, QWidget* parent, Binding& b);
    void wireInput(Binding& b);
    void setTabOrder();
    void sync(Binding& b);
    void syncAllRadios();
    void showError(const QString& text);
    // The characters the edit's key handler lets through, in order; none when it failed.
    std::u16string offerToKeyHandler(QObject* edit, const std::u16string& offered);

    FormModel& model_;
    std::function<void()> formClose_;
    ErrorBox errorBox_;
    bool closed_ = false;
    bool passingKey_ = false;
    std::vector<std::unique_ptr<Binding>> bindings_;
    std::map<std::string, Binding*> byName_;
    std::map<QObject*, Binding*> byEdit_;
    QButtonGroup* radios_ = nullptr;
    QTimer* timer_ = nullptr;
    std::unique_ptr<links::DeviceMonitor> monitor_;
    QSocketNotifier* notifier_ = nullptr;
};

// The main window for TForm1: closing it runs FormClose.
std::unique_ptr<FormView> MakeMainWindow(TForm1& form);

}  // namespace ui::qt
