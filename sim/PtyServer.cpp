/*
 * Opens a pseudo-terminal, sets its slave end raw and relays bytes between the non-blocking master
 * and a SimBus, with one mutex guarding every bus call. service() drains what the client wrote,
 * stamps it with the line speed read from the master, and collects answers; tick() takes timed
 * answers whose moment has come; send() writes both back. open() must succeed before service(),
 * tick() or start() do anything; start() runs run(), which polls the master and a wake pipe up to
 * the bus's next event, and stop() wakes and joins it.
 */
#include "PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/LineSpeed.h"

namespace sim {

namespace {
// Runs inside bus_'s initializer; this works because ownBus_ is declared, and so constructed,
// before bus_.
SimBus& BusOfOne(std::unique_ptr<SimBus>& own, SimCounter& counter) {
    own = std::make_unique<SimBus>();
    own->attach(counter);
    return *own;
}
}  // namespace

PtyServer::PtyServer(SimCounter& counter) : bus_(BusOfOne(ownBus_, counter)) {}
PtyServer::PtyServer(SimBus& bus) : bus_(bus) {}

// The thread is joined first so it no longer reads or writes the descriptors being closed.
PtyServer::~PtyServer() {
    stop();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

bool PtyServer::open(std::string* error) {
    // Closes whatever is open and resets both to -1, so a later open() or the destructor cannot
    // close a descriptor twice.
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
        slave_ = master_ = -1;
        return false;
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return fail("posix_openpt");
    if (::grantpt(master_) != 0) return fail("grantpt");
    if (::unlockpt(master_) != 0) return fail("unlockpt");
    char name[128];
    // A slave path longer than the buffer makes ptsname_r fail, and open() with it.
    if (::ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname");
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return fail("open slave");
    // Raw from the start: an echoing line discipline would hand our answers back to us as
    // requests before the client has set its port up.
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0) return fail("tcgetattr");
    ::cfmakeraw(&tio);
    // CLOCAL ignores modem control lines and CREAD enables the receiver, neither of which
    // cfmakeraw sets.
    tio.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0) return fail("tcsetattr");
    // Non-blocking, so service() reads until EAGAIN and send() never stalls on a slave nobody
    // reads.
    const int flags = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    return true;
}

void PtyServer::setSpeedCheck(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    bus_.setSpeedCheck(on);
}

void PtyServer::setWireTiming(bool on, std::chrono::microseconds turnaround) {
    std::lock_guard<std::mutex> lock(mutex_);
    bus_.setWireTiming(on, turnaround);
}

bool PtyServer::service() {
    if (master_ < 0) return false;
    uint8_t buf[512];
    while (true) {
        const ssize_t k = ::read(master_, buf, sizeof buf);
        if (k < 0 && errno == EINTR) continue;
        // The master is drained for now; nothing failed.
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // A zero read or any other error counts as a failed pty.
        if (k <= 0) return false;
        Bytes out;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The master reports the slave's settings, i.e. the speed the client asked for.
            const auto now = SimBus::Clock::now();
            // The same instant feeds receive and takeOutput, so untimed answers to these bytes go
            // out in this pass.
            bus_.receive(buf, static_cast<size_t>(k), LineSpeed(master_), now);
            out = bus_.takeOutput(now);
        }
        if (!send(out)) return false;
    }
}

bool PtyServer::tick() {
    if (master_ < 0) return false;
    Bytes out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        out = bus_.takeOutput(SimBus::Clock::now());
    }
    return send(out);
}

std::optional<SimBus::Clock::time_point> PtyServer::nextEvent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bus_.nextEvent();
}

bool PtyServer::send(const Bytes& out) {
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t w = ::write(master_, out.data() + sent, out.size() - sent);
        if (w > 0) {
            sent += static_cast<size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nobody reads the slave and its queue is full: the rest is lost, as on a wire.
            break;
        } else {
            return false;
        }
    }
    return true;
}

void PtyServer::start() {
    // At most one serving thread, and only once the pty exists.
    if (thread_.joinable() || master_ < 0) return;
    // Without a wake pipe stop() could not end the thread, so none is started.
    if (!wake_.open()) return;
    thread_ = std::thread([this] { run(); });
}

void PtyServer::stop() {
    if (!thread_.joinable()) return;
    wake_.wake();
    thread_.join();
    wake_.close();
}

void PtyServer::run() {
    while (true) {
        pollfd p[2] = {{master_, POLLIN, 0}, {wake_.readEnd(), POLLIN, 0}};
        // With line timing, wake when the next byte is due.
        const int r = PollUntil(p, 2, nextEvent());
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the wake pipe ends the loop; the wake byte is left unread, since stop()
        // closes the pipe.
        if (p[1].revents) return;
        if (p[0].revents & POLLIN) {
            if (!service()) return;
        } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return;
        }
        // Runs after every wakeup, timeouts included, which is how timed answer bytes leave when
        // nothing was read.
        if (!tick()) return;
    }
}

}  // namespace sim
