// write: read the settings, change the named fields, write, await the confirmation, read them
// back where the counter now answers and compare. Only a record read from this counter is ever
// sent, so a counter whose settings could not be read is never overwritten with guesses.
#include <cstring>

#include "cli/Commands.h"
#include "cli/Output.h"

namespace cli {

namespace {

// The options that reach the counter at this address and speed, for a command to copy.
std::string TargetArgs(const Options& o, const proto::Interface& i, uint8_t address, int baud) {
    std::string s = "pp_ctl --iface " + std::string(i.key);
    if (i.portChosen) s += " --port " + o.target.port;
    if (i.addressed) s += " --address " + std::to_string(address);
    if (i.speedChosen) s += " --baud " + std::to_string(baud);
    return s;
}

Json ChangeList(const std::vector<FieldChange>& changes) {
    Json list = Json::array();
    for (const FieldChange& c : changes) list.push_back(Json{{"field", c.name}, {"from", c.before}, {"to", c.after}});
    return list;
}

bool SameRecord(const proto::DeviceSettings& a, const proto::DeviceSettings& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A counter that has just taken new settings may miss a request or two.
constexpr int kReadBackTries = 3;

}  // namespace

int RunWrite(Session& s, const Changes& changes) {
    const Options& o = s.options;
    const proto::Interface& iface = s.connection.iface();
    const uint8_t address = o.target.addresses.front();
    proto::CounterClient client = s.client(address);

    const auto read = client.readSettings();
    if (!read) {
        s.failed("write: reading the settings first", read.failure, address);
        s.err << "pp_ctl: nothing was written\n";
        return ExitCounter;
    }
    const proto::DeviceSettings before = *read;
    const proto::DeviceSettings after = ApplyChanges(before, changes);
    const std::vector<FieldChange> diff = CompareSettings(before, after);

    Json report;
    report["before"] = JsonSettings(before);
    report["after"] = JsonSettings(after);
    report["changes"] = ChangeList(diff);
    report["written"] = false;
    report["confirmed"] = false;
    report["verified"] = false;
    auto finish = [&](int code) {
        if (o.json) s.out << JsonLine(report) << "\n";
        s.out.flush();
        return code;
    };

    if (diff.empty()) {
        if (!o.json) s.out << "Nothing to change: " << s.counterName(address) << " has these settings already.\n";
        report["verified"] = true;
        return finish(ExitDone);
    }
    if (!o.json) {
        s.out << "Changing " << s.counterName(address) << ":\n";
        for (const FieldChange& c : diff) s.out << "  " << c.name << ": " << c.before << " -> " << c.after << "\n";
        s.out.flush();
    }

    // The counter answers at its new address and speed once it has confirmed.
    const uint8_t newAddress = iface.addressed ? after.Address : address;
    const bool speedChanges = iface.speedChosen && after.BaudRate != before.BaudRate;
    const int newBaud = speedChanges ? after.BaudRate : o.target.baud;
    const std::string oldArgs = TargetArgs(o, iface, address, o.target.baud);
    const std::string newArgs = TargetArgs(o, iface, newAddress, newBaud);

    const auto written = client.writeSettings(after);
    report["written"] = true;
    if (!written) {
        s.failed("write: no confirmation", written.failure, address);
        s.err << "pp_ctl: the counter may or may not have taken the new settings; check with\n"
              << "  " << oldArgs << " settings\n";
        if (newArgs != oldArgs) s.err << "  " << newArgs << " settings\n";
        report["error"] = std::string("no confirmation: ") + proto::Describe(written.failure);
        return finish(ExitCounter);
    }
    report["confirmed"] = true;
    if (!o.json) s.out << "Written; the counter confirmed.\n";

    if (speedChanges) {
        std::string error;
        if (!s.connection.changeSpeed(newBaud, &error)) {
            s.err << "pp_ctl: write: confirmed, but " << error << "; check with\n  " << newArgs << " settings\n";
            report["error"] = error;
            return finish(ExitPort);
        }
    }
    client.setAddress(newAddress);
    auto back = client.readSettings();
    for (int i = 1; i < kReadBackTries && !back && back.failure == proto::Failure::NoAnswer; ++i) back = client.readSettings();
    if (!back) {
        s.failed("write: confirmed, but reading back", back.failure, newAddress);
        s.err << "pp_ctl: check with\n  " << newArgs << " settings\n";
        report["error"] = std::string("read-back: ") + proto::Describe(back.failure);
        return finish(ExitCounter);
    }
    report["read_back"] = JsonSettings(*back);
    if (!SameRecord(*back, after)) {
        s.err << "pp_ctl: write: the settings read back from " << s.counterName(newAddress) << " differ from those written:\n";
        for (const FieldChange& c : CompareSettings(after, *back))
            s.err << "  " << c.name << ": written " << c.before << ", read back " << c.after << "\n";
        report["error"] = "read-back differs";
        return finish(ExitCounter);
    }
    report["verified"] = true;
    if (!o.json) {
        s.out << "Read back from " << s.counterName(newAddress) << ": the settings match.\n";
        if (newArgs != oldArgs) s.out << "From now on: " << newArgs << " ...\n";
    }
    return finish(ExitDone);
}

}  // namespace cli
