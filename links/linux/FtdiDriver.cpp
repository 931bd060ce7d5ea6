// Linux's converter driver: the kernel's USB-serial driver (ftdi_sio) makes each converter a
// ttyUSB device, driven as a plain serial port; found by its USB product string in sysfs.
#include "links/FtdiDriver.h"

#include "links/SerialFtdiDriver.h"

namespace links {

std::unique_ptr<FtdiDriver> MakeFtdiDriver(const PortSources& sources) { return std::make_unique<SerialFtdiDriver>(sources); }

std::unique_ptr<FtdiDriver> MakeFtdiDriver() { return MakeFtdiDriver(PortSources{}); }

}  // namespace links
