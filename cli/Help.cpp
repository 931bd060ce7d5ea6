#include "cli/Options.h"

namespace cli {

namespace {

const char* kCounterOptions =
    "Choosing the counter (as in the window):\n"
    "  --iface usb|rs485-mv|rs485-com\n"
    "                    usb: the counter's own USB converter; rs485-mv: an RS485 converter\n"
    "                    found by its USB product string; rs485-com: a serial port.\n"
    "                    Default: rs485-com when --port is given.\n"
    "  --port NAME       rs485-com: the serial port as `pp_ctl ports` lists it (ttyUSB0,\n"
    "                    pts/3) or a full path\n"
    "  --baud N          line speed, both RS485 interfaces: 19200 (default), 57600, 115200;\n"
    "                    on rs485-com any speed in bit/s the port takes\n"
    "  --address N       RS485 address 0..255 (default 250)\n"
    "Output:\n"
    "  --json            JSON for scripts instead of text (watch: one object a line)\n"
    "  --trace FILE      append every frame (time, direction, hex, accepted or not) to FILE;\n"
    "                    - for standard error\n"
    "  --help            this text; pp_ctl COMMAND --help for the command's own\n";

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
            "  watch               poll counters, print every new report, totals per counter\n\n";
        s += kCounterOptions;
        s += "\n";
        s += kExitCodes;
        s += "\nExamples:\n"
             "  pp_ctl --port ttyUSB0 settings\n"
             "  pp_ctl --port ttyUSB0 write distance=120 indication=off\n"
             "  pp_ctl --port ttyUSB0 settings --json > approved.json\n"
             "  pp_ctl --port ttyUSB1 write --from approved.json --keep-address\n"
             "  pp_ctl --port ttyUSB0 --address 1,2,3,4 watch\n";
        return s;
    case Command::Ports:
        s = "usage: pp_ctl ports [--json]\n"
            "Lists the serial ports (those of the system and those named in PP_EXTRA_PORTS,\n"
            "colon-separated) and every USB converter with its product string and serial number,\n"
            "and the interface (--iface) that would use it.\n";
        break;
    case Command::Info:
        s = "usage: pp_ctl [COUNTER OPTIONS] info [--json]\n"
            "Reads the counter's identity: serial number, firmware, supply voltage.\n"
            "JSON keys: serial_number, firmware, supply_voltage, extra.\n";
        break;
    case Command::Settings:
        s = "usage: pp_ctl [COUNTER OPTIONS] settings [--json]\n"
            "Reads the counter's settings. JSON keys: address, baud, distance, combined, indication,\n"
            "count_when_switch_open, swap_in_out, ignore_door_motion, and for information mode_byte\n"
            "and other_bytes (bytes this tool does not interpret). The JSON is what write --from takes.\n";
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
            "  --keep-address     with --from: the counter keeps its address\n";
        break;
    case Command::Watch:
        s = "usage: pp_ctl [COUNTER OPTIONS] watch [--interval SECONDS] [--count N] [--json]\n"
            "Polls the counter every --interval seconds (default 2, as the window), acknowledges\n"
            "every report and prints a line for each new one: time, in, out, the running totals,\n"
            "the door, and the diagnosis when it changes. Ctrl+C ends with a summary per counter.\n"
            "  --address 1,2,3,4  several counters on one RS485 bus, polled in turn, totals kept\n"
            "                     per counter\n"
            "  --count N          stop after N polling rounds\n"
            "  --json             one object a line; \"event\" is connected, report, answering,\n"
            "                     failure, port_gone or summary\n"
            "Exit 0 when every counter answered at its last poll, 1 when one did not, 3 when the\n"
            "port went away.\n";
        break;
    }
    s += "\n";
    s += kCounterOptions;
    s += "\n";
    s += kExitCodes;
    return s;
}

}  // namespace cli
