#include "Session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QSocketNotifier>

#include "ui/qt/FormView.h"

namespace ui::qt {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The self-pipe: the handler writes a byte, the event loop reads it. Made once, kept for the run.
int g_signalPipe[2] = {-1, -1};

// pipe() and fcntl() rather than pipe2(), which not every POSIX system has.
bool MakeSignalPipe() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    for (int fd : fds) {
        const int fdFlags = ::fcntl(fd, F_GETFD);
        const int flFlags = ::fcntl(fd, F_GETFL);
        if (fdFlags < 0 || flFlags < 0 || ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) != 0 ||
            ::fcntl(fd, F_SETFL, flFlags | O_NONBLOCK) != 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
    }
    g_signalPipe[0] = fds[0];
    g_signalPipe[1] = fds[1];
    return true;
}

void OnEndSignal(int) {
    const int saved = errno;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s : kEndSignals) ::sigaction(s, &dfl, nullptr);
    const char note = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &note, 1);
    errno = saved;
}

}  // namespace

void TakeDesktopIdentity() { QGuiApplication::setDesktopFileName(QStringLiteral("pp_conf")); }

void GiveWindowsTheIcon() { QGuiApplication::setWindowIcon(WindowIcon()); }

QIcon WindowIcon() {
    // The installed theme's icon first, so a theme may draw its own; else the one built in.
    QIcon icon = QIcon::fromTheme(QStringLiteral("pp_conf"));
    if (!icon.isNull()) return icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icon/pp_conf-%1.png").arg(size), QSize(size, size));
    return icon;
}

void CatchEndSignals() {
    if (g_signalPipe[0] < 0 && !MakeSignalPipe()) return;
    for (int s : kEndSignals) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = OnEndSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(s, &sa, nullptr);
    }
}

void CloseOnEndSignals(FormView& window, std::function<void()> end) {
    if (g_signalPipe[0] < 0) return;
    if (!end) end = [] { QCoreApplication::exit(0); };
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier, end = std::move(end)] {
        char drain[16];
        while (::read(g_signalPipe[0], drain, sizeof drain) > 0) {
        }
        notifier->setEnabled(false);
        window.setErrorBox([](const QString&, const QString& text) {
            std::fprintf(stderr, "pp_conf: %s; Config.ini left as it was\n", text.toLocal8Bit().constData());
        });
        // Whether the close went through or was refused, the user asked the program to end; a
        // handler under way ends first, so the close step runs.
        window.closeThen(end);
    });
}

}  // namespace ui::qt
