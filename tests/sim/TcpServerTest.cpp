// The simulated counters on TCP: the server in the process, and pp_sim --tcp --buses as a
// bench stands a fleet up.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "sim/SimBus.h"
#include "sim/TcpServer.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/SimProcess.h"
#include "tests/support/Timing.h"

namespace {

using namespace simtest;
using proto::Framing;
using testing_support::WaitUntil;

TEST(TcpServer, ReadsHostAndPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    };
    for (const Case& c : std::vector<Case>{
             {"127.0.0.1:0", true, "127.0.0.1", 0},
             {"localhost:4000", true, "localhost", 4000},
             {"[::1]:65535", true, "::1", 65535},
             {"0.0.0.0:1", true, "0.0.0.0", 1},
             {"127.0.0.1", false, "", 0},        // no port
             {"127.0.0.1:", false, "", 0},
             {":4000", false, "", 0},            // no host
             {"127.0.0.1:65536", false, "", 0},  // past the last port
             {"127.0.0.1:-1", false, "", 0},
             {"127.0.0.1:40x", false, "", 0},
             {"::1:4000", false, "", 0},         // an IPv6 address needs brackets
             {"[::1:4000", false, "", 0},
             {"[::1]4000", false, "", 0},
             {"[]:4000", false, "", 0},
         }) {
        std::string host;
        uint16_t port = 1234;
        EXPECT_EQ(sim::ParseHostPort(c.text, &host, &port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// A client of the server, as a raw serial device server's client is: a socket and its bytes.
class Client {
public:
    explicit Client(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { close(); }
    bool connected() const { return connected_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    void send(const Bytes& b) { ASSERT_EQ(::send(fd_, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }
    // Up to n bytes, as they come within the time; fewer when the server closed.
    Bytes read(size_t n, int timeoutMs = 5000) {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t buf[64];
            const ssize_t k = ::recv(fd_, buf, std::min(sizeof buf, n - got.size()), 0);
            if (k <= 0) {
                closedByServer_ = true;
                break;
            }
            got.insert(got.end(), buf, buf + k);
        }
        return got;
    }
    bool closedByServer() const { return closedByServer_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closedByServer_ = false;
};

// The serial number in an info answer, -1 for none.
int SerialIn(const Bytes& answer) {
    if (answer.size() != 23 || !Accepted(Framing::Addressed, answer)) return -1;
    return RecordFrom<proto::DeviceInfo>(answer, Framing::Addressed).SerialNumber;
}

struct ServedBus {
    sim::SimBus bus;
    sim::TcpServer server{bus};
    std::mutex mutex;
    std::vector<std::string> events;
    ServedBus() {
        bus.add(Framing::Addressed, 250).setSerialNumber(4242);
        server.onEvent = [this](const std::string& e) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(e);
        };
    }
    bool saw(const std::string& piece) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& e : events)
            if (e.find(piece) != std::string::npos) return true;
        return false;
    }
};

TEST(TcpServer, PicksAFreePortAndAnswersTheBytesAsTheyCome) {
    ServedBus s;
    ASSERT_TRUE(s.server.listen("127.0.0.1", 0));
    ASSERT_NE(s.server.port(), 0);
    EXPECT_EQ(s.server.url(), "tcp://127.0.0.1:" + std::to_string(s.server.port()));
    s.server.start();
    Client c(s.server.port());
    ASSERT_TRUE(c.connected());
    // A request cut in two still makes one frame: the stream carries bytes, not frames.
    const Bytes request = Request(Framing::Addressed, proto::CmdReadInfo);
    c.send(Bytes(request.begin(), request.begin() + 2));
    c.send(Bytes(request.begin() + 2, request.end()));
    EXPECT_EQ(SerialIn(c.read(23)), 4242);
    s.server.stop();
}

// One master on one bus: a second client is closed at once, the first is still served, and once
// it has gone the next one is.
TEST(TcpServer, ASecondClientIsRefusedWhileTheFirstIsServed) {
    ServedBus s;
    ASSERT_TRUE(s.server.listen("127.0.0.1", 0));
    s.server.start();
    const Bytes request = Request(Framing::Addressed, proto::CmdReadInfo);
    auto first = std::make_unique<Client>(s.server.port());
    ASSERT_TRUE(WaitUntil([&] { return s.saw("connected"); }));

    Client second(s.server.port());
    ASSERT_TRUE(second.connected());  // the system takes it; the server closes it
    second.send(request);
    EXPECT_TRUE(second.read(23).empty());
    EXPECT_TRUE(second.closedByServer());
    // The server says so once it has closed it.
    EXPECT_TRUE(WaitUntil([&] { return s.saw("refused"); }));

    first->send(request);
    EXPECT_EQ(SerialIn(first->read(23)), 4242);
    first.reset();
    ASSERT_TRUE(WaitUntil([&] { return s.saw("left"); }));

    Client third(s.server.port());
    third.send(request);
    EXPECT_EQ(SerialIn(third.read(23)), 4242);
    s.server.stop();
}

TEST(TcpServer, AHostThatIsNoneOrAPortTakenIsAnErrorWithTheReason) {
    ServedBus a, b;
    ASSERT_TRUE(a.server.listen("127.0.0.1", 0));
    std::string error;
    EXPECT_FALSE(b.server.listen("127.0.0.1", a.server.port(), &error));
    EXPECT_THAT(error, ::testing::HasSubstr("bind"));
    EXPECT_FALSE(b.server.listen("no-such-host.invalid", 0, &error));
    EXPECT_THAT(error, ::testing::HasSubstr("no-such-host.invalid"));
}

// The port in a tcp:// line of pp_sim's.
uint16_t PortOf(const std::string& url) {
    std::smatch m;
    static const std::regex re(R"(^tcp://127\.0\.0\.1:(\d+)$)");
    return std::regex_match(url, m, re) ? static_cast<uint16_t>(std::stoul(m[1])) : 0;
}

// Many buses from one process: each on its own port, with counters of its own, and script
// lines for one bus reach that bus alone.
TEST(PpSimTcp, ServesSeveralBusesEachOnItsOwnPort) {
    testing_support::SimProcess sim({"--tcp", "127.0.0.1:0", "--buses", "3", "--bus", "1,2", "--serial", "100"});
    ASSERT_TRUE(sim.started());
    std::vector<uint16_t> ports;
    for (int k = 0; k < 3; ++k) ports.push_back(PortOf(sim.firstLine()));
    EXPECT_EQ(std::set<uint16_t>(ports.begin(), ports.end()).size(), 3u);
    ASSERT_EQ(std::count(ports.begin(), ports.end(), 0), 0);

    sim.say("bus 2 @1 silence\nstate\n");
    ASSERT_THAT(sim.log("bus 3: "), ::testing::HasSubstr("bus 2: "));
    // Serial numbers go on counting from bus to bus: bus 1 has 100 and 101, bus 2 102 and 103.
    const int expected[3][2] = {{100, 101}, {-1, 103}, {104, 105}};
    for (size_t k = 0; k < 3; ++k) {
        Client c(ports[k]);
        ASSERT_TRUE(c.connected());
        for (uint8_t address : {1, 2}) {
            c.send(Request(Framing::Addressed, proto::CmdReadInfo, address));
            EXPECT_EQ(SerialIn(c.read(23, expected[k][address - 1] < 0 ? 300 : 5000)), expected[k][address - 1])
                << "bus " << k + 1 << " address " << int(address);
        }
    }
    // The log says which bus heard a frame and who connected.
    EXPECT_THAT(sim.log("bus 3 ->"), ::testing::HasSubstr("bus 3 ->"));
    EXPECT_THAT(sim.log(), ::testing::HasSubstr("bus 2 <-"));
    EXPECT_THAT(sim.log(), ::testing::HasSubstr("bus 1 client 127.0.0.1:"));
    sim.say("bus 4 state\n");
    EXPECT_THAT(sim.log("expected a bus"), ::testing::HasSubstr("expected a bus 1..3"));
    sim.say("quit\n");
    EXPECT_EQ(sim.waitExit(), 0);
}

// Several buses on ptys: a line each, as many as asked.
TEST(PpSimTcp, SeveralBusesOnPtysPrintADeviceEach) {
    testing_support::SimProcess sim({"--buses", "2"});
    ASSERT_TRUE(sim.started());
    const std::string a = sim.firstLine(), b = sim.firstLine();
    EXPECT_THAT(a, ::testing::StartsWith("/dev/pts/"));
    EXPECT_THAT(b, ::testing::StartsWith("/dev/pts/"));
    EXPECT_NE(a, b);
    sim.say("quit\n");
    EXPECT_EQ(sim.waitExit(), 0);
}

}  // namespace
