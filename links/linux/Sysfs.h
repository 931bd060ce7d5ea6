// What sysfs says about ttys: which have a device behind them, and the USB device (with its
// product and serial strings) behind a USB-serial converter's tty.
#pragma once

#include <filesystem>
#include <string>

namespace links::sys {

namespace fs = std::filesystem;

inline fs::path TtyClassDir(const std::string& sysRoot) { return fs::path(sysRoot) / "class" / "tty"; }

// Virtual terminals and ptys have no device behind them; real ports do.
bool TtyHasDevice(const fs::path& ttyEntry);

// A serial8250 slot with no UART behind it reports port type 0 (PORT_UNKNOWN); the kernel
// creates such ttyS entries whether or not the hardware exists.
bool IsEmptyUartSlot(const fs::path& ttyEntry);

// The USB device directory behind a ttyUSB entry: its `device` link points at the usb-serial
// port (…/1-1:1.0/ttyUSB0), whose parent is the interface and grandparent the device.
bool UsbDeviceDir(const fs::path& ttyEntry, fs::path* usbDir);

// One sysfs attribute (e.g. "product", "serial") without its trailing newline; false when
// it cannot be read.
bool ReadAttribute(const fs::path& file, std::string* out);

}  // namespace links::sys
