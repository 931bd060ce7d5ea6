// pp_ctl: the counter from a terminal and from scripts.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "cli/Commands.h"
#include "cli/OpenInterface.h"
#include "cli/Options.h"
#include "cli/SettingsFields.h"
#include "texts/Language.h"
#include "texts/Texts.h"

namespace {

// A settings file is a few hundred bytes; anything this big is not one.
constexpr std::streamsize kMaxSettingsFile = 1 << 20;

std::string ReadSettingsFile(const std::string& name) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (name != "-") {
        file.open(name, std::ios::binary);
        if (!file) throw cli::UsageError("--from: cannot read " + name + ": " + std::strerror(errno));
        in = &file;
    }
    std::string text(static_cast<size_t>(kMaxSettingsFile) + 1, '\0');
    in->read(text.data(), kMaxSettingsFile + 1);
    text.resize(static_cast<size_t>(in->gcount()));
    if (static_cast<std::streamsize>(text.size()) > kMaxSettingsFile) throw cli::UsageError("--from: " + name + " is too big for a settings file");
    return text;
}

int Usage(const std::string& message) {
    std::cerr << "pp_ctl: " << message << "\n" << texts::Text(texts::Msg::CtlMoreHelp) << "\n";
    return cli::ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace cli;
    std::ios::sync_with_stdio(false);
    Options options;
    Changes changes;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // English is pp_ctl's own language, for C and POSIX too.
    texts::ChooseLanguage(LanguageOption(args), "en");
    try {
        options = ParseOptions(args);
        if (options.help) {
            std::cout << HelpText(options.command);
            return ExitDone;
        }
        // Everything the write will send is settled before any port is opened.
        if (options.command == Command::Write) {
            if (!options.from.empty()) {
                try {
                    changes = ParseSettingsJson(ReadSettingsFile(options.from), options.keepAddress);
                } catch (const UsageError& e) {
                    throw UsageError("--from " + options.from + ": " + e.what());
                }
            }
            ParseAssignments(options.assignments, &changes);
        }
    } catch (const UsageError& e) {
        return Usage(e.what());
    }

    std::ofstream traceFile;
    std::unique_ptr<proto::TraceWriter> trace;
    if (!options.trace.empty()) {
        if (options.trace == "-") {
            trace = std::make_unique<proto::TraceWriter>(std::cerr);
        } else {
            traceFile.open(options.trace, std::ios::app);
            if (!traceFile) return Usage("--trace: cannot open " + options.trace + ": " + std::strerror(errno));
            trace = std::make_unique<proto::TraceWriter>(traceFile);
        }
    }

    if (options.command == Command::Ports) return RunPorts(options, std::cout);

    OpenFailure failure;
    std::unique_ptr<Connection> connection = OpenConnection(options.target, &failure);
    if (!connection) {
        std::cerr << "pp_ctl: " << failure.message << "\n";
#ifdef _WIN32
        // No group to join on Windows: a port is refused because another program holds it.
        std::cerr << "pp_ctl: `pp_ctl ports` lists what is there; a port that exists but will not open is held\n"
                     "        by another program: close it first\n";
#else
        if (failure.permission)
            std::cerr << "pp_ctl: serial ports and converters belong to the 'dialout' group: sudo usermod -aG dialout $USER,\n"
                         "        then log in again\n";
        else
            std::cerr << "pp_ctl: `pp_ctl ports` lists what is there; a port that exists but will not open may need\n"
                         "        membership in the 'dialout' group (sudo usermod -aG dialout $USER, then log in again)\n";
#endif
        return ExitPort;
    }

    Session session{options, *connection, trace.get(), std::cout, std::cerr};
    switch (options.command) {
    case Command::Write: return RunWrite(session, changes);
    case Command::Watch: return RunWatch(session);
    case Command::Scan: return RunScan(session);
    case Command::Sniff: return RunSniff(session);
    default: return RunRead(session);
    }
}
