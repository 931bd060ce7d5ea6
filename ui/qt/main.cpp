// pp_conf: the configuration tool's entry. Options in ui/StartOptions.h; the window's run
// always returns 0.
#include <cstdio>
#include <exception>
#include <memory>

#include <QApplication>

#include "links/Comport.h"
#include "links/linux/FtdiLinux.h"
#include "protocol/Clock.h"
#include "ui/ConfigLocation.h"
#include "ui/PP_Conf.h"
#include "ui/StartOptions.h"
#include "ui/qt/FormView.h"
#include "ui/qt/Session.h"

int main(int argc, char** argv) {
    const ui::StartOptions options = ui::ParseStartOptions(argc, argv);
    if (!options.answer.empty()) return std::fputs(options.answer.c_str(), stdout) < 0 ? 1 : 0;
    ui::qt::CatchEndSignals();
    QApplication app(argc, argv);
    ui::qt::PrepareApplication();
    ui::qt::TakeDesktopIdentity();

    // The FTDI backend is chosen here, once: converters behind the kernel's USB-serial driver.
    links::LinuxFtdiDriver ftdi;
    proto::SystemClock clock;

    // The window goes before the form it shows: the view unhooks itself from the model.
    std::unique_ptr<ui::TForm1> form;
    std::unique_ptr<ui::qt::FormView> window;
    try {
        form = std::make_unique<ui::TForm1>(ui::Environment{ftdi, clock, links::PortSources::FromEnvironment(),
                                                           ui::ConfigIniPath(options.userConfig)});
        window = ui::qt::MakeMainWindow(*form);
        window->watchDeviceChanges([&form] { form->WMDeviceChange(); });
        ui::qt::CloseOnEndSignals(*window);
    } catch (const std::exception& e) {
        ui::qt::ShowErrorBox(nullptr, QString::fromStdString(e.what()));
        return 0;
    } catch (...) {
        ui::qt::ShowErrorBox(nullptr, QString());
        return 0;
    }
    window->show();
    QApplication::exec();
    window.reset();
    return 0;
}
