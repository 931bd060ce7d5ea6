// The converters through the maker's driver library, loaded at run time: a stand-in library
// built from the programmer's guide checks that every call reaches it with the arguments the
// tool means, and that the tool falls back to the COM ports when the library is missing or
// lacks a call.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "links/FtdiLink.h"
#include "links/windows/FtdiWindows.h"
#include "links/windows/Win32.h"

namespace {

// Where the stand-ins lie: beside the tests' bin/ folder, never where anything else looks.
std::wstring StandIn(const wchar_t* folder) {
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    path.erase(path.find_last_of(L"\\/"));  // bin
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + folder + L"\\ftd2xx.dll";
}

class D2xxDriver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(whyNot.failed()) << whyNot.text();
        lib = ::GetModuleHandleW(StandIn(L"fake-d2xx").c_str());
        ASSERT_NE(lib, nullptr);
        reinterpret_cast<void (*)()>(reinterpret_cast<void*>(::GetProcAddress(lib, "FakeD2xx_Reset")))();
    }
    std::string calls() const {
        return reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(::GetProcAddress(lib, "FakeD2xx_Calls")))();
    }
    void unplug(const char* description) const {
        reinterpret_cast<void (*)(const char*)>(reinterpret_cast<void*>(::GetProcAddress(lib, "FakeD2xx_Unplug")))(
            description);
    }

    links::SysError whyNot;
    std::unique_ptr<links::FtdiDriver> driver = links::ChooseFtdiDriver(StandIn(L"fake-d2xx"), &whyNot);
    HMODULE lib = nullptr;
};

TEST_F(D2xxDriver, EveryCallReachesTheLibraryWithItsArguments) {
    links::FtdiLink link(*driver);
    ASSERT_TRUE(link.Open("RS485"));
    std::string serial;
    ASSERT_TRUE(link.DeviceInfo(&serial));
    EXPECT_EQ(serial, "FAKE0001");
    link.SetTimeouts(500, 0);
    link.SetBaudRate(57600);
    link.SetDataCharacteristics(links::FT_BITS_8, links::FT_STOP_BITS_1, links::FT_PARITY_NONE);
    link.PurgeTx();
    const uint8_t frame[] = {0x5A, 0xFA, 0x01, 0x06, 0x00, 0x42};
    link.Write(frame, sizeof frame);
    uint8_t back[8] = {};
    EXPECT_EQ(link.Read(back, sizeof frame), sizeof frame);  // the stand-in sends the bytes back
    EXPECT_EQ(std::string(back, back + sizeof frame), std::string(frame, frame + sizeof frame));
    EXPECT_TRUE(link.Close());
    EXPECT_EQ(calls(),
              "FT_OpenEx RS485 2\n"
              "FT_GetDeviceInfo reserved-null\n"
              "FT_SetTimeouts 500 0\n"
              "FT_SetBaudRate 57600\n"
              "FT_SetDataCharacteristics 8 0 0\n"
              "FT_Purge 2\n"
              "FT_Write 6\n"
              "FT_Read 6\n"
              "FT_Close\n");
}

TEST_F(D2xxDriver, ANameNobodyReportsOpensNothingAndSaysSo) {
    links::FtdiLink link(*driver);
    EXPECT_FALSE(link.Open("Kelvarion"));
    EXPECT_EQ(link.lastError().failure, links::SysFailure::NotFound);
    EXPECT_EQ(link.lastError().text(), "open converter \"Kelvarion\": FT_DEVICE_NOT_FOUND");
}

TEST_F(D2xxDriver, AConverterHeldElsewhereIsBusy) {
    links::FtdiLink first(*driver), second(*driver);
    ASSERT_TRUE(first.Open("RS485"));
    EXPECT_FALSE(second.Open("RS485"));
    EXPECT_EQ(second.lastError().failure, links::SysFailure::Busy);
}

TEST_F(D2xxDriver, AnUnpluggedConverterFailsTheLivenessTestAndReadsNothing) {
    links::FtdiLink link(*driver);
    ASSERT_TRUE(link.Open("FT232R USB UART"));
    unplug("FT232R USB UART");
    EXPECT_FALSE(link.DeviceInfo());
    uint8_t buf[23] = {};
    // The library claims a count along with its failure; a failed read still counts 0.
    EXPECT_EQ(link.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(link.lastError().text(), "Read: FT_IO_ERROR");
}

struct Fallback {
    const char* name;
    const wchar_t* folder;  // the library asked for; nullptr: none at all
    const char* reason;
};

class LibraryFallback : public ::testing::TestWithParam<Fallback> {};

TEST_P(LibraryFallback, TheComPortsServeInstead) {
    const Fallback& c = GetParam();
    links::SysError whyNot;
    std::unique_ptr<links::FtdiDriver> driver = links::ChooseFtdiDriver(c.folder ? StandIn(c.folder) : std::wstring(), &whyNot);
    EXPECT_TRUE(whyNot.failed());
    EXPECT_NE(whyNot.text().find(c.reason), std::string::npos) << whyNot.text();
    // No converter's COM port here: the search says so instead of failing somewhere odd.
    links::FtdiLink link(*driver);
    EXPECT_FALSE(link.Open("RS485"));
    EXPECT_EQ(link.lastError().failure, links::SysFailure::NotFound) << link.lastError().text();
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, LibraryFallback,
    ::testing::Values(Fallback{"NotInstalled", L"no-such-folder", "load "},
                      Fallback{"LacksACall", L"fake-d2xx-partial", "find FT_Purge"},
                      Fallback{"NoneWanted", nullptr, "not used"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
