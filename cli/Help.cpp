#include "cli/OpenInterfaceSystem.h"
#include "cli/Options.h"
#include "texts/Language.h"
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;

// The ports in the help are named as this system names them, the languages as built in.
std::string CounterOptions() {
    return Text(Msg::HelpCounterOptions, {sys::PortExamples().listed, texts::LanguageChoices()}) + "\n" +
           Text(Msg::HelpRemoteOptions) + "\n";
}

Msg CommandHelp(const Options& options) {
    switch (options.command) {
    case Command::Ports: return Msg::HelpPorts;
    case Command::Read:
        if (options.read) return options.read->help;
        break;
    case Command::Write: return Msg::HelpWrite;
    case Command::Check: return Msg::HelpCheck;
    case Command::Watch: return Msg::HelpWatch;
    case Command::Scan: return Msg::HelpScan;
    case Command::Sniff: return Msg::HelpSniff;
    case Command::Accept: return Msg::HelpAccept;
    case Command::None: break;
    }
    return Msg::HelpGeneral;
}

// The commands a fleet runs tell how; the others need not.
std::string FleetOptions(const Options& options) {
    const bool runs = options.command == Command::None || options.command == Command::Read || options.command == Command::Check ||
                      options.command == Command::Scan || options.command == Command::Write;
    return runs ? Text(Msg::HelpFleetOptions) + "\n\n" : "";
}

}  // namespace

std::string HelpText(const Options& options) {
    const std::string exitCodes = Text(Msg::HelpExitCodes) + "\n";
    if (options.command == Command::None) {
        const sys::ExamplePorts ports = sys::PortExamples();
        return Text(Msg::HelpGeneral) + "\n\n" + CounterOptions() + "\n" + FleetOptions(options) + exitCodes + "\n" +
               Text(Msg::HelpExamples, {ports.first, ports.second}) + "\n";
    }
    // ports reaches no counter: the options that choose one are not its.
    if (options.command == Command::Ports) return Text(CommandHelp(options)) + "\n\n" + exitCodes;
    return Text(CommandHelp(options)) + "\n\n" + CounterOptions() + "\n" + FleetOptions(options) + exitCodes;
}

}  // namespace cli
