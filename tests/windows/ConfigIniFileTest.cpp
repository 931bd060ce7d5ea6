// Config.ini on a Windows disk: created, replaced whole through a file beside it, kept where
// the user's attributes or another program say so, read no further than the four line
// buffers, and never taken from or put into a device; then the window's start and close on it.
#include <gtest/gtest.h>

#include "links/windows/Win32.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "links/NoFtdiDriver.h"
#include "ui/ConfigIni.h"
#include "ui/ConfigLocation.h"
#include "ui/PP_Conf.h"
#include "ui/StartOptions.h"

namespace {

namespace fs = std::filesystem;
using links::sys::Narrow;
using namespace std::string_literals;

constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr size_t kReadLimit = ui::kConfigReadMax;

const std::string kOld = "Interface=1\r\nBaudRateConnect=2\r\nAdrConn=17\r\nPort=COM3\r\n";
const std::string kNew = "Interface=0\r\nBaudRateConnect=0\r\nAdrConn=250\r\nPort=COM12\r\n";

std::string Utf8(const fs::path& p) { return Narrow(p.wstring()); }

std::optional<std::string> ReadBytes(const fs::path& p) {
    links::sys::UniqueHandle h(::CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(h.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    return bytes;
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
    links::sys::UniqueHandle h(
        ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(h) << Utf8(p);
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
    ASSERT_EQ(n, bytes.size());
}

DWORD Attributes(const fs::path& p) { return ::GetFileAttributesW(p.c_str()); }

// A fresh folder under the user's temporary folder, its name not plain ASCII as a Russian
// user's profile path is not; removed with everything in it, attributes and all.
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH + 1] = {};
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
        if (n == 0 || n > MAX_PATH) throw std::runtime_error("no temporary folder");
        static unsigned made = 0;
        for (;;) {
            path_ = fs::path(base) / (L"pp-конфиг-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                      std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(made++));
            if (::CreateDirectoryW(path_.c_str(), nullptr)) break;
            if (::GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("no folder: " + Utf8(path_));
        }
    }
    ~TempFolder() {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(path_, ec))
            ::SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path config() const { return path_ / L"Config.ini"; }
    // Every name in the folder: a temporary left behind shows here.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(path_)) all.push_back(Utf8(e.path().filename()));
        return all;
    }

private:
    fs::path path_;
};

const std::vector<std::string> kJustConfig{"Config.ini"};

// What stands at Config.ini's place before the call.
enum class Old { None, File, Folder };

struct Before {
    Old old = Old::File;
    std::string bytes = kOld;
    DWORD attributes = 0;
    // Another program has the file open, sharing this much with others.
    std::optional<DWORD> heldSharing = std::nullopt;
};

// Puts the old state in place; the returned handle is the other program's, held while it lives.
links::sys::UniqueHandle Prepare(const TempFolder& dir, const Before& b) {
    const fs::path config = dir.config();
    if (b.old == Old::Folder) ::CreateDirectoryW(config.c_str(), nullptr);
    if (b.old != Old::File) return {};
    WriteBytes(config, b.bytes);
    if (b.attributes) ::SetFileAttributesW(config.c_str(), b.attributes);
    if (!b.heldSharing) return {};
    links::sys::UniqueHandle held(::CreateFileW(config.c_str(), GENERIC_READ | GENERIC_WRITE, *b.heldSharing, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(held) << "the other program's handle";
    return held;
}

// ---- Writing ------------------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    Before before;
    std::string content;
    bool written;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const WriteCase kWrites[] = {
    {"MissingFileIsCreated", {Old::None, ""}, kNew, true},
    {"ShorterOldFileIsReplaced", {Old::File, "Interface=1\r\n"}, kNew, true},
    {"LongerOldFileLeavesNoTail", {Old::File, kOld + std::string(500, 'x')}, kNew, true},
    {"EmptyContentEmptiesTheFile", {}, "", true},
    // No text mode anywhere: a bare line feed, Ctrl+Z and a zero byte go through as they are.
    {"BytesGoThroughUntranslated", {}, "Interface=2\nBaudRateConnect=\x1a\r\nAdrConn=\0\r\n"s, true},
    {"HiddenStaysHidden", {Old::File, kOld, FILE_ATTRIBUTE_HIDDEN}, kNew, true},
    {"HiddenSystemStaysSo", {Old::File, kOld, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}, kNew, true},
    {"ReadOnlyIsKept", {Old::File, kOld, FILE_ATTRIBUTE_READONLY}, kNew, false},
    {"ReadOnlyHiddenIsKept", {Old::File, kOld, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN}, kNew, false},
    {"FolderOfThatNameIsLeftAlone", {Old::Folder, ""}, kNew, false},
    // Another program's open file is kept whole rather than cut beneath it.
    {"HeldOpenSharingOnlyReading", {Old::File, kOld, 0, FILE_SHARE_READ}, kNew, false},
    {"HeldOpenSharingReadingAndWriting", {Old::File, kOld, 0, FILE_SHARE_READ | FILE_SHARE_WRITE}, kNew, false},
};

class ConfigIniWrite : public ::testing::TestWithParam<WriteCase> {
protected:
    TempFolder dir;
};

TEST_P(ConfigIniWrite, ReplacesWholeOrLeavesAsItWas) {
    const WriteCase& c = GetParam();
    links::sys::UniqueHandle other = Prepare(dir, c.before);
    if (c.before.heldSharing && !other) return;
    const DWORD before = Attributes(dir.config());

    EXPECT_EQ(ui::WriteConfigIni(Utf8(dir.config()), c.content), c.written);
    other.reset();

    EXPECT_EQ(dir.names(), kJustConfig) << "no temporary file left beside it";
    if (c.before.old == Old::Folder) {
        EXPECT_TRUE(fs::is_directory(dir.config()));
        EXPECT_TRUE(fs::is_empty(dir.config()));
        return;
    }
    EXPECT_EQ(ReadBytes(dir.config()), c.written ? c.content : c.before.bytes);
    if (c.before.old == Old::File) {
        EXPECT_EQ(Attributes(dir.config()) & kKept, before & kKept) << "the user's attributes";
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ConfigIniWrite, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Made ready, never committed ----------------------------------------------------------------

struct PendingCase {
    const char* name;
    Before before;
    bool ready;  // Create gives a file to write
};

void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }

const PendingCase kPendings[] = {
    {"Existing", {}, true},
    {"Missing", {Old::None, ""}, true},
    {"Hidden", {Old::File, kOld, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}, true},
    {"ReadOnly", {Old::File, kOld, FILE_ATTRIBUTE_READONLY}, false},
    {"Folder", {Old::Folder, ""}, false},
};

class ConfigIniPending : public ::testing::TestWithParam<PendingCase> {
protected:
    TempFolder dir;
};

TEST_P(ConfigIniPending, DroppedWithoutCommitLeavesEverythingAsItWasCommittedReplaces) {
    const PendingCase& c = GetParam();
    Prepare(dir, c.before);
    const std::vector<std::string> names = dir.names();
    const DWORD attributes = Attributes(dir.config());
    {
        std::optional<ui::PendingConfigIni> pending = ui::PendingConfigIni::Create(Utf8(dir.config()));
        ASSERT_EQ(pending.has_value(), c.ready);
        if (c.before.old == Old::File) {
            EXPECT_EQ(ReadBytes(dir.config()), c.before.bytes) << "nothing cut while it waits";
        }
    }
    EXPECT_EQ(dir.names(), names) << "no temporary left, no file made";
    EXPECT_EQ(Attributes(dir.config()), attributes);
    if (c.before.old == Old::File) {
        EXPECT_EQ(ReadBytes(dir.config()), c.before.bytes);
    }
    if (!c.ready) return;

    std::optional<ui::PendingConfigIni> pending = ui::PendingConfigIni::Create(Utf8(dir.config()));
    ASSERT_TRUE(pending);
    EXPECT_TRUE(pending->commit(kNew));
    EXPECT_FALSE(pending->commit(kOld)) << "once only";
    pending.reset();
    EXPECT_EQ(ReadBytes(dir.config()), kNew);
    EXPECT_EQ(dir.names(), kJustConfig);
    EXPECT_EQ(Attributes(dir.config()) & kKept, c.before.attributes & kKept);
}

INSTANTIATE_TEST_SUITE_P(Windows, ConfigIniPending, ::testing::ValuesIn(kPendings),
                         [](const auto& info) { return std::string(info.param.name); });

// Where no temporary can be made beside it, the file is written in place: the temporary's name
// is longer than the file's, and at the longest name a folder takes it cannot be made. (The
// \\?\ form lets Windows itself reach such a name without long paths enabled.)
TEST(ConfigIniInPlace, AFileWithNoRoomBesideItIsOverwrittenWholeOrLeftAlone) {
    TempFolder dir;
    const fs::path config = fs::path(L"\\\\?\\" + dir.path().wstring()) / std::wstring(250, L'c');
    const std::string longer = kOld + std::string(300, 'x');
    WriteBytes(config, longer);
    ::SetFileAttributesW(config.c_str(), FILE_ATTRIBUTE_HIDDEN);

    ASSERT_TRUE(ui::PendingConfigIni::Create(Utf8(config)).has_value());
    EXPECT_EQ(ReadBytes(config), longer) << "dropped without commit: not cut";

    EXPECT_TRUE(ui::WriteConfigIni(Utf8(config), kNew));
    EXPECT_EQ(ReadBytes(config), kNew) << "no tail of the longer old file";
    EXPECT_EQ(Attributes(config) & kKept, DWORD{FILE_ATTRIBUTE_HIDDEN});
    EXPECT_EQ(dir.names(), std::vector<std::string>{std::string(250, 'c')});

    ::SetFileAttributesW(config.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(ui::WriteConfigIni(Utf8(config), kOld));
    EXPECT_EQ(ReadBytes(config), kNew);
}

// ---- Reading ------------------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    Before before;
    std::optional<std::string> read;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

std::string Bytes(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

const ReadCase kReads[] = {
    {"Missing", {Old::None, ""}, std::nullopt},
    {"Folder", {Old::Folder, ""}, std::nullopt},
    {"Empty", {Old::File, ""}, ""},
    {"FourLines", {}, kOld},
    {"OneShortOfTheLimit", {Old::File, Bytes(kReadLimit - 1)}, Bytes(kReadLimit - 1)},
    {"AtTheLimit", {Old::File, Bytes(kReadLimit)}, Bytes(kReadLimit)},
    {"OnePastTheLimit", {Old::File, Bytes(kReadLimit + 1)}, Bytes(kReadLimit)},
    {"Large", {Old::File, Bytes(70000)}, Bytes(kReadLimit)},
    {"BytesAsTheyAre", {Old::File, "A=\r\n\x1a\0\nB"s}, "A=\r\n\x1a\0\nB"s},
    {"ReadOnlyHiddenSystemIsRead", {Old::File, kOld, kKept}, kOld},
    {"OpenInAnotherProgramThatSharesIt", {Old::File, kOld, 0, FILE_SHARE_READ | FILE_SHARE_WRITE}, kOld},
    {"OpenInAnotherProgramThatSharesNothing", {Old::File, kOld, 0, 0}, std::nullopt},
};

class ConfigIniRead : public ::testing::TestWithParam<ReadCase> {
protected:
    TempFolder dir;
};

TEST_P(ConfigIniRead, GivesAtMostTheFourLineBuffers) {
    const ReadCase& c = GetParam();
    links::sys::UniqueHandle other = Prepare(dir, c.before);
    if (c.before.heldSharing && !other) return;
    EXPECT_EQ(ui::ReadConfigIni(Utf8(dir.config())), c.read);
    other.reset();
    if (c.before.old == Old::File) {
        EXPECT_EQ(ReadBytes(dir.config()), c.before.bytes) << "reading never writes";
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ConfigIniRead, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Devices ------------------------------------------------------------------------------------

// A device's name anywhere is the device; the bare one resolves against the current folder,
// which is the fresh folder here, so anything made in its place would show. Under wine a
// program without a terminal cannot open CON at all, so there only NUL reaches the check for
// a disk file; on Windows, with the test's console, CON does too.
struct DeviceCase {
    const char* name;
    const wchar_t* device;
    bool inFolder;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class ConfigIniDevice : public ::testing::TestWithParam<DeviceCase> {
protected:
    void SetUp() override {
        wchar_t cwd[MAX_PATH + 1] = {};
        ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH + 1, cwd), 0u);
        cwd_ = cwd;
        ASSERT_TRUE(::SetCurrentDirectoryW(dir.path().c_str()));
    }
    void TearDown() override { ::SetCurrentDirectoryW(cwd_.c_str()); }
    std::string path() const {
        const DeviceCase& c = GetParam();
        return c.inFolder ? Utf8(dir.path() / c.device) : Narrow(c.device);
    }

    TempFolder dir;
    std::wstring cwd_;
};

TEST_P(ConfigIniDevice, IsNeitherReadNorReplaced) {
    EXPECT_EQ(ui::ReadConfigIni(path()), std::nullopt);
    EXPECT_FALSE(ui::PendingConfigIni::Create(path()).has_value());
    EXPECT_FALSE(ui::WriteConfigIni(path(), kNew));
    EXPECT_TRUE(dir.names().empty()) << "nothing made in the device's place";
}

INSTANTIATE_TEST_SUITE_P(Windows, ConfigIniDevice,
                         ::testing::Values(DeviceCase{"Nul", L"NUL", false}, DeviceCase{"Con", L"CON", false},
                                           DeviceCase{"NulInAFolder", L"nul", true},
                                           DeviceCase{"ConInAFolder", L"Con", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The window's start and close ---------------------------------------------------------------

// No converter, a clock nobody reads here; the port list is the system's and one extra port,
// which Config.ini names so the choice does not hang on the machine's own ports.
class ConfigIniForm : public ::testing::Test {
protected:
    std::unique_ptr<ui::TForm1> start() {
        return std::make_unique<ui::TForm1>(ui::Environment{ftdi, clock, links::PortSources{"", "", "COM42"}, Utf8(dir.config())});
    }

    TempFolder dir;
    links::NoFtdiDriver ftdi;
    proto::SystemClock clock;
};

TEST_F(ConfigIniForm, StartReadsTheFileAndCloseWritesTheFourLines) {
    WriteBytes(dir.config(), "Interface=2\r\nBaudRateConnect=1\r\nAdrConn=17\r\nPort=COM42\r\n");
    ::SetFileAttributesW(dir.config().c_str(), FILE_ATTRIBUTE_HIDDEN);
    auto form = start();
    EXPECT_EQ(form->cbInterface.itemIndex(), 2);
    EXPECT_EQ(form->cbBaudRateConnect.itemIndex(), 1);
    EXPECT_EQ(form->leAdrConnRS.text(), "17");
    EXPECT_EQ(form->cbComPort.text(), "COM42");

    form->cbInterface.setItemIndex(1);
    form->leAdrConnRS.setText("31");
    form->FormClose();
    EXPECT_EQ(ReadBytes(dir.config()), "Interface=1\r\nBaudRateConnect=1\r\nAdrConn=31\r\nPort=COM42\r\n");
    EXPECT_EQ(Attributes(dir.config()) & kKept, DWORD{FILE_ATTRIBUTE_HIDDEN});
    EXPECT_EQ(dir.names(), kJustConfig);
}

TEST_F(ConfigIniForm, StartWithoutAFileWritesTheDefaultAndAReadOnlyOneIsNeverReplaced) {
    auto form = start();
    const std::string defaults =
        "Interface=0\r\nBaudRateConnect=0\r\nAdrConn=250\r\nPort=" + form->cbComPort.item(0) + "\r\n";
    EXPECT_EQ(ReadBytes(dir.config()), defaults);
    EXPECT_EQ(form->cbInterface.itemIndex(), 0);
    EXPECT_EQ(form->leAdrConnRS.text(), "250");

    ::SetFileAttributesW(dir.config().c_str(), FILE_ATTRIBUTE_READONLY);
    form->cbInterface.setItemIndex(2);
    EXPECT_NO_THROW(form->FormClose());
    EXPECT_EQ(ReadBytes(dir.config()), defaults);
    EXPECT_EQ(dir.names(), kJustConfig);
}

// ---- --user-config ------------------------------------------------------------------------------

// APPDATA set to a folder for the length of a test, the old value back after it.
class AppData {
public:
    explicit AppData(const fs::path& folder) {
        if (const wchar_t* v = _wgetenv(L"APPDATA")) old_ = v;
        _wputenv_s(L"APPDATA", folder.c_str());
    }
    ~AppData() { _wputenv_s(L"APPDATA", old_ ? old_->c_str() : L""); }
    AppData(const AppData&) = delete;
    AppData& operator=(const AppData&) = delete;

private:
    std::optional<std::wstring> old_;
};

TEST(UserConfig, KeptInTheRoamingFolderWhateverLettersTheProfileHas) {
    // A Russian user's profile, and so the roaming folder, has Cyrillic letters in it.
    TempFolder dir;
    const AppData appData(dir.path());
    const std::string path = ui::ConfigIniPath(true);
    EXPECT_EQ(path, Utf8(dir.path() / L"pp_conf" / L"Config.ini"));
    EXPECT_TRUE(fs::is_directory(dir.path() / L"pp_conf")) << "made on first start";
    EXPECT_TRUE(ui::WriteConfigIni(path, kNew));
    EXPECT_EQ(ReadBytes(dir.path() / L"pp_conf" / L"Config.ini"), kNew);
}

TEST(UserConfig, TheHelpNamesTheWindowsFolder) {
    const char* argv[] = {"pp_conf", "--help"};
    const std::string help = ui::ParseStartOptions(2, argv).answer;
    EXPECT_NE(help.find("%APPDATA%\\pp_conf"), std::string::npos) << help;
    EXPECT_EQ(help.find("XDG_CONFIG_HOME"), std::string::npos) << help;
    EXPECT_EQ(help.find("Qt"), std::string::npos) << help;
}

}  // namespace
