// pp_conf: the configuration tool's entry. No arguments; always returns 0.
#include <exception>
#include <memory>

#include <QApplication>

#include "links/Comport.h"
#include "links/linux/FtdiLinux.h"
#include "protocol/Clock.h"
#include "ui/DeviceWatch.h"
#include "ui/PP_Conf.h"
#include "ui/qt/ErrorBox.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/FormView.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::qt::PrepareApplication();

    // The FTDI backend is chosen here, once: converters behind the kernel's USB-serial driver.
    links::LinuxFtdiDriver ftdi;
    proto::SystemClock clock;

    // The window goes before the form it shows and the watch it listens to: the view unhooks
    // itself from the model.
    std::unique_ptr<ui::TForm1> form;
    std::unique_ptr<ui::DeviceWatch> devices;
    std::unique_ptr<ui::qt::FormView> window;
    try {
        form = std::make_unique<ui::TForm1>(ui::Environment{ftdi, clock, links::PortSources::FromEnvironment(), "Config.ini"});
        window = ui::qt::MakeMainWindow(*form);
        devices = std::make_unique<ui::DeviceWatch>(*form);
        window->watchDescriptor(devices->fd(), [&devices] { devices->onReadable(); });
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
