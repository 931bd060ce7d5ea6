// Start-up and shutdown on a real TForm1: the port list, Config.ini read at start and written
// at close.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/ui/UiTestSupport.h"
#include "ui/toolkit/Convert.h"

namespace {

using namespace ui_test;
using namespace std::string_literals;

// This is the file written when none exists and kTwoPorts is the port list. It has four keys in a
// fixed order, each line ending in CRLF, and Port holds the first item as the combo box shows it.
const std::string kDefaultTwoPorts = "Interface=0\r\nBaudRateConnect=0\r\nAdrConn=250\r\nPort=ttyS0\r\n";

// leAdrConnRS, cbBaudRateConnect, lbBaudRateText, cbComPort, lbComPort: 1 shown, 0 hidden.
std::string ConnectionControls(const ui::TForm1& f) {
    // One character is added per control in the order listed above. For example, RS485(MV) gives
    // "11100": the address edit, baud combo and baud label are shown, and the port combo and its
    // label are hidden.
    std::string s;
    for (const tk::Control* c : {static_cast<const tk::Control*>(&f.leAdrConnRS),
                                 static_cast<const tk::Control*>(&f.cbBaudRateConnect),
                                 static_cast<const tk::Control*>(&f.lbBaudRateText),
                                 static_cast<const tk::Control*>(&f.cbComPort),
                                 static_cast<const tk::Control*>(&f.lbComPort)})
        s += c->visible() ? '1' : '0';
    return s;
}

// The result is compared with a one-element vector. A temporary file left beside Config.ini would
// therefore fail the check, whatever order the directory lists its files in.
std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// What the connection controls show after start.
struct Shown {
    int interfaceIndex;
    std::string interfaceText;
    int baudIndex;
    std::string address;
    int portIndex;
    // Uses the five-character encoding built by ConnectionControls.
    std::string controls;
};

void ExpectShown(const ui::TForm1& f, const Shown& s) {
    EXPECT_EQ(f.cbInterface.itemIndex(), s.interfaceIndex);
    EXPECT_EQ(f.cbInterface.text(), s.interfaceText);
    EXPECT_EQ(f.cbBaudRateConnect.itemIndex(), s.baudIndex);
    EXPECT_EQ(f.leAdrConnRS.text(), s.address);
    EXPECT_EQ(f.cbComPort.itemIndex(), s.portIndex);
    EXPECT_EQ(ConnectionControls(f), s.controls);
    // The rest of the start-up holds whatever the file said.
    EXPECT_EQ(f.pcPass.activePageIndex(), 0);
    EXPECT_EQ(f.lbDist.text(), "0см");
    EXPECT_FALSE(f.Timer1.enabled());
}

// The window's design state, which a file that gives nothing leaves alone.
const Shown kDesign{-1, "RS485", 2, "250", 0, "11111"};

struct StartCase {
    const char* name;
    std::string file;
    Shown shown;
    // Paths are separated by colons, and an empty string means no ports at all.
    std::string ports = kTwoPorts;
};

// The string is padded with blanks, or cut, to exactly width characters. This builds lines that
// exactly fill the 31-character line buffer, or run past it.
std::string Pad(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

// The address keeps its low 8 bits: 300 & 0xFF = 44, and -1 gives 255. An interface number with no
// item, such as 7 or -1, gives index -1 and empty text. Keys are taken only in their fixed order
// and with an exact '=', so any line out of place leaves it and every later value at the design.
// For a port, the last item equal to the whole value is chosen, or 0 when none matches. Text after
// a zero byte is ignored up to the line break.
const StartCase kStarts[] = {
    {"Usb", "Interface=0\r\nBaudRateConnect=1\r\nAdrConn=17\r\nPort=ttyUSB0\r\n", {0, "USB", 1, "17", 1, "00000"}},
    {"Rs485Adapter", "Interface=1\r\nBaudRateConnect=1\r\nAdrConn=17\r\nPort=ttyUSB0\r\n",
     {1, "RS485(MV)", 1, "17", 1, "11100"}},
    {"Rs485Com", "Interface=2\r\nBaudRateConnect=2\r\nAdrConn=17\r\nPort=ttyUSB0\r\n",
     {2, "RS485(COM)", 2, "17", 1, "11111"}},
    {"InterfaceNamingNoItem", "Interface=7\r\nBaudRateConnect=0\r\nAdrConn=1\r\nPort=ttyS0\r\n",
     {-1, "", 0, "1", 0, "11111"}},
    {"InterfaceMinusOneReadsAs255", "Interface=-1\r\nBaudRateConnect=-1\r\nAdrConn=1\r\nPort=ttyS0\r\n",
     {-1, "", -1, "1", 0, "11111"}},
    {"AddressLow8Bits300", "Interface=1\r\nBaudRateConnect=0\r\nAdrConn=300\r\nPort=ttyS0\r\n",
     {1, "RS485(MV)", 0, "44", 0, "11100"}},
    {"AddressLow8BitsMinusOne", "Interface=1\r\nBaudRateConnect=0\r\nAdrConn=-1\r\nPort=ttyS0\r\n",
     {1, "RS485(MV)", 0, "255", 0, "11100"}},
    {"AddressZero", "Interface=1\r\nBaudRateConnect=0\r\nAdrConn=0\r\nPort=ttyS0\r\n",
     {1, "RS485(MV)", 0, "0", 0, "11100"}},
    {"BlanksAndSignBeforeNumbers", "Interface= +1\r\nBaudRateConnect=\t2\r\nAdrConn=  -0\r\nPort=ttyS0\r\n",
     {1, "RS485(MV)", 2, "0", 0, "11100"}},
    {"BareLineFeeds", "Interface=2\nBaudRateConnect=1\nAdrConn=5\nPort=ttyUSB0\n", {2, "RS485(COM)", 1, "5", 1, "11111"}},
    {"PortLetterCaseMatters", "Interface=2\r\nBaudRateConnect=0\r\nAdrConn=5\r\nPort=TTYUSB0\r\n",
     {2, "RS485(COM)", 0, "5", 0, "11111"}},
    {"PortEndsAtBlank", "Interface=2\r\nBaudRateConnect=0\r\nAdrConn=5\r\nPort=ttyUSB0 COM1\r\n",
     {2, "RS485(COM)", 0, "5", 1, "11111"}},
    {"PortWithoutLineBreak", "Interface=2\r\nBaudRateConnect=0\r\nAdrConn=5\r\nPort=ttyUSB0",
     {2, "RS485(COM)", 0, "5", 1, "11111"}},
    // Matched in full, never by a cut part of it.
    {"PortNeverMatchedByItsStart", "Interface=2\r\nBaudRateConnect=0\r\nAdrConn=5\r\nPort=ttyUSB0123\r\n",
     {2, "RS485(COM)", 0, "5", 0, "11111"},
     "/dev/ttyS0:/dev/ttyUSB0:/dev/ttyUSB012"},
    // A port listed from the extra ports outside /dev goes by its path, longer than a line buffer.
    {"PortOutsideDevByItsPath", "Interface=2\r\nBaudRateConnect=0\r\nAdrConn=5\r\nPort=/tmp/pp-sim-4711/counter-bus/ttyV0\r\n",
     {2, "RS485(COM)", 0, "5", 2, "11111"},
     "/dev/ttyS0:/dev/ttyUSB0:/tmp/pp-sim-4711/counter-bus/ttyV0"},
    {"PortLastEqualWins", "Interface=2\r\nBaudRateConnect=0\r\nAdrConn=5\r\nPort=ttyUSB0\r\n",
     {2, "RS485(COM)", 0, "5", 2, "11111"},
     "/dev/ttyUSB0:/dev/ttyS0:/dev/ttyUSB0"},
    {"PortWithNoPorts", "Interface=2\r\nBaudRateConnect=0\r\nAdrConn=5\r\nPort=ttyS0\r\n",
     {2, "RS485(COM)", 0, "5", -1, "11111"},
     ""},
    {"KeysAreCaseSensitive", "interface=1\r\nBaudrateConnect=1\r\nADRCONN=1\r\nport=ttyUSB0\r\n", kDesign},
    {"KeyNeedsItsEqualsSign", "Interface 1\r\nBaudRateConnect:1\r\nAdrConn =1\r\nPort =ttyUSB0\r\n", kDesign},
    {"KeysTakenByPositionOnly", "BaudRateConnect=1\r\nInterface=1\r\nPort=ttyUSB0\r\nAdrConn=1\r\n", kDesign},
    {"UnreadableNumbers", "Interface=x\r\nBaudRateConnect=\r\nAdrConn=-\r\nPort=\r\n", kDesign},
    {"EmptyFile", "", kDesign},
    {"Truncated", "Interface=1\r\nBaudRa", {1, "RS485(MV)", 2, "250", 0, "11100"}},
    {"LinesAfterTheFourthIgnored", "Interface=1\r\nBaudRateConnect=0\r\nAdrConn=9\r\nPort=ttyS0\r\nInterface=2\r\n",
     {1, "RS485(MV)", 0, "9", 0, "11100"}},
    // 31 characters fill the line buffer; the rest of that line is read as the next one.
    {"LongLineReadInPiecesFitting", Pad("Interface=1", 31) + "BaudRateConnect=1\r\nAdrConn=5\r\nPort=ttyUSB0\r\n",
     {1, "RS485(MV)", 1, "5", 1, "11100"}},
    {"LongLineRemainderTakesTheNextPlace",
     Pad("Interface=2", 40) + "\r\nBaudRateConnect=1\r\nAdrConn=5\r\nPort=ttyUSB0\r\n",
     {2, "RS485(COM)", 2, "250", 0, "11111"}},
    {"LongDigitRunKeepsLow8Bits", "Interface=1\r\nBaudRateConnect=0\r\nAdrConn=99999999999999999999\r\n",
     {1, "RS485(MV)", 0, "255", 0, "11100"}},
    {"ZeroByteEndsTheLine", "Interface=\0" "1\r\nBaudRateConnect=1\0x\r\nAdrConn=3\r\nPort=ttyUSB0\r\n"s,
     {-1, "RS485", 1, "3", 1, "11111"}},
    {"Binary", "\x00\xff\xfe\x01\r\n\x80\x81\n\x7f\x00\x00"s + std::string(300, '\xAA'), kDesign},
};

// gtest finds this through argument-dependent lookup, in the same namespace as StartCase. A
// failing case is then printed by its name and not as its raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ConfigStart : public ::testing::TestWithParam<StartCase> {};

// The file is written before start because start reads it. The final check shows that starting
// only reads: even values that were reduced or not understood leave the file byte for byte as it
// was.
TEST_P(ConfigStart, AppliesWhatTheFileGives) {
    const StartCase& c = GetParam();
    FormRig rig;
    WriteBytes(rig.config, c.file);
    auto form = rig.start(c.ports);
    ExpectShown(*form, c.shown);
    EXPECT_EQ(ReadBytes(rig.config), c.file) << "reading never writes";
}

// The case names become test names, so each must be unique and made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(StartupShutdown, ConfigStart, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// With no file, start writes the defaults and then reads them back. Interface index 0 shows USB,
// baud index 0 shows "19200" and the address is 250. Port holds the first item; with no ports it
// is empty and the index is -1.
TEST(StartupShutdown, NoFileWritesTheDefaultAndReadsIt) {
    struct Case {
        std::string ports;
        std::string file;
        int portIndex;
        int portCount;
    };
    for (const Case& c : {Case{kTwoPorts, kDefaultTwoPorts, 0, 2},
                          Case{"", "Interface=0\r\nBaudRateConnect=0\r\nAdrConn=250\r\nPort=\r\n", -1, 0}}) {
        SCOPED_TRACE(c.ports);
        FormRig rig;
        auto form = rig.start(c.ports);
        EXPECT_EQ(ReadBytes(rig.config), c.file);
        EXPECT_EQ(form->cbComPort.itemCount(), c.portCount);
        ExpectShown(*form, {0, "USB", 0, "250", c.portIndex, "00000"});
        EXPECT_EQ(form->cbBaudRateConnect.text(), "19200");
        // Only Config.ini may be left: writing the default leaves no temporary file behind.
        EXPECT_EQ(FilesIn(rig.configDir), std::vector<std::string>{"Config.ini"});
    }
}

// The parent directory does not exist, so the file can neither be read nor created. The form keeps
// its design, baud index 2 showing "115200", and start does not create the missing directory.
TEST(StartupShutdown, FileThatCanNeitherBeReadNorCreatedLeavesTheDesign) {
    FormRig rig;
    auto form = rig.start(kTwoPorts, rig.dir.path() / "missing" / "Config.ini");
    ExpectShown(*form, kDesign);
    EXPECT_EQ(form->cbBaudRateConnect.text(), "115200");
    EXPECT_FALSE(fs::exists(rig.dir.path() / "missing"));
}

TEST(StartupShutdown, StartStateBesidesTheFile) {
    FormRig rig;
    auto form = rig.start();
    EXPECT_EQ(form->state().StateFlags, ui::ExchangeIdle);
    EXPECT_EQ(form->TotalIn, 0);
    EXPECT_EQ(form->TotalOut, 0);
    // The combo box lists the ports of kTwoPorts by their names and in their order.
    EXPECT_EQ(form->cbComPort.items(), (std::vector<std::string>{"ttyS0", "ttyUSB0"}));
}

struct CloseCase {
    const char* name;
    std::function<void(ui::TForm1&)> change;
    std::string file;
};

// When change is null, the window closes as it started. An index of -1 is written as -1, and a
// port index of -1 as an empty Port value. The address goes through an integer conversion: "007"
// is written as 7, and " +12" as 12.
const CloseCase kCloses[] = {
    {"AsStarted", nullptr, kDefaultTwoPorts},
    {"AllFourFromTheControls",
     [](ui::TForm1& f) {
         f.cbInterface.setItemIndex(2);
         f.cbBaudRateConnect.setItemIndex(1);
         f.leAdrConnRS.setText("31");
         f.cbComPort.setItemIndex(1);
     },
     "Interface=2\r\nBaudRateConnect=1\r\nAdrConn=31\r\nPort=ttyUSB0\r\n"},
    {"NothingSelected",
     [](ui::TForm1& f) {
         f.cbInterface.setItemIndex(-1);
         f.cbBaudRateConnect.setItemIndex(-1);
         f.cbComPort.setItemIndex(-1);
     },
     "Interface=-1\r\nBaudRateConnect=-1\r\nAdrConn=250\r\nPort=\r\n"},
    {"AddressWithLeadingZeros", [](ui::TForm1& f) { f.leAdrConnRS.setText("007"); },
     "Interface=0\r\nBaudRateConnect=0\r\nAdrConn=7\r\nPort=ttyS0\r\n"},
    {"AddressWithBlankAndSign", [](ui::TForm1& f) { f.leAdrConnRS.setText(" +12"); },
     "Interface=0\r\nBaudRateConnect=0\r\nAdrConn=12\r\nPort=ttyS0\r\n"},
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ConfigClose : public ::testing::TestWithParam<CloseCase> {};

// The directory check shows that any temporary file used while writing is gone. A second start on
// the same rig then reads back the same indices and the same numeric address.
TEST_P(ConfigClose, WritesTheFourLinesFromTheControls) {
    const CloseCase& c = GetParam();
    FormRig rig;
    auto form = rig.start();
    if (c.change) c.change(*form);
    form->FormClose();
    EXPECT_EQ(ReadBytes(rig.config), c.file);
    EXPECT_EQ(FilesIn(rig.configDir), std::vector<std::string>{"Config.ini"}) << "no temporary file left";

    // What was written is what the next start shows (reduced to 8 bits where it must be).
    auto next = rig.start();
    EXPECT_EQ(next->cbInterface.itemIndex(), form->cbInterface.itemIndex());
    EXPECT_EQ(next->cbBaudRateConnect.itemIndex(), form->cbBaudRateConnect.itemIndex());
    // The addresses are compared as numbers, because "007" comes back as "7".
    EXPECT_EQ(tk::StrToInt(next->leAdrConnRS.text()), tk::StrToInt(form->leAdrConnRS.text()));
}

INSTANTIATE_TEST_SUITE_P(StartupShutdown, ConfigClose, ::testing::ValuesIn(kCloses),
                         [](const auto& info) { return std::string(info.param.name); });

// The port the user chose comes back at the next start, a system port or one listed from the
// extra ports with its whole path; never the first port in its place.
TEST(StartupShutdown, ChosenPortIsTheOneRestored) {
    // The third path is longer than the 31-character line buffer, and the fourth lies outside
    // /dev.
    const std::string ports = "/dev/ttyS0:/dev/ttyUSB0:/run/user/1000/pp-sim/a-rather-long-folder-name/ttyV0:/srv/ttyV1";
    // Index 0 is left out: an unmatched Port also selects item 0 (PortNeverMatchedByItsStart), so
    // choosing 0 would pass even if the match failed.
    for (int chosen : {1, 2, 3}) {
        SCOPED_TRACE(chosen);
        FormRig rig;
        auto form = rig.start(ports);
        ASSERT_EQ(form->cbComPort.itemCount(), 4);
        form->cbComPort.setItemIndex(chosen);
        form->FormClose();
        auto next = rig.start(ports);
        EXPECT_EQ(next->cbComPort.itemIndex(), chosen);
        EXPECT_EQ(next->cbComPort.text(), form->cbComPort.text());
    }
}

// Remote ports are listed after the local ones and kept whole, colons and brackets included.
TEST(StartupShutdown, ARemotePortChosenIsKeptWholeAndRestored) {
    FormRig rig;
    // The two remote ports follow the two local ones, at indices 2 and 3.
    rig.remotePorts = {"tcp://10.1.2.3:4001", "rfc2217://[::1]:2217"};
    auto form = rig.start(kTwoPorts);
    ASSERT_EQ(form->cbComPort.itemCount(), 4);
    EXPECT_EQ(form->cbComPort.item(2), "tcp://10.1.2.3:4001");
    form->cbComPort.setItemIndex(3);
    form->FormClose();
    // The second remote port is written whole, its colons and brackets included.
    EXPECT_THAT(ReadBytes(rig.config), ::testing::EndsWith("Port=rfc2217://[::1]:2217\r\n"));
    auto next = rig.start(kTwoPorts);
    EXPECT_EQ(next->cbComPort.itemIndex(), 3);
}

// The empty text is left in the edit even though setText throws. FormClose then throws the same
// conversion error, and the old file, the interface choice and the ComLinkOpen bit all stay. Once
// a valid address is set, a second close writes the file and still leaves the bit set.
TEST(StartupShutdown, BadAddressAtCloseKeepsEverythingThenAValidOneCloses) {
    FormRig rig;
    auto form = rig.start();
    form->cbInterface.setItemIndex(1);
    form->state().set(ui::ComLinkOpen);
    // The edit allows the empty text; its own handler already complains about it.
    EXPECT_THROW(form->leAdrConnRS.setText(""), tk::EConvertError);

    // EXPECT_THROW cannot check the text, so try and FAIL are used to compare the exact message as
    // well.
    try {
        form->FormClose();
        FAIL() << "FormClose took an empty address";
    } catch (const tk::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'''' is not a valid integer value.");
    }
    EXPECT_EQ(ReadBytes(rig.config), kDefaultTwoPorts) << "the old file stays whole";
    EXPECT_EQ(FilesIn(rig.configDir), std::vector<std::string>{"Config.ini"});
    EXPECT_EQ(form->cbInterface.itemIndex(), 1);
    EXPECT_EQ(form->leAdrConnRS.text(), "");
    EXPECT_TRUE(form->state().has(ui::ComLinkOpen));

    form->leAdrConnRS.setText("12");
    form->FormClose();
    EXPECT_EQ(ReadBytes(rig.config), "Interface=1\r\nBaudRateConnect=0\r\nAdrConn=12\r\nPort=ttyS0\r\n");
    EXPECT_TRUE(form->state().has(ui::ComLinkOpen)) << "the bit is not cleared";
}

// The values are read from the read-only file and shown. Close does not throw, and the file's
// contents and permission bits stay exactly as they were, with no temporary file left.
TEST(StartupShutdown, ReadOnlyFileIsReadButNeverReplaced) {
    FormRig rig;
    const std::string file = "Interface=1\r\nBaudRateConnect=1\r\nAdrConn=33\r\nPort=ttyUSB0\r\n";
    WriteBytes(rig.config, file);
    fs::permissions(rig.config, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto form = rig.start();
    ExpectShown(*form, {1, "RS485(MV)", 1, "33", 1, "11100"});

    form->cbInterface.setItemIndex(2);
    EXPECT_NO_THROW(form->FormClose());
    EXPECT_EQ(ReadBytes(rig.config), file);
    EXPECT_EQ(fs::status(rig.config).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(FilesIn(rig.configDir), std::vector<std::string>{"Config.ini"});
}

// Where no temporary file can be made beside Config.ini, a writable Config.ini is still saved.
TEST(StartupShutdown, WritableFileInAnUnwritableDirectoryIsStillSaved) {
    // Directory permissions do not stop root, so the unwritable-directory case could not be built.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
    FormRig rig;
    WriteBytes(rig.config, kDefaultTwoPorts);
    // With read and search permission only, no new file can be made in the directory. Config.ini
    // itself stays writable.
    fs::permissions(rig.configDir, fs::perms::owner_read | fs::perms::owner_exec);
    auto form = rig.start();
    form->cbInterface.setItemIndex(2);
    EXPECT_NO_THROW(form->FormClose());
    EXPECT_EQ(ReadBytes(rig.config), "Interface=2\r\nBaudRateConnect=0\r\nAdrConn=250\r\nPort=ttyS0\r\n");
    EXPECT_EQ(FilesIn(rig.configDir), std::vector<std::string>{"Config.ini"});
}

TEST(StartupShutdown, NameWithNoRoomForATemporaryBesideItIsSavedInPlace) {
    // The temporary name adds to the file's own; at the longest file name it cannot be made.
    FormRig rig;
    // A name of 250 characters leaves too little room for the suffix a temporary name adds, so the
    // file has to be written in place.
    const fs::path config = rig.configDir / std::string(250, 'c');
    WriteBytes(config, kDefaultTwoPorts);
    auto form = rig.start(kTwoPorts, config);
    form->cbInterface.setItemIndex(1);
    EXPECT_NO_THROW(form->FormClose());
    EXPECT_EQ(ReadBytes(config), "Interface=1\r\nBaudRateConnect=0\r\nAdrConn=250\r\nPort=ttyS0\r\n");
    EXPECT_EQ(FilesIn(rig.configDir), std::vector<std::string>{std::string(250, 'c')});
}

// Config.ini is a symbolic link to real.ini, which has mode 640. After close the link is still a
// link, and the new content has gone into the target with its mode unchanged.
TEST(StartupShutdown, ReplacingKeepsPermissionsAndLinks) {
    FormRig rig;
    const fs::path real = rig.dir.path() / "real.ini";
    WriteBytes(real, kDefaultTwoPorts);
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, rig.config);
    auto form = rig.start();
    form->cbInterface.setItemIndex(1);
    form->FormClose();
    EXPECT_TRUE(fs::is_symlink(rig.config));
    EXPECT_EQ(ReadBytes(real), "Interface=1\r\nBaudRateConnect=0\r\nAdrConn=250\r\nPort=ttyS0\r\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The start shows the design, close does not throw, and the directory stays where it was.
TEST(StartupShutdown, DirectoryInPlaceOfTheFileIsSurvived) {
    FormRig rig;
    fs::create_directory(rig.config);
    auto form = rig.start();
    ExpectShown(*form, kDesign);
    EXPECT_NO_THROW(form->FormClose());
    EXPECT_TRUE(fs::is_directory(rig.config));
    EXPECT_EQ(FilesIn(rig.configDir), std::vector<std::string>{"Config.ini"});
}

// Where nothing can be saved, the address is never converted: the window closes as it would
// with a good address, and nothing is touched.
TEST(StartupShutdown, BadAddressDoesNotHoldTheCloseWhereNothingCanBeSaved) {
    // Nothing can be saved either way: in one run Config.ini is a directory, in the other a file
    // readable only by its owner. An empty address would throw on close if it were converted, so
    // the missing exception shows it is not.
    for (bool directory : {false, true}) {
        FormRig rig;
        if (directory) {
            fs::create_directory(rig.config);
        } else {
            WriteBytes(rig.config, kDefaultTwoPorts);
            fs::permissions(rig.config, fs::perms::owner_read);
        }
        auto form = rig.start();
        EXPECT_THROW(form->leAdrConnRS.setText(""), tk::EConvertError);
        EXPECT_NO_THROW(form->FormClose()) << (directory ? "folder" : "read-only file");
        EXPECT_EQ(FilesIn(rig.configDir), std::vector<std::string>{"Config.ini"});
        // Only the read-only file has contents to compare.
        if (!directory) {
            EXPECT_EQ(ReadBytes(rig.config), kDefaultTwoPorts);
        }
    }
}

// A FIFO would hold the start until somebody wrote into it; it is neither read nor replaced.
TEST(StartupShutdown, FifoNamedConfigIniIsLeftAloneAndTheDefaultsApply) {
    FormRig rig;
    // Opening a FIFO for reading waits until a writer opens it. Start must therefore leave it
    // alone, or this test would never return.
    ASSERT_EQ(mkfifo(rig.config.c_str(), 0644), 0);
    auto form = rig.start();  // returns at once: the test would hang otherwise
    ExpectShown(*form, kDesign);
    form->cbInterface.setItemIndex(2);
    EXPECT_NO_THROW(form->FormClose());
    EXPECT_TRUE(fs::is_fifo(rig.config));
    EXPECT_EQ(FilesIn(rig.configDir), std::vector<std::string>{"Config.ini"});
}

TEST(StartupShutdown, CloseShutsAnOpenSerialPortAfterWriting) {
    // The pseudo-terminal gives a real tty to open without any hardware. grantpt and unlockpt must
    // succeed before the device named by ptsname can be opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);

    FormRig rig;
    auto form = rig.start();
    ASSERT_TRUE(form->port().open({links::InterfaceAt(2), slave, 19200}, nullptr)) << slave;
    form->state().set(ui::ComLinkOpen);
    // Close writes the file, shuts the port and keeps the ComLinkOpen bit, as the three checks
    // after it show.
    form->FormClose();
    EXPECT_FALSE(form->port().isOpen());
    EXPECT_TRUE(form->state().has(ui::ComLinkOpen));
    EXPECT_EQ(ReadBytes(rig.config), kDefaultTwoPorts);
    // The master is closed only after FormClose has shut the device the form had opened.
    close(master);
}

}  // namespace
