// The file of remote ports the window lists: where it lies and what of it is taken.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "links/RemotePortsFile.h"
#include "tests/support/TestSupport.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(RemotePortsFile, LiesBesideTheConfigIniInUse) {
    EXPECT_EQ(links::RemotePortsFileBeside("Config.ini"), "RemotePorts.txt");
    EXPECT_EQ(links::RemotePortsFileBeside("/home/u/.config/pp_conf/Config.ini"), "/home/u/.config/pp_conf/RemotePorts.txt");
}

TEST(RemotePortsFile, TakesEachSoundNameOnceAndNothingElse) {
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "RemotePorts.txt").string();
    std::ofstream(path, std::ios::binary) << "# the depot's buses\r\n"
                                          << "  rfc2217://bus17.depot:2217  \r\n"
                                          << "\n"
                                          << "tcp://10.0.0.5:4001\n"
                                          << "rfc2217://bus17.depot:2217\n"     // again
                                          << "/dev/ttyS0\n"                     // a local path: not here
                                          << "tcp://10.0.0.6\n"                 // no port
                                          << "tcp://[::1]:4002";                // no line break at the end
    EXPECT_THAT(links::ReadRemotePortsFile(path), ElementsAre("rfc2217://bus17.depot:2217", "tcp://10.0.0.5:4001", "tcp://[::1]:4002"));
    EXPECT_THAT(links::ReadRemotePortsFile((dir.path() / "none.txt").string()), IsEmpty());
}

}  // namespace
