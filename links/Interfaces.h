// The three ways to the counter, in one table: which framing each speaks, what the user picks
// to reach it (a converter or a port), which converters serve it, and what a connection needs
// to be told. The window's interface box lists them in this order; a command line names them
// by their key.
#pragma once

#include <array>
#include <string_view>

#include "protocol/Frames.h"

namespace links {

// What the user picks for an interface: a converter, found by the interface's descriptions, or
// a port, by its name. Each has its own link and its own flag in the window.
enum class Device { Converter, Port };

struct Interface {
    int index;                  // the item of the window's interface box
    std::string_view name;      // as the window lists it
    std::string_view key;       // as a command line names it
    proto::Framing framing;
    Device device;
    // Converter descriptions tried in order (converter interfaces only).
    std::array<std::string_view, 2> converters;
    bool purgeTx;       // the transmit queue is purged before every request
    bool addressed;     // a counter address is chosen (both RS485 interfaces)
    bool speedChosen;   // the line speed is chosen by the user
    bool portChosen;    // a port is chosen by the user
};

inline constexpr std::array<Interface, 3> Interfaces{{
    {0, "USB", "usb", proto::Framing::Direct, Device::Converter, {"Kelvarion", {}}, true, false, false, false},
    {1, "RS485(MV)", "rs485-mv", proto::Framing::Addressed, Device::Converter, {"RS485", "FT232R USB UART"}, true, true, true,
     false},
    {2, "RS485(COM)", "rs485-com", proto::Framing::Addressed, Device::Port, {}, false, true, true, true},
}};

// The row of an interface box item, nullptr for none (-1) or an index out of range.
constexpr const Interface* InterfaceAt(int index) {
    return index >= 0 && index < static_cast<int>(Interfaces.size()) ? &Interfaces[static_cast<size_t>(index)] : nullptr;
}

// The row of a command-line key, nullptr for an unknown one.
constexpr const Interface* InterfaceByKey(std::string_view key) {
    for (const Interface& i : Interfaces)
        if (i.key == key) return &i;
    return nullptr;
}

}  // namespace links
