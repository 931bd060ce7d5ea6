// The real pp_conf as a screen reader meets it: on an X display, its accessibility tree read
// over the accessibility bus (AT-SPI on D-Bus), the way Orca reads it. Every control must be
// heard by its caption, the log by a name of its own, and nothing the user cannot see may be
// reported as showing, on any tab.
//
// Runs inside tests/app/desktop-session, which gives it an X server and a private session bus.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <tuple>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QStringList>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildEnvironment;
using testing_support::ChildProcess;
using testing_support::TempDir;

constexpr int kSpiStateShowing = 25;
constexpr int kSpiStateVisible = 30;

// One object of the tree as the accessibility bus tells it.
struct Node {
    std::string role;  // AT-SPI's role name: "combo box", "label", "page tab"…
    std::string name;
    bool showing = false;
    bool visible = false;
    QString service;
    QString path;
    std::vector<Node> children;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Dump(const Node& n, int depth = 0) {
    std::string s = std::string(2 * static_cast<size_t>(depth), ' ') + n.role + " '" + n.name + "'" +
                    (n.showing ? " showing" : "") + (n.visible ? " visible" : "") + "\n";
    for (const Node& c : n.children) s += Dump(c, depth + 1);
    return s;
}

void ForEach(const Node& n, const std::function<void(const Node&, const Node* parent)>& f, const Node* parent = nullptr) {
    f(n, parent);
    for (const Node& c : n.children) ForEach(c, f, &n);
}

const Node* Find(const Node& n, const std::string& role, const std::string& name) {
    if (n.role == role && n.name == name) return &n;
    for (const Node& c : n.children)
        if (const Node* f = Find(c, role, name)) return f;
    return nullptr;
}

// The accessibility bus of this session and the calls a screen reader makes on it.
class AccessibilityBus {
public:
    // Asks the session bus for the accessibility bus, which starts it; empty with the reason in
    // error when it cannot be had.
    bool connect(std::string* error) {
        QDBusMessage ask = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, 15000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            *error = "no accessibility bus (is at-spi2-core installed?): " + reply.errorMessage().toStdString();
            return false;
        }
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(reply.arguments().at(0).toString(), "a11y"));
        if (!bus_->isConnected()) {
            *error = "the accessibility bus does not take connections: " + bus_->lastError().message().toStdString();
            return false;
        }
        return true;
    }

    // The root of the application whose process is pid: as the registry lists it, or else where
    // the application serves it on the bus. The registry is the desktop's, not ours: one that
    // went away and was started afresh knows none of the applications that came before.
    std::optional<std::pair<QString, QString>> application(qint64 pid) {
        const QString root = "/org/a11y/atspi/accessible/root";
        auto ours = [&](const QString& service) {
            const auto owner = bus_->interface()->servicePid(service);
            return owner.isValid() && owner.value() == pid;
        };
        for (const auto& [service, path] : children("org.a11y.atspi.Registry", root))
            if (ours(service)) return std::make_pair(service, path);
        const QDBusReply<QStringList> names = bus_->interface()->registeredServiceNames();
        if (names.isValid())
            for (const QString& service : names.value())
                if (service.startsWith(':') && ours(service)) return std::make_pair(service, root);
        return std::nullopt;
    }

    // The whole tree under the object; error() tells whether any of it could not be read.
    Node tree(const QString& service, const QString& path) {
        error_.clear();
        return read(service, path);
    }
    const std::string& error() const { return error_; }

    // The object's first action, as a user's "activate" on it does.
    bool doAction(const Node& n) {
        return call(n.service, n.path, "org.a11y.atspi.Action", "DoAction", {0}).toBool();
    }

private:
    Node read(const QString& service, const QString& path) {
        Node n;
        n.service = service;
        n.path = path;
        n.role = call(service, path, "org.a11y.atspi.Accessible", "GetRoleName").toString().toStdString();
        const QVariant name = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                                   {QString("org.a11y.atspi.Accessible"), QString("Name")});
        n.name = name.value<QDBusVariant>().variant().toString().toStdString();
        const QVariant state = call(service, path, "org.a11y.atspi.Accessible", "GetState");
        const QList<uint> bits = qdbus_cast<QList<uint>>(state.value<QDBusArgument>());
        auto bit = [&](int b) { return bits.size() > b / 32 && (bits[b / 32] >> (b % 32)) & 1u; };
        n.showing = bit(kSpiStateShowing);
        n.visible = bit(kSpiStateVisible);
        for (const auto& [s, p] : children(service, path)) n.children.push_back(read(s, p));
        return n;
    }

    QVariant call(const QString& service, const QString& path, const QString& iface, const QString& method,
                  const QList<QVariant>& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
        m.setArguments(args);
        const QDBusMessage reply = bus_->call(m, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            if (error_.empty())
                error_ = method.toStdString() + " on " + path.toStdString() + ": " + reply.errorMessage().toStdString();
            return {};
        }
        return reply.arguments().at(0);
    }

    std::vector<std::pair<QString, QString>> children(const QString& service, const QString& path) {
        std::vector<std::pair<QString, QString>> refs;
        const QVariant v = call(service, path, "org.a11y.atspi.Accessible", "GetChildren");
        if (!v.canConvert<QDBusArgument>()) return refs;
        const QDBusArgument arg = v.value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QString s;
            QDBusObjectPath p;
            arg.beginStructure();
            arg >> s >> p;
            arg.endStructure();
            refs.emplace_back(s, p.path());
        }
        arg.endArray();
        return refs;
    }

    std::unique_ptr<QDBusConnection> bus_;
    std::string error_;
};

// What a user can operate, and so what must be heard by name.
bool IsControl(const Node& n) {
    for (const char* role : {"push button", "check box", "radio button", "combo box", "text", "list", "slider", "page tab"})
        if (n.role == role) return true;
    return false;
}

// A control as a screen reader names it, under its group (empty: outside every group).
struct Heard {
    std::string group;
    std::string role;
    std::string name;
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Heard& h) { return os << h.group << " / " << h.role << " '" << h.name << "'"; }

// The controls of the subtree in the tree's order, each with the caption of the group it is in.
// The line a combo box edits in is the combo box's own part: focus stays with the combo box,
// which carries the name. A list's items are its lines, read as the list's content.
std::vector<Heard> ControlsIn(const Node& root) {
    std::vector<Heard> heard;
    std::function<void(const Node&, const std::string&)> walk = [&](const Node& n, const std::string& group) {
        if (IsControl(n)) heard.push_back({group, n.role, n.name});
        if (n.role == "combo box" || n.role == "list") return;
        for (const Node& c : n.children) {
            // The tab row's scroll arrows are the tab bar's own, and never there: the tabs fit.
            if (n.role == "page tab list" && c.role != "page tab") continue;
            walk(c, n.role == "panel" ? n.name : group);
        }
    };
    walk(root, "");
    return heard;
}

class ScreenReader : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path work = tmp.path() / "work";
    std::unique_ptr<ChildProcess> app;
    AccessibilityBus bus;
    QString service, rootPath;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(bus.connect(&error)) << error;
        fs::create_directories(work);
        // The serial port chosen, so that every control of the connection group is there to hear.
        std::ofstream(work / "Config.ini", std::ios::binary) << "Interface=2\r\nBaudRateConnect=2\r\nAdrConn=250\r\nPort=ttyS0\r\n";
        app = std::make_unique<ChildProcess>(
            PP_CONF_BINARY,
            ChildProcess::Setup{{},
                                ChildEnvironment({"QT_QPA_PLATFORM=xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                                                  "XDG_CONFIG_HOME=" + (tmp.path() / "xdg").string(),
                                                  "HOME=" + (tmp.path() / "home").string(),
                                                  // libxkbcommon-x11 hands strndup an unterminated buffer, well
                                                  // within its length; how the program ends is other tests' concern.
                                                  "ASAN_OPTIONS=detect_leaks=0:strict_string_checks=0"},
                                                 {"PP_EXTRA_PORTS"}),
                                {ChildProcess::Stream::Null}, {ChildProcess::Stream::Null},
                                {ChildProcess::Stream::File, (tmp.path() / "stderr.txt").string()}, work.string()});
        ASSERT_TRUE(app->started());
        // The window is up once its application is known to the registry with both tabs in it.
        ASSERT_TRUE(waitFor([&](const Node& root) { return Find(root, "page tab", "Настройки") != nullptr; }))
            << "pp_conf's window never reached the accessibility bus"
            << (rootPath.isEmpty() ? " (the registry does not know it)" : " (its tree is incomplete)") << "; last error: " << bus.error()
            << "; pp_conf " << (app->pid() > 0 ? "runs" : "has ended") << ", its errors:\n"
            << ReadAll(tmp.path() / "stderr.txt");
    }

    void TearDown() override {
        if (!app) return;
        app->signal(SIGTERM);
        app->waitExit(10000);
    }

    Node tree() { return bus.tree(service, rootPath); }

    // Reads the tree again until it satisfies done, for up to 20 s.
    bool waitFor(const std::function<bool(const Node&)>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (rootPath.isEmpty())
                if (auto found = bus.application(app->pid())) std::tie(service, rootPath) = *found;
            if (!rootPath.isEmpty()) {
                const Node root = tree();
                if (bus.error().empty() && done(root)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The pages under the tab row, in the tabs' order, found by a group each holds; nullptr for
    // one not found.
    std::vector<const Node*> pages(const Node& root) {
        const char* const groups[] = {"Выбор интерфейса", "Дополнительные настройки", "Заключение"};
        std::vector<const Node*> found(std::size(groups), nullptr);
        ForEach(root, [&](const Node& n, const Node*) {
            if (n.role != "layered pane") return;
            for (const Node& page : n.children)
                for (size_t i = 0; i < std::size(groups); ++i)
                    if (Find(page, "panel", groups[i])) found[i] = &page;
        });
        return found;
    }

    // What holds in every tab's state: the tab shown and every control on it showing, nothing
    // of the other tabs showing, the labels beneath the tab row never showing, and nothing
    // showing inside something that is not.
    void expectOnlyTheShownTabShowing(const Node& root, size_t shownIndex) {
        SCOPED_TRACE(Dump(root));
        const std::vector<const Node*> all = pages(root);
        for (const Node* page : all) ASSERT_NE(page, nullptr);
        const Node& shown = *all[shownIndex];
        for (size_t i = 0; i < all.size(); ++i) {
            if (i == shownIndex) continue;
            ForEach(*all[i], [](const Node& n, const Node*) {
                EXPECT_FALSE(n.showing) << n.role << " '" << n.name << "' on a hidden tab";
                EXPECT_FALSE(n.visible) << n.role << " '" << n.name << "' on a hidden tab";
            });
        }
        EXPECT_TRUE(shown.showing);
        for (const Heard& h : ControlsIn(shown)) {
            const Node* n = Find(shown, h.role, h.name);
            ASSERT_NE(n, nullptr) << h;
            EXPECT_TRUE(n->showing) << h;
        }
        const Node& window = root.children.at(0);
        int beneath = 0;
        for (const Node& n : window.children) {
            if (n.role != "label") continue;
            ++beneath;
            EXPECT_FALSE(n.showing) << "label '" << n.name << "' beneath the tab row";
            EXPECT_FALSE(n.visible) << "label '" << n.name << "' beneath the tab row";
        }
        EXPECT_EQ(beneath, 4);
        ForEach(root, [](const Node& n, const Node* parent) {
            if (parent && n.showing) {
                EXPECT_TRUE(parent->showing) << n.role << " '" << n.name << "' in " << parent->role;
            }
        });
    }
};

// Every control by its caption: the label above or beside it, else its group's caption; the
// combo boxes by their captions, not by the value they show; the log by a name of its own.
TEST_F(ScreenReader, HearsEveryControlByItsCaption) {
    const Node root = tree();
    ASSERT_EQ(bus.error(), "");
    const std::vector<Heard> expected = {
        {"Выбор интерфейса", "combo box", "Интерфейс"},
        {"Выбор интерфейса", "combo box", "Скорость"},
        {"Выбор интерфейса", "combo box", "Порт"},
        {"Выбор интерфейса", "text", "Адрес датчика"},
        {"Выбор интерфейса", "push button", "Подключится"},
        {"Ошибки", "text", "Ошибки"},
        {"RS485", "text", "Адрес"},
        {"RS485", "combo box", "Скорость"},
        {"Расстояние", "slider", "Расстояние"},
        {"Режим подсчета", "check box", "Обменять Вход/Выход"},
        {"Режим подсчета", "check box", "Не подсчит. отк/закр дв."},
        {"Режим подсчета", "check box", "Разделять Вход/Выход"},
        {"Дополнительные настройки", "check box", "Включить индикацию"},
        {"Дополнительные настройки", "radio button", "концевик замкнут"},
        {"Дополнительные настройки", "radio button", "концевик разомкнут"},
        {"", "push button", "По умолчанию"},
        {"", "push button", "Записать настройки"},
        {"Проверка двери", "text", "Транспортное средство"},
        {"Проверка двери", "text", "Дверь"},
        {"Проверка двери", "text", "Проходов в каждую сторону"},
        {"Проверка двери", "push button", "Начать"},
        {"Проверка двери", "push button", "Счёт в рейсе"},
        {"Проходы", "push button", "Готово"},
        {"Проходы", "push button", "Вошёл"},
        {"Проходы", "push button", "Вышел"},
        {"Проходы", "push button", "Отменить"},
        {"Заключение", "push button", "Сохранить отчёт"},
        {"", "page tab", "Состояние"},
        {"", "page tab", "Настройки"},
        {"", "page tab", "Проверка"},
        {"", "list", "Журнал"},
    };
    const std::vector<Heard> heard = ControlsIn(root);
    EXPECT_EQ(heard, expected) << Dump(root);
}

TEST_F(ScreenReader, ReportsShowingOnlyWhatTheShownTabHolds) {
    Node root = tree();
    ASSERT_EQ(bus.error(), "");
    {
        SCOPED_TRACE("the status tab shown");
        expectOnlyTheShownTabShowing(root, 0);
    }
    // Each other tab chosen as a screen reader's user does: the tab's own action.
    for (const auto& [index, name] : {std::pair<size_t, const char*>{1, "Настройки"}, {2, "Проверка"}}) {
        SCOPED_TRACE(name);
        const Node* tab = Find(root, "page tab", name);
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(bus.doAction(*tab)) << bus.error();
        ASSERT_TRUE(waitFor([&, index = index](const Node& r) {
            const std::vector<const Node*> shown = pages(r);
            return shown[index] && shown[index]->showing;
        })) << Dump(tree());
        root = tree();
        ASSERT_EQ(bus.error(), "");
        expectOnlyTheShownTabShowing(root, index);
    }
}

}  // namespace

// Without a window of its own: the process under test is pp_conf, this one only asks the bus.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
