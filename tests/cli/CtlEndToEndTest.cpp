// pp_ctl end to end: the real binary against pp_sim on a pseudo-terminal, over the serial port
// (addressed framing) and over a converter found in a fake sysfs tree (direct framing).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/cli/CtlProcess.h"
#include "tests/links/LinkTestSupport.h"
#include "tests/support/SimProcess.h"

namespace {

using clitest::CtlProcess;
using clitest::CtlResult;
using clitest::RunCtl;
using testing_support::SimProcess;
using ::testing::HasSubstr;
using ::testing::Not;
using Args = std::vector<std::string>;

// Chooses how pp_ctl reaches the simulated counter. Serial passes the pseudo-terminal with --port
// and uses addressed framing. Usb runs pp_sim with direct framing and points a fake sysfs
// converter at the pseudo-terminal, so pp_ctl finds it through --iface usb.
enum class Via { Serial, Usb };

// pp_sim and the options that reach it.
class Sim {
public:
    // Starts pp_sim and learns its port path from the first line it prints. The converter entry is
    // added only after that, because the entry needs the path it points at. For Usb, simArgs gets
    // "--framing direct" in front of whatever options the caller gave.
    explicit Sim(Via via, Args simArgs = {}) : via_(via) {
        if (via == Via::Usb) simArgs.insert(simArgs.begin(), {"--framing", "direct"});
        sim_ = std::make_unique<SimProcess>(simArgs);
        // If pp_sim fails to start, this line holds something other than a device path; ok()
        // reports that and each test asserts on it before using the port.
        path_ = sim_->firstLine();
        // The fake tree maps ttyUSB0 to the pseudo-terminal, so pp_ctl's converter search under
        // PP_SYSFS_ROOT and PP_DEV_ROOT ends at the simulator.
        if (via == Via::Usb) tree_.addUsbSerial("ttyUSB0", "Kelvarion", "FT0001", path_);
    }
    // rfind with position 0 matches only at the start, so this is a starts-with test for "/dev/".
    bool ok() const { return path_.rfind("/dev/", 0) == 0; }
    const std::string& path() const { return path_; }
    SimProcess& process() { return *sim_; }
    // A script line, taken by the counter before this returns: "state" is answered after it.
    void say(const std::string& line) {
        // Counted before sending, so an older state line already in the log cannot satisfy the
        // wait.
        const size_t before = States();
        sim_->say(line + "\nstate\n");
        // Gives up silently after about three seconds. A test that depends on the line then fails
        // on its own expectations rather than hanging here.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (States() == before && std::chrono::steady_clock::now() < end) sim_->log("", 10);
    }
    // The counter's state line, as "state" last told it.
    std::string lastState() {
        // The last state line begins with "addressed address". Everything from there to the end of
        // that line is returned, or an empty string if pp_sim has printed none yet.
        const std::string& log = sim_->log("", 0);
        const size_t at = log.rfind("addressed address");
        // If the state line has no newline yet, find returns npos, npos - at is huge, and substr
        // clamps it to the rest of the log.
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    }

    // A Usb target names only the interface, because the port is found through the fake sysfs
    // tree. A Serial target names the pseudo-terminal directly.
    Args target() const { return via_ == Via::Usb ? Args{"--iface", "usb"} : Args{"--port", path_}; }
    // Points pp_ctl's device discovery at the fake tree and leaves PP_EXTRA_PORTS empty.
    // PP_EXTRA_PORTS is last on purpose: the Ports test overwrites env().back() to set it.
    std::vector<std::string> env() const {
        return {"PP_SYSFS_ROOT=" + tree_.sys().string(), "PP_DEV_ROOT=" + tree_.dev().string(), "PP_EXTRA_PORTS="};
    }
    // Builds the command line as target options, then the caller's arguments. Builds the
    // environment as the fixed entries, then the caller's extras. Tests that must place --port or
    // --address differently call RunCtl themselves with env().
    CtlResult run(const Args& args, const std::vector<std::string>& extraEnv = {}) const {
        Args all = target();
        all.insert(all.end(), args.begin(), args.end());
        std::vector<std::string> e = env();
        e.insert(e.end(), extraEnv.begin(), extraEnv.end());
        return RunCtl(all, e);
    }
    // Frames the simulated counter took in so far.
    std::string framesReceived() { return sim_->log("", 200); }

private:
    // Counts the state lines printed so far by counting their "| acks" marker. say() compares this
    // count before and after sending a line.
    size_t States() {
        const std::string& log = sim_->log("", 0);
        size_t n = 0;
        // Each search restarts one past the last hit, so every occurrence is counted once.
        for (size_t at = log.find("| acks"); at != std::string::npos; at = log.find("| acks", at + 1)) ++n;
        return n;
    }

    Via via_;
    // Held through a pointer so Sim stays movable. Destroying it ends pp_sim and its
    // pseudo-terminal.
    std::unique_ptr<SimProcess> sim_;
    std::string path_;
    // dir_ is declared before tree_ so the temporary directory exists when tree_ is built from its
    // path; reordering the two would hand tree_ an unbuilt directory.
    testing_support::TempDir dir_;
    linktest::FakeSysfs tree_{dir_.path()};
};

// nlohmann::json::parse throws on text that is not JSON. Output that should be JSON but is not
// therefore fails the test with an exception.
nlohmann::json Json(const std::string& line) { return nlohmann::json::parse(line); }

// --- The three reads, both forms, both framings ------------------------------------------

struct ReadCase {
    // Shown as the test's name through PrintTo and the instantiation's name generator.
    const char* name;
    Via via;
    // Each line goes through Sim::say, so the counter has taken it before pp_ctl runs.
    std::vector<std::string> script;  // pp_sim lines before the command
    Args args;
    // Each piece only has to appear somewhere in standard output, so the order among pieces is not
    // checked.
    std::vector<std::string> expected;  // pieces of standard output
};
// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class Reads : public ::testing::TestWithParam<ReadCase> {};

// Every read must exit 0, contain each expected piece and leave standard error empty, whichever
// framing carried it.
TEST_P(Reads, PrintEveryFieldInWordsOrAsJson) {
    const ReadCase& c = GetParam();
    // The values in the expected pieces come from these options: serial number 4321, a Cyrillic
    // firmware string, and 12.5 V.
    Sim sim(c.via, {"--serial", "4321", "--firmware", "Тест-1.2", "--voltage", "12.5"});
    ASSERT_TRUE(sim.ok());
    for (const std::string& line : c.script) sim.say(line);

    const CtlResult r = sim.run(c.args);

    EXPECT_EQ(r.code, 0) << r.err;
    for (const std::string& piece : c.expected) EXPECT_THAT(r.out, HasSubstr(piece));
    EXPECT_EQ(r.err, "");
}

// The simulator's default settings as JSON. The same text is expected over both framings, so
// framing must not change what is read. other_bytes are shown as pp_ctl receives them.
const char* kSettingsJson =
    R"({"address":250,"baud":19200,"distance":98,"combined":false,"indication":true,"count_when_switch_open":false,)"
    R"("swap_in_out":false,"ignore_door_motion":false,"mode_byte":2,"other_bytes":"11 22 33 44 55 66 77 88 5A"})" "\n";

// The Usb cases run the same reads as the Serial ones. CountersCombinedUsb expects "passing 4"
// from in 2 plus out 2 once combined is on, which shows the combined count is their sum.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reads,
    ::testing::Values(
        ReadCase{"InfoSerial", Via::Serial, {}, {"info"},
                 {"serial number           4321\n", "firmware                Тест-1.2\n", "supply voltage          12.5 V\n"}},
        ReadCase{"InfoUsbJson", Via::Usb, {}, {"info", "--json"},
                 {R"({"serial_number":4321,"firmware":"Тест-1.2","supply_voltage":12.5,"extra":0})" "\n"}},
        ReadCase{"SettingsSerial", Via::Serial, {}, {"settings"},
                 {"address                 250  (RS485 address)\n", "baud                    19200 bit/s",
                  "distance                98 cm", "indication              on ", "swap-in-out             off",
                  "other bytes             11 22 33 44 55 66 77 88 5A"}},
        ReadCase{"SettingsSerialJson", Via::Serial, {}, {"settings", "--json"}, {kSettingsJson}},
        ReadCase{"SettingsUsbJson", Via::Usb, {}, {"settings", "--json"}, {kSettingsJson}},
        ReadCase{"CountersSerial", Via::Serial, {"in 3", "out 1", "door open"}, {"counters"},
                 {"sequence                1\n", "in                      3\n", "out                     1\n",
                  "door                    open\n", "diagnosis               The counter works normally.\n"}},
        ReadCase{"CountersCombinedUsb", Via::Usb, {"combined on", "in 2", "out 2"}, {"counters"},
                 {"passing                 4", "door                    closed\n",
                  "diagnosis               The counter works normally\n"}},
        // The two firmwares word a beam fault with power loss differently, as the window shows.
        ReadCase{"CountersFaultSerialJson", Via::Serial, {"status 16"}, {"counters", "--json"},
                 {R"({"sequence":1,"in":0,"out":0,"combined":false,"door_open":false,"status":22,"power_loss":true,)"
                  R"j("no_link":true,"diagnosis":["No beam. Possible cause: the transmitter's pins are shorted (grey and grey-white wires)"],)j"
                  R"("diagnosis_codes":["tx_pins_shorted"]})"}},
        ReadCase{"CountersFaultUsbJson", Via::Usb, {"status 06"}, {"counters", "--json"},
                 {R"("diagnosis":["No beam. Possible cause: the receiver and transmitter do not face each other","A power loss was recorded"],)"
                  R"("diagnosis_codes":["not_aimed","power_loss"]})"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The language of the words for people: the option, else the locale by its value; JSON keys
// and codes never change.
TEST(Languages, TheLocaleOrTheOptionChoosesTheWords) {
    // One language case. env holds locale variables, args the command, and expected the pieces
    // that must appear in standard output.
    struct Case {
        const char* name;
        std::vector<std::string> env;
        Args args;
        std::vector<std::string> expected;
        // When set, every byte of standard output must be ASCII, so no translated text leaks into
        // English output.
        bool ascii;  // nothing but ASCII printed
    } cases[] = {
        {"EnglishLocale", {"LANG=en_US.UTF-8"}, {"counters"}, {"door                    closed\n", "diagnosis               The counter works normally.\n"}, true},
        {"CLocale", {"LC_ALL=C", "LANG=ru_RU.UTF-8"}, {"counters"}, {"diagnosis               The counter works normally.\n"}, true},
        {"UnknownLocale", {"LANG=de_DE.UTF-8"}, {"info"}, {"serial number           1234\n"}, true},
        {"RussianLocale", {"LANG=ru_RU.UTF-8"}, {"counters"},
         {"дверь                   закрыта\n", "диагностика             Устройство работает нормально.\n"}, false},
        {"RussianMessagesLocale", {"LC_MESSAGES=ru_RU.UTF-8", "LANG=en_US.UTF-8"}, {"info"},
         {"серийный номер          1234\n", "напряжение питания      24.0 В\n"}, false},
        {"OptionWins", {"LANG=ru_RU.UTF-8"}, {"--lang", "en", "counters"}, {"diagnosis               The counter works normally.\n"}, true},
        {"OptionRussian", {"LANG=en_US.UTF-8"}, {"--lang=ru", "settings"}, {"адрес                   250  (адрес RS485)\n"}, false},
        {"JsonKeysStay", {"LANG=ru_RU.UTF-8"}, {"counters", "--json"},
         {R"("diagnosis":["Устройство работает нормально."],"diagnosis_codes":["normal"]})"}, false},
    };
    // Each case gets its own simulator, so a counter's report sequence or state never carries over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim sim(Via::Serial, {"--serial", "1234", "--firmware", "TRQS-1.07", "--voltage", "24"});
        ASSERT_TRUE(sim.ok());
        // The case's locale variables are added after Sim::env(). CLocale shows LC_ALL=C winning
        // over LANG=ru_RU, and RussianMessagesLocale shows LC_MESSAGES winning over LANG.
        const CtlResult r = sim.run(c.args, c.env);
        EXPECT_EQ(r.code, 0) << r.err;
        for (const std::string& piece : c.expected) EXPECT_THAT(r.out, HasSubstr(piece));
        if (c.ascii) {
            // In UTF-8 every byte of a non-ASCII character has its top bit set. One Cyrillic
            // letter anywhere fails this check.
            EXPECT_TRUE(std::all_of(r.out.begin(), r.out.end(), [](char ch) { return (ch & 0x80) == 0; })) << r.out;
        }
    }
}

// Every kind of text pp_ctl prints for people comes in the chosen language: help, usage errors,
// a failed open, a failed exchange, the lines of write, watch and scan. English prints no
// Cyrillic; Russian prints its own words and no English sentence.
TEST(Languages, EveryKindOfMessageSpeaksTheChosenLanguage) {
    // Each case runs twice, once per language. Its expected piece may be in either output stream.
    struct Case {
        const char* name;
        // False for cases that need no port, such as help and usage errors, or that name their own
        // port.
        bool counter;  // run against the simulated counter (its port first)
        Args args;
        int code;
        const char* english;  // a piece of standard output or error
        const char* russian;
    } cases[] = {
        {"GeneralHelp", false, {"--help"}, 0, "Commands:\n  ports ", "Команды:\n  ports "},
        {"CommandHelp", false, {"write", "--help"}, 0, "Fields (- or _ in names):", "Поля (в именах - или _):"},
        {"UsageError", true, {"info", "--count", "3"}, 2, "pp_ctl: --count belongs to watch\n(pp_ctl --help tells more)",
         "pp_ctl: --count относится только к watch\n(подробнее: pp_ctl --help)"},
        {"FieldError", true, {"write", "distance=500"}, 2, "distance: '500' is out of range; it takes 15..135 (cm)",
         "distance: '500' вне диапазона; допустимо 15..135 (см)"},
        {"PortNotFound", false, {"--port", "pts/999999", "info"}, 3, "pp_ctl: cannot open the serial port",
         "pp_ctl: не удаётся открыть последовательный порт"},
        {"NoAnswer", true, {"--address", "17", "info"}, 1, ": no answer\npp_ctl: check the wiring", ": нет ответа\npp_ctl: проверьте проводку"},
        {"Write", true, {"write", "distance=120"}, 0, "Written; the counter confirmed.\n", "Записано; датчик подтвердил.\n"},
        {"WriteUnits", true, {"write", "distance=120", "baud=57600"}, 0, "  baud: 19200 bit/s -> 57600 bit/s\n  distance: 98 cm -> 120 cm\n",
         "  baud: 19200 бит/с -> 57600 бит/с\n  distance: 98 см -> 120 см\n"},
        {"ModeBitRows", true, {"settings"}, 0, "indication              on   (on: the counter's indication is on)",
         "indication              on   (при on: "},
        {"NotASerialPort", false, {"--port", "/dev/null", "info"}, 3, "not a serial port (no terminal settings)",
         "не последовательный порт (нет настроек терминала)"},
        {"WatchSummary", true, {"watch", "--count", "1", "--interval", "0.1"}, 0, "Watched for ", "Наблюдение "},
        {"ScanSummary", true, {"scan", "--baud", "19200", "--address", "250", "--wait-ms", "200"}, 0, "1 counter found.\n", "найден 1 датчик.\n"},
    };
    // UTF-8 encodes the basic Cyrillic letters with lead bytes D0 or D1, so finding either byte
    // means Cyrillic text was printed.
    const auto cyrillic = [](const std::string& s) { return s.find("\xD0") != std::string::npos || s.find("\xD1") != std::string::npos; };
    for (const Case& c : cases) {
        // A fresh simulator per language, so a write in the English run does not change what the
        // Russian run sees.
        for (const bool russian : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (russian ? " in Russian" : " in English"));
            Sim sim(Via::Serial, {"--serial", "1234", "--firmware", "TRQS-1.07", "--voltage", "24"});
            ASSERT_TRUE(sim.ok());
            // The language option comes first. Counter cases then add --port, and the case's own
            // arguments follow.
            Args args = russian ? Args{"--lang", "ru"} : Args{};
            if (c.counter) args.insert(args.end(), {"--port", sim.path()});
            args.insert(args.end(), c.args.begin(), c.args.end());
            // LANG is English throughout, so only --lang ru can bring the Russian words.
            const CtlResult r = RunCtl(args, {"LANG=en_US.UTF-8"});
            // Messages can go to either stream, so the checks run on both together.
            const std::string all = r.out + r.err;
            EXPECT_EQ(r.code, c.code) << all;
            EXPECT_THAT(all, HasSubstr(russian ? c.russian : c.english));
            if (russian) {
                EXPECT_TRUE(cyrillic(all)) << all;
                // An English sentence left among the Russian ones.
                EXPECT_THAT(all, Not(HasSubstr(" the "))) << all;
            } else {
                EXPECT_FALSE(cyrillic(all)) << all;
            }
        }
    }
}

// write --json's error is a sentence for a person, in the chosen language, as the lines on
// standard error are.
TEST(Languages, WriteJsonErrorSpeaksTheChosenLanguage) {
    // Two counters on one bus at 250 and 7. Moving 250 onto 7 must be refused, and the refusal
    // must still arrive as JSON.
    for (const bool russian : {false, true}) {
        SCOPED_TRACE(russian ? "in Russian" : "in English");
        Sim sim(Via::Serial, {"--bus", "250,7", "--serial", "70"});
        ASSERT_TRUE(sim.ok());
        const CtlResult r = sim.run({"--lang", russian ? "ru" : "en", "--address", "250", "write", "address=7", "--json"});
        // A refused write exits 1 even with --json, and standard output still holds one JSON
        // object.
        ASSERT_EQ(r.code, 1) << r.out << r.err;
        const auto j = Json(r.out);
        EXPECT_EQ(j["written"], false);
        // The JSON names the counter already at 7. The test expects serial number 71 from the
        // counter at address 7 given --serial 70. failure is null because that counter did answer.
        EXPECT_EQ(j["address_taken"], Json(R"({"address":7,"serial_number":71,"failure":null})"));
        EXPECT_THAT(j["error"].get<std::string>(),
                    HasSubstr(russian ? "write: адрес 7 занят: там отвечает датчик с адресом 7 (rs485-com, последовательный порт "
                                      : "write: address 7 is taken: the counter at address 7 (rs485-com, serial port "));
        // The same sentence a person reads on standard error.
        EXPECT_THAT(r.err, HasSubstr(j["error"].get<std::string>()));
    }
}

// Both values are refused: "de" is not offered, and "RU" shows the option is case-sensitive. The
// refusal then falls back to the locale's language, which is Russian here.
TEST(Languages, AnUnknownLanguageIsAUsageErrorInTheLocalesWords) {
    for (const char* option : {"--lang=de", "--lang=RU"}) {
        // The port is never opened, because the usage error ends the run first with exit 2.
        const CtlResult r = RunCtl({"--port", "pts/0", option, "info"}, {"LANG=ru_RU.UTF-8"});
        EXPECT_EQ(r.code, 2) << option;
        // The message names the accepted values in the form "ru|en".
        EXPECT_THAT(r.err, HasSubstr("ru|en")) << option;
        EXPECT_THAT(r.err, HasSubstr("(подробнее: pp_ctl --help)")) << option;
    }
}

// After the first read is acknowledged, the next read gets a new report, numbered 2, whose in
// count is 5 and not 2 + 5. This shows each report carries only what arrived since the previous
// one.
TEST(Counters, AreAcknowledgedSoTheNextReadBringsTheNextReport) {
    Sim sim(Via::Serial);
    ASSERT_TRUE(sim.ok());
    sim.say("in 2");
    ASSERT_EQ(sim.run({"counters", "--json"}).code, 0);
    sim.say("in 5");
    const CtlResult r = sim.run({"counters", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Json(r.out)["sequence"], 2);
    EXPECT_EQ(Json(r.out)["in"], 5);
    // Asks for a fresh state line so lastState() reflects both reads. Two acknowledgements and
    // nothing left unacknowledged are expected.
    sim.say("state");
    EXPECT_THAT(sim.lastState(), HasSubstr("acks 2 unacknowledged 0"));
}

// --- Verified writes ------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    Via via;
    // Options for pp_sim itself; --check-speed makes it answer only at its configured speed.
    Args simArgs;
    Args write;      // after the target options
    // When non-empty, these replace the target options for the read-back. For Serial, --port is
    // still put in front of them.
    Args readBack;   // options that reach the counter afterwards, instead of the target's
    std::vector<std::string> shown;    // pieces of the write's output
    // Pieces of the JSON from the settings read done after the write.
    std::vector<std::string> settled;  // pieces of the settings JSON read afterwards
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class Writes : public ::testing::TestWithParam<WriteCase> {};

// A write must exit 0 and report each change. A separate settings read must then show the new
// values and leave other_bytes as they were.
TEST_P(Writes, ChangeOnlyTheNamedFieldsAndReadThemBack) {
    const WriteCase& c = GetParam();
    Sim sim(c.via, c.simArgs);
    ASSERT_TRUE(sim.ok());

    const CtlResult w = sim.run(c.write);
    EXPECT_EQ(w.code, 0) << w.out << w.err;
    for (const std::string& piece : c.shown) EXPECT_THAT(w.out, HasSubstr(piece));

    // Worked example: for AddressAndSpeed, the read-back becomes --port <pty> --address 7 --baud
    // 57600 settings --json. Without the new address and speed the counter would not answer.
    Args read = c.readBack.empty() ? sim.target() : c.readBack;
    if (c.via == Via::Serial && !c.readBack.empty()) read.insert(read.begin(), {"--port", sim.path()});
    read.insert(read.end(), {"settings", "--json"});
    // Goes through RunCtl with Sim::env(), so the Usb case finds its converter again.
    const CtlResult r = RunCtl(read, sim.env());
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& piece : c.settled) EXPECT_THAT(r.out, HasSubstr(piece));
    // What the tool does not interpret went back as it was.
    EXPECT_THAT(r.out, HasSubstr(R"("other_bytes":"11 22 33 44 55 66 77 88 5A")"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Writes,
    ::testing::Values(
        WriteCase{"FieldsAndBits", Via::Serial, {}, {"write", "distance=120", "indication=off", "swap_in_out=yes"}, {},
                  {"  distance: 98 cm -> 120 cm\n", "  indication: on -> off\n", "  swap-in-out: off -> on\n",
                   "Written; the counter confirmed.\n", "the settings match.\n"},
                  {R"("distance":120,"combined":false,"indication":false,"count_when_switch_open":false,"swap_in_out":true)"}},
        // The counter hears only its own speed: the read-back works only after the port was
        // opened again at the new one.
        WriteCase{"AddressAndSpeed", Via::Serial, {"--check-speed"}, {"write", "address=7", "baud=57600"},
                  {"--address", "7", "--baud", "57600"},
                  {"  address: 250 -> 7\n", "  baud: 19200 bit/s -> 57600 bit/s\n",
                   "Read back from the counter at address 7 (rs485-com, serial port", "57600 bit/s): the settings match.\n"},
                  {R"({"address":7,"baud":57600,"distance":98)"}},
        WriteCase{"UsbBits", Via::Usb, {}, {"write", "combined=on", "ignore-door-motion=1"}, {},
                  {"  combined: off -> on\n", "  ignore-door-motion: off -> on\n", "the settings match.\n"},
                  {R"("combined":true,"indication":true,"count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":true,"mode_byte":19)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// distance=98 equals the current value, so the change list is empty and pp_ctl sends nothing. The
// frame prefix the Faults suite calls a write must be absent from the simulator's log.
TEST(Write, WithNothingToChangeSendsNoWrite) {
    Sim sim(Via::Serial);
    ASSERT_TRUE(sim.ok());
    const CtlResult r = sim.run({"write", "distance=98", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    const auto j = Json(r.out);
    EXPECT_EQ(j["changes"].size(), 0u);
    EXPECT_EQ(j["written"], false);
    EXPECT_THAT(sim.framesReceived(), Not(HasSubstr("<- 31 FA 01")));
}

// The JSON shows each change as text with units, whether the counter confirmed it, whether the
// read-back matched, and the value read back.
TEST(Write, JsonTellsTheChangesAndTheVerification) {
    Sim sim(Via::Serial);
    ASSERT_TRUE(sim.ok());
    const CtlResult r = sim.run({"write", "distance=15", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = Json(r.out);
    EXPECT_EQ(j["changes"], Json(R"([{"field":"distance","from":"98 cm","to":"15 cm"}])"));
    EXPECT_EQ(j["confirmed"], true);
    EXPECT_EQ(j["verified"], true);
    EXPECT_EQ(j["read_back"]["distance"], 15);
}

// --- Cloning -----------------------------------------------------------------------------

class Cloning : public ::testing::TestWithParam<bool> {};

// Saves the settings of the counter at 3, writes them onto the counter at 9, and compares the
// result with the saved JSON. Only the address may differ.
TEST_P(Cloning, PutsOneCountersSettingsOnAnother) {
    const bool keepAddress = GetParam();
    // Two simulators, each on its own pseudo-terminal, so the two counters never share a bus.
    Sim approved(Via::Serial, {"--address", "3"});
    Sim bus(Via::Serial, {"--address", "9"});
    ASSERT_TRUE(approved.ok() && bus.ok());
    // The approved counter is moved to 115200 bit/s, so every later read of it passes --baud
    // 115200.
    ASSERT_EQ(approved.run({"--address", "3", "write", "distance=60", "ignore-door-motion=on", "baud=115200"}).code, 0);
    const CtlResult saved = approved.run({"--address", "3", "--baud", "115200", "settings", "--json"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "approved.json").string();
    // The saved JSON is written as pp_ctl printed it, so the clone reads the same format that
    // settings --json gives.
    std::ofstream(file) << saved.out;

    Args write = {"--address", "9", "write", "--from", file};
    if (keepAddress) write.push_back("--keep-address");
    // The bus counter is still at the default speed, so no --baud is needed to reach it for the
    // write.
    const CtlResult w = bus.run(write);
    ASSERT_EQ(w.code, 0) << w.out << w.err;

    // --keep-address leaves the counter at 9. Without it the file's address 3 is written too, and
    // the read must then use 3.
    const std::string address = keepAddress ? "9" : "3";
    const CtlResult r = bus.run({"--address", address, "--baud", "115200", "settings", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Comparing whole objects also checks the fields the tool does not interpret, such as
    // other_bytes, against the source counter.
    nlohmann::json expected = Json(saved.out);
    expected["address"] = std::stoi(address);
    EXPECT_EQ(Json(r.out), expected);
}

// The bool parameter becomes a readable test name.
INSTANTIATE_TEST_SUITE_P(Cases, Cloning, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "KeepAddress" : "TakeAddress"; });

// Moving a counter onto an address another one answers at would leave two that answer together.
TEST(Write, OntoAnAddressAnotherCounterAnswersAtIsRefused) {
    // Four counters on one bus. The refusal below expects serial number 1004 from the counter at
    // 4, given --serial 1001.
    Sim sim(Via::Serial, {"--bus", "1,2,3,4", "--serial", "1001"});
    ASSERT_TRUE(sim.ok());
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "fourth.json").string();
    const CtlResult saved = sim.run({"--address", "4", "settings", "--json"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    std::ofstream(file) << saved.out;

    // The same refusal is expected whether the new address comes from the command line or from a
    // file, and exit 1 is expected in both cases.
    for (const Args& write : {Args{"--address", "1", "write", "address=4"}, Args{"--address", "1", "write", "--from", file}}) {
        const CtlResult r = sim.run(write);
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_THAT(r.err, HasSubstr("address 4 is taken: the counter at address 4 (rs485-com, serial port "));
        EXPECT_THAT(r.err, HasSubstr("answers there, serial number 1004; nothing was written"));
    }
    // The simulator must never have received a frame starting with these bytes.
    EXPECT_THAT(sim.framesReceived(), Not(HasSubstr("<- 31 01 01")));
    // Counter 1 still answers where it was.
    EXPECT_EQ(sim.run({"--address", "1", "info"}).code, 0);
}

// --- Refusals: exit 2, nothing sent ----------------------------------------------------------

struct RefusalCase {
    // Shown as the test's name.
    const char* name;
    // Placed after the target options. A --from FILE pair is appended when json is set.
    Args args;             // after the target options
    // nullptr means the case uses no file at all.
    const char* json;      // a settings file given with --from, or none
    const char* message;   // a piece of standard error
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// A refusal must exit 2, write nothing to standard output, and leave the simulator's log free of
// any "<-" line, meaning no frame reached the counter.
TEST_P(Refusals, NameTheOptionAndWhatItTakesAndSendNothing) {
    const RefusalCase& c = GetParam();
    Sim sim(Via::Serial);
    ASSERT_TRUE(sim.ok());
    Args args = c.args;
    testing_support::TempDir dir;
    if (c.json) {
        const std::string file = (dir.path() / "settings.json").string();
        // The file holds the case's text as given, even when it is not JSON.
        std::ofstream(file) << c.json;
        args.insert(args.end(), {"--from", file});
    }

    const CtlResult r = sim.run(args);

    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(r.out, "");
    // Refusals come before any exchange, so even a read, with no write, must not have been sent.
    EXPECT_THAT(sim.framesReceived(), Not(HasSubstr("<-")));
}

// A complete and valid settings object. Cases that use it prove that the refusal comes from the
// command line, not from the file.
const char* kFullSettings = R"({"address":5,"baud":19200,"distance":98,"combined":false,"indication":true,)"
                            R"("count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":false})";

// Messages name the option or field, the value given and what it accepts. Numbers in the messages
// come from the ranges pp_ctl prints, such as 15..135 cm and addresses 0..255.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"DistanceBelowTheTrackBar", {"write", "distance=14"}, nullptr, "distance: '14' is out of range; it takes 15..135 (cm)"},
        RefusalCase{"AddressAbove255", {"write", "address=256"}, nullptr, "address: '256' is out of range; it takes 0..255"},
        RefusalCase{"UnknownCounterSpeed", {"write", "baud=9600"}, nullptr, "baud: '9600' is not a counter speed; it takes 19200, 57600, 115200"},
        RefusalCase{"UnknownField", {"write", "colour=red"}, nullptr, "unknown field 'colour'"},
        RefusalCase{"BitNeitherOnNorOff", {"write", "combined=maybe"}, nullptr, "combined: 'maybe' is not on or off"},
        RefusalCase{"WriteWithoutFields", {"write"}, nullptr, "write needs FIELD=VALUE or --from FILE"},
        RefusalCase{"BadLineSpeed", {"--baud", "fast", "info"}, nullptr, "--baud: 'fast' is not a speed in bit/s"},
        RefusalCase{"BadAddress", {"--address", "300", "info"}, nullptr, "--address: '300' is not an address 0..255"},
        RefusalCase{"SeveralAddressesForOneCounter", {"--address", "1,2", "settings"}, nullptr, "several addresses are for watch"},
        RefusalCase{"UnknownInterface", {"--iface", "wifi", "info"}, nullptr, "--iface: 'wifi' is not one of usb, rs485-mv, rs485-com"},
        RefusalCase{"UnknownCommand", {"reset"}, nullptr, "unknown command 'reset'"},
        // Every command in the help's order, the reads among them, and a read guessed.
        RefusalCase{"MistypedRead", {"infp"}, nullptr,
                    "unknown command 'infp': one of ports, info, settings, counters, write, check, watch, scan, sniff, accept; "
                    "did you mean 'info'?"},
        RefusalCase{"NoCommand", {}, nullptr, "no command given: one of ports, info, settings, counters, write, check, watch, scan, sniff, accept"},
        RefusalCase{"ReadTakesNoArgument", {"settings", "extra"}, nullptr, "settings takes no argument 'extra'"},
        RefusalCase{"SeveralAddressesNameTheRead", {"--address", "1,2", "counters"}, nullptr, "counters talks to one counter"},
        RefusalCase{"IntervalTooShort", {"watch", "--interval", "0"}, nullptr, "--interval: '0' is not a number of seconds"},
        RefusalCase{"WaitBelongsToScan", {"--wait-ms", "5", "info"}, nullptr, "--wait-ms belongs to scan"},
        RefusalCase{"WaitTooLong", {"scan", "--wait-ms", "5000"}, nullptr, "--wait-ms: '5000' is not a number of milliseconds"},
        RefusalCase{"ScanSpeedNotANumber", {"--baud", "19200,x", "scan"}, nullptr, "--baud: '19200,x' is not a list of speeds"},
        RefusalCase{"AddressRangeBackwards", {"--address", "9-3", "scan"}, nullptr, "--address: '9-3' is not an address 0..255"},
        RefusalCase{"SniffTakesNoAddress", {"--address", "1", "sniff"}, nullptr, "sniff listens to every counter"},
        RefusalCase{"FileWithUnknownKey", {"write"}, R"({"address":5,"colour":"red"})", "unknown key \"colour\""},
        RefusalCase{"FileMissingAField", {"write"}, R"({"address":5,"baud":19200,"distance":98})", "missing field \"combined\""},
        RefusalCase{"FileValueOutOfRange", {"write"}, R"({"address":5,"baud":19200,"distance":200,"combined":false})",
                    "distance: '200' is out of range; it takes 15..135 (cm)"},
        RefusalCase{"FileBitNotBoolean", {"write"},
                    R"({"address":5,"baud":19200,"distance":98,"combined":1,"indication":true,"count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":false})",
                    "\"combined\": 1 is not true or false"},
        RefusalCase{"FileNotJson", {"write"}, "address=5", "not JSON"},
        // A number no type can hold once ended the program instead of refusing the file.
        RefusalCase{"FileNumberTooLarge", {"write"}, R"({"address":77777e777})", "not JSON"},
        RefusalCase{"FileAddressWithoutKeep", {"write"}, R"({"baud":19200})", "missing field \"address\""},
        RefusalCase{"FileFieldAlsoOnTheLineOutOfRange", {"write", "distance=500"}, kFullSettings, "distance: '500' is out of range"},
        // Which of two values was meant cannot be told.
        RefusalCase{"FileKeyGivenTwice", {"write"},
                    R"({"address":5,"baud":19200,"distance":98,"distance":120,"combined":false,"indication":true,"count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":false})",
                    "key \"distance\" given twice"},
        RefusalCase{"FieldGivenTwiceOnTheLine", {"write", "distance=50", "distance=60"}, nullptr, "distance: given twice"},
        RefusalCase{"BitGivenTwiceOnTheLine", {"write", "combined=on", "combined=off"}, nullptr, "combined: given twice"},
        // --keep-address leaves the counter's address, but the file's must still be one.
        RefusalCase{"KeepAddressFileAddressNotANumber", {"write", "--keep-address"},
                    R"({"address":"seven","baud":19200,"distance":98,"combined":false,"indication":true,"count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":false})",
                    "address: \"seven\" is not a whole number"},
        RefusalCase{"KeepAddressFileAddressNegative", {"write", "--keep-address"},
                    R"({"address":-1,"baud":19200,"distance":98,"combined":false,"indication":true,"count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":false})",
                    "address: '-1' is out of range"},
        RefusalCase{"KeepAddressFileAddressTooBig", {"write", "--keep-address"},
                    R"({"address":99999,"baud":19200,"distance":98,"combined":false,"indication":true,"count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":false})",
                    "address: '99999' is out of range"},
        RefusalCase{"KeepAddressFileWithoutAddress", {"write", "--keep-address"},
                    R"({"baud":19200,"distance":98,"combined":false,"indication":true,"count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":false})",
                    "missing field \"address\""},
        RefusalCase{"FileFraction", {"write"}, R"({"address":5,"baud":19200,"distance":98.5})", "distance: 98.5 is not a whole number"},
        RefusalCase{"CheckWithoutAFile", {"check"}, nullptr, "check needs --from FILE"},
        // The address would change all the same, against what --keep-address says.
        RefusalCase{"KeepAddressWithAnAddress", {"write", "--keep-address", "address=4"}, kFullSettings,
                    "--keep-address keeps the counter's address; it does not go with address="},
        RefusalCase{"ForceBelongsToWrite", {"check", "--force"}, kFullSettings, "--force belongs to write"},
        RefusalCase{"DryRunBelongsToWrite", {"settings", "--dry-run"}, nullptr, "--dry-run belongs to write"},
        RefusalCase{"CsvBelongsToScanAndWatch", {"info", "--csv"}, nullptr, "--csv belongs to scan and watch"}),
    [](const auto& info) { return std::string(info.param.name); });

// The usb interface has no bus, so scan and sniff are refused as usage errors without any port
// being opened.
TEST(Usage, ScanAndSniffNeedAnRs485Interface) {
    for (const char* command : {"scan", "sniff"}) {
        // No simulator runs here, because the refusal comes before any port is chosen.
        const CtlResult r = RunCtl({"--iface", "usb", command});
        EXPECT_EQ(r.code, 2) << command;
        EXPECT_THAT(r.err, HasSubstr(std::string(command) + ": the usb interface reaches one counter with no bus"));
    }
}

// A command that reaches a counter needs --iface or --port. With neither, the run ends with exit
// 2.
TEST(Usage, ChoosingNoCounterIsRefused) {
    const CtlResult r = RunCtl({"info"});
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, HasSubstr("choose the counter: --iface usb|rs485-mv|rs485-com"));
}

class Help : public ::testing::TestWithParam<const char*> {};

// An empty parameter means the general help; any other parameter is a command whose own help is
// asked for.
TEST_P(Help, DescribesTheCommandAndTheExitCodes) {
    Args args = {"--help"};
    // *GetParam() is the first character, so the check is false only for the empty string.
    if (*GetParam()) args.insert(args.begin(), GetParam());
    const CtlResult r = RunCtl(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.out, HasSubstr(std::string("usage: pp_ctl ")));
    // A command's own help, not the general one.
    if (*GetParam()) {
        // Only the first line is checked. It must name the command surrounded by spaces, so the
        // general usage line would not pass.
        EXPECT_THAT(r.out.substr(0, r.out.find('\n')), HasSubstr(std::string(" ") + GetParam() + " "));
    }
    // Every help text, general or per command, lists exit code 3 and its meaning.
    EXPECT_THAT(r.out, HasSubstr("3  the port or converter could not be opened"));
    // Any command that has the port open ends so when it goes, not watch alone.
    EXPECT_THAT(r.out, Not(HasSubstr("during watch")));
    // ports reaches no counter; every other command is told which take lists of addresses.
    if (std::string(GetParam()) == "ports") {
        EXPECT_THAT(r.out, Not(HasSubstr("--iface usb|")));
        EXPECT_THAT(r.out, Not(HasSubstr("--address N")));
    } else {
        EXPECT_THAT(r.out, HasSubstr("watch, check and scan take\n                    lists"));
    }
}

// The empty parameter is named General, because gtest needs a non-empty name.
INSTANTIATE_TEST_SUITE_P(Commands, Help,
                         ::testing::Values("", "ports", "info", "settings", "counters", "write", "watch", "scan", "sniff"),
                         [](const auto& info) { return *info.param ? std::string(info.param) : std::string("General"); });

// --- What a newcomer tripped on ------------------------------------------------------------

// A settings file's trouble said once, in words, with one pointer to the help.
struct FileMessageCase {
    const char* name;
    // When content is nullptr and path is set, an existing path such as /dev/zero is used
    // unchanged.
    const char* content;  // written to a file; nullptr: the path is used as it is
    const char* path;
    // Compared with the whole first line of standard error after the "pp_ctl: --from PATH: "
    // prefix.
    const char* message;  // the first line of standard error, exactly
};
void PrintTo(const FileMessageCase& c, std::ostream* os) { *os << c.name; }

class FileMessages : public ::testing::TestWithParam<FileMessageCase> {};

// A bad settings file must be reported once. The report names the file, says what is wrong in
// words, leaks no parser exception text and does not repeat "--from".
TEST_P(FileMessages, NameTheFileOnceAndSayWhatIsWrongInWords) {
    const FileMessageCase& c = GetParam();
    testing_support::TempDir dir;
    std::string path = c.path ? c.path : (dir.path() / "settings.json").string();
    // Chosen by the case name: the directory itself is passed as the settings file.
    if (std::string(c.name) == "Directory") path = dir.path().string();
    if (c.content) std::ofstream(path) << c.content;

    // The port does not exist, yet the expected exit code is 2 and not 3. The file is therefore
    // judged before any port is opened.
    const CtlResult r = RunCtl({"--port", "/dev/pp-no-such-port", "write", "--from", path});

    EXPECT_EQ(r.code, 2);
    std::string message = c.message;
    const size_t at = message.find("PATH");
    if (at != std::string::npos) message.replace(at, 4, path);
    // The message is matched exactly, so a changed wording fails here rather than passing as a
    // substring.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "pp_ctl: --from " + path + ": " + message);
    // Rules out text from the nlohmann::json exception reaching the user.
    EXPECT_THAT(r.err, Not(HasSubstr("json.exception")));
    EXPECT_THAT(r.err, Not(HasSubstr(": --from:")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileMessages,
    ::testing::Values(FileMessageCase{"Endless", nullptr, "/dev/zero", "too big for a settings file"},
                      FileMessageCase{"Directory", nullptr, nullptr, "a directory, not a settings file"},
                      FileMessageCase{"NotJson", "address=5", nullptr, "not JSON: it stops making sense at byte 1"},
                      FileMessageCase{"Empty", "", nullptr, "the file is empty"},
                      FileMessageCase{"Blank", " \n\n", nullptr, "the file is empty"},
                      FileMessageCase{"NumberTooLarge", R"({"address":77777e777})", nullptr, "not JSON: a number too large for any type"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Usage, APointerToTheHelpIsGivenOnceAndAMistypedWordGetsAGuess) {
    // A misspelt option must be refused with a guess at the closest option. The pointer to --help
    // must appear exactly once.
    const CtlResult option = RunCtl({"--port", "x", "--adress", "3", "info"});
    EXPECT_EQ(option.code, 2);
    EXPECT_THAT(option.err, HasSubstr("unknown option --adress; did you mean --address?"));
    size_t pointers = 0;
    // Counts "--help" occurrences the same way States() counts state lines, by restarting one past
    // each hit.
    for (size_t at = option.err.find("--help"); at != std::string::npos; at = option.err.find("--help", at + 1)) ++pointers;
    EXPECT_EQ(pointers, 1u) << option.err;

    // A misspelt command gets a guess as well. The port "x" is never opened, because the usage
    // error comes first.
    const CtlResult command = RunCtl({"--port", "x", "wrtie", "distance=50"});
    EXPECT_EQ(command.code, 2);
    EXPECT_THAT(command.err, HasSubstr("unknown command 'wrtie'"));
    EXPECT_THAT(command.err, HasSubstr("did you mean 'write'?"));

    // Nothing close: no guess.
    EXPECT_THAT(RunCtl({"--port", "x", "reboot"}).err, Not(HasSubstr("did you mean")));
}

TEST(Usage, VersionAndHelpAsACommand) {
    // The version line is exactly "pp_ctl X.Y.Z" and a newline, with nothing more.
    const CtlResult version = RunCtl({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(pp_ctl \d+\.\d+\.\d+\n)"))) << version.out;

    // "help CMD" must print the same text as "CMD --help", and a bare "help" the same as "--help".
    // An unknown command after help is a usage error.
    const CtlResult help = RunCtl({"help", "write"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, RunCtl({"write", "--help"}).out);
    EXPECT_EQ(RunCtl({"help", "counters"}).out, RunCtl({"counters", "--help"}).out);
    EXPECT_EQ(RunCtl({"help"}).out, RunCtl({"--help"}).out);
    EXPECT_EQ(RunCtl({"help", "reboot"}).code, 2);
}

// The firmware string holds an escape sequence and a newline. Text output must show them in caret
// notation so nothing reaches the terminal as a control byte.
TEST(Firmware, ControlBytesShowAsStandInsNeverDrivingTheTerminal) {
    Sim sim(Via::Serial, {"--firmware", "A\x1b[31mB\nC"});
    ASSERT_TRUE(sim.ok());
    const CtlResult info = sim.run({"info"});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("firmware                A^[[31mB^JC\n"));
    // Time to answer for a simulator on a loaded machine: the firmware's text is what counts here.
    const CtlResult scan = sim.run({"scan", "--address", "250", "--baud", "19200", "--wait-ms", "200"});
    ASSERT_EQ(scan.code, 0) << scan.err;
    EXPECT_THAT(scan.out, HasSubstr("firmware A^[[31mB^JC  (after"));
    // A spreadsheet's rows go to a terminal as often as to a file.
    const CtlResult csv = sim.run({"scan", "--address", "250", "--baud", "19200", "--wait-ms", "200", "--csv"});
    ASSERT_EQ(csv.code, 0) << csv.err;
    EXPECT_THAT(csv.out, HasSubstr(",A^[[31mB^JC,"));
    // No escape byte may appear in the text, scan or CSV output.
    for (const CtlResult* r : {&info, &scan, &csv}) EXPECT_EQ(r->out.find('\x1b'), std::string::npos);
    // JSON keeps the text as it is; its escaping makes it harmless.
    EXPECT_EQ(Json(sim.run({"info", "--json"}).out)["firmware"], "A\x1b[31mB\nC");
}

// 1e2 in the file must be read as the whole number 100, not refused as a fraction.
TEST(Write, AWholeNumberWrittenWithAnExponentIsThatNumber) {
    Sim sim(Via::Serial);
    ASSERT_TRUE(sim.ok());
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "approved.json").string();
    std::ofstream(file) << R"({"address":250,"baud":19200,"distance":1e2,"combined":false,"indication":true,)"
                           R"("count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":false})";
    // --dry-run shows the change and sends no write, so the simulator's log must lack the write
    // frame prefix.
    const CtlResult r = sim.run({"write", "--from", file, "--dry-run"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("  distance: 98 cm -> 100 cm\n"));
    EXPECT_THAT(r.out, HasSubstr("Dry run: nothing was written.\n"));
    EXPECT_THAT(sim.framesReceived(), Not(HasSubstr("<- 31 FA 01")));
}

// --- check: the fleet against an approved file ---------------------------------------------

struct CheckCase {
    const char* name;
    // JSON text written to a temporary file and passed with --from.
    const char* file;  // the approved settings
    Args args;         // after the target options
    int code;
    std::vector<std::string> shown;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class Checks : public ::testing::TestWithParam<CheckCase> {};

// check reads each addressed counter and compares it with the file. Only reads may be sent, so
// none of the three counters on the bus may receive the frame prefixes listed below.
TEST_P(Checks, CompareEachCounterWithTheFileAndSendNothingButReads) {
    const CheckCase& c = GetParam();
    // Three counters on one bus at addresses 1, 2 and 3. Any other address stays silent.
    Sim sim(Via::Serial, {"--bus", "1,2,3"});
    ASSERT_TRUE(sim.ok());
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "approved.json").string();
    std::ofstream(file) << c.file;
    Args args = c.args;
    args.insert(args.end(), {"--from", file});

    const CtlResult r = sim.run(args);

    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    // Both streams are searched, because a bad file is reported on standard error and the
    // per-counter lines go to standard output.
    for (const std::string& piece : c.shown) EXPECT_THAT(r.out + r.err, HasSubstr(piece));
    for (const char* write : {"<- 31 01 01", "<- 31 02 01", "<- 31 03 01"}) EXPECT_THAT(sim.framesReceived(), Not(HasSubstr(write)));
}

// The default settings at address 1. Every counter on the bus matches it once --keep-address
// leaves the address out of the comparison.
const char* kApproved = R"({"address":1,"baud":19200,"distance":98,"combined":false,"indication":true,)"
                        R"("count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":false})";
// Differs from the defaults in distance and combined only, so a check reports exactly those two
// fields.
const char* kOtherDistance = R"({"address":1,"baud":19200,"distance":120,"combined":true,"indication":true,)"
                             R"("count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":false})";

// Exit 0 when every counter matches, 1 when one differs or is silent, 2 for a bad file. Without
// --keep-address the address is compared too, so counter 2 differs from a file that says 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Checks,
    ::testing::Values(
        CheckCase{"EveryCounterMatches", kApproved, {"--address", "1-3", "check", "--keep-address"}, 0,
                  {"address 1: matches ", "address 2: matches ", "address 3: matches ",
                   ": 3 match, 0 differ, 0 do not answer.\n"}},
        CheckCase{"TheAddressComparedWithoutKeepAddress", kApproved, {"--address", "2", "check"}, 1,
                  {"address 2: differs from ", "  address: counter 2, file 1\n"}},
        CheckCase{"FieldsDifferAndOneIsSilent", kOtherDistance, {"--address", "1,9", "check", "--keep-address"}, 1,
                  {"address 1: differs from ", "  distance: counter 98 cm, file 120 cm\n", "  combined: counter off, file on\n",
                   "address 9: no answer\n"}},
        CheckCase{"ABadFileSendsNothing", R"({"address":1})", {"--address", "1-3", "check"}, 2, {"missing field \"baud\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// "-" reads the approved file from standard input. The report then names it "standard input"
// instead of a path.
TEST(Check, AFileOnStandardInputIsCalledSo) {
    Sim sim(Via::Serial, {"--bus", "1"});
    ASSERT_TRUE(sim.ok());
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "approved.json").string();
    std::ofstream(file) << kApproved;
    // The file's content is given to the process as its standard input.
    CtlProcess check({"--port", sim.path(), "--address", "1", "check", "--from", "-"}, sim.env(), file);
    const CtlResult& r = check.finish();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "address 1: matches standard input\n");
}

// Address 7 is not on the bus. The JSON lines are therefore one per counter in the order given (1,
// 2, 7), followed by a summary.
TEST(Check, JsonGivesAnObjectPerCounterAndASummary) {
    Sim sim(Via::Serial, {"--bus", "1,2"});
    ASSERT_TRUE(sim.ok());
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "approved.json").string();
    std::ofstream(file) << kOtherDistance;
    const CtlResult r = sim.run({"--address", "1,2,7", "check", "--from", file, "--keep-address", "--json"});
    // Exit 1 because counters 1 and 2 differ from the file and 7 does not answer.
    EXPECT_EQ(r.code, 1);
    std::vector<nlohmann::json> lines;
    std::istringstream in(r.out);
    // Each line of standard output must parse as its own JSON object.
    for (std::string line; std::getline(in, line);) lines.push_back(Json(line));
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0]["event"], "counter");
    EXPECT_EQ(lines[0]["address"], 1);
    EXPECT_EQ(lines[0]["matches"], false);
    EXPECT_EQ(lines[0]["differences"][0], Json(R"({"field":"distance","counter":"98 cm","file":"120 cm"})"));
    // lines[2] is address 7, the third address given, which never answered.
    EXPECT_EQ(lines[2]["answered"], false);
    EXPECT_EQ(lines[2]["failure"], "no answer");
    // Counters 1 and 2 both differ, so the summary says 0 matching, 2 differing, 1 not answering.
    EXPECT_EQ(lines[3], Json(R"({"event":"summary","counters":3,"matching":0,"differing":2,"not_answering":1})"));
}

// --- Counter faults: exit 1 ----------------------------------------------------------------

struct FaultCase {
    const char* name;
    const char* script;
    Args args;
    const char* message;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public ::testing::TestWithParam<FaultCase> {};

// A counter fault must exit 1, name the problem on standard error and print nothing on standard
// output. No write may go out, not even for the write case whose first read fails.
TEST_P(Faults, AreNamedAndEndWithExitCode1) {
    const FaultCase& c = GetParam();
    Sim sim(Via::Serial);
    ASSERT_TRUE(sim.ok());
    // An empty script still sends "state", so say() waits for the counter as usual.
    sim.say(c.script);
    const CtlResult r = sim.run(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(sim.framesReceived(), Not(HasSubstr("<- 31 FA 01")));  // no write went out
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Faults,
    ::testing::Values(
        FaultCase{"Silent", "silence", {"info"}, "the counter at address 250 (rs485-com, serial port"},
        FaultCase{"SilentNoAnswer", "silence", {"settings"}, ": no answer\n"},
        FaultCase{"Short", "short 6", {"settings"}, ": short answer\n"},
        FaultCase{"Corrupt", "corrupt", {"counters"}, ": rejected answer (bad checksum or length)\n"},
        FaultCase{"OtherAddress", "", {"--address", "17", "info"}, ": no answer\n"},
        FaultCase{"WriteWhoseReadFails", "short 6", {"write", "distance=100"}, "nothing was written"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The port: exit 3 ------------------------------------------------------------------------

TEST(Port, NotFoundEndsWithExitCode3AndWhereToLook) {
    // Exit 3 for a missing port, with a pointer to `pp_ctl ports`.
    const CtlResult r = RunCtl({"--port", "/dev/pp-no-such-port", "info"});
    EXPECT_EQ(r.code, 3);
    EXPECT_THAT(r.err, HasSubstr("cannot open the serial port /dev/pp-no-such-port: not found"));
    EXPECT_THAT(r.err, HasSubstr("`pp_ctl ports` lists what is there"));
    // The group helps only where the system refused for want of permission.
    EXPECT_THAT(r.err, Not(HasSubstr("dialout")));
}

// A directory and a locked port both fail to open, but neither failure is about permission, so
// neither message may suggest the dialout group.
TEST(Port, ADirectoryOrABusyPortGetsNoGroupHint) {
    testing_support::TempDir dir;
    const CtlResult folder = RunCtl({"--port", dir.path().string(), "info"});
    EXPECT_EQ(folder.code, 3);
    EXPECT_THAT(folder.err, Not(HasSubstr("dialout")));

    Sim sim(Via::Serial);
    ASSERT_TRUE(sim.ok());
    // The test holds an exclusive flock on the pseudo-terminal, so pp_ctl's open finds it busy.
    const int fd = ::open(sim.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const CtlResult busy = sim.run({"info"});
    ::close(fd);
    EXPECT_EQ(busy.code, 3);
    EXPECT_THAT(busy.err, Not(HasSubstr("dialout")));
}

// The port disappears while info waits for its answer. This must end with exit 3 and a "went away"
// message, not the wiring hint given for a silent counter.
TEST(Port, ClosingDuringAOneShotCommandIsThePortGoingAway) {
    // Held through a pointer so the simulator can be destroyed in the middle of the exchange.
    auto sim = std::make_unique<Sim>(Via::Serial);
    ASSERT_TRUE(sim->ok());
    // The counter will not answer, so pp_ctl is still waiting when the port is removed.
    sim->say("silence");
    CtlProcess info({"--port", sim->path(), "info"}, sim->env());
    // The request is on its way and its answer awaited: then the port goes.
    ASSERT_THAT(sim->process().log("<- 31 FA 53 06 00", 3000), HasSubstr("<- 31 FA 53 06 00"));
    // Destroying the Sim ends pp_sim and with it the pseudo-terminal.
    sim.reset();
    const CtlResult& r = info.finish();
    EXPECT_EQ(r.code, 3);
    EXPECT_THAT(r.err, HasSubstr("pp_ctl: info: the serial port /dev/pts/"));
    EXPECT_THAT(r.err, HasSubstr(" went away\n"));
    EXPECT_THAT(r.err, Not(HasSubstr("check the wiring")));
}

TEST(Port, BusyEndsWithExitCode3) {
    Sim sim(Via::Serial);
    ASSERT_TRUE(sim.ok());
    // The same locking as in the test above, checked here for the exact busy message.
    const int fd = ::open(sim.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const CtlResult r = sim.run({"info"});
    ::close(fd);
    EXPECT_EQ(r.code, 3);
    EXPECT_THAT(r.err, HasSubstr("busy: another program has it open"));
}

TEST(Port, NoConverterEndsWithExitCode3) {
    testing_support::TempDir dir;
    linktest::FakeSysfs tree(dir.path());
    // This product string is not one that rs485-mv accepts, so the search finds no converter for
    // that interface.
    tree.addUsbSerial("ttyUSB0", "Kelvarion", "FT0001", "/dev/null");  // not the one rs485-mv takes
    const CtlResult r =
        RunCtl({"--iface", "rs485-mv", "info"}, {"PP_SYSFS_ROOT=" + tree.sys().string(), "PP_DEV_ROOT=" + tree.dev().string()});
    EXPECT_EQ(r.code, 3);
    // The message names both product strings the rs485-mv interface looks for.
    EXPECT_THAT(r.err, HasSubstr("no converter \"RS485\" or \"FT232R USB UART\" found for rs485-mv: not found"));
}

// ports lists existing serial ports and every converter with the interface it serves. A listed
// extra port that does not exist is left out.
TEST(Ports, ListsSerialPortsAndConvertersWithTheirInterface) {
    Sim sim(Via::Usb);
    ASSERT_TRUE(sim.ok());
    std::vector<std::string> env = sim.env();
    // A port named but not there is nothing that could be opened.
    env.back() = "PP_EXTRA_PORTS=" + sim.path() + ":/dev/pp-no-such-port";
    const CtlResult text = RunCtl({"ports"}, env);
    EXPECT_EQ(text.code, 0);
    // The pseudo-terminal lies outside the fake device folder, so it appears only because
    // PP_EXTRA_PORTS names it.
    EXPECT_THAT(text.out, HasSubstr("  " + sim.path() + "\n"));  // outside the device folder given
    EXPECT_THAT(text.out, Not(HasSubstr("pp-no-such-port")));
    EXPECT_THAT(text.out, HasSubstr("  ttyUSB0  product \"Kelvarion\"  serial FT0001  serves --iface usb\n"));

    const CtlResult json = RunCtl({"ports", "--json"}, env);
    EXPECT_EQ(json.code, 0);
    const auto j = Json(json.out);
    EXPECT_EQ(j["converters"], Json(R"([{"device":"ttyUSB0","product":"Kelvarion","serial":"FT0001","interface":"usb"}])"));
    // Two entries, ttyUSB0 first and then the pseudo-terminal, which is why index 1 is the
    // simulator's path.
    ASSERT_EQ(j["serial_ports"].size(), 2u);  // ttyUSB0 has a device behind it too
    EXPECT_EQ(j["serial_ports"][1]["path"], sim.path());
}

TEST(Ports, SayWhichDevicesThisUserMayNotOpen) {
    // Skipped as root, because root can open a file with no permissions and the check would not
    // hold.
    if (::geteuid() == 0) GTEST_SKIP() << "root opens every device";
    testing_support::TempDir dir;
    linktest::FakeSysfs tree(dir.path());
    const std::string locked = (dir.path() / "locked").string();
    std::ofstream(locked) << "";
    // No permission bits at all, so opening fails for an ordinary user.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // A converter whose product is "RS485" serves rs485-mv, as the expected line shows.
    tree.addUsbSerial("ttyUSB0", "RS485", "FT0002", locked);
    const std::vector<std::string> env = {"PP_SYSFS_ROOT=" + tree.sys().string(), "PP_DEV_ROOT=" + tree.dev().string(),
                                          "PP_EXTRA_PORTS=" + locked};
    const CtlResult text = RunCtl({"ports"}, env);
    EXPECT_EQ(text.code, 0);
    EXPECT_THAT(text.out, HasSubstr("  " + locked + "  no permission to open it\n"));
    EXPECT_THAT(text.out, HasSubstr("serves --iface rs485-mv  no permission to open it\n"));
    EXPECT_THAT(text.out, HasSubstr("'dialout' group"));
    const auto j = Json(RunCtl({"ports", "--json"}, env).out);
    // The JSON form marks the same converter as not permitted.
    EXPECT_EQ(j["converters"][0]["permitted"], false);
}

// --- Trace -----------------------------------------------------------------------------------

TEST(Trace, WritesOneLinePerFrameWithTimeDirectionHexAndVerdict) {
    // counters --trace FILE writes three lines: the request, the answer, and pp_ctl's
    // acknowledgement. Each line has a timestamp, a direction arrow, the bytes in hex and a
    // verdict.
    Sim sim(Via::Serial);
    ASSERT_TRUE(sim.ok());
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "trace.txt").string();
    ASSERT_EQ(sim.run({"counters", "--trace", file}).code, 0);

    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    // The timestamp format is date, time and milliseconds, with the time followed by a space.
    const std::string stamp = R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";
    EXPECT_TRUE(std::regex_search(lines[0], std::regex(stamp + R"(-> 31 FA 06 06 00 58  request$)"))) << lines[0];
    // The answer's trailing bytes vary with the report, so only their count and hex form are
    // matched.
    EXPECT_TRUE(std::regex_search(lines[1], std::regex(stamp + R"(<- 3E FA 06 0E 00( [0-9A-F]{2}){9}  answer accepted$)"))) << lines[1];
    EXPECT_TRUE(std::regex_search(lines[2], std::regex(stamp + R"(-> 41 FA 06 06 00 35  acknowledgement$)"))) << lines[2];
}

// With "-" the trace goes to standard error. An answer that never came is shown as "(nothing)"
// with the expected length.
TEST(Trace, DashGoesToStandardErrorAndShowsAMissingAnswer) {
    Sim sim(Via::Usb);
    ASSERT_TRUE(sim.ok());
    // The counter stays silent, so info fails with exit 1 after the request has been traced.
    sim.say("silence");
    const CtlResult r = sim.run({"info", "--trace", "-"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr(" -> 31 53 05 00 "));
    EXPECT_THAT(r.err, HasSubstr(" <- (nothing)  answer missing (22 expected)"));
}

// --- Watch -----------------------------------------------------------------------------------

TEST(Watch, SeveralCountersOnOneBusKeepTheirOwnTotals) {
    // One pp_sim answers at four addresses. A script line starting "@N" applies only to the
    // counter at N.
    Sim sim(Via::Serial, {"--address", "1,2,3,4"});
    ASSERT_TRUE(sim.ok());
    sim.say("@2 in 3");
    sim.say("@4 out 2");
    sim.say("@3 silence");
    // Two polling rounds 0.2 s apart. Counter 3 never answers, so the run exits 1 and its summary
    // shows two failed polls.
    const CtlResult r = sim.run({"--address", "1,2,3,4", "watch", "--interval", "0.2", "--count", "2", "--json"});
    EXPECT_EQ(r.code, 1);  // counter 3 does not answer

    std::map<int, nlohmann::json> summary;
    std::vector<nlohmann::json> reports;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const auto j = Json(line);
        // Summaries are keyed by address, so the checks below do not depend on the order the
        // summaries were printed in.
        if (j["event"] == "summary") summary[j["address"].get<int>()] = j;
        if (j["event"] == "report") reports.push_back(j);
    }
    ASSERT_EQ(summary.size(), 4u) << r.out;
    EXPECT_EQ(summary[1]["total_in"], 0);
    EXPECT_EQ(summary[2]["total_in"], 3);
    EXPECT_EQ(summary[4]["total_out"], 2);
    EXPECT_EQ(summary[3]["answering"], false);
    EXPECT_EQ(summary[3]["failed_polls"], 2);
    // Counter 1 never had a new report, and counter 3 was silent, so only 2 and 4 reported.
    ASSERT_EQ(reports.size(), 2u) << r.out;  // the first report of 2 and of 4; 1 had nothing new
    EXPECT_EQ(reports[0]["address"], 2);
    EXPECT_EQ(reports[0]["in"], 3);
    EXPECT_EQ(reports[1]["address"], 4);
}

// A long-running watch. Each new report prints as a line as it arrives, and SIGINT ends the run
// with exit 0 and a summary.
TEST(Watch, PrintsANewReportAsItComesAndASummaryOnCtrlC) {
    Sim sim(Via::Serial);
    ASSERT_TRUE(sim.ok());
    Args args = sim.target();
    args.insert(args.end(), {"watch", "--interval", "0.2"});
    CtlProcess watch(args, sim.env());
    // The first round prints that the counter answers, before any passenger was counted.
    ASSERT_TRUE(watch.awaitOutput("address 250  answers  door closed  The counter works normally.\n"));
    sim.say("in 4");
    sim.say("out 1");
    // Both script lines land in one report, whose in/out are 4 and 1, and the totals equal them.
    ASSERT_TRUE(watch.awaitOutput("  address 250  in 4  out 1  totals in 4 out 1  door closed\n"));
    sim.say("door open");
    // The door report carries no passengers, so its in/out are 0 while the totals stay at 4 and 1.
    ASSERT_TRUE(watch.awaitOutput("  address 250  in 0  out 0  totals in 4 out 1  door open\n"));
    watch.signal(SIGINT);
    const CtlResult& r = watch.finish();
    EXPECT_EQ(r.code, 0) << r.err;
    // Two reports in all, and no poll failed.
    EXPECT_THAT(r.out, HasSubstr("address 250: 2 reports, in 4, out 1, 0 polls failed\n"));
}

TEST(Watch, LinesCarryTheDateACounterAnsweringAgainIsSaidAndTheSummaryHasTheBusTotal) {
    // Two counters, at 1 and 2, polled every 0.2 s until interrupted.
    Sim sim(Via::Serial, {"--address", "1,2"});
    ASSERT_TRUE(sim.ok());
    Args args = sim.target();
    args.insert(args.end(), {"--address", "1,2", "watch", "--interval", "0.2"});
    CtlProcess watch(args, sim.env());
    ASSERT_TRUE(watch.awaitOutput("  address 2  answers  door closed"));
    // Counter 1 stays silent for two polls, then answers again. watch reports both events, and the
    // failure count appears in the summary.
    sim.say("@1 silence 2");
    ASSERT_TRUE(watch.awaitOutput("  address 1  no answer\n"));
    ASSERT_TRUE(watch.awaitOutput("  address 1  answers again after 2 failed polls\n"));
    sim.say("@1 in 2");
    sim.say("@2 in 3");
    ASSERT_TRUE(watch.awaitOutput("  address 2  in 3  out 0  totals in 3 out 0  door closed\n"));
    ASSERT_TRUE(watch.awaitOutput("  address 1  in 2  out 0  totals in 2 out 0  door closed\n"));
    watch.signal(SIGINT);
    const CtlResult& r = watch.finish();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  address 1  answers again)"))) << r.out;
    // The summary opens with the watch's duration and the number of rounds.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\nWatched for \d+\.\d s, \d+ rounds\.\n)"))) << r.out;
    EXPECT_THAT(r.out, HasSubstr("address 1: 1 report, in 2, out 0, 2 polls failed\n"));
    // The bus line adds the counters together: 1 + 1 reports, and in 2 + 3 = 5.
    EXPECT_THAT(r.out, HasSubstr("\nbus: 2 reports, in 5, out 0\n"));
}

// --csv gives a header and one row per report on standard output, while the opening line and
// summary go to standard error.
TEST(Watch, CsvGivesAHeaderAndARowPerReport) {
    Sim sim(Via::Serial);
    ASSERT_TRUE(sim.ok());
    sim.say("in 4");
    sim.say("out 1");
    const CtlResult r = sim.run({"watch", "--interval", "0.2", "--count", "2", "--csv"});
    EXPECT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<std::string> rows;
    // Rows end in CRLF. getline strips only the \n, so each compared row still ends in \r.
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ(rows[0], "time,address,sequence,in,out,total_in,total_out,door,status,diagnosis\r");
    // The row is time, address 250, sequence 1, in 4, out 1, totals 4 and 1, door closed, status
    // 0, and a non-empty diagnosis.
    EXPECT_TRUE(std::regex_match(rows[1], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,250,1,4,1,4,1,closed,0,.+\r)"))) << rows[1];
    // The opening line and the summary beside the table.
    EXPECT_THAT(r.err, HasSubstr("Watching the counter on rs485-com, serial port "));
    EXPECT_THAT(r.err, HasSubstr("address 250: 1 report, in 4, out 1, 0 polls failed"));
}

// A counter that has reported for a while numbers its next report 0 after 255; the first
// report a new watch reads is then numbered 0, and its passengers count like any others.
TEST(Watch, AFirstReportNumberedZeroIsCounted) {
    Sim sim(Via::Serial);
    ASSERT_TRUE(sim.ok());
    sim.say("sequence 255");
    sim.say("in 3");
    // Confirms the counter holds "in 3" waiting to be reported before watch starts.
    ASSERT_THAT(sim.lastState(), HasSubstr("waiting in 3"));
    const CtlResult r = sim.run({"watch", "--interval", "0.2", "--count", "1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("address 250: 1 report, in 3, out 0, 0 polls failed"));
}

// Removing the port during watch ends the run with exit 3 and a line naming the port. The summary
// is still printed, with no reports in it.
TEST(Watch, APortThatVanishesEndsWithALineAndExitCode3) {
    auto sim = std::make_unique<Sim>(Via::Serial);
    ASSERT_TRUE(sim->ok());
    Args args = sim->target();
    args.insert(args.end(), {"watch", "--interval", "0.2"});
    CtlProcess watch(args, sim->env());
    // Waits for a first answer, so the port goes away during polling and not before watch has
    // started.
    ASSERT_TRUE(watch.awaitOutput("answers"));
    // Destroying the Sim removes the pseudo-terminal under the running watch.
    sim.reset();  // pp_sim goes, and its pty with it
    const CtlResult& r = watch.finish();
    EXPECT_EQ(r.code, 3);
    EXPECT_THAT(r.err, HasSubstr("pp_ctl: watch: the port has gone away (serial port /dev/pts/"));
    EXPECT_THAT(r.out, HasSubstr("address 250: 0 reports"));
}

}  // namespace
