// The reasons the links keep for failed system calls: how errno is sorted into what a user can
// act on, and how a failed open says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "links/ComPort.h"
#include "links/FtdiLink.h"
#include "links/SerialFtdiDriver.h"
#include "links/posix/Tty.h"
#include "tests/links/LinkTestSupport.h"

namespace {

using namespace linktest;
using links::SysFailure;

// Each case pairs an errno value with the SysFailure it must be sorted into. Zero is included so
// that "nothing failed" is checked as a case of its own.
struct ErrnoCase {
    int code;
    SysFailure failure;
};

class ErrnoSorting : public ::testing::TestWithParam<ErrnoCase> {};

// ErrnoError must keep the code exactly as given and sort it. failed() is expected to be true for
// every nonzero code and false only for zero, so the None case also checks that a cleared error
// reads as no failure.
TEST_P(ErrnoSorting, EachErrnoLandsInItsCase) {
    const links::SysError e = links::sys::ErrnoError("open /dev/ttyUSB0", GetParam().code);
    EXPECT_EQ(e.failure, GetParam().failure);
    EXPECT_EQ(e.code, GetParam().code);
    EXPECT_EQ(e.failed(), GetParam().code != 0);
}

// The system's own words for the code, made without strerror's shared buffer.
TEST(ErrnoText, IsTheSystemsWordsForTheCode) {
    // The messages must be the system's standard wording for ENOENT and EACCES. Code zero must
    // give an empty message. An unknown code such as 99999 must still give some text; its exact
    // wording is not checked.
    EXPECT_EQ(links::sys::ErrnoError("open x", ENOENT).message, "No such file or directory");
    EXPECT_EQ(links::sys::ErrnoError("open x", EACCES).message, "Permission denied");
    EXPECT_EQ(links::sys::ErrnoError("open x", 0).message, "");
    EXPECT_FALSE(links::sys::ErrnoError("open x", 99999).message.empty());
}

// ENOENT, ENODEV and ENXIO all mean the port is not there. EBUSY and EWOULDBLOCK mean it is held.
// EACCES and EPERM mean it may not be opened. EIO stands for any other code and must fall to
// Other.
INSTANTIATE_TEST_SUITE_P(Codes, ErrnoSorting,
                         ::testing::Values(ErrnoCase{0, SysFailure::None}, ErrnoCase{ENOENT, SysFailure::NotFound},
                                           ErrnoCase{ENODEV, SysFailure::NotFound}, ErrnoCase{ENXIO, SysFailure::NotFound},
                                           ErrnoCase{EBUSY, SysFailure::Busy}, ErrnoCase{EWOULDBLOCK, SysFailure::Busy},
                                           ErrnoCase{EACCES, SysFailure::NoPermission},
                                           ErrnoCase{EPERM, SysFailure::NoPermission}, ErrnoCase{EIO, SysFailure::Other}));

// text() joins the call and the system's message with ": ". A default SysError must give an empty
// text, not a lone separator.
TEST(SysErrorText, NamesTheCallAndTheSystemsReason) {
    EXPECT_EQ(links::sys::ErrnoError("open /dev/ttyUSB0", EACCES).text(), "open /dev/ttyUSB0: Permission denied");
    EXPECT_EQ(links::SysError{}.text(), "");
}

// ---- The serial port -----------------------------------------------------------------------

enum class Obstacle { Missing, HeldByAnother, NotOurs };

struct OpenCase {
    const char* name;
    Obstacle obstacle;
    SysFailure failure;
};

class ComPortOpenFailure : public ::testing::TestWithParam<OpenCase> {};

// All cases start from a live pty slave, then change what is opened. Missing uses a name in a
// fresh temporary directory, where no file exists. HeldByAnother has holder open the slave first,
// so a second open must report Busy. NotOurs uses a regular file with mode 0.
TEST_P(ComPortOpenFailure, SaysWhy) {
    TempDir tmp;
    Pty pty;
    ASSERT_TRUE(pty.ok());
    links::ComPort holder;
    std::string path = pty.slavePath();
    switch (GetParam().obstacle) {
    case Obstacle::Missing: path = (tmp.path() / "ttyUSB9").string(); break;
    case Obstacle::HeldByAnother: ASSERT_TRUE(holder.Open(path, 19200)); break;
    case Obstacle::NotOurs:
        // Root is not stopped by file modes, so the mode-0 file would open and the NoPermission
        // case could not arise.
        if (::geteuid() == 0) GTEST_SKIP() << "root may open anything";
        path = (tmp.path() / "locked").string();
        // The temporary ofstream creates the empty file and closes it at the end of this
        // statement, before chmod takes every permission away.
        std::ofstream(path) << "";
        ::chmod(path.c_str(), 0);
        break;
    }
    links::ComPort port;
    EXPECT_FALSE(port.Open(path, 19200));
    EXPECT_EQ(port.lastError().failure, GetParam().failure) << port.lastError().text();
    // The reason must name the path it failed on, so a user can see which port is meant.
    EXPECT_NE(port.lastError().text().find(path), std::string::npos) << port.lastError().text();
}

// The name lambda makes each case's name the test's suffix, such as
// Obstacles/ComPortOpenFailure.SaysWhy/Missing.
INSTANTIATE_TEST_SUITE_P(Obstacles, ComPortOpenFailure,
                         ::testing::Values(OpenCase{"Missing", Obstacle::Missing, SysFailure::NotFound},
                                           OpenCase{"HeldByAnother", Obstacle::HeldByAnother, SysFailure::Busy},
                                           OpenCase{"NotOurs", Obstacle::NotOurs, SysFailure::NoPermission}),
                         [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

TEST(ComPortLastError, AGoodOpenClearsTheLastReasonAndAHangUpSetsOne) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    links::ComPort port;
    // An empty path must fail as NotFound, which leaves a stale reason for the next successful
    // open to clear.
    EXPECT_FALSE(port.Open("", 19200));
    EXPECT_EQ(port.lastError().failure, SysFailure::NotFound);
    ASSERT_TRUE(port.Open(pty.slavePath(), 19200));
    EXPECT_FALSE(port.lastError().failed()) << port.lastError().text();
    // Closing the master hangs up the slave. Read must then return 0 bytes and record a failure
    // whose call names "read " and the slave path.
    pty.closeMaster();
    uint8_t buf[4];
    EXPECT_EQ(port.Read(buf, sizeof buf), 0u);
    EXPECT_TRUE(port.lastError().failed());
    EXPECT_NE(port.lastError().call.find("read " + pty.slavePath()), std::string::npos) << port.lastError().text();
}

// ---- The converters --------------------------------------------------------------------------

TEST(FtdiLinuxLastError, AMissingDescriptionAndABusyConverterAreToldApart) {
    TempDir tmp;
    FakeSysfs tree{tmp.path()};
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // The fake sysfs tree offers one USB serial converter described as "RS485" whose device node
    // is the pty slave. Both links share one driver.
    tree.addUsbSerial("ttyUSB0", "RS485", "FT1", pty.slavePath());
    links::SerialFtdiDriver driver{links::PortSources{tree.sys().string(), tree.dev().string(), {}}};
    links::FtdiLink first{driver}, second{driver};

    // A description no converter has must fail as NotFound, unlike a converter that is there but
    // held.
    EXPECT_FALSE(first.Open("Kelvarion"));
    EXPECT_EQ(first.lastError().failure, SysFailure::NotFound) << first.lastError().text();

    ASSERT_TRUE(first.Open("RS485"));
    // The second link finds the same converter already open through the first link. It must say
    // Busy and name the tty node behind the description.
    EXPECT_FALSE(second.Open("RS485"));
    EXPECT_EQ(second.lastError().failure, SysFailure::Busy) << second.lastError().text();
    EXPECT_NE(second.lastError().call.find("ttyUSB0"), std::string::npos) << second.lastError().text();

    // The next failure replaces the reason.
    EXPECT_FALSE(second.Open("Kelvarion"));
    EXPECT_EQ(second.lastError().failure, SysFailure::NotFound);

    EXPECT_TRUE(first.DeviceInfo());
    // With the master closed, a DeviceInfo query on the open link must fail. The reason it leaves
    // is NotFound.
    pty.closeMaster();
    EXPECT_FALSE(first.DeviceInfo());
    EXPECT_EQ(first.lastError().failure, SysFailure::NotFound) << first.lastError().text();
}

}  // namespace
