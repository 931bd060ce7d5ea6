// pp_conf: the configuration tool's entry. Options in ui/StartOptions.h; the window's run
// always returns 0, a trace file that cannot be opened ends it with 2 before it starts.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <QApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include "links/DeviceMonitor.h"
#include "links/FtdiDriver.h"
#include "texts/Texts.h"
#include "ui/DeviceWatch.h"
#include "ui/PP_Conf.h"
#include "ui/ProgramStart.h"
#include "ui/StartOptions.h"
#include "ui/qt/ErrorBox.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/FormView.h"
#include "ui/qt/QtTranslations.h"
#include "ui/qt/Session.h"

int main(int argc, char** argv) {
    const ui::StartOptions options = ui::ParseStartOptions(argc, argv);
    if (!options.answer.empty()) return std::fputs(options.answer.c_str(), stdout) < 0 ? 1 : 0;
    if (!options.error.empty()) {
        std::fputs(options.error.c_str(), stderr);
        return 2;
    }
    ui::qt::CatchEndSignals();
    QApplication app(argc, argv);
    ui::qt::PrepareApplication();
    const std::unique_ptr<QTranslator> qtTexts = ui::qt::InstallQtTranslations(options.language);
    ui::qt::TakeDesktopIdentity();

    ui::FrameTrace trace;
    if (!trace.open(options.tracePath, options.tracePath)) {
        const std::string message = texts::Text(texts::Msg::UsageTraceCannotOpen, {options.tracePath, std::strerror(errno)});
        std::fprintf(stderr, "pp_conf: %s\n", message.c_str());
        return 2;
    }

    // The FTDI backend is chosen here, once: the system's own.
    const std::unique_ptr<links::FtdiDriver> ftdi = links::MakeFtdiDriver();

    // The window goes before the form it shows and the watch it listens to: the view unhooks
    // itself from the model.
    std::unique_ptr<ui::WindowParts> parts;
    std::unique_ptr<ui::qt::FormView> window;
    try {
        parts = std::make_unique<ui::WindowParts>(*ftdi, options.userConfig, trace);
        window = ui::qt::MakeMainWindow(parts->form());
        // A saved acceptance report opens in the system's browser, from the window's thread.
        parts->form().acceptance().setOpenPage([](const std::string& page) {
            QMetaObject::invokeMethod(
                qApp, [url = QUrl::fromLocalFile(QString::fromStdString(page))] { QDesktopServices::openUrl(url); },
                Qt::QueuedConnection);
        });
        ui::DeviceWatch& devices = parts->watchDevices();
        window->watchDescriptor(devices.monitor().fd(), [&devices] { devices.onReadable(); });
        ui::qt::CloseOnEndSignals(*window);
    } catch (const std::exception& e) {
        ui::qt::GiveWindowsTheIcon();
        ui::qt::ShowErrorBox(nullptr, QString::fromStdString(e.what()));
        return 0;
    } catch (...) {
        ui::qt::GiveWindowsTheIcon();
        ui::qt::ShowErrorBox(nullptr, QString());
        return 0;
    }
    window->show();
    // The window on the screen first; its icon follows in the loop's first turn.
    QTimer::singleShot(0, &app, [] { ui::qt::GiveWindowsTheIcon(); });
    QApplication::exec();
    window.reset();
    return 0;
}
