// An FTDI backend that finds no converter: for a window that is to run on its serial port alone
// (a soak run, a fuzz target), every call fails as on a machine with nothing plugged in.
#pragma once

#include "links/FtdiDriver.h"

namespace links {

class NoFtdiDriver : public FtdiDriver {
public:
    FT_STATUS OpenByDescription(const char*, FT_HANDLE*) override { return FT_DEVICE_NOT_FOUND; }
    FT_STATUS GetDeviceInfo(FT_HANDLE, char*, char*) override { return FT_INVALID_HANDLE; }
    FT_STATUS SetTimeouts(FT_HANDLE, uint32_t, uint32_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS SetBaudRate(FT_HANDLE, uint32_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS SetDataCharacteristics(FT_HANDLE, uint8_t, uint8_t, uint8_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS Purge(FT_HANDLE, uint32_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS Write(FT_HANDLE, const void*, uint32_t, uint32_t* written) override {
        if (written) *written = 0;
        return FT_INVALID_HANDLE;
    }
    FT_STATUS Read(FT_HANDLE, void*, uint32_t, uint32_t* read) override {
        if (read) *read = 0;
        return FT_INVALID_HANDLE;
    }
    FT_STATUS GetQueueStatus(FT_HANDLE, uint32_t* rxBytes) override {
        if (rxBytes) *rxBytes = 0;
        return FT_INVALID_HANDLE;
    }
    FT_STATUS Close(FT_HANDLE) override { return FT_INVALID_HANDLE; }
};

}  // namespace links
