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
        showChange();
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
        for (const FieldChange& c : diff_) s_.out << "  " << c.name << ": " << c.before << " -> " << c.after << "\n";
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
            const int code = s_.failed(Text(Msg::WriteReadingBack), back.failure, new_.address);
            if (code != ExitCounter) return finish(code);
            s_.err << "pp_ctl: " << Text(Msg::WriteCheckWith) << "\n  " << args(new_) << " settings\n";
            report_["error"] = std::string("read-back: ") + proto::FailureName(back.failure);
            return finish(ExitCounter);
        }
        report_["read_back"] = JsonSettings(*back);
        if (!SameRecord(*back, after_)) {
            s_.err << "pp_ctl: " << Text(Msg::WriteReadBackDiffers, {s_.counterName(new_.address)}) << "\n";
            for (const FieldChange& c : CompareSettings(after_, *back))
                s_.err << Text(Msg::WriteWrittenReadBack, {c.name, c.before, c.after}) << "\n";
            report_["error"] = "read-back differs";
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
        const int code = s_.failed(Text(Msg::WriteNoConfirmation), failure, old_.address);
        report_["error"] = std::string("no confirmation: ") + proto::FailureName(failure);
        if (code != ExitCounter) return finish(code);

        if (!o_.json) s_.out << Text(Msg::WriteReadingToSettle) << "\n" << std::flush;
        const Look atNew = look(new_);
        if (atNew.record && SameRecord(*atNew.record, after_)) {
            report_["read_back"] = JsonSettings(*atNew.record);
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
                s_.err << Text(Msg::WriteWrittenReadBack, {c.name, c.before, c.after}) << "\n";
            return finish(ExitCounter);
        }
        report_["settled"] = "unknown";
        s_.err << "pp_ctl: " << Text(Msg::WriteUnknownHold) << "\n"
               << "  " << args(old_) << " settings\n";
        if (!(new_ == old_)) s_.err << "  " << args(new_) << " settings\n";
        return finish(ExitCounter);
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
