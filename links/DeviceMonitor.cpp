// Placeholder until the libudev monitor lands.
#include "DeviceMonitor.h"

namespace links {

struct DeviceMonitor::Impl {};
DeviceMonitor::DeviceMonitor() : impl_(nullptr) {}
DeviceMonitor::~DeviceMonitor() = default;
int DeviceMonitor::fd() const { return -1; }
int DeviceMonitor::drain() { return 0; }

}  // namespace links
