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
        // "permitted" is told only where the system would refuse: the listing stays as it was
        // for the ports that open.
        for (const SerialPortEntry& p : ports) {
            Json port{{"name", p.name}, {"path", p.path}};
            if (!p.permitted) port["permitted"] = false;
            j["serial_ports"].push_back(port);
        }
        j["converters"] = Json::array();
        for (const ConverterEntry& c : converters) {
            Json converter{{"device", c.device},
                           {"product", c.product},
                           {"serial", c.serial},
                           {"interface", c.serves ? Json(std::string(c.serves->key)) : Json()}};
            if (!c.permitted) converter["permitted"] = false;
            j["converters"].push_back(converter);
        }
        out << JsonLine(j) << "\n";
        return ExitDone;
    }
    out << "Serial ports (--iface rs485-com --port NAME):\n";
    if (ports.empty()) out << "  none\n";
    bool refused = false;
    for (const SerialPortEntry& p : ports) {
        out << "  " << p.name << (p.name != p.path ? "  (" + p.path + ")" : "") << (p.permitted ? "" : "  no permission to open it")
            << "\n";
        refused = refused || !p.permitted;
    }
    out << "Converters:\n";
    if (converters.empty()) out << "  none\n";
    for (const ConverterEntry& c : converters) {
        out << "  " << c.device << "  product \"" << c.product << "\"  serial " << (c.serial.empty() ? "-" : c.serial);
        if (c.serves)
            out << "  serves --iface " << c.serves->key;
        else
            out << "  serves no interface of this tool";
        if (!c.permitted) out << "  no permission to open it";
        out << "\n";
        refused = refused || !c.permitted;
    }
    if (refused)
        out << "Devices marked \"no permission\" belong to the 'dialout' group: sudo usermod -aG dialout $USER,\n"
               "then log in again.\n";
    return ExitDone;
}

}  // namespace cli
