// check: compare each counter's settings with an approved settings file, field by field, and
// send nothing but reads. A depot keeps one approved file per vehicle type and asks which
// counters of a bus differ from it.
#include "cli/Commands.h"
#include "cli/Output.h"
#include "texts/Failure.h"
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;

struct Verdict {
    uint8_t address = 0;
    proto::Failure failure = proto::Failure::None;  // the read's, when it failed
    std::vector<FieldChange> differences;           // before: the counter's, after: the file's
    bool matches() const { return failure == proto::Failure::None && differences.empty(); }
};

// Reads one counter and compares it with the file's fields.
Verdict CheckOne(Session& s, uint8_t address, const Changes& file) {
    Verdict v;
    v.address = address;
    proto::CounterClient client = s.client(address);
    const auto read = client.readSettings();
    if (!read) {
        v.failure = read.failure;
        return v;
    }
    v.differences = CompareWithFile(*read, file);
    return v;
}

std::string Who(const Session& s, uint8_t address) {
    return s.connection.iface().addressed ? Text(Msg::CheckAddress, {std::to_string(address)}) : Text(Msg::CheckTheCounter);
}

// The file as the person named it; "-" is standard input.
std::string FileShown(const Session& s) { return s.options.from == "-" ? Text(Msg::CheckStandardInput) : s.options.from; }

void PrintText(Session& s, const Verdict& v) {
    const std::string file = FileShown(s);
    if (v.failure != proto::Failure::None) {
        s.out << Who(s, v.address) << ": " << texts::FailureText(v.failure) << "\n";
    } else if (v.differences.empty()) {
        s.out << Text(Msg::CheckMatches, {Who(s, v.address), file}) << "\n";
    } else {
        s.out << Text(Msg::CheckDiffers, {Who(s, v.address), file}) << "\n";
        for (const FieldChange& d : v.differences) s.out << Text(Msg::CheckDifference, {d.name, d.shownBefore, d.shownAfter}) << "\n";
    }
    s.out.flush();
}

void PrintJson(Session& s, const Verdict& v) {
    Json j;
    j["event"] = "counter";
    j["address"] = s.connection.iface().addressed ? Json(v.address) : Json();
    j["answered"] = v.failure == proto::Failure::None;
    if (v.failure != proto::Failure::None) j["failure"] = proto::FailureName(v.failure);
    j["matches"] = v.matches();
    Json differences = Json::array();
    for (const FieldChange& d : v.differences)
        differences.push_back(Json{{"field", d.name}, {"counter", d.before}, {"file", d.after}});
    j["differences"] = differences;
    s.out << JsonLine(j) << "\n" << std::flush;
}

}  // namespace

int RunCheck(Session& s, const Changes& file) {
    size_t matching = 0, differing = 0, silent = 0;
    for (uint8_t address : s.options.target.addresses) {
        const Verdict v = CheckOne(s, address, file);
        if (v.failure != proto::Failure::None && !s.connection.alive()) return s.failed("check", v.failure, address);
        (v.failure != proto::Failure::None ? silent : v.differences.empty() ? matching : differing) += 1;
        if (s.options.json)
            PrintJson(s, v);
        else
            PrintText(s, v);
    }
    const size_t total = s.options.target.addresses.size();
    if (s.options.json) {
        Json j;
        j["event"] = "summary";
        j["counters"] = total;
        j["matching"] = matching;
        j["differing"] = differing;
        j["not_answering"] = silent;
        s.out << JsonLine(j) << "\n";
    } else if (total > 1) {
        s.out << Text(Msg::CheckSummary, {std::to_string(total), FileShown(s), std::to_string(matching), std::to_string(differing),
                                          std::to_string(silent)})
              << "\n";
    }
    s.out.flush();
    return matching == total ? ExitDone : ExitCounter;
}

}  // namespace cli
