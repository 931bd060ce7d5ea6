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
    return Text(Msg::HelpCounterOptions, {sys::PortExamples().listed, texts::LanguageChoices()}) + "\n";
}

Msg CommandHelp(Command command) {
    switch (command) {
    case Command::Ports: return Msg::HelpPorts;
    case Command::Info: return Msg::HelpInfo;
    case Command::Settings: return Msg::HelpSettings;
    case Command::Counters: return Msg::HelpCounters;
    case Command::Write: return Msg::HelpWrite;
    case Command::Check: return Msg::HelpCheck;
    case Command::Watch: return Msg::HelpWatch;
    case Command::Scan: return Msg::HelpScan;
    case Command::Sniff: return Msg::HelpSniff;
    case Command::None: break;
    }
    return Msg::HelpGeneral;
}

}  // namespace

std::string HelpText(Command command) {
    const std::string exitCodes = Text(Msg::HelpExitCodes) + "\n";
    if (command == Command::None) {
        const sys::ExamplePorts ports = sys::PortExamples();
        return Text(Msg::HelpGeneral) + "\n\n" + CounterOptions() + "\n" + exitCodes + "\n" +
               Text(Msg::HelpExamples, {ports.first, ports.second}) + "\n";
    }
    // ports reaches no counter: the options that choose one are not its.
    if (command == Command::Ports) return Text(CommandHelp(command)) + "\n\n" + exitCodes;
    return Text(CommandHelp(command)) + "\n\n" + CounterOptions() + "\n" + exitCodes;
}

}  // namespace cli
