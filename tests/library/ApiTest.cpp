// The C API against simulated counters served on a pseudo-terminal in this process, and its
// frame functions against the core's own frames: what an integrator's program sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kelvarion/pp.h"
#include "sim/PtyServer.h"
#include "tests/links/LinkTestSupport.h"
#include "sim/SimBus.h"

namespace {

// Counters at these addresses on one bus, served on a pty.
class Bus {
public:
    // Serial numbers are handed out in the order the addresses are listed, starting at 1001, so
    // {1, 2, 3, 4} gets 1001 to 1004. The reads below rely on this as 1000 plus the address.
    explicit Bus(std::vector<uint8_t> addresses, bool speedCheck = false) {
        uint16_t serial = 1001;
        for (uint8_t a : addresses) bus_.add(proto::Framing::Addressed, a).setSerialNumber(serial++);
        bus_.setSpeedCheck(speedCheck);
        // If the pty cannot be opened, ok() stays false and the server is never started; each test
        // asserts ok() first.
        ok_ = server_.open();
        if (ok_) server_.start();
    }
    // Stops the serving thread in the body, before any member is destroyed, so the thread can
    // never touch a counter that is being torn down.
    ~Bus() { server_.stop(); }
    bool ok() const { return ok_; }
    const std::string& path() const { return server_.slavePath(); }
    template <class F>
    auto with(F&& f) {
        return server_.withBus(std::forward<F>(f));
    }
    template <class F>
    auto at(uint8_t address, F&& f) {
        // The address must be on the bus, because find's result is dereferenced without a check.
        return server_.withBus([&](sim::SimBus& b) { return f(*b.find(address)); });
    }

private:
    // Declaration order matters: server_ is built from bus_, so bus_ has to be constructed first.
    sim::SimBus bus_;
    sim::PtyServer server_{bus_};
    bool ok_ = false;
};

// Lets a Handle own a kpp_counter and release it through kpp_destroy.
struct HandleDeleter {
    void operator()(kpp_counter* h) const { kpp_destroy(h); }
};
using Handle = std::unique_ptr<kpp_counter, HandleDeleter>;

Handle Create() {
    kpp_counter* h = nullptr;
    // EXPECT rather than ASSERT, so a failure still returns a Handle, possibly null; kpp_destroy
    // accepts null, as NullArgumentsAreRefusedNotFollowed shows.
    EXPECT_EQ(kpp_create(&h), KPP_OK);
    return Handle(h);
}

std::string Message(const kpp_counter* h) {
    // A null buffer asks only for the length. The second call gets n + 1 bytes to make room for
    // the terminator, and resize drops it again: a 12-character message uses a 13-byte buffer and
    // ends as a 12-character string.
    const size_t n = kpp_last_message(h, nullptr, 0);
    std::string s(n + 1, '\0');
    kpp_last_message(h, s.data(), s.size());
    s.resize(n);
    return s;
}

// Waits until the condition holds (the counter is served on another thread); its last value.
template <class F>
bool WaitFor(F condition) {
    // Polls for up to 5 seconds; once the deadline has passed, the condition is checked one last
    // time and that result is returned.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return condition();
        // Busy waiting with yield, since the counter's state changes on the server's thread and
        // there is no signal to wait on.
        std::this_thread::yield();
    }
    return true;
}

// A handle open on the bus at this address.
Handle OpenOn(Bus& bus, uint8_t address, uint32_t baud = 0) {
    Handle h = Create();
    EXPECT_EQ(kpp_open(h.get(), KPP_IFACE_RS485_COM, bus.path().c_str(), baud, address), KPP_OK) << Message(h.get());
    return h;
}

// ---- version and result codes -----------------------------------------------------------------

TEST(Version, TheLibraryIsTheHeadersVersion) {
    // The number the library reports must equal the header's KPP_VERSION.
    EXPECT_EQ(kpp_version(), static_cast<uint32_t>(KPP_VERSION));
    EXPECT_STREQ(kpp_version_string(), "1.0.0");
}

TEST(Results, EveryCodeHasItsOwnStaticText) {
    std::vector<std::string> seen;
    // Walks every code from KPP_OK to KPP_ERR_INTERNAL, so the result codes must form an unbroken
    // range. The find compares text, not pointers, so two codes must not share a wording.
    for (int code = KPP_OK; code <= KPP_ERR_INTERNAL; ++code) {
        const char* text = kpp_strerror(static_cast<kpp_result>(code));
        ASSERT_NE(text, nullptr);
        EXPECT_STRNE(text, "unknown result") << code;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), text), seen.end()) << "two codes read alike: " << text;
        seen.push_back(text);
    }
    // A value outside the range gets the fallback text rather than null.
    EXPECT_STREQ(kpp_strerror(static_cast<kpp_result>(999)), "unknown result");
}

// ---- frames and checksum ----------------------------------------------------------------------

TEST(Frames, Crc8IsTheOneWireChecksum) {
    const struct {
        std::string bytes;
        uint8_t crc;
    } cases[] = {
        {"", 0x00},
        {"123456789", 0xA1},  // the check value of CRC-8/MAXIM
        {std::string(1, '\x01'), 0x5E},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kpp_crc8(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.crc) << c.bytes;
    // A null buffer gives 0 whatever the length, the same as the empty input.
    EXPECT_EQ(kpp_crc8(nullptr, 5), 0);
}

// The addressed head is start, address, command and a two-byte length, low byte first. The length
// counts the whole frame including the checksum: 5 + 1 = 6 for addressed, and 4 + 1 = 5 for
// direct, which has no address byte.
TEST(Frames, RequestsAreLaidOutByFraming) {
    const struct {
        kpp_framing framing;
        uint8_t command;
        std::vector<uint8_t> head;  // the frame without its checksum
    } cases[] = {
        {KPP_FRAMING_ADDRESSED, KPP_CMD_READ_INFO, {'1', 7, 83, 6, 0}},
        {KPP_FRAMING_DIRECT, KPP_CMD_READ_INFO, {'1', 83, 5, 0}},
        {KPP_FRAMING_ADDRESSED, KPP_CMD_READ_COUNTERS, {'1', 7, 6, 6, 0}},
        {KPP_FRAMING_ADDRESSED, KPP_CMD_READ_SETTINGS, {'1', 7, 2, 6, 0}},
    };
    for (const auto& c : cases) {
        uint8_t out[KPP_MAX_FRAME];
        size_t n = 0;
        ASSERT_EQ(kpp_encode_request(c.framing, c.command, 7, nullptr, 0, out, sizeof out, &n), KPP_OK);
        ASSERT_EQ(n, c.head.size() + 1);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n - 1), c.head);
        // The last byte is the CRC-8 of every byte before it.
        EXPECT_EQ(out[n - 1], kpp_crc8(out, n - 1));
    }
}

TEST(Frames, AWriteCarriesTheRecordAndAnAckFollowsTheReport) {
    uint8_t record[KPP_SETTINGS_SIZE];
    // Bytes 1 to 16 are all distinct, so a shifted or reordered payload fails the memcmp.
    for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(i + 1);
    uint8_t out[KPP_MAX_FRAME];
    size_t n = 0;
    ASSERT_EQ(kpp_encode_request(KPP_FRAMING_ADDRESSED, KPP_CMD_WRITE_SETTINGS, 3, record, sizeof record, out, sizeof out, &n),
              KPP_OK);
    // 5 header bytes, the 16-byte record and the checksum make 22.
    ASSERT_EQ(n, 5u + 16u + 1u);
    EXPECT_EQ(0, std::memcmp(out + 5, record, sizeof record));
    kpp_frame f{};
    // Decoding the frame just encoded must give back its start, address, command and payload
    // length.
    ASSERT_EQ(kpp_decode_frame(KPP_FRAMING_ADDRESSED, out, n, &f), KPP_OK);
    EXPECT_EQ(f.start, KPP_START_REQUEST);
    EXPECT_EQ(f.address, 3);
    EXPECT_EQ(f.command, KPP_CMD_WRITE_SETTINGS);
    EXPECT_EQ(f.payload_length, sizeof record);

    ASSERT_EQ(kpp_encode_ack(KPP_FRAMING_ADDRESSED, 3, out, sizeof out, &n), KPP_OK);
    // The acknowledgement has the same head as a counters request to address 3 ({'1', 3, 6, 6,
    // 0}), except for the start byte 'A'.
    EXPECT_EQ(std::vector<uint8_t>(out, out + n - 1), (std::vector<uint8_t>{'A', 3, 6, 6, 0}));
    EXPECT_EQ(out[n - 1], kpp_crc8(out, n - 1));
}

TEST(Frames, EncodingRefusesWhatNoCounterTakes) {
    uint8_t record[KPP_SETTINGS_SIZE] = {};
    uint8_t out[KPP_MAX_FRAME];
    size_t n = 0;
    // Refused in turn: an unknown command, a write whose record is one byte short, a read that
    // carries a payload, and a framing value outside the enum.
    EXPECT_EQ(kpp_encode_request(KPP_FRAMING_ADDRESSED, 99, 1, nullptr, 0, out, sizeof out, &n), KPP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(kpp_encode_request(KPP_FRAMING_ADDRESSED, KPP_CMD_WRITE_SETTINGS, 1, record, 15, out, sizeof out, &n),
              KPP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(kpp_encode_request(KPP_FRAMING_ADDRESSED, KPP_CMD_READ_INFO, 1, record, 1, out, sizeof out, &n),
              KPP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(kpp_encode_request(static_cast<kpp_framing>(5), KPP_CMD_READ_INFO, 1, nullptr, 0, out, sizeof out, &n),
              KPP_ERR_INVALID_ARGUMENT);
    // Too small a buffer: nothing written past it, and the size needed told.
    uint8_t small[8];
    std::memset(small, 0xEE, sizeof small);
    // The capacity given is 4, although the array holds 8. The call fails before writing anything
    // and still sets n to the 22 bytes it would need.
    EXPECT_EQ(kpp_encode_request(KPP_FRAMING_ADDRESSED, KPP_CMD_WRITE_SETTINGS, 1, record, 16, small, 4, &n),
              KPP_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(n, 22u);
    EXPECT_EQ(small[0], 0xEE);
}

TEST(Frames, AnswerLengthsComeFromTheCommands) {
    // Each answer length is the header plus checksum (6 addressed, 5 direct) plus the command's
    // record: 17 for info, 16 for settings, 8 for counters, none for the write confirmation. An
    // unknown command gives 0.
    EXPECT_EQ(kpp_answer_length(KPP_FRAMING_ADDRESSED, KPP_CMD_READ_INFO), 6u + 17u);
    EXPECT_EQ(kpp_answer_length(KPP_FRAMING_DIRECT, KPP_CMD_READ_INFO), 5u + 17u);
    EXPECT_EQ(kpp_answer_length(KPP_FRAMING_ADDRESSED, KPP_CMD_READ_SETTINGS), 6u + 16u);
    EXPECT_EQ(kpp_answer_length(KPP_FRAMING_ADDRESSED, KPP_CMD_READ_COUNTERS), 6u + 8u);
    EXPECT_EQ(kpp_answer_length(KPP_FRAMING_ADDRESSED, KPP_CMD_WRITE_SETTINGS), 6u);
    EXPECT_EQ(kpp_answer_length(KPP_FRAMING_ADDRESSED, 99), 0u);
}

// The simulated counter's answer to a request, as bytes off the wire.
std::vector<uint8_t> AnswerOf(uint8_t command, uint8_t address = 9) {
    // A fresh counter on every call, fed and drained directly, so no pty or thread is involved and
    // no state carries over between answers.
    sim::SimCounter counter(proto::Framing::Addressed, address);
    counter.setSerialNumber(4242);
    counter.setFirmware("\xCF\xCF-1.0");  // "ПП-1.0" in the counter's code page
    uint8_t out[KPP_MAX_FRAME];
    size_t n = 0;
    EXPECT_EQ(kpp_encode_request(KPP_FRAMING_ADDRESSED, command, address, nullptr, 0, out, sizeof out, &n), KPP_OK);
    counter.receive(out, n);
    return counter.takeOutput();
}

TEST(Frames, ACountersAnswersDecodeIntoRecords) {
    const std::vector<uint8_t> info = AnswerOf(KPP_CMD_READ_INFO);
    kpp_frame f{};
    ASSERT_EQ(kpp_decode_frame(KPP_FRAMING_ADDRESSED, info.data(), info.size(), &f), KPP_OK);
    EXPECT_EQ(f.start, KPP_START_DATA);
    kpp_info i{};
    ASSERT_EQ(kpp_decode_info(&f, &i), KPP_OK);
    EXPECT_EQ(i.serial_number, 4242);
    EXPECT_STREQ(i.firmware, "\xD0\x9F\xD0\x9F-1.0");  // UTF-8
    EXPECT_EQ(i.address, 9);
    // An identity is no settings record.
    kpp_settings s{};
    // Asking the decoder for a different record than the frame carries gives KPP_ERR_OTHER_ANSWER
    // rather than a misread.
    EXPECT_EQ(kpp_decode_settings(&f, &s), KPP_ERR_OTHER_ANSWER);

    const std::vector<uint8_t> settings = AnswerOf(KPP_CMD_READ_SETTINGS);
    ASSERT_EQ(kpp_decode_frame(KPP_FRAMING_ADDRESSED, settings.data(), settings.size(), &f), KPP_OK);
    ASSERT_EQ(kpp_decode_settings(&f, &s), KPP_OK);
    EXPECT_EQ(s.address, 9);
    EXPECT_EQ(s.baud_rate, KPP_DEFAULT_BAUD);
    // s.record holds the raw payload bytes next to the decoded fields.
    EXPECT_EQ(0, std::memcmp(s.record, f.payload, KPP_SETTINGS_SIZE));

    const std::vector<uint8_t> report = AnswerOf(KPP_CMD_READ_COUNTERS);
    ASSERT_EQ(kpp_decode_frame(KPP_FRAMING_ADDRESSED, report.data(), report.size(), &f), KPP_OK);
    kpp_report r{};
    ASSERT_EQ(kpp_decode_report(&f, &r), KPP_OK);
    // The first report a counter sends is never marked as a repeat.
    EXPECT_EQ(r.repeated, 0);
}

TEST(Frames, DecodingTakesOnlyWholeSoundFrames) {
    const std::vector<uint8_t> good = AnswerOf(KPP_CMD_READ_INFO);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        kpp_result expected;
    } cases[] = {
        {"whole", good, KPP_OK},
        {"a byte more after it", [&] { auto b = good; b.push_back(0x55); return b; }(), KPP_OK},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 3), KPP_ERR_SHORT_ANSWER},
        {"less than a header", std::vector<uint8_t>(good.begin(), good.begin() + 3), KPP_ERR_SHORT_ANSWER},
        {"checksum wrong", [&] { auto b = good; b.back() ^= 0x01; return b; }(), KPP_ERR_BAD_FRAME},
        {"payload byte changed", [&] { auto b = good; b[7] ^= 0x80; return b; }(), KPP_ERR_BAD_FRAME},
        {"length below a header", [&] { auto b = good; b[3] = 2; b[4] = 0; return b; }(), KPP_ERR_BAD_FRAME},
        {"length beyond any frame", [&] { auto b = good; b[3] = 0xFF; b[4] = 0x7F; return b; }(), KPP_ERR_BAD_FRAME},
    };
    for (const auto& c : cases) {
        kpp_frame f{};
        EXPECT_EQ(kpp_decode_frame(KPP_FRAMING_ADDRESSED, c.bytes.data(), c.bytes.size(), &f), c.expected) << c.what;
    }
    // A frame that holds less than the record is no record.
    kpp_frame f{};
    ASSERT_EQ(kpp_decode_frame(KPP_FRAMING_ADDRESSED, good.data(), good.size(), &f), KPP_OK);
    // The length is cut by hand after a good decode, so the record decoders must check the payload
    // length themselves.
    f.payload_length = 4;
    kpp_info i{};
    EXPECT_EQ(kpp_decode_info(&f, &i), KPP_ERR_SHORT_ANSWER);
}

// What a port listing told: the serial ports' paths and the converters' products, each with
// the interface it would be opened with.
struct Listed {
    // Parallel vectors: nameIfaces[i] goes with names[i], and productIfaces[i] with products[i].
    std::vector<std::string> names, nameIfaces, products, productIfaces;
    int stopAfter = 0;
};

// Returns nonzero to stop the listing once the number of entries seen reaches stopAfter; a
// stopAfter of 0 never stops it.
int Collect(const kpp_port* p, void* user) {
    auto* l = static_cast<Listed*>(user);
    if (p->kind == KPP_PORT_SERIAL) {
        l->names.push_back(p->path);
        l->nameIfaces.push_back(p->iface);
    } else {
        l->products.push_back(p->product);
        l->productIfaces.push_back(p->iface);
    }
    return l->stopAfter && static_cast<int>(l->names.size() + l->products.size()) >= l->stopAfter;
}

// ---- opening ----------------------------------------------------------------------------------

TEST(Open, RefusalsSayWhy) {
    // One handle is reused across all the cases; after each refused open it must be left not open,
    // as the read below checks.
    Handle h = Create();
    const struct {
        const char* what;
        const char* iface;
        const char* port;
        kpp_result expected;
        const char* said;
    } cases[] = {
        {"unknown interface", "rs232", "pts/0", KPP_ERR_INVALID_ARGUMENT, "unknown interface"},
        {"no interface", nullptr, "pts/0", KPP_ERR_INVALID_ARGUMENT, "unknown interface"},
        {"no port on a port interface", KPP_IFACE_RS485_COM, nullptr, KPP_ERR_INVALID_ARGUMENT, "needs a port"},
        {"a port that is not there", KPP_IFACE_RS485_COM, "/dev/kpp-no-such-port", KPP_ERR_NOT_FOUND, "kpp-no-such-port"},
        {"a file that is no port", KPP_IFACE_RS485_COM, "/dev/null", KPP_ERR_OPEN_FAILED, "/dev/null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kpp_open(h.get(), c.iface, c.port, 0, 1), c.expected) << c.what;
        EXPECT_NE(Message(h.get()).find(c.said), std::string::npos) << c.what << ": " << Message(h.get());
        kpp_info info{};
        EXPECT_EQ(kpp_read_info(h.get(), &info), KPP_ERR_NOT_OPEN) << c.what;
    }
}

// The counter's own USB converter, found by its description in a sysfs look-alike whose
// device node is the pty a counter of the USB framing is served on.
TEST(Open, TheUsbConverterIsFoundByItsDescriptionAndSpeaksWithoutAddress) {
    // A lone direct-framing counter served on its own pty; there is no bus here because that
    // framing carries no address.
    sim::SimCounter counter(proto::Framing::Direct, 250);
    counter.setSerialNumber(3131);
    sim::PtyServer server(counter);
    ASSERT_TRUE(server.open());
    server.start();
    testing_support::TempDir dir;
    linktest::FakeSysfs tree(dir.path());
    // The fake tree has a USB serial device with this description whose device node is the
    // counter's pty, so opening by description reaches the simulated counter.
    tree.addUsbSerial("ttyUSB0", "Kelvarion", "FT0001", server.slavePath());
    ::setenv("PP_SYSFS_ROOT", tree.sys().c_str(), 1);
    ::setenv("PP_DEV_ROOT", tree.dev().c_str(), 1);
    ::setenv("PP_EXTRA_PORTS", "", 1);

    Handle h = Create();
    // No port is given: the library finds the converter by its description in the tree pointed to
    // by the variables above. PP_EXTRA_PORTS is emptied so the listing holds only that converter.
    const kpp_result opened = kpp_open(h.get(), KPP_IFACE_USB, nullptr, 0, 0);
    Listed listed;
    const kpp_result listing = kpp_list_ports(Collect, &listed);
    ::unsetenv("PP_SYSFS_ROOT");
    ::unsetenv("PP_DEV_ROOT");
    ::unsetenv("PP_EXTRA_PORTS");
    // The environment is restored before the first ASSERT can return early, so later tests see the
    // real paths.
    ASSERT_EQ(opened, KPP_OK) << Message(h.get());
    kpp_info info{};
    ASSERT_EQ(kpp_read_info(h.get(), &info), KPP_OK) << Message(h.get());
    EXPECT_EQ(info.serial_number, 3131);
    // A direct-framing answer carries no address, so it reads as 0.
    EXPECT_EQ(info.address, 0);
    kpp_report r{};
    EXPECT_EQ(kpp_read_report(h.get(), &r), KPP_OK) << Message(h.get());
    // Bus scanning is refused on the USB interface.
    EXPECT_EQ(kpp_scan(h.get(), nullptr, nullptr, nullptr, nullptr, nullptr), KPP_ERR_NOT_SUPPORTED);
    EXPECT_EQ(listing, KPP_OK);
    ASSERT_EQ(listed.products.size(), 1u);
    EXPECT_EQ(listed.products[0], "Kelvarion");
    EXPECT_EQ(listed.productIfaces[0], KPP_IFACE_USB);
    server.stop();
}

TEST(Open, NullArgumentsAreRefusedNotFollowed) {
    EXPECT_EQ(kpp_create(nullptr), KPP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(kpp_open(nullptr, KPP_IFACE_RS485_COM, "x", 0, 1), KPP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(kpp_read_info(nullptr, nullptr), KPP_ERR_INVALID_ARGUMENT);
    // A null handle has no message, so its length is 0.
    EXPECT_EQ(kpp_last_message(nullptr, nullptr, 0), 0u);
    kpp_destroy(nullptr);
    kpp_cancel(nullptr);
    Handle h = Create();
    EXPECT_EQ(kpp_read_info(h.get(), nullptr), KPP_ERR_INVALID_ARGUMENT);
    // A write with no change description is refused as well.
    EXPECT_EQ(kpp_write_settings(h.get(), nullptr, 0, nullptr), KPP_ERR_INVALID_ARGUMENT);
}

TEST(Messages, TheLastMessageIsCutToTheBufferAndClearedBySuccess) {
    Bus bus({1});
    ASSERT_TRUE(bus.ok());
    Handle h = OpenOn(bus, 1);
    // A refused open leaves a message to measure; the handle opened just before is not needed for
    // it.
    EXPECT_EQ(kpp_open(h.get(), "nonsense", nullptr, 0, 1), KPP_ERR_INVALID_ARGUMENT);
    const size_t n = kpp_last_message(h.get(), nullptr, 0);
    ASSERT_GT(n, 8u);
    char small[8];
    std::memset(small, 'x', sizeof small);
    // An 8-byte buffer gets 7 characters and the terminator, and the return value is still the
    // full length n.
    EXPECT_EQ(kpp_last_message(h.get(), small, sizeof small), n);
    EXPECT_EQ(small[7], '\0');
    EXPECT_EQ(std::string(small), Message(h.get()).substr(0, 7));

    ASSERT_EQ(kpp_open(h.get(), KPP_IFACE_RS485_COM, bus.path().c_str(), 0, 1), KPP_OK);
    kpp_info info{};
    ASSERT_EQ(kpp_read_info(h.get(), &info), KPP_OK);
    // A successful call clears the message.
    EXPECT_EQ(Message(h.get()), "");
}

// ---- reads ------------------------------------------------------------------------------------

TEST(Reads, InfoAndSettingsOfEachCounterOnABus) {
    Bus bus({1, 2, 3, 4});
    ASSERT_TRUE(bus.ok());
    bus.at(3, [](sim::SimCounter& c) {
        c.setFirmware("\xCF\xCF-2.1");
        c.setSupplyVoltage(23.5f);
    });
    Handle h = OpenOn(bus, 1);
    for (uint8_t address : {1, 2, 3, 4}) {
        // Switching the address retargets the open handle; no reopen is needed.
        ASSERT_EQ(kpp_set_address(h.get(), address), KPP_OK);
        kpp_info info{};
        ASSERT_EQ(kpp_read_info(h.get(), &info), KPP_OK) << Message(h.get());
        EXPECT_EQ(info.serial_number, 1000 + address);
        EXPECT_EQ(info.address, address);
        kpp_settings s{};
        ASSERT_EQ(kpp_read_settings(h.get(), &s), KPP_OK) << Message(h.get());
        EXPECT_EQ(s.address, address);
        EXPECT_EQ(s.baud_rate, 19200);
        // The first byte of the settings record is the counter's address.
        EXPECT_EQ(s.record[0], address);
    }
    kpp_set_address(h.get(), 3);
    kpp_info info{};
    ASSERT_EQ(kpp_read_info(h.get(), &info), KPP_OK);
    EXPECT_STREQ(info.firmware, "\xD0\x9F\xD0\x9F-2.1");
    EXPECT_FLOAT_EQ(info.supply_voltage, 23.5f);
}

TEST(Reads, ControlBytesInTheFirmwareNeverReachTheCaller) {
    Bus bus({1});
    ASSERT_TRUE(bus.ok());
    bus.at(1, [](sim::SimCounter& c) { c.setFirmware("A\x1b[2J\nB"); });
    Handle h = OpenOn(bus, 1);
    kpp_info info{};
    ASSERT_EQ(kpp_read_info(h.get(), &info), KPP_OK);
    // The escape byte comes out as "^[" and the newline as "^J" (caret notation), so the terminal
    // codes never reach the caller.
    EXPECT_STREQ(info.firmware, "A^[[2J^JB");
}

TEST(Reads, AReportIsAcknowledgedAndARepeatIsToldAsSuch) {
    Bus bus({1});
    ASSERT_TRUE(bus.ok());
    Handle h = OpenOn(bus, 1);
    // The first report of all carries sequence number 0: none was seen before it, so it is new.
    kpp_report r{};
    ASSERT_EQ(kpp_read_report(h.get(), &r), KPP_OK) << Message(h.get());
    EXPECT_EQ(r.sequence, 0);
    EXPECT_EQ(r.repeated, 0);

    // The acknowledgement is taken in on the server's thread after the read returns. Waiting for
    // it keeps the passengers added next from being folded into a report still awaiting its
    // acknowledgement.
    ASSERT_TRUE(WaitFor([&] { return bus.at(1, [](sim::SimCounter& c) { return c.unacknowledgedReports(); }) == 0; }));
    bus.at(1, [](sim::SimCounter& c) { c.addPassengers(3, 2); });
    ASSERT_EQ(kpp_read_report(h.get(), &r), KPP_OK);
    EXPECT_EQ(r.repeated, 0);
    EXPECT_EQ(r.count_in, 3);
    EXPECT_EQ(r.count_out, 2);
    const uint8_t first = r.sequence;
    ASSERT_TRUE(WaitFor([&] { return bus.at(1, [](sim::SimCounter& c) { return c.unacknowledgedReports(); }) == 0; }));

    // The acknowledgement lost on the line: the counter sends the same report again.
    bus.at(1, [](sim::SimCounter& c) {
        c.addPassengers(1, 0);
        c.loseNextAck();
    });
    ASSERT_EQ(kpp_read_report(h.get(), &r), KPP_OK);
    EXPECT_EQ(r.repeated, 0);
    EXPECT_EQ(r.sequence, static_cast<uint8_t>(first + 1));
    ASSERT_EQ(kpp_read_report(h.get(), &r), KPP_OK);
    EXPECT_EQ(r.repeated, 1);
    EXPECT_EQ(r.count_in, 1);
    // 3 + 1 = 4: the repeated report is acknowledged but not counted twice.
    EXPECT_TRUE(WaitFor([&] { return bus.at(1, [](sim::SimCounter& c) { return c.acknowledgedIn(); }) == 4u; }));
}

// The handle tracks the last sequence seen for each address separately, and opening again forgets
// them all.
TEST(Reads, EachAddressKeepsItsOwnSequence) {
    Bus bus({1, 2});
    ASSERT_TRUE(bus.ok());
    Handle h = OpenOn(bus, 1);
    kpp_report r{};
    ASSERT_EQ(kpp_read_report(h.get(), &r), KPP_OK);
    EXPECT_EQ(r.repeated, 0);
    // Counter 2's first report has the number counter 1's last had: still its first.
    kpp_set_address(h.get(), 2);
    ASSERT_EQ(kpp_read_report(h.get(), &r), KPP_OK);
    EXPECT_EQ(r.repeated, 0);
    // Opened again, the handle has seen none.
    ASSERT_EQ(kpp_open(h.get(), KPP_IFACE_RS485_COM, bus.path().c_str(), 0, 2), KPP_OK);
    ASSERT_EQ(kpp_read_report(h.get(), &r), KPP_OK);
    EXPECT_EQ(r.repeated, 0);
}

// Each fault maps to its own code: silence gives NO_ANSWER, an answer cut to 6 bytes gives
// SHORT_ANSWER, and a corrupted answer gives REJECTED.
TEST(Reads, AFaultyAnswerIsAFailureNamedForWhatCame) {
    const struct {
        const char* what;
        void (*fault)(sim::SimCounter&);
        kpp_result expected;
    } cases[] = {
        {"silent", [](sim::SimCounter& c) { c.silence(1); }, KPP_ERR_NO_ANSWER},
        {"short", [](sim::SimCounter& c) { c.shortNextAnswer(6); }, KPP_ERR_SHORT_ANSWER},
        {"corrupt", [](sim::SimCounter& c) { c.corruptNextAnswer(); }, KPP_ERR_REJECTED},
    };
    Bus bus({5});
    ASSERT_TRUE(bus.ok());
    Handle h = OpenOn(bus, 5);
    for (const auto& c : cases) {
        bus.at(5, c.fault);
        kpp_info info{};
        // Preset to 77 so that any write into the output by a failed read shows up.
        info.serial_number = 77;
        EXPECT_EQ(kpp_read_info(h.get(), &info), c.expected) << c.what;
        EXPECT_EQ(info.serial_number, 77) << c.what << ": nothing is given for a failed read";
        EXPECT_NE(Message(h.get()).find("address 5"), std::string::npos) << c.what << ": " << Message(h.get());
        // The next read is sound again.
        ASSERT_EQ(kpp_read_info(h.get(), &info), KPP_OK) << c.what << ": " << Message(h.get());
    }
    // A report that did not come is not acknowledged.
    bus.at(5, [](sim::SimCounter& c) { c.silence(1); });
    kpp_report r{};
    EXPECT_EQ(kpp_read_report(h.get(), &r), KPP_ERR_NO_ANSWER);
    // A read that got no report must send no acknowledgement.
    EXPECT_EQ(bus.at(5, [](sim::SimCounter& c) { return c.acksReceived(); }), 0u);
}

TEST(Reads, ATimeOutHoldsUntilGivenBack) {
    Bus bus({1});
    ASSERT_TRUE(bus.ok());
    Handle h = OpenOn(bus, 1);
    // A 150 ms time-out, so the silent read must take at least that long; setting 0 below gives
    // the default back.
    ASSERT_EQ(kpp_set_timeout(h.get(), 150), KPP_OK);
    bus.at(1, [](sim::SimCounter& c) { c.silence(1); });
    kpp_info info{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kpp_read_info(h.get(), &info), KPP_ERR_NO_ANSWER);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(kpp_set_timeout(h.get(), 0), KPP_OK);
    EXPECT_EQ(kpp_read_info(h.get(), &info), KPP_OK);
    Handle closed = Create();
    // A handle that was never opened refuses a time-out.
    EXPECT_EQ(kpp_set_timeout(closed.get(), 100), KPP_ERR_NOT_OPEN);
}

TEST(Threads, HandlesOnTwoThreadsAreIndependent) {
    Bus a({1}), b({2});
    ASSERT_TRUE(a.ok() && b.ok());
    a.at(1, [](sim::SimCounter& c) { c.setFirmware("\xC0-one"); });
    b.at(2, [](sim::SimCounter& c) { c.setFirmware("\xC1-two"); });
    Handle ha = OpenOn(a, 1), hb = OpenOn(b, 2);
    std::atomic<bool> done{false};
    // Each thread reads its own counter; a third asks both handles for their messages meanwhile.
    const auto reader = [](kpp_counter* h, uint16_t serial, const char* firmware, int* wrong) {
        for (int i = 0; i < 40; ++i) {
            kpp_info info{};
            if (kpp_read_info(h, &info) != KPP_OK || info.serial_number != serial || std::strcmp(info.firmware, firmware) != 0)
                ++*wrong;
            kpp_open(h, "nonsense", nullptr, 0, 0);  // a failure, for the message
        }
    };
    int wrongA = 0, wrongB = 0;
    // Both buses have their counter first in the list, so both serial numbers are 1001; only the
    // firmware tells the handles apart.
    std::thread ta(reader, ha.get(), 1001, "\xD0\x90-one", &wrongA);
    std::thread tb(reader, hb.get(), 1001, "\xD0\x91-two", &wrongB);
    std::thread messages([&] {
        char buffer[64];
        while (!done) {
            kpp_last_message(ha.get(), buffer, sizeof buffer);
            kpp_last_message(hb.get(), buffer, sizeof buffer);
        }
    });
    ta.join();
    tb.join();
    // done is set only after both readers have joined, so the message thread runs for the whole of
    // their reads.
    done = true;
    messages.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
    EXPECT_NE(Message(ha.get()).find("nonsense"), std::string::npos);
}

// ---- the verified write -----------------------------------------------------------------------

TEST(Write, NamedFieldsChangeAndTheRestIsKeptAsRead) {
    Bus bus({1});
    ASSERT_TRUE(bus.ok());
    const proto::DeviceSettings before = bus.at(1, [](sim::SimCounter& c) {
        proto::DeviceSettings s = c.settings();
        // Distinctive values in the fields the change does not name, so the check below shows they
        // were written back as read.
        for (uint8_t& b : s.Opaque1) b = 0xA5;
        s.Opaque2 = 0x5A;
        c.setSettings(s);
        return s;
    });
    Handle h = OpenOn(bus, 1);
    kpp_settings_change change{};
    change.fields = KPP_CHANGE_DISTANCE | KPP_CHANGE_MODE;
    change.distance_cm = 120;
    change.mode_set = KPP_MODE_SWAP_IN_OUT;
    change.mode_clear = KPP_MODE_COMBINED;
    kpp_settings written{};
    ASSERT_EQ(kpp_write_settings(h.get(), &change, 0, &written), KPP_OK) << Message(h.get());
    const proto::DeviceSettings after = bus.at(1, [](sim::SimCounter& c) { return c.settings(); });
    EXPECT_EQ(after.Distance, 120);
    // The expected mode is (before | mode_set) & ~mode_clear, with the result cut to 8 bits.
    EXPECT_EQ(after.Mode, static_cast<uint8_t>((before.Mode | KPP_MODE_SWAP_IN_OUT) & ~KPP_MODE_COMBINED));
    EXPECT_EQ(0, std::memcmp(after.Opaque1, before.Opaque1, sizeof after.Opaque1));
    EXPECT_EQ(after.Opaque2, 0x5A);
    // The written output holds exactly the bytes the counter now holds.
    EXPECT_EQ(0, std::memcmp(written.record, &after, sizeof after));
    EXPECT_EQ(bus.at(1, [](sim::SimCounter& c) { return c.writesApplied(); }), 1u);
}

TEST(Write, ANewAddressAndSpeedAreFollowedAndReadBackThere) {
    // Speed checking is on, so the counter only answers at its own baud rate and a read succeeds
    // only if the handle has followed the new speed.
    Bus bus({250}, true);
    ASSERT_TRUE(bus.ok());
    Handle h = OpenOn(bus, 250);
    kpp_settings_change change{};
    change.fields = KPP_CHANGE_ADDRESS | KPP_CHANGE_BAUD;
    change.address = 4;
    change.baud_rate = 57600;
    ASSERT_EQ(kpp_write_settings(h.get(), &change, 0, nullptr), KPP_OK) << Message(h.get());
    // The handle has moved to the new address by itself.
    EXPECT_EQ(kpp_address(h.get()), 4);
    kpp_info info{};
    ASSERT_EQ(kpp_read_info(h.get(), &info), KPP_OK) << Message(h.get());
    EXPECT_EQ(info.address, 4);
    // The time-out given back opens the line again at the counter's new speed.
    ASSERT_EQ(kpp_set_timeout(h.get(), 0), KPP_OK);
    ASSERT_EQ(kpp_read_info(h.get(), &info), KPP_OK) << Message(h.get());
}

TEST(Write, NothingIsSentThatWasNotReadFirst) {
    Bus bus({1});
    ASSERT_TRUE(bus.ok());
    Handle h = OpenOn(bus, 1);
    kpp_settings_change change{};
    change.fields = KPP_CHANGE_DISTANCE;
    change.distance_cm = 100;
    // Silence during the first read makes the write fail before any write frame is sent, and the
    // message says nothing was written.
    bus.at(1, [](sim::SimCounter& c) { c.silence(sim::SimCounter::kForever); });
    EXPECT_EQ(kpp_write_settings(h.get(), &change, 0, nullptr), KPP_ERR_NO_ANSWER);
    EXPECT_NE(Message(h.get()).find("nothing written"), std::string::npos) << Message(h.get());
    bus.at(1, [](sim::SimCounter& c) {
        c.clearSilence();
        c.shortNextAnswer(10);
    });
    EXPECT_EQ(kpp_write_settings(h.get(), &change, 0, nullptr), KPP_ERR_SHORT_ANSWER);
    // Neither failed read led to a write.
    EXPECT_EQ(bus.at(1, [](sim::SimCounter& c) { return c.writesApplied(); }), 0u);
}

TEST(Write, ChangesNoCounterTakesAreRefusedBeforeAnythingIsSent) {
    Bus bus({1});
    ASSERT_TRUE(bus.ok());
    Handle h = OpenOn(bus, 1);
    const struct {
        const char* what;
        kpp_settings_change change;
        uint32_t flags;
    } cases[] = {
        {"unknown speed", {KPP_CHANGE_BAUD, 0, 9600, 0, 0, 0}, 0},
        {"distance too short", {KPP_CHANGE_DISTANCE, 0, 0, 14, 0, 0}, 0},
        {"distance too long", {KPP_CHANGE_DISTANCE, 0, 0, 136, 0, 0}, 0},
        {"a bit set and cleared", {KPP_CHANGE_MODE, 0, 0, 0, KPP_MODE_COMBINED, KPP_MODE_COMBINED}, 0},
        {"a bit without a name", {KPP_CHANGE_MODE, 0, 0, 0, 0x80, 0}, 0},
        {"an unknown field", {0x100, 0, 0, 0, 0, 0}, 0},
        {"an unknown flag", {KPP_CHANGE_DISTANCE, 0, 0, 100, 0, 0}, 0x80},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kpp_write_settings(h.get(), &c.change, c.flags, nullptr), KPP_ERR_INVALID_ARGUMENT) << c.what;
        EXPECT_FALSE(Message(h.get()).empty()) << c.what;
    }
    // Every refusal comes before any frame, including the read that would come first.
    EXPECT_EQ(bus.at(1, [](sim::SimCounter& c) { return c.framesReceived(); }), 0u);
}

TEST(Write, NothingToChangeAndADryRunWriteNothing) {
    Bus bus({1});
    ASSERT_TRUE(bus.ok());
    Handle h = OpenOn(bus, 1);
    kpp_settings_change same{};
    same.fields = KPP_CHANGE_DISTANCE;
    same.distance_cm = bus.at(1, [](sim::SimCounter& c) { return c.settings().Distance; });
    // The distance already held means nothing needs changing; the call succeeds without writing.
    EXPECT_EQ(kpp_write_settings(h.get(), &same, 0, nullptr), KPP_OK);
    kpp_settings_change other{};
    other.fields = KPP_CHANGE_DISTANCE;
    other.distance_cm = 30;
    kpp_settings would{};
    // A dry run fills in the record it would write, but sends nothing.
    EXPECT_EQ(kpp_write_settings(h.get(), &other, KPP_WRITE_DRY_RUN, &would), KPP_OK);
    EXPECT_EQ(would.distance_cm, 30);
    EXPECT_EQ(bus.at(1, [](sim::SimCounter& c) { return c.writesApplied(); }), 0u);
}

// When the write is not confirmed, the outcome rests on a read-back. Settings found changed mean
// success; settings found unchanged mean nothing was written; no answer means the outcome is
// unknown. 98 is the distance a fresh counter holds.
TEST(Write, AMissingConfirmationIsSettledByReadingWhatHolds) {
    const struct {
        const char* what;
        void (*onWrite)(sim::SimCounter&);  // what befalls the write as the counter takes it in
        kpp_result expected;
        uint8_t distanceHeld;
    } cases[] = {
        {"confirmation cut short, settings taken", [](sim::SimCounter& c) { c.shortNextAnswer(3); }, KPP_OK, 120},
        {"the write not heard", [](sim::SimCounter& c) { c.silence(1); }, KPP_ERR_NOT_WRITTEN, 98},
        {"the counter silent from the write on", [](sim::SimCounter& c) { c.silence(sim::SimCounter::kForever); },
         KPP_ERR_WRITE_UNKNOWN, 98},
    };
    for (const auto& c : cases) {
        // A new bus for each case, so a fault never carries into the next one.
        Bus bus({1});
        ASSERT_TRUE(bus.ok());
        bus.at(1, [&](sim::SimCounter& counter) {
            counter.onFrame = [&counter, fault = c.onWrite](sim::Direction d, const uint8_t* data, size_t n) {
                // Byte 0 is the start and byte 2 the command in the addressed layout, so the fault
                // is armed only when the counter takes in a write request.
                if (d == sim::Direction::Received && n > 2 && data[0] == KPP_START_REQUEST && data[2] == KPP_CMD_WRITE_SETTINGS)
                    fault(counter);
            };
        });
        Handle h = OpenOn(bus, 1);
        kpp_settings_change change{};
        change.fields = KPP_CHANGE_DISTANCE;
        change.distance_cm = 120;
        EXPECT_EQ(kpp_write_settings(h.get(), &change, 0, nullptr), c.expected) << c.what << ": " << Message(h.get());
        EXPECT_EQ(bus.at(1, [](sim::SimCounter& counter) { return counter.settings().Distance; }), c.distanceHeld) << c.what;
    }
}

TEST(Write, AnAddressAnotherCounterAnswersAtIsRefusedUnlessForced) {
    Bus bus({250, 7});
    ASSERT_TRUE(bus.ok());
    Handle h = OpenOn(bus, 250);
    kpp_settings_change change{};
    change.fields = KPP_CHANGE_ADDRESS;
    change.address = 7;
    EXPECT_EQ(kpp_write_settings(h.get(), &change, 0, nullptr), KPP_ERR_ADDRESS_TAKEN);
    // The refusal names the serial number of the counter already at 7, the second on the bus
    // (1002).
    EXPECT_NE(Message(h.get()).find("1002"), std::string::npos) << Message(h.get());
    EXPECT_EQ(kpp_address(h.get()), 250);
    // counter(0) is the counter at 250, the first on the bus; nothing was written to it.
    EXPECT_EQ(bus.with([](sim::SimBus& b) { return b.counter(0).writesApplied(); }), 0u);
    // Forced, the write goes out; two counters then answer at 7 over each other, and the
    // read-back says so (the other counter's settings differ, so their answers garble).
    bus.at(7, [](sim::SimCounter& c) {
        proto::DeviceSettings s = c.settings();
        // A different distance makes the two counters' settings answers differ, so their
        // overlapping answers cannot pass as one.
        s.Distance = 40;
        c.setSettings(s);
    });
    EXPECT_EQ(kpp_write_settings(h.get(), &change, KPP_WRITE_FORCE, nullptr), KPP_ERR_NOT_VERIFIED);
    EXPECT_EQ(bus.with([](sim::SimBus& b) { return b.counter(0).writesApplied(); }), 1u);
}

// ---- ports ------------------------------------------------------------------------------------

TEST(Ports, TheExtraPortsAreListedForThePortInterface) {
    Bus a({1}), b({1});
    ASSERT_TRUE(a.ok() && b.ok());
    // PP_EXTRA_PORTS takes a colon-separated list; both pty paths must appear as serial ports with
    // the RS485(COM) interface.
    const std::string extra = a.path() + ":" + b.path();
    ::setenv("PP_EXTRA_PORTS", extra.c_str(), 1);
    Listed all;
    EXPECT_EQ(kpp_list_ports(Collect, &all), KPP_OK);
    Listed first;
    first.stopAfter = 1;
    // The callback stops after one entry, so the listing ends with KPP_ERR_CANCELLED; the variable
    // is removed before any assert can return early.
    EXPECT_EQ(kpp_list_ports(Collect, &first), KPP_ERR_CANCELLED);
    ::unsetenv("PP_EXTRA_PORTS");
    for (const std::string& path : {a.path(), b.path()}) {
        const auto at = std::find(all.names.begin(), all.names.end(), path);
        ASSERT_NE(at, all.names.end()) << path;
        EXPECT_EQ(all.nameIfaces[static_cast<size_t>(at - all.names.begin())], KPP_IFACE_RS485_COM);
    }
    EXPECT_EQ(first.names.size() + first.products.size(), 1u);
    // A listing with no callback is refused.
    EXPECT_EQ(kpp_list_ports(nullptr, nullptr), KPP_ERR_INVALID_ARGUMENT);
}

// ---- the bus scan -----------------------------------------------------------------------------

struct Seen {
    std::vector<std::pair<int, int>> found;  // address, serial
    std::vector<kpp_scan_progress> progress;
    // Stops the scan at the report with this number, counting from 1.
    size_t stopAt = 0;       // the progress report that stops the scan; 0: none
    kpp_counter* cancel = nullptr;  // cancelled from a thread once the first progress came
    // Set on the first progress report, so the cancelling thread acts while the scan runs.
    std::atomic<bool> started{false};
};

void OnFound(const kpp_scan_found* f, void* user) {
    static_cast<Seen*>(user)->found.emplace_back(f->address, f->info.serial_number);
}
int OnProgress(const kpp_scan_progress* p, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->progress.push_back(*p);
    s->started = true;
    // A nonzero return stops the scan; a stopAt of 0 never stops it.
    return s->stopAt && s->progress.size() >= s->stopAt;
}

TEST(Scan, FindsEveryCounterAtEverySpeedAndGoesBackToItsOwn) {
    Bus bus({1, 2, 3, 4}, true);
    ASSERT_TRUE(bus.ok());
    bus.at(3, [](sim::SimCounter& c) {
        proto::DeviceSettings s = c.settings();
        s.BaudRate = 57600;
        c.setSettings(s);
    });
    Handle h = OpenOn(bus, 1);
    const uint8_t addresses[] = {1, 2, 3, 4, 5, 6};
    const uint32_t speeds[] = {19200, 57600};
    // Time enough for an answer on a loaded machine: what is tested here is what is found.
    kpp_scan_plan plan{speeds, 2, addresses, 6, 300};
    Seen seen;
    size_t count = 0;
    ASSERT_EQ(kpp_scan(h.get(), &plan, OnFound, OnProgress, &seen, &count), KPP_OK) << Message(h.get());
    // Sorted first, since the order in which counters are found depends on the speed loop; counter
    // 3 answers only in the 57600 pass.
    std::sort(seen.found.begin(), seen.found.end());
    EXPECT_EQ(seen.found, (std::vector<std::pair<int, int>>{{1, 1001}, {2, 1002}, {3, 1003}, {4, 1004}}));
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(seen.progress.size(), 12u);
    // done counts from 0, so the last of 12 reports reads 11 of 12.
    EXPECT_EQ(seen.progress.back().done, 11u);
    EXPECT_EQ(seen.progress.back().total, 12u);
    // Back at the handle's own speed: the counter at 19200 answers again.
    kpp_info info{};
    // With speed checking on, this read succeeds only if the scan put the handle back at 19200.
    EXPECT_EQ(kpp_read_info(h.get(), &info), KPP_OK) << Message(h.get());
}

TEST(Scan, AProgressCallbackStopsItBeforeTheNextProbe) {
    Bus bus({1});
    ASSERT_TRUE(bus.ok());
    Handle h = OpenOn(bus, 1);
    const uint8_t addresses[] = {10, 11, 12, 13, 14, 15};
    // No speeds given: the scan uses its default speeds, three of them as the later count of 18
    // shows.
    kpp_scan_plan plan{nullptr, 0, addresses, 6, 0};
    Seen seen;
    seen.stopAt = 3;
    EXPECT_EQ(kpp_scan(h.get(), &plan, OnFound, OnProgress, &seen, nullptr), KPP_ERR_CANCELLED);
    EXPECT_EQ(seen.progress.size(), 3u);
    // The probes told before the stop went out; the stopping one did not. The counter has
    // taken in every frame before it once it has answered a read sent after them.
    kpp_info info{};
    ASSERT_EQ(kpp_read_info(h.get(), &info), KPP_OK) << Message(h.get());
    // The probes for 10 and 11 went out, the one for 12 did not, and the read adds one: 3 frames.
    // No probed address is the counter's, so none of them was answered.
    EXPECT_EQ(bus.at(1, [](sim::SimCounter& c) { return c.framesReceived(); }), 3u);
    // A later scan is not stopped by the old request.
    Seen again;
    // A scan may be run without a found callback.
    EXPECT_EQ(kpp_scan(h.get(), &plan, nullptr, OnProgress, &again, nullptr), KPP_OK);
    EXPECT_EQ(again.progress.size(), 18u);  // six addresses at three speeds
}

TEST(Scan, CancelFromAnotherThreadStopsIt) {
    Bus bus({1});
    ASSERT_TRUE(bus.ok());
    Handle h = OpenOn(bus, 1);
    Seen seen;
    kpp_result result = KPP_OK;
    std::thread scan([&] { result = kpp_scan(h.get(), nullptr, OnFound, OnProgress, &seen, nullptr); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!seen.started && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    kpp_cancel(h.get());
    scan.join();
    EXPECT_EQ(result, KPP_ERR_CANCELLED);
    // Fewer progress reports than the 256 × 3 bound the test sets shows the scan ended early.
    EXPECT_LT(seen.progress.size(), 256u * 3u);
}

}  // namespace
