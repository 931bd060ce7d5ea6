// Linux's converter driver: the kernel's USB-serial driver (ftdi_sio) makes each converter a
// ttyUSB device, driven as a plain serial port; found by its USB product string in sysfs.
#include "links/FtdiDriver.h"

#include "links/SerialFtdiDriver.h"

namespace links {

std::unique_ptr<FtdiDriver> MakeFtdiDriver(const PortSources& sources) { return std::make_unique<SerialFtdiDriver>(sources); }

std::unique_ptr<FtdiDriver> MakeFtdiDriver() { return MakeFtdiDriver(PortSources{}); }

// The kernel's own driver serves every converter: nothing to install.
std::unique_ptr<FtdiDriver> MakeFtdiDriver(const PortSources& sources, DriverNote* note) {
    if (note) *note = {};
    return MakeFtdiDriver(sources);
}

}  // namespace links
