// pp_ctl: the counter from a terminal and from scripts.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/FleetFile.h"
#include "cli/OpenInterface.h"
#include "cli/Options.h"
#include "cli/SettingsFields.h"
#include "pp/Version.h"
#include "texts/Language.h"
#include "texts/Texts.h"

namespace {

using texts::Msg;
using texts::Text;

// A settings file is a few hundred bytes; anything this big is not one.
constexpr std::streamsize kMaxSettingsFile = 1 << 20;

// The settings file's text; the messages name no option, the caller puts it in front.
std::string ReadSettingsFile(const std::string& name) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (name != "-") {
        std::error_code ec;
        if (std::filesystem::is_directory(cli::FileName(name), ec)) throw cli::UsageError(Text(Msg::FileIsDirectory));
        file.open(cli::FileName(name), std::ios::binary);
        if (!file) throw cli::UsageError(Text(Msg::FileCannotRead, {std::strerror(errno)}));
        in = &file;
    }
    std::string text(static_cast<size_t>(kMaxSettingsFile) + 1, '\0');
    in->read(text.data(), kMaxSettingsFile + 1);
    if (in->bad()) throw cli::UsageError(Text(Msg::FileCannotRead, {std::strerror(errno)}));
    text.resize(static_cast<size_t>(in->gcount()));
    if (static_cast<std::streamsize>(text.size()) > kMaxSettingsFile) throw cli::UsageError(Text(Msg::FileTooBig));
    return text;
}

int Usage(const std::string& message) {
    std::cerr << "pp_ctl: " << message << "\n";
    // A message that already says where help is needs no second pointer.
    if (message.find("--help") == std::string::npos) std::cerr << Text(Msg::CtlMoreHelp) << "\n";
    return cli::ExitUsage;
}

// Everything a write or a check will compare or send, settled before any port is opened.
cli::Changes SettleChanges(const cli::Options& options) {
    using namespace cli;
    Changes changes;
    const bool compares = options.command == Command::Check || options.command == Command::Accept;
    if (options.command != Command::Write && !compares) return changes;
    if (!options.from.empty()) {
        try {
            // A check compares with what a counter has, implausible values too; a write sends only
            // what a counter can take.
            changes = ParseSettingsJson(ReadSettingsFile(options.from), options.keepAddress, compares);
        } catch (const UsageError& e) {
            throw UsageError(Text(Msg::UsageFromFile, {options.from, e.what()}));
        }
    }
    ParseAssignments(options.assignments, &changes);
    // The file's address is left out with --keep-address: one given on the line contradicts it.
    if (options.keepAddress && changes.address) throw UsageError(Text(Msg::UsageKeepAddressAndAddress));
    return changes;
}

// Why the port or converter did not open, and what may help.
void TellOpenFailure(const cli::OpenFailure& failure) {
    std::cerr << "pp_ctl: " << failure.message << "\n";
    if (failure.refused) return;  // nothing to look for: the port is there and said no
#ifdef _WIN32
    // No group to join on Windows: a port is refused because another program holds it.
    std::cerr << "pp_ctl: " << Text(Msg::OpenHintHeld) << "\n";
#else
    // The group helps only where the system refused for want of permission.
    if (failure.permission)
        std::cerr << "pp_ctl: " << Text(Msg::OpenHintDialout) << "\n";
    else
        std::cerr << "pp_ctl: " << Text(Msg::OpenHintPorts) << "\n";
#endif
}

}  // namespace

int main(int argc, char** argv) {
    using namespace cli;
    std::ios::sync_with_stdio(false);
    const sys::ConsoleOutput console;
    Options options;
    Changes changes;
    std::vector<FleetDoor> fleet;
    const std::vector<std::string> args = sys::Arguments(argc, argv);
    // English is pp_ctl's own language, for C and POSIX too.
    texts::ChooseLanguage(LanguageOption(args), "en");
    try {
        options = ParseOptions(args);
        if (options.version) {
            std::cout << "pp_ctl " PP_VERSION "\n";
            return ExitDone;
        }
        if (options.help) {
            std::cout << HelpText(options);
            return ExitDone;
        }
        changes = SettleChanges(options);
        // The whole file checked before any door is reached.
        if (!options.fleet.empty()) fleet = ReadFleet(options.fleet);
    } catch (const UsageError& e) {
        return Usage(e.what());
    }

    std::ofstream traceFile;
    std::unique_ptr<proto::TraceWriter> trace;
    if (!options.trace.empty()) {
        if (options.trace == "-") {
            trace = std::make_unique<proto::TraceWriter>(std::cerr);
        } else {
            traceFile.open(FileName(options.trace), std::ios::app);
            if (!traceFile) return Usage(Text(Msg::UsageTraceCannotOpen, {options.trace, std::strerror(errno)}));
            trace = std::make_unique<proto::TraceWriter>(traceFile);
        }
    }

    if (!fleet.empty()) return RunFleet(options, changes, fleet, std::cout, std::cerr);
    if (options.command == Command::Ports) return RunPorts(options, std::cout);

    OpenFailure failure;
    std::unique_ptr<Connection> connection = OpenConnection(options.target, &failure);
    if (!connection) {
        TellOpenFailure(failure);
        return ExitPort;
    }

    Session session{options, *connection, trace.get(), std::cout, std::cerr};
    switch (options.command) {
    case Command::Write: return RunWrite(session, changes);
    case Command::Check: return RunCheck(session, changes);
    case Command::Watch: return RunWatch(session);
    case Command::Scan: return RunScan(session);
    case Command::Sniff: return RunSniff(session);
    case Command::Accept: return RunAccept(session, changes);
    default: return RunRead(session);
    }
}
