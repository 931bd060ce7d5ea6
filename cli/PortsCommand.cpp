// ports: what could be opened, serial ports and converters.
#include "cli/Commands.h"
#include "cli/Output.h"
#include "texts/Texts.h"

namespace cli {

using texts::Msg;
using texts::Text;

int RunPorts(const Options& options, std::ostream& out) {
    // Writes the listing as a single JSON line or as text for people, and returns ExitDone in
    // every case, even when nothing is found or access is refused.
    const std::vector<SerialPortEntry> ports = ListSerialPorts();
    const std::vector<ConverterEntry> converters = ListConverters();
    if (options.json) {
        Json j;
        // The array is set before the loop so that an empty listing still prints "serial_ports":
        // [] and not null.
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
    out << Text(Msg::PortsSerial) << "\n";
    if (ports.empty()) out << Text(Msg::PortsNone) << "\n";
    bool refused = false;
    for (const SerialPortEntry& p : ports) {
        // The path is shown in parentheses only when it differs from the name.
        out << "  " << p.name << (p.name != p.path ? "  (" + p.path + ")" : "") << (p.permitted ? "" : Text(Msg::PortsNoPermission))
            << "\n";
        // This collects refusals from both lists, so the dialout hint is printed at most once,
        // after both lists.
        refused = refused || !p.permitted;
    }
    out << Text(Msg::PortsConverters) << "\n";
    if (converters.empty()) out << Text(Msg::PortsNone) << "\n";
    for (const ConverterEntry& c : converters) {
        // A converter with no serial number shows "-" so the field is not left blank.
        out << Text(Msg::PortsConverter, {c.device, c.product, c.serial.empty() ? "-" : c.serial});
        out << (c.serves ? Text(Msg::PortsServes, {c.serves->key}) : Text(Msg::PortsServesNone));
        if (!c.permitted) out << Text(Msg::PortsNoPermission);
        out << "\n";
        refused = refused || !c.permitted;
    }
    if (refused)
        out << Text(Msg::PortsDialout) << "\n";
    // The remote hint is printed after every text listing, whatever was found.
    out << Text(Msg::PortsRemote) << "\n";
    return ExitDone;
}

}  // namespace cli
