#include "cli/OpenInterfaceSystem.h"
#include "cli/Options.h"
#include "texts/Language.h"

namespace cli {

namespace {

// The ports in the help are named as this system names them, the languages as built in.
std::string CounterOptions() {
    const sys::ExamplePorts ports = sys::PortExamples();
    std::string s = std::string("Choosing the counter (as in the window):\n"
    "  --iface usb|rs485-mv|rs485-com\n"
    "                    usb: the counter's own USB converter; rs485-mv: an RS485 converter\n"
    "                    found by its USB product string; rs485-com: a serial port.\n"
    "                    Default: rs485-com when --port is given.\n"
    "  --port NAME       rs485-com: the serial port as `pp_ctl ports` lists it\n"
    "                    (") + ports.listed + ") or a full path\n"
    "  --baud N          line speed, both RS485 interfaces: 19200 (default), 57600, 115200;\n"
    "                    on rs485-com any speed in bit/s the port takes\n"
    "  --address N       RS485 address 0..255 (default 250); watch and scan take lists,\n"
    "                    e.g. 1,2,3,4 or 1-4\n"
    "Output:\n"
    "  --json            JSON for scripts instead of text (watch: one object a line)\n"
    "  --trace FILE      append every frame (time, direction, hex, accepted or not) to FILE;\n"
    "                    - for standard error\n"
    "  --lang @LANGUAGES@      the language of what is printed for people (JSON stays as it is);\n"
    "                    without it that of LC_ALL, LC_MESSAGES or LANG (Windows: of the\n"
    "                    user's interface) when there is a catalogue for it, else English\n"
    "  --help            this text; pp_ctl COMMAND --help for the command's own\n";
    const std::string marker = "@LANGUAGES@";
    if (const size_t at = s.find(marker); at != std::string::npos) s.replace(at, marker.size(), texts::LanguageChoices());
    return s;
}

const char* kExitCodes =
    "Exit codes:\n"
    "  0  done\n"
    "  1  the counter did not answer, or answered wrongly (nothing half-written)\n"
    "  2  usage: a bad option or value, nothing was sent\n"
    "  3  the port or converter could not be opened (not found, busy, no permission),\n"
    "     or went away during watch\n";

}  // namespace

std::string HelpText(Command command) {
    std::string s;
    switch (command) {
    case Command::None:
        s = "usage: pp_ctl [OPTIONS] COMMAND [ARGS]\n"
            "The passenger counter from a terminal or a script.\n\n"
            "Commands:\n"
            "  ports               the serial ports and the converters found\n"
            "  info                serial number, firmware, supply voltage\n"
            "  settings            address, speed, distance, mode\n"
            "  counters            one counter report (acknowledged)\n"
            "  write FIELD=VALUE…  change settings, verified by reading them back\n"
            "  write --from FILE   put settings saved with `settings --json` on a counter\n"
            "  check --from FILE   compare counters with approved settings; nothing is written\n"
            "  watch               poll counters, print every new report, totals per counter\n"
            "  scan                find every counter on an RS485 bus: address, speed, identity\n"
            "  sniff               listen to a bus in service without transmitting\n\n";
        s += CounterOptions();
        s += "\n";
        s += kExitCodes;
        {
            const sys::ExamplePorts ports = sys::PortExamples();
            const std::string one = std::string("  pp_ctl --port ") + ports.first;
            const std::string two = std::string("  pp_ctl --port ") + ports.second;
            s += "\nExamples:\n" + one + " settings\n" + one + " write distance=120 indication=off\n" + one +
                 " settings --json > approved.json\n" + two + " write --from approved.json --keep-address\n" + two +
                 " --address 1-4 check --from approved.json --keep-address\n" + one + " --address 1,2,3,4 watch\n" +
                 one + " scan\n" + "  pp_ctl --iface rs485-mv --baud 57600 sniff\n";
        }
        return s;
    case Command::Ports:
        s = "usage: pp_ctl ports [--json]\n"
            "Lists the serial ports (those of the system and those named in PP_EXTRA_PORTS,\n"
            "colon-separated) and every USB converter with its product string and serial number,\n"
            "and the interface (--iface) that would use it; a device this user may not open is\n"
            "marked so (the 'dialout' group).\n"
            "JSON keys: serial_ports (name, path), converters (device, product, serial, interface),\n"
            "each with permitted: false when this user may not open it.\n";
        break;
    case Command::Info:
        s = "usage: pp_ctl [COUNTER OPTIONS] info [--json]\n"
            "Reads the counter's identity: serial number, firmware, supply voltage. Control bytes in\n"
            "the firmware are shown as visible stand-ins; a voltage no supply gives is marked\n"
            "implausible.\n"
            "JSON keys: serial_number, firmware, supply_voltage (null when implausible), extra, and\n"
            "implausible (the keys whose readings no counter gives) when there are any.\n";
        break;
    case Command::Settings:
        s = "usage: pp_ctl [COUNTER OPTIONS] settings [--json]\n"
            "Reads the counter's settings. JSON keys: address, baud, distance, combined, indication,\n"
            "count_when_switch_open, swap_in_out, ignore_door_motion, and for information mode_byte\n"
            "and other_bytes (bytes this tool does not interpret), and implausible (baud, distance)\n"
            "when a value is one no counter has. The JSON is what write --from and check take.\n";
        break;
    case Command::Counters:
        s = "usage: pp_ctl [COUNTER OPTIONS] counters [--json]\n"
            "Reads one counter report and acknowledges it, as the window does: the passengers in\n"
            "and out since the last acknowledged report, the door, the beam diagnosis.\n"
            "JSON keys: sequence, in, out, combined, door_open, status, power_loss, no_link,\n"
            "diagnosis (the window's lines).\n";
        break;
    case Command::Write:
        s = "usage: pp_ctl [COUNTER OPTIONS] write FIELD=VALUE… [--json]\n"
            "       pp_ctl [COUNTER OPTIONS] write --from FILE|- [--keep-address] [FIELD=VALUE…]\n"
            "Reads the settings from the counter, changes only the fields named (all other bytes\n"
            "go back as read), shows the change, writes, waits for the counter's confirmation, then\n"
            "reads the settings back at the new address and speed and compares. Exit 0 only when\n"
            "they match. A record that could not be read is never written.\n\n"
            "Fields (- or _ in names):\n"
            "  address=0..255                  the RS485 address\n"
            "  baud=19200|57600|115200         the counter's RS485 speed\n"
            "  distance=15..135                beam distance in cm\n"
            "  combined=on|off                 in and out counted together as passing\n"
            "  indication=on|off               the counter's indication\n"
            "  count-when-switch-open=on|off   count while the door switch is open (off: closed)\n"
            "  swap-in-out=on|off              in and out swapped\n"
            "  ignore-door-motion=on|off       the door's own motion is not counted\n"
            "  (on|off also as 1|0, true|false, yes|no)\n\n"
            "  --from FILE        settings as `pp_ctl settings --json` wrote them; every field must\n"
            "                     be there, unknown keys are refused; mode_byte and other_bytes are\n"
            "                     not taken (the counter keeps its own). FIELD=VALUE words given too\n"
            "                     apply after the file.\n"
            "  --keep-address     with --from: the counter keeps its address (the file's must still\n"
            "                     be a valid one)\n"
            "  --dry-run          read and show the change, write nothing\n"
            "When the confirmation does not come, the settings are read back at the new address and\n"
            "speed, then at the old ones, and the run says which settings hold: exit 0 only when the\n"
            "new settings read back whole.\n"
            "JSON keys: before, after, changes (field, from, to), dry_run (with --dry-run), written,\n"
            "confirmed, verified, read_back, settled (new, old, other or unknown when no confirmation\n"
            "came), error.\n";
        break;
    case Command::Check:
        s = "usage: pp_ctl [COUNTER OPTIONS] check --from FILE|- [--keep-address] [--address LIST] [--json]\n"
            "Reads each counter's settings and compares them, field by field, with the approved file\n"
            "(the fields write --from takes); prints each difference: the field, the counter's value\n"
            "and the file's. Nothing is sent but reads.\n"
            "  --from FILE        settings as `pp_ctl settings --json` wrote them\n"
            "  --keep-address     the address is not compared (each counter has its own)\n"
            "  --address LIST     several counters on one bus, e.g. 1-4\n"
            "  --json             one object a line: \"event\" counter (address, answered, failure,\n"
            "                     matches, differences: field, counter, file), then summary\n"
            "                     (counters, matching, differing, not_answering)\n"
            "Exit 0 when every counter matches, 1 when one differs or does not answer, 2 for a bad\n"
            "file.\n";
        break;
    case Command::Watch:
        s = "usage: pp_ctl [COUNTER OPTIONS] watch [--interval SECONDS] [--count N] [--json | --csv]\n"
            "Polls the counter every --interval seconds (default 2, as the window), acknowledges\n"
            "every report and prints a line for each new one: local date and time, in, out, the\n"
            "running totals, the door, and the diagnosis when it changes. A counter that answers\n"
            "again after failed polls is said so. Ctrl+C ends with how long it watched, a summary\n"
            "per counter and, for several, the bus's total.\n"
            "  --address 1,2,3,4  several counters on one RS485 bus, polled in turn, totals kept\n"
            "                     per counter\n"
            "  --count N          stop after N polling rounds\n"
            "  --json             one object a line; \"event\" is connected, report, failure,\n"
            "                     answers_again, port_gone, summary (one per counter) or\n"
            "                     bus_summary (seconds, rounds, counters, reports, total_in,\n"
            "                     total_out)\n"
            "  --csv              a header row, then a row per report (time, address, sequence, in,\n"
            "                     out, total_in, total_out, door, status, diagnosis); the other lines\n"
            "                     go to standard error\n"
            "Exit 0 when every counter answered at its last poll, 1 when one did not, 3 when the\n"
            "port went away.\n";
        break;
    case Command::Scan:
        s = "usage: pp_ctl [--iface rs485-mv | --port NAME] scan [--baud LIST] [--address LIST]\n"
            "                                  [--wait-ms N] [--settings] [--json | --csv]\n"
            "Finds every counter on an RS485 bus: at each speed and each address it sends the identity\n"
            "request and prints each counter as it answers (address, speed, serial number, firmware).\n"
            "The likely addresses (250, then 1 to 4) come first at every speed, then the rest.\n"
            "A missing answer is given up once its first byte is overdue: the request's bytes at that\n"
            "speed, one byte of the answer, and 3 ms for the counter and the converter; an answer\n"
            "that has begun gets its own line time and 3 ms more. A USB converter is asked for low\n"
            "latency during the scan and set back after it. A full scan takes about 4 s.\n"
            "  --baud LIST        speeds to try, e.g. 57600 or 19200,115200 (default 19200,57600,115200)\n"
            "  --address LIST     addresses to try, e.g. 1-4,250 (default 0-255)\n"
            "  --wait-ms N        wait N ms more for each answer, for slow converters (0..1000)\n"
            "  --settings         then read each found counter's settings too: a bus inventory\n"
            "  --json             one object a line; \"event\" is found (address, baud, the identity,\n"
            "                     after_s, late), garbled (address, baud, bytes), settings (address,\n"
            "                     baud, settings or failure) or summary (found, requests, seconds,\n"
            "                     interrupted, low_latency, garbled, error, hints)\n"
            "  --csv              a header row, then a row per counter found (address, baud,\n"
            "                     serial_number, firmware, supply_voltage, extra, and with --settings\n"
            "                     the settings), for a spreadsheet; the other lines go to standard\n"
            "                     error\n"
            "On a terminal a progress bar shows the speed and address, the counters found and the\n"
            "time left. Ctrl+C stops at once and reports what was found. When nothing answers, scan\n"
            "says what to check. Exit 0 when a counter was found (and with --settings, each one's\n"
            "settings read), 1 when none was.\n";
        break;
    case Command::Sniff:
        s = "usage: pp_ctl [--iface rs485-mv | --port NAME] [--baud N] sniff [--json]\n"
            "Listens to an RS485 bus in service (an on-board tracker polling its counters) and never\n"
            "transmits. The bytes are cut into frames by their start bytes and lengths, each\n"
            "checked; one line a frame: time, who sent it (master, or the counter's address), what\n"
            "it is, the command and its content (identity, settings, report with door and\n"
            "diagnosis) or why it was rejected; noise between frames is shown as such. A request\n"
            "that the master follows with another is counted as unanswered for its counter.\n"
            "--baud is the bus's speed. Ctrl+C ends with frames, noise and, per counter, requests,\n"
            "answers and unanswered requests. --trace writes the frames as the master's own trace\n"
            "would show them.\n"
            "  --json             one object a line; \"event\" is listening, frame, noise, unanswered,\n"
            "                     summary or port_gone\n"
            "Exit 0 when stopped, 3 when the port went away.\n";
        break;
    }
    s += "\n";
    s += CounterOptions();
    s += "\n";
    s += kExitCodes;
    return s;
}

}  // namespace cli
