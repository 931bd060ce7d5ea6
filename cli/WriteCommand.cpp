// write: read the settings, change the named fields, write, await the confirmation, read them
// back where the counter now answers and compare. Only a record read from this counter is ever
// sent, so a counter whose settings could not be read is never overwritten with guesses. When
// the confirmation does not come, the counter is read where the new settings would put it and
// where it was, so the run ends knowing which settings hold.
#include <cstring>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "texts/Failure.h"
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;

// The options that reach the counter at this address and speed, for a command to copy.
std::string TargetArgs(const Options& o, const links::Interface& i, uint8_t address, int baud) {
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

// A message that leads into a list, as one sentence for JSON's error.
std::string Sentence(std::string said) {
    if (!said.empty() && said.back() == ':') said.pop_back();
    return said;
}

bool SameRecord(const proto::DeviceSettings& a, const proto::DeviceSettings& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A counter that has just taken new settings may miss a request or two.
constexpr int kReadBackTries = 3;

// Where a counter answers: its address and the line speed.
struct Place {
    uint8_t address;
    int baud;
    bool operator==(const Place&) const = default;
};

// One write, from the first read to the verdict.
class Write {
public:
    Write(Session& s, const Changes& changes)
        : s_(s), o_(s.options), iface_(s.connection.iface()), changes_(changes),
          old_{o_.target.addresses.front(), o_.target.baud}, client_(s.client(old_.address)), speed_(o_.target.baud) {}

    int run() {
        const auto read = client_.readSettings();
        if (!read) {
            const int code = s_.failed(Text(Msg::WriteReadingFirst), read.failure, old_.address);
            s_.err << "pp_ctl: " << Text(Msg::WriteNothingWritten) << "\n";
            return code;
        }
        before_ = *read;
        after_ = ApplyChanges(before_, changes_);
        diff_ = CompareSettings(before_, after_);
        report_["before"] = JsonSettings(before_);
        report_["after"] = JsonSettings(after_);
        report_["changes"] = ChangeList(diff_);
        if (o_.dryRun) report_["dry_run"] = true;
        report_["written"] = false;
        report_["confirmed"] = false;
        report_["verified"] = false;

        // The counter answers at its new address and speed once it has taken the settings.
        new_ = {iface_.addressed ? after_.Address : old_.address,
                iface_.speedChosen && after_.BaudRate != before_.BaudRate ? after_.BaudRate : old_.baud};

        if (diff_.empty()) {
            if (!o_.json) s_.out << Text(Msg::WriteNothingToChange, {s_.counterName(old_.address)}) << "\n";
            report_["verified"] = true;
            return finish(ExitDone);
        }
        // Two counters at one address answer together and cannot be told apart any more.
        if (new_.address != old_.address && !o_.force) {
            if (const int code = refuseTakenAddress(); code != ExitDone) return finish(code);
        }
        // A line that cannot follow the counter to its new speed would lose it: nothing is sent.
        if (new_.baud != old_.baud && !s_.connection.canChangeSpeed()) {
            const std::string said = Text(Msg::WriteSpeedFixed, {s_.connection.describe(), std::to_string(new_.baud)});
            s_.err << "pp_ctl: " << said << "\n";
            report_["error"] = said;
            return finish(ExitPort);
        }
        showChange();
        warnImplausible();
        if (o_.dryRun) {
            if (!o_.json) s_.out << Text(Msg::WriteDryRun) << "\n";
            return finish(ExitDone);
        }

        const auto written = client_.writeSettings(after_);
        report_["written"] = true;
        if (!written) return settle(written.failure);
        report_["confirmed"] = true;
        if (!o_.json) s_.out << Text(Msg::WriteConfirmed) << "\n";
        return verify();
    }

private:
    void showChange() {
        if (o_.json) return;
        s_.out << Text(o_.dryRun ? Msg::WriteWouldChange : Msg::WriteChanging, {s_.counterName(old_.address)}) << "\n";
        for (const FieldChange& c : diff_) s_.out << "  " << c.name << ": " << c.shownBefore << " -> " << c.shownAfter << "\n";
        s_.out.flush();
    }

    // The confirmation came: read back where the counter now answers and compare.
    int verify() {
        std::string error;
        if (!moveTo(new_, &error)) {
            s_.err << "pp_ctl: " << Text(Msg::WriteConfirmedBut, {error}) << "\n  " << args(new_) << " settings\n";
            report_["error"] = error;
            return finish(ExitPort);
        }
        const auto back = readBack();
        if (!back) {
            std::string said;
            const int code = s_.failed(Text(Msg::WriteReadingBack), back.failure, new_.address, true, &said);
            report_["error"] = said;
            if (code != ExitCounter) {
                s_.err << "pp_ctl: " << Text(Msg::WriteGoneConfirmed) << "\n  " << args(new_) << " settings\n";
                return finish(code);
            }
            s_.err << "pp_ctl: " << Text(Msg::WriteCheckWith) << "\n  " << args(new_) << " settings\n";
            return finish(ExitCounter);
        }
        report_["read_back"] = JsonSettings(*back);
        if (SameRecord(*back, after_) && moreThanOneAnswer()) return finish(ExitCounter);
        if (!SameRecord(*back, after_)) {
            const std::string said = Text(Msg::WriteReadBackDiffers, {s_.counterName(new_.address)});
            s_.err << "pp_ctl: " << said << "\n";
            for (const FieldChange& c : CompareSettings(after_, *back))
                s_.err << Text(Msg::WriteWrittenReadBack, {c.name, c.shownBefore, c.shownAfter}) << "\n";
            report_["error"] = Sentence(said);
            return finish(ExitCounter);
        }
        report_["verified"] = true;
        if (!o_.json) {
            s_.out << Text(Msg::WriteMatch, {s_.counterName(new_.address)}) << "\n";
            fromNowOn();
        }
        return finish(ExitDone);
    }

    // The confirmation did not come. The counter may have taken the settings and lost its
    // answer, or never heard the write: read where each would leave it and say which holds.
    int settle(proto::Failure failure) {
        // Whether the wiring is to blame is known only once the read-backs are done.
        std::string said;
        const int code = s_.failed(Text(Msg::WriteNoConfirmation), failure, old_.address, false, &said);
        report_["error"] = said;
        if (code != ExitCounter) {
            s_.err << "pp_ctl: " << Text(Msg::WriteGoneMayHaveTaken) << "\n  " << args(old_) << " settings\n";
            if (!(new_ == old_)) s_.err << "  " << args(new_) << " settings\n";
            return finish(code);
        }

        if (!o_.json) s_.out << Text(Msg::WriteReadingToSettle) << "\n" << std::flush;
        const Look atNew = look(new_);
        if (atNew.record && SameRecord(*atNew.record, after_)) {
            report_["read_back"] = JsonSettings(*atNew.record);
            if (moreThanOneAnswer()) {
                report_["settled"] = "unknown";
                return finish(ExitCounter);
            }
            report_["verified"] = true;
            report_["settled"] = "new";
            if (!o_.json) {
                s_.out << Text(Msg::WriteNewHold, {s_.counterName(new_.address)}) << "\n";
                fromNowOn();
            }
            return finish(ExitDone);
        }
        const Look atOld = new_ == old_ ? atNew : look(old_);
        if (atOld.record && SameRecord(*atOld.record, before_)) {
            report_["read_back"] = JsonSettings(*atOld.record);
            report_["settled"] = "old";
            s_.err << "pp_ctl: " << Text(Msg::WriteOldHold, {s_.counterName(old_.address)}) << "\n";
            return finish(ExitCounter);
        }
        const Look& other = atNew.record ? atNew : atOld;
        if (other.record) {
            report_["read_back"] = JsonSettings(*other.record);
            report_["settled"] = "other";
            s_.err << "pp_ctl: " << Text(Msg::WriteOtherHold, {s_.counterName(other.at.address)}) << "\n";
            for (const FieldChange& c : CompareSettings(after_, *other.record))
                s_.err << Text(Msg::WriteWrittenReadBack, {c.name, c.shownBefore, c.shownAfter}) << "\n";
            return finish(ExitCounter);
        }
        report_["settled"] = "unknown";
        if (failure == proto::Failure::NoAnswer) s_.checkWiring();
        s_.err << "pp_ctl: " << Text(Msg::WriteUnknownHold) << "\n"
               << "  " << args(old_) << " settings\n";
        if (!(new_ == old_)) s_.err << "  " << args(new_) << " settings\n";
        return finish(ExitCounter);
    }

    // A speed or distance no counter has, left as read: it goes back as it came, but the person
    // writing another field should know it is there.
    void warnImplausible() {
        Json kept = Json::array();
        for (const std::string& name : ImplausibleSettings(after_)) {
            const std::string value = name == "baud" ? std::to_string(after_.BaudRate) : std::to_string(after_.Distance);
            s_.err << "pp_ctl: " << Text(Msg::WriteImplausibleKept, {name, value}) << "\n";
            kept.push_back(name);
        }
        if (!kept.empty()) report_["implausible_kept"] = kept;
        s_.err.flush();
    }

    // Asks the new address, where the counter will answer after the write; ExitDone when
    // nothing answers there. The line goes back to the counter's own place either way.
    int refuseTakenAddress() {
        std::string error;
        if (!moveTo(new_, &error)) {
            s_.err << "pp_ctl: " << error << "\n" << "pp_ctl: " << Text(Msg::WriteNothingWritten) << "\n";
            report_["error"] = error;
            return ExitPort;
        }
        const auto info = client_.readInfo();
        if (info.failure == proto::Failure::NoAnswer && !s_.connection.alive()) {
            std::string said;
            const int code = s_.failed(Text(Msg::WriteAskingNewAddress), info.failure, new_.address, true, &said);
            s_.err << "pp_ctl: " << Text(Msg::WriteNothingWritten) << "\n";
            report_["error"] = said;
            return code;
        }
        const std::string there = s_.counterName(new_.address);
        if (!moveTo(old_, &error)) {
            s_.err << "pp_ctl: " << error << "\n";
            report_["error"] = error;
            return ExitPort;
        }
        if (info.failure == proto::Failure::NoAnswer) return ExitDone;
        Json taken{{"address", new_.address}, {"serial_number", nullptr}, {"failure", nullptr}};
        std::string said;
        if (info) {
            taken["serial_number"] = info->SerialNumber;
            said = Text(Msg::WriteAddressTaken, {std::to_string(new_.address), there, std::to_string(info->SerialNumber)});
        } else {
            taken["failure"] = proto::FailureName(info.failure);
            said = Text(Msg::WriteAddressAnswered, {std::to_string(new_.address), texts::FailureText(info.failure)});
        }
        s_.err << "pp_ctl: " << said << "\n";
        report_["address_taken"] = taken;
        report_["error"] = said;
        return ExitCounter;
    }

    // Bytes after the read-back's answer: a second counter answered the same request, and the
    // answer taken may be either's.
    bool moreThanOneAnswer() {
        std::vector<uint8_t> more = s_.connection.link().DiscardInput();
        if (more.empty()) {
            uint8_t byte = 0;
            if (s_.connection.link().Read(&byte, 1) == 1) more.push_back(byte);
        }
        if (more.empty()) return false;
        const std::string said = Text(Msg::WriteMoreThanOneAnswer, {s_.counterName(new_.address)});
        s_.err << "pp_ctl: " << said << "\n";
        report_["verified"] = false;
        report_["error"] = said;
        return true;
    }

    // What a read at a place brought.
    struct Look {
        Place at;
        std::optional<proto::DeviceSettings> record;
    };
    Look look(const Place& at) {
        Look l{at, std::nullopt};
        std::string error;
        if (!moveTo(at, &error)) return l;
        const auto back = readBack();
        if (back) l.record = *back;
        return l;
    }

    // The line to the counter at this place: the port's speed, the client's address.
    bool moveTo(const Place& at, std::string* error) {
        if (iface_.speedChosen && at.baud != speed_) {
            if (!s_.connection.changeSpeed(at.baud, error)) return false;
            speed_ = at.baud;
        }
        client_.setAddress(at.address);
        return true;
    }

    proto::Outcome<proto::DeviceSettings> readBack() {
        auto back = client_.readSettings();
        for (int i = 1; i < kReadBackTries && !back && back.failure == proto::Failure::NoAnswer; ++i) back = client_.readSettings();
        return back;
    }

    void fromNowOn() {
        if (args(new_) != args(old_)) s_.out << Text(Msg::WriteFromNowOn, {args(new_)}) << "\n";
    }

    std::string args(const Place& at) const { return TargetArgs(o_, iface_, at.address, at.baud); }

    int finish(int code) {
        if (o_.json) s_.out << JsonLine(report_) << "\n";
        s_.out.flush();
        return code;
    }

    Session& s_;
    const Options& o_;
    const links::Interface& iface_;
    const Changes& changes_;
    const Place old_;
    proto::CounterClient client_;
    int speed_;  // the line's speed now
    Place new_{};
    proto::DeviceSettings before_{}, after_{};
    std::vector<FieldChange> diff_;
    Json report_;
};

}  // namespace

int RunWrite(Session& s, const Changes& changes) { return Write(s, changes).run(); }

}  // namespace cli
