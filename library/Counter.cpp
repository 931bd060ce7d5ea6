// Handles: opening the line as pp_ctl does, the one-exchange reads, and what a handle tells.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "library/Handle.h"
#include "links/NoFtdiDriver.h"
#include "protocol/Cp1251.h"

namespace kpp {

namespace {

// An unset variable and one set to the empty string both give the fallback, so an exported empty
// value cannot blank a root path.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

}  // namespace

// Where ports and converters are looked for: the system's places, moved by the same
// variables as pp_ctl's (PP_EXTRA_PORTS, PP_SYSFS_ROOT, PP_DEV_ROOT) so both find the same.
links::PortSources Sources() {
    // The roots that FromEnvironment chose stay unless PP_SYSFS_ROOT or PP_DEV_ROOT holds a
    // non-empty value, which then replaces them.
    links::PortSources sources = links::PortSources::FromEnvironment();
    sources.sysRoot = EnvOr("PP_SYSFS_ROOT", sources.sysRoot);
    sources.devRoot = EnvOr("PP_DEV_ROOT", sources.devRoot);
    return sources;
}

// A handle never opened, or closed, has no connection and is told as "no line". A serial port is
// named by its device alone. Anything else is a quoted converter, with its serial number added
// only when one is known, as in converter "X" (serial 123).
std::string LineName(const kpp_counter& h) {
    if (!h.connection) return "no line";
    const links::LinkDescription d = h.connection->describe();
    if (d.what == links::LinkDescription::What::SerialPort) return d.device;
    return "converter \"" + d.device + "\"" + (d.serialNumber.empty() ? "" : " (serial " + d.serialNumber + ")");
}

std::string CounterName(const kpp_counter& h, uint8_t address) {
    // The address appears only when an interface is chosen and it is addressed. A direct line gets
    // the short form, whatever address is passed.
    if (h.choice.iface && h.iface().addressed)
        return "the counter at address " + std::to_string(address) + " on " + LineName(h);
    return "the counter on " + LineName(h);
}

kpp_result Failed(kpp_counter& h, const char* what, proto::Failure failure, uint8_t address) {
    // A dead line outranks the exchange's failure, so a silent counter on a vanished port gives
    // KPP_ERR_PORT_GONE, not KPP_ERR_NO_ANSWER. h.connection must not be null here; the read calls
    // check isOpen() before an exchange can fail.
    if (!h.connection->alive()) return h.fail(KPP_ERR_PORT_GONE, std::string(what) + ": " + LineName(h) + " went away");
    // KPP_ERR_INTERNAL is kept only for a failure value outside the cases below.
    kpp_result code = KPP_ERR_INTERNAL;
    switch (failure) {
    case proto::Failure::NoAnswer: code = KPP_ERR_NO_ANSWER; break;
    case proto::Failure::ShortAnswer: code = KPP_ERR_SHORT_ANSWER; break;
    case proto::Failure::Rejected: code = KPP_ERR_REJECTED; break;
    case proto::Failure::OtherAnswer: code = KPP_ERR_OTHER_ANSWER; break;
    // A None failure clears the message and gives success, so passing a non-failure is harmless.
    case proto::Failure::None: return h.ok();
    }
    return h.fail(code, std::string(what) + ": " + proto::FailureName(failure) + " from " + CounterName(h, address));
}

kpp_result OpenFailed(kpp_counter& h, const links::OpenError& e) {
    using Stage = links::OpenError::Stage;
    // The text is empty when the system reported no failure, so such messages end at their colon.
    const std::string reason = e.error.failed() ? e.error.text() : std::string();
    // The system's reason picks a narrower code when it can. None and Other leave the stage's own
    // code, passed in as otherwise.
    const auto bySystem = [&](kpp_result otherwise) {
        switch (e.error.failure) {
        case links::SysFailure::NotFound: return KPP_ERR_NOT_FOUND;
        case links::SysFailure::NoPermission: return KPP_ERR_PERMISSION;
        case links::SysFailure::Busy: return KPP_ERR_BUSY;
        case links::SysFailure::NotATerminal: return KPP_ERR_OPEN_FAILED;
        case links::SysFailure::None:
        case links::SysFailure::Other: break;
        }
        return otherwise;
    };
    // Each stage before the converter search returns here. Converter and None go on to the search
    // message below.
    switch (e.stage) {
    case Stage::PortName: return h.fail(KPP_ERR_INVALID_ARGUMENT, "no port by that name can exist here");
    case Stage::Port: return h.fail(bySystem(KPP_ERR_OPEN_FAILED), "serial port " + e.device + ": " + reason);
    case Stage::PortGone: return h.fail(KPP_ERR_PORT_GONE, "serial port " + e.device + " went away: " + reason);
    case Stage::ConverterGone: return h.fail(KPP_ERR_PORT_GONE, "converter \"" + e.device + "\" failed its liveness test");
    case Stage::Speed:
        return h.fail(KPP_ERR_SPEED, "converter \"" + e.device + "\" refused the speed " + std::to_string(e.baud));
    case Stage::SpeedFixed:
        return h.fail(KPP_ERR_NOT_SUPPORTED,
                      "port " + e.device + " carries bytes only: its line's speed cannot be changed from here");
    case Stage::Converter:
    case Stage::None: break;
    }
    // The interface's non-empty converter descriptions are joined for the message, e.g. A and B
    // give "A" or "B" with their quotes. The handle must have an interface chosen.
    std::string wanted;
    for (std::string_view d : h.iface().converters)
        if (!d.empty()) wanted += (wanted.empty() ? "\"" : " or \"") + std::string(d) + "\"";
    // A system failure other than NotFound means a converter was there but could not be opened.
    // NotFound, or no failure at all, means none is attached.
    if (e.error.failed() && e.error.failure != links::SysFailure::NotFound)
        return h.fail(bySystem(KPP_ERR_OPEN_FAILED), "converter " + wanted + ": " + reason);
    std::string text = "no converter " + wanted + " attached";
    // A note from the driver loading explains why no converter could be seen. No note adds
    // nothing.
    if (e.driver.what == links::DriverNote::What::LibraryMissing) text += " (the converter's driver library is not installed)";
    if (e.driver.what == links::DriverNote::What::LibraryUnusable) text += " (the converter's driver library: " + e.driver.why.text() + ")";
    return h.fail(KPP_ERR_NOT_FOUND, text);
}

// The same speed returns at once, without opening anything and without clearing the last message.
kpp_result ChangeSpeed(kpp_counter& h, int baud) {
    if (baud == h.baud) return KPP_OK;
    links::OpenError e;
    // On failure the handle keeps its old baud and choice, and the message comes from OpenFailed.
    if (!h.connection->changeSpeed(baud, &e)) return OpenFailed(h, e);
    h.baud = baud;
    h.choice.baud = baud;  // an open again finds the counter at its new speed
    // A speed change may open the port again, which brings back the line's own time-outs, so a
    // time-out the integrator set is put back. 0 leaves the line's own.
    if (h.timeout) h.connection->setReadTimeout(std::chrono::milliseconds(h.timeout));
    return KPP_OK;
}

// The address is given by the caller: kpp_read_info passes 0 on a direct line, and frame decoding
// passes the frame's address.
kpp_info InfoOf(const proto::DeviceInfo& info, uint8_t address) {
    kpp_info out{};
    out.serial_number = info.SerialNumber;
    // Shown text: a control byte from the counter must not drive the integrator's terminal or log.
    const std::string firmware = proto::Cp1251ToVisibleUtf8(info.Firmware, sizeof info.Firmware);
    static_assert(sizeof info.Firmware * 3 < sizeof out.firmware, "every byte fits as three UTF-8 bytes");
    // out is zero-filled and at most size minus one bytes are copied, so the firmware text always
    // stays NUL-terminated.
    std::memcpy(out.firmware, firmware.data(), std::min(firmware.size(), sizeof out.firmware - 1));
    out.supply_voltage = info.SupplyVoltage;
    out.extra = info.Extra;
    out.address = address;
    return out;
}

// The raw record keeps every byte of the settings as the struct holds them. The named fields are
// copies of a few of those bytes, for callers who do not parse the record.
kpp_settings SettingsOf(const proto::DeviceSettings& s) {
    kpp_settings out{};
    static_assert(sizeof s == KPP_SETTINGS_SIZE);
    std::memcpy(out.record, &s, sizeof s);
    out.address = s.Address;
    out.mode = s.Mode;
    out.distance_cm = s.Distance;
    out.baud_rate = s.BaudRate;
    return out;
}

// Whether the report repeats is decided by the caller. Decoding a bare frame passes false, having
// no history.
kpp_report ReportOf(const proto::CounterReport& r, bool repeated) {
    kpp_report out{};
    out.sequence = r.Sequence;
    out.count_in = r.CountIn;
    out.count_out = r.CountOut;
    out.mode = r.Mode;
    out.status = r.Status;
    out.repeated = repeated ? 1 : 0;
    return out;
}

namespace {

// Builds driver, places and connection fresh from h.choice. On success it clears the message and
// applies the handle's time-out.
kpp_result Open(kpp_counter& h) {
    const links::Interface& iface = h.iface();
    links::DriverNote note;
    // Only a converter needs the driver; the maker's library is not loaded for a port.
    std::unique_ptr<links::FtdiDriver> driver;
    if (iface.device == links::Device::Converter)
        driver = links::MakeFtdiDriver(Sources(), &note);
    else
        driver = std::make_unique<links::NoFtdiDriver>();
    // The old connection refers to the old driver: both go together.
    h.connection.reset();
    // The places refer to the driver too, so they are dropped before the driver they point into is
    // replaced.
    h.places.reset();
    h.driver = std::move(driver);
    // The environment is read again here, so a moved root takes effect at the next open.
    h.places = std::make_unique<links::LinkPlaces>(links::LinkPlaces{*h.driver, Sources(), std::move(note)});
    links::OpenError e;
    // On failure the message comes from OpenFailed, and any half-made connection is dropped, so
    // isOpen() is false afterwards.
    if (!links::OpenConnection(&h.connection, h.choice, *h.places, &e)) {
        const kpp_result r = OpenFailed(h, e);
        h.connection.reset();
        return r;
    }
    // The handle's speed follows the speed the line was opened with. ChangeSpeed and the scan rely
    // on it to compare against.
    h.baud = h.choice.baud;
    // A time-out of 0 keeps the time-outs the open just gave the line.
    if (h.timeout) h.connection->setReadTimeout(std::chrono::milliseconds(h.timeout));
    return h.ok();
}

kpp_result NotOpen(kpp_counter& h) { return h.fail(KPP_ERR_NOT_OPEN, "no counter open on this handle"); }

}  // namespace

// Reopen is how kpp_open, kpp_set_timeout and kpp_scan reach Open; each one first sets the choice
// or time-out it wants.
kpp_result Reopen(kpp_counter& h) { return Open(h); }

}  // namespace kpp

using kpp::Guarded;

extern "C" {

// *counter is nulled before allocating, so a failed allocation leaves a null handle. With no
// handle, Guarded turns bad_alloc into KPP_ERR_NO_MEMORY.
kpp_result kpp_create(kpp_counter** counter) {
    if (!counter) return KPP_ERR_INVALID_ARGUMENT;
    *counter = nullptr;
    return Guarded(nullptr, [&] {
        *counter = new kpp_counter;
        return KPP_OK;
    });
}

// The close runs guarded, so an exception from it cannot keep the handle from being deleted.
void kpp_destroy(kpp_counter* counter) {
    if (!counter) return;
    Guarded(counter, [&] {
        if (counter->connection) counter->connection->close();
        return KPP_OK;
    });
    delete counter;
}

// Every argument is checked before the old line is closed, so a bad call leaves the current line
// as it was, with only the message set.
kpp_result kpp_open(kpp_counter* h, const char* iface, const char* port, uint32_t baud, uint8_t address) {
    if (!h) return KPP_ERR_INVALID_ARGUMENT;
    return Guarded(h, [&] {
        const links::Interface* chosen = iface ? links::InterfaceByKey(iface) : nullptr;
        if (!chosen) return h->fail(KPP_ERR_INVALID_ARGUMENT, std::string("unknown interface \"") + (iface ? iface : "") + "\"");
        // Only an interface that chooses its port needs one; for the others the port argument is
        // ignored.
        if (chosen->portChosen && (!port || !*port))
            return h->fail(KPP_ERR_INVALID_ARGUMENT, std::string("the interface ") + iface + " needs a port");
        // The speed is later stored as an int, and this bound keeps that cast non-negative.
        if (baud > 0x7FFFFFFF) return h->fail(KPP_ERR_INVALID_ARGUMENT, "speed out of range");
        links::LinkChoice choice;
        choice.iface = chosen;
        if (chosen->portChosen) choice.port = port;
        // A speed of 0 means the default. Interfaces that do not choose a speed ignore the
        // argument.
        if (chosen->speedChosen) choice.baud = baud ? static_cast<int>(baud) : KPP_DEFAULT_BAUD;
        if (h->connection) h->connection->close();
        h->choice = choice;
        // A direct interface always talks at DefaultAddress, whatever address is passed.
        h->address = chosen->addressed ? address : proto::DefaultAddress;
        // The repeat history is cleared, so the first report on the new line is never flagged as
        // repeated.
        h->lastSequence = {};
        h->timeout = 0;  // a new line starts with its own time-outs
        return kpp::Reopen(*h);
    });
}

// The choice is kept, and a never-opened handle closes with success. Afterwards each read gives
// KPP_ERR_NOT_OPEN.
kpp_result kpp_close(kpp_counter* h) {
    if (!h) return KPP_ERR_INVALID_ARGUMENT;
    return Guarded(h, [&] {
        if (h->connection) h->connection->close();
        h->connection.reset();
        return h->ok();
    });
}

// No open line is needed. The next read builds its client with this address, and each address
// keeps its own repeat history.
kpp_result kpp_set_address(kpp_counter* h, uint8_t address) {
    if (!h) return KPP_ERR_INVALID_ARGUMENT;
    h->address = address;
    return h->ok();
}

// A null handle reads as address 0.
uint8_t kpp_address(const kpp_counter* h) { return h ? h->address : 0; }

// An open line is needed, because the time-out is applied to the connection at once.
kpp_result kpp_set_timeout(kpp_counter* h, kpp_timeout_ms timeout) {
    if (!h) return KPP_ERR_INVALID_ARGUMENT;
    return Guarded(h, [&] {
        if (!h->isOpen()) return kpp::NotOpen(*h);
        h->timeout = timeout;
        // The line's own time-outs come back with the open that sets them.
        if (timeout == 0) return kpp::Reopen(*h);
        // A non-zero time-out also survives later opens, since Open and ChangeSpeed apply it
        // again.
        h->connection->setReadTimeout(std::chrono::milliseconds(timeout));
        return h->ok();
    });
}

// The full length of the message is returned whatever the buffer holds, so a caller can detect
// truncation. A 40-byte message into a 16-byte buffer copies 15 bytes plus the NUL and returns 40.
// A null buffer or size 0 only asks for the length.
size_t kpp_last_message(const kpp_counter* h, char* buffer, size_t size) {
    if (!h) {
        if (buffer && size) buffer[0] = '\0';
        return 0;
    }
    std::lock_guard lock(h->messageLock);
    if (buffer && size) {
        const size_t n = std::min(h->message.size(), size - 1);
        std::memcpy(buffer, h->message.data(), n);
        buffer[n] = '\0';
    }
    return h->message.size();
}

void kpp_cancel(kpp_counter* h) {
    // Only the flag is set. kpp_scan clears it when it starts and when it ends, so a cancel made
    // before a scan starts does not stop that scan.
    if (h) h->cancel.store(true);
}

kpp_result kpp_read_info(kpp_counter* h, kpp_info* info) {
    if (!h) return KPP_ERR_INVALID_ARGUMENT;
    return Guarded(h, [&] {
        if (!info) return h->fail(KPP_ERR_INVALID_ARGUMENT, "no place for the info given");
        if (!h->isOpen()) return kpp::NotOpen(*h);
        // The client is built per call from the handle's current connection, interface and
        // address.
        proto::CounterClient client = h->client();
        const auto read = client.readInfo();
        if (!read) return kpp::Failed(*h, "info", read.failure, h->address);
        *info = kpp::InfoOf(*read, h->iface().addressed ? h->address : 0);
        return h->ok();
    });
}

kpp_result kpp_read_settings(kpp_counter* h, kpp_settings* settings) {
    if (!h) return KPP_ERR_INVALID_ARGUMENT;
    return Guarded(h, [&] {
        if (!settings) return h->fail(KPP_ERR_INVALID_ARGUMENT, "no place for the settings given");
        if (!h->isOpen()) return kpp::NotOpen(*h);
        proto::CounterClient client = h->client();
        const auto read = client.readSettings();
        if (!read) return kpp::Failed(*h, "settings", read.failure, h->address);
        *settings = kpp::SettingsOf(*read);
        return h->ok();
    });
}

kpp_result kpp_read_report(kpp_counter* h, kpp_report* report) {
    if (!h) return KPP_ERR_INVALID_ARGUMENT;
    return Guarded(h, [&] {
        if (!report) return h->fail(KPP_ERR_INVALID_ARGUMENT, "no place for the report given");
        if (!h->isOpen()) return kpp::NotOpen(*h);
        proto::CounterClient client = h->client();
        // Acknowledged inside the client, a repeated report too, as the counter expects.
        const auto read = client.readCounters();
        if (!read) return kpp::Failed(*h, "counters", read.failure, h->address);
        // A repetition only of a report this handle took from this counter: at the start none
        // has been seen, so a first report numbered 0 still counts.
        std::optional<uint8_t>& last = h->lastSequence[h->address];
        const bool repeated = last && *last == read->report.Sequence;
        last = read->report.Sequence;
        *report = kpp::ReportOf(read->report, repeated);
        return h->ok();
    });
}

}  // extern "C"
