// The serial ports and converters attached now, handed to the integrator one by one.
#include "library/Handle.h"
#include "links/Listing.h"

// Serial ports are reported first, then converters, and a non-zero return from the callback stops
// the listing with KPP_ERR_CANCELLED. The strings in each kpp_port belong to this call and are
// valid only during that callback.
extern "C" kpp_result kpp_list_ports(kpp_port_fn callback, void* user) {
    if (!callback) return KPP_ERR_INVALID_ARGUMENT;
    return kpp::Guarded(nullptr, [&] {
        const links::PortSources sources = kpp::Sources();
        const std::vector<links::SerialPortEntry> ports = links::ListSerialPorts(sources);
        const std::vector<links::ConverterEntry> converters = links::ListConverters(sources);
        const links::Interface* portInterface = nullptr;
        // The first table interface on a plain port gives the key for every serial port. If there
        // is none, the key is empty.
        for (const links::Interface& i : links::Interfaces)
            if (i.device == links::Device::Port && !portInterface) portInterface = &i;
        const std::string portKey = portInterface ? std::string(portInterface->key) : std::string();
        for (const links::SerialPortEntry& p : ports) {
            kpp_port out{};
            out.kind = KPP_PORT_SERIAL;
            out.name = p.name.c_str();
            out.path = p.path.c_str();
            out.product = "";
            out.serial = "";
            out.iface = portKey.c_str();
            out.permitted = p.permitted ? 1 : 0;
            if (callback(&out, user) != 0) return KPP_ERR_CANCELLED;
        }
        for (const links::ConverterEntry& c : converters) {
            // A converter that serves no known interface is reported with an empty key.
            const std::string key = c.serves ? std::string(c.serves->key) : std::string();
            kpp_port out{};
            out.kind = KPP_PORT_CONVERTER;
            out.name = c.device.c_str();
            out.path = "";
            out.product = c.product.c_str();
            out.serial = c.serial.c_str();
            out.iface = key.c_str();
            out.permitted = c.permitted ? 1 : 0;
            if (callback(&out, user) != 0) return KPP_ERR_CANCELLED;
        }
        return KPP_OK;
    });
}
