/*
 * Passes the system's device notices on to the window: each readable batch is drained, and a
 * non-empty one makes the window check its converter once.
 */
#include "DeviceWatch.h"

#include "links/DeviceMonitor.h"
#include "ui/PP_Conf.h"

namespace ui {

DeviceWatch::DeviceWatch(TForm1& form) : form_(form), monitor_(std::make_unique<links::DeviceMonitor>()) {}

DeviceWatch::~DeviceWatch() = default;

void DeviceWatch::onReadable() {
    if (monitor_->drain() > 0) form_.WMDeviceChange();
}

}  // namespace ui
