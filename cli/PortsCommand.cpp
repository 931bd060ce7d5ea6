// ports: what could be opened, serial ports and converters.
#include "cli/Commands.h"
#include "cli/Output.h"

namespace cli {

int RunPorts(const Options& options, std::ostream& out) {
    const std::vector<SerialPortEntry> ports = ListSerialPorts();
    const std::vector<ConverterEntry> converters = ListConverters();
    if (options.json) {
        Json j;
        j["serial_ports"] = Json::array();
        for (const SerialPortEntry& p : ports) j["serial_ports"].push_back(Json{{"name", p.name}, {"path", p.path}});
        j["converters"] = Json::array();
        for (const ConverterEntry& c : converters)
            j["converters"].push_back(Json{{"device", c.device},
                                           {"product", c.product},
                                           {"serial", c.serial},
                                           {"interface", c.serves ? Json(std::string(c.serves->key)) : Json()}});
        out << JsonLine(j) << "\n";
        return ExitDone;
    }
    out << "Serial ports (--iface rs485-com --port NAME):\n";
    if (ports.empty()) out << "  none\n";
    for (const SerialPortEntry& p : ports) out << "  " << p.name << (p.name != p.path ? "  (" + p.path + ")" : "") << "\n";
    out << "Converters:\n";
    if (converters.empty()) out << "  none\n";
    for (const ConverterEntry& c : converters) {
        out << "  " << c.device << "  product \"" << c.product << "\"  serial " << (c.serial.empty() ? "-" : c.serial);
        if (c.serves)
            out << "  serves --iface " << c.serves->key;
        else
            out << "  serves no interface of this tool";
        out << "\n";
    }
    return ExitDone;
}

}  // namespace cli
