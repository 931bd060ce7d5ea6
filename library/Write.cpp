// The verified settings write: read the settings, change the named fields, write, await the
// confirmation, read back where the counter now answers and compare. Only a record read from
// this counter is ever sent. When the confirmation does not come, the counter is read where
// the new settings would put it and where it was, so the call ends knowing which hold.
#include <cstring>

#include "library/Handle.h"

namespace kpp {

namespace {

// A counter that has just taken new settings may miss a request or two.
constexpr int kReadBackTries = 3;

constexpr uint8_t kNamedModeBits = proto::ModeCombined | proto::ModeIndication | proto::ModeCountWhenSwitchOpen |
                                   proto::ModeSwapInOut | proto::ModeIgnoreDoorMotion;
static_assert(KPP_MODE_COMBINED == proto::ModeCombined && KPP_MODE_INDICATION == proto::ModeIndication &&
              KPP_MODE_COUNT_WHEN_SWITCH_OPEN == proto::ModeCountWhenSwitchOpen &&
              KPP_MODE_SWAP_IN_OUT == proto::ModeSwapInOut && KPP_MODE_IGNORE_DOOR_MOTION == proto::ModeIgnoreDoorMotion);
constexpr uint32_t kKnownFields = KPP_CHANGE_ADDRESS | KPP_CHANGE_BAUD | KPP_CHANGE_DISTANCE | KPP_CHANGE_MODE;
constexpr uint32_t kKnownFlags = KPP_WRITE_FORCE | KPP_WRITE_DRY_RUN;

bool SameRecord(const proto::DeviceSettings& a, const proto::DeviceSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Why a change cannot be made; empty when it can.
std::string Refusal(const kpp_settings_change& c, uint32_t flags) {
    if (c.fields & ~kKnownFields) return "unknown fields in the change";
    if (flags & ~kKnownFlags) return "unknown write flags";
    if ((c.fields & KPP_CHANGE_BAUD) && proto::SpeedIndex(c.baud_rate) < 0)
        return "speed " + std::to_string(c.baud_rate) + " is none a counter knows (19200, 57600, 115200)";
    if ((c.fields & KPP_CHANGE_DISTANCE) && (c.distance_cm < proto::MinDistance || c.distance_cm > proto::MaxDistance))
        return "distance " + std::to_string(c.distance_cm) + " cm is outside 15 to 135";
    if (c.fields & KPP_CHANGE_MODE) {
        if ((c.mode_set | c.mode_clear) & ~kNamedModeBits) return "mode bits without a name in the change";
        if (c.mode_set & c.mode_clear) return "a mode bit both set and cleared";
    }
    return {};
}

// The record to send: the one read with only the named fields touched.
proto::DeviceSettings Apply(const proto::DeviceSettings& read, const kpp_settings_change& c) {
    proto::DeviceSettings s = read;
    if (c.fields & KPP_CHANGE_ADDRESS) s.Address = c.address;
    if (c.fields & KPP_CHANGE_BAUD) s.BaudRate = c.baud_rate;
    if (c.fields & KPP_CHANGE_DISTANCE) s.Distance = c.distance_cm;
    if (c.fields & KPP_CHANGE_MODE) s.Mode = static_cast<uint8_t>((s.Mode | c.mode_set) & ~c.mode_clear);
    return s;
}

// Where a counter answers: its address and the line's speed.
struct Place {
    uint8_t address;
    int baud;
    bool operator==(const Place&) const = default;
};

class Write {
public:
    Write(kpp_counter& h, const kpp_settings_change& change, uint32_t flags, kpp_settings* written)
        : h_(h), change_(change), flags_(flags), written_(written), old_{h.address, h.baud} {}

    kpp_result run() {
        if (const std::string why = Refusal(change_, flags_); !why.empty()) return h_.fail(KPP_ERR_INVALID_ARGUMENT, why);
        proto::CounterClient client = h_.client();
        const auto read = client.readSettings();
        if (!read) return failWith(Failed(h_, "settings (read before the write)", read.failure, old_.address), "; nothing written");
        before_ = *read;
        after_ = Apply(before_, change_);
        const links::Interface& iface = h_.iface();
        new_ = {iface.addressed ? after_.Address : old_.address,
                iface.speedChosen && after_.BaudRate != before_.BaudRate ? after_.BaudRate : old_.baud};
        tell(after_);
        if (SameRecord(before_, after_)) return h_.ok();
        if (new_.address != old_.address && !(flags_ & KPP_WRITE_FORCE)) {
            if (const kpp_result r = refuseTakenAddress(); r != KPP_OK) return r;
        }
        if (flags_ & KPP_WRITE_DRY_RUN) return h_.ok();

        client.setAddress(old_.address);
        const auto confirmed = client.writeSettings(after_);
        if (!confirmed) return settle(confirmed.failure);
        return verify();
    }

private:
    // The confirmation came: read back where the counter now answers and compare.
    kpp_result verify() {
        if (const kpp_result r = moveTo(new_); r != KPP_OK)
            return failWith(r, " (after the counter confirmed the new settings)");
        const auto back = readBack();
        if (!back) {
            Failed(h_, "settings (read back after the write)", back.failure, new_.address);
            const kpp_result r = h_.connection->alive() ? KPP_ERR_NOT_VERIFIED : KPP_ERR_PORT_GONE;
            return failWith(r, "; the counter confirmed the new settings");
        }
        tell(*back);
        if (!SameRecord(*back, after_))
            return h_.fail(KPP_ERR_NOT_VERIFIED, "the settings read back from " + CounterName(h_, new_.address) +
                                                     " differ from those written");
        if (moreThanOneAnswer()) return KPP_ERR_NOT_VERIFIED;
        return h_.ok();
    }

    // No confirmation: the counter may have taken the settings and lost its answer, or never
    // heard the write. Read where each would leave it.
    kpp_result settle(proto::Failure failure) {
        Failed(h_, "settings write (no confirmation)", failure, old_.address);
        if (!h_.connection->alive()) return failWith(KPP_ERR_PORT_GONE, "; the counter may have taken the new settings");
        const auto atNew = look(new_);
        if (atNew && SameRecord(*atNew, after_)) {
            tell(*atNew);
            if (moreThanOneAnswer()) return KPP_ERR_NOT_VERIFIED;
            return h_.ok();
        }
        const auto atOld = new_ == old_ ? atNew : look(old_);
        if (atOld && SameRecord(*atOld, before_)) {
            tell(*atOld);
            return h_.fail(KPP_ERR_NOT_WRITTEN, CounterName(h_, old_.address) + " keeps its old settings: the write "
                                                    "was not confirmed");
        }
        if (atNew || atOld) {
            tell(atNew ? *atNew : *atOld);
            return h_.fail(KPP_ERR_NOT_VERIFIED, "the write was not confirmed and the counter holds settings that are "
                                                 "neither the old nor the new");
        }
        // Neither place answered: leave the line where the counter was.
        moveTo(old_);
        return h_.fail(KPP_ERR_WRITE_UNKNOWN, "the write was not confirmed and the counter answers neither at its old "
                                              "nor at its new address and speed");
    }

    // Asks the new address, where the counter will answer after the write. The line goes back
    // to the counter's own place either way.
    kpp_result refuseTakenAddress() {
        if (const kpp_result r = moveTo(new_); r != KPP_OK) return failWith(r, "; nothing written");
        proto::CounterClient client = h_.client();
        const auto info = client.readInfo();
        const std::string there = CounterName(h_, new_.address);
        if (info.failure == proto::Failure::NoAnswer && !h_.connection->alive()) {
            Failed(h_, "info (asking the new address)", info.failure, new_.address);
            return failWith(KPP_ERR_PORT_GONE, "; nothing written");
        }
        if (const kpp_result r = moveTo(old_); r != KPP_OK) return failWith(r, "; nothing written");
        if (info.failure == proto::Failure::NoAnswer) return KPP_OK;
        std::string said = "address " + std::to_string(new_.address) + " is taken: " + there;
        said += info ? " answers with serial number " + std::to_string(info->SerialNumber)
                     : std::string(" answers (") + proto::FailureName(info.failure) + ")";
        return h_.fail(KPP_ERR_ADDRESS_TAKEN, said + "; nothing written");
    }

    // Bytes after the read-back's answer: a second counter answered the same request, and
    // the answer taken may be either's.
    bool moreThanOneAnswer() {
        std::vector<uint8_t> more = h_.connection->link().DiscardInput();
        if (more.empty()) {
            uint8_t byte = 0;
            if (h_.connection->link().Read(&byte, 1) == 1) more.push_back(byte);
        }
        if (more.empty()) return false;
        h_.fail(KPP_ERR_NOT_VERIFIED, "more than one counter answered at address " + std::to_string(new_.address) +
                                          ": the settings read back may be another's");
        return true;
    }

    std::optional<proto::DeviceSettings> look(const Place& at) {
        if (moveTo(at) != KPP_OK) return std::nullopt;
        const auto back = readBack();
        if (back) return *back;
        return std::nullopt;
    }

    // The line to the counter at this place: the line's speed, the handle's address.
    kpp_result moveTo(const Place& at) {
        if (h_.iface().speedChosen && at.baud != h_.baud) {
            if (const kpp_result r = ChangeSpeed(h_, at.baud); r != KPP_OK) return r;
        }
        h_.address = at.address;
        return KPP_OK;
    }

    proto::Outcome<proto::DeviceSettings> readBack() {
        proto::CounterClient client = h_.client();
        auto back = client.readSettings();
        for (int i = 1; i < kReadBackTries && !back && back.failure == proto::Failure::NoAnswer; ++i)
            back = client.readSettings();
        return back;
    }

    void tell(const proto::DeviceSettings& s) {
        if (written_) *written_ = SettingsOf(s);
    }

    // The handle's message as a failure left it, with more said after it.
    kpp_result failWith(kpp_result code, const std::string& more) {
        std::string said;
        {
            std::lock_guard lock(h_.messageLock);
            said = h_.message;
        }
        return h_.fail(code, said + more);
    }

    kpp_counter& h_;
    const kpp_settings_change& change_;
    uint32_t flags_;
    kpp_settings* written_;
    const Place old_;
    Place new_{};
    proto::DeviceSettings before_{}, after_{};
};

}  // namespace

}  // namespace kpp

extern "C" kpp_result kpp_write_settings(kpp_counter* h, const kpp_settings_change* change, uint32_t flags,
                                         kpp_settings* written) {
    if (!h) return KPP_ERR_INVALID_ARGUMENT;
    return kpp::Guarded(h, [&] {
        if (!change) return h->fail(KPP_ERR_INVALID_ARGUMENT, "no change given");
        if (!h->isOpen()) return h->fail(KPP_ERR_NOT_OPEN, "no counter open on this handle");
        return kpp::Write(*h, *change, flags, written).run();
    });
}
