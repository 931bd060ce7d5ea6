// Placeholder until the kernel USB-serial backend lands.
#include "FtdiLinux.h"

namespace links {

struct LinuxFtdiDriver::Impl {};
LinuxFtdiDriver::LinuxFtdiDriver(std::string, std::string) : impl_(new Impl) {}
LinuxFtdiDriver::~LinuxFtdiDriver() { delete impl_; }
FT_STATUS LinuxFtdiDriver::OpenByDescription(const char*, FT_HANDLE*) { return FT_DEVICE_NOT_FOUND; }
FT_STATUS LinuxFtdiDriver::GetDeviceInfo(FT_HANDLE, char*, char*) { return FT_INVALID_HANDLE; }
FT_STATUS LinuxFtdiDriver::SetTimeouts(FT_HANDLE, uint32_t, uint32_t) { return FT_INVALID_HANDLE; }
FT_STATUS LinuxFtdiDriver::SetBaudRate(FT_HANDLE, uint32_t) { return FT_INVALID_HANDLE; }
FT_STATUS LinuxFtdiDriver::SetDataCharacteristics(FT_HANDLE, uint8_t, uint8_t, uint8_t) { return FT_INVALID_HANDLE; }
FT_STATUS LinuxFtdiDriver::Purge(FT_HANDLE, uint32_t) { return FT_INVALID_HANDLE; }
FT_STATUS LinuxFtdiDriver::Write(FT_HANDLE, const void*, uint32_t, uint32_t* w) { *w = 0; return FT_INVALID_HANDLE; }
FT_STATUS LinuxFtdiDriver::Read(FT_HANDLE, void*, uint32_t, uint32_t* r) { *r = 0; return FT_INVALID_HANDLE; }
FT_STATUS LinuxFtdiDriver::Close(FT_HANDLE) { return FT_INVALID_HANDLE; }

}  // namespace links
