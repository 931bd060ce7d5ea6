// pp_conf: the configuration tool's entry. One option: --trace FILE (- for standard error)
// appends every frame to FILE; other arguments are ignored, as always. Returns 0, or 2 when
// the trace cannot be kept.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>

#include <QApplication>

#include "links/Comport.h"
#include "links/linux/FtdiLinux.h"
#include "protocol/Clock.h"
#include "protocol/FrameObserver.h"
#include "ui/DeviceWatch.h"
#include "ui/PP_Conf.h"
#include "ui/qt/ErrorBox.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/FormView.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::qt::PrepareApplication();

    // QApplication has taken its own options out of argv already.
    std::ofstream traceFile;
    std::unique_ptr<proto::TraceWriter> trace;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") != 0) continue;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "usage: pp_conf [--trace FILE|-]\n");
            return 2;
        }
        const char* file = argv[++i];
        if (std::strcmp(file, "-") != 0) {
            traceFile.open(file, std::ios::app);
            if (!traceFile) {
                std::fprintf(stderr, "pp_conf: --trace: cannot open %s: %s\n", file, std::strerror(errno));
                return 2;
            }
        }
        trace = std::make_unique<proto::TraceWriter>(traceFile.is_open() ? static_cast<std::ostream&>(traceFile) : std::cerr);
    }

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
        if (trace) form->setFrameObserver(trace.get());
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
