/*
 * Gathers what a face can offer to open: enumerated serial ports whose device path exists, and
 * attached converters. Each entry is flagged with whether this user may open it, and a converter
 * also gets the first interface whose wanted descriptions include its reported product.
 */
#include "links/Listing.h"

#include "links/System.h"

namespace links {

std::vector<SerialPortEntry> ListSerialPorts(const PortSources& sources) {
    std::vector<SerialPortEntry> out;
    for (const std::string& name : EnumerateComPorts(sources)) {
        const std::string path = sys::ShownPortPath(name, sources.devRoot);
        if (!sys::PortThere(path)) continue;
        out.push_back({name, path, sys::MayOpen(path)});
    }
    return out;
}

std::vector<ConverterEntry> ListConverters(const PortSources& sources) {
    std::vector<ConverterEntry> out;
    for (const FtdiDriver::DeviceEntry& d : sys::ListConverters(sources, nullptr)) {
        ConverterEntry e{d.location, d.description, d.serialNumber};
        e.permitted = sys::MayOpen(sys::ShownPortPath(d.location, sources.devRoot));
        for (const Interface& i : Interfaces)
            for (std::string_view wanted : i.converters)
                if (!e.serves && !wanted.empty() && wanted == e.product) e.serves = &i;
        out.push_back(e);
    }
    return out;
}

}  // namespace links
