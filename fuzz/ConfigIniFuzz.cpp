// Config.ini as anything a disk may hold: what the reader takes must always be a value the
// window can show, and writing it back must read back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/ConfigIni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ui::ConfigIniValues v = ui::ParseConfigIni(bytes);
    if (v.port && (v.port->empty() || v.port->size() > ui::kConfigPortMax)) __builtin_trap();

    const std::string again = ui::FormatConfigIni(v.interfaceIndex.value_or(0), v.baudRateIndex.value_or(0),
                                                  v.address.value_or(250), v.port.value_or(""));
    const ui::ConfigIniValues w = ui::ParseConfigIni(again);
    if (w.interfaceIndex != v.interfaceIndex.value_or(0) || w.baudRateIndex != v.baudRateIndex.value_or(0) ||
        w.address != v.address.value_or(250))
        __builtin_trap();
    // A port name with a blank in it could not have come from the file.
    if (v.port && w.port != v.port) __builtin_trap();
    return 0;
}
