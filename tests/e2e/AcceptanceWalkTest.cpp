// The acceptance tab end to end: the real window on Qt's offscreen platform, connected to pp_sim
// on a pseudo-terminal, with the simulator playing the fitter's walk. The verdict on screen
// must agree with what the simulator says it counted.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <map>
#include <sstream>

#include "tests/e2e/QtWindowOnSim.h"
#include "texts/Texts.h"

namespace {

using namespace testing_support;
using texts::Msg;
using texts::Text;

// "walk done address 250 way in passes 5 missed 1 ..." as name → value.
std::map<std::string, std::string> WalkFigures(const std::string& line) {
    std::map<std::string, std::string> figures;
    std::istringstream words(line.substr(std::string("walk done").size()));
    std::string name, value;
    while (words >> name >> value) figures[name] = value;
    return figures;
}

struct Case {
    const char* name;
    std::vector<std::string> simArgs;
    Msg verdict;
};

class AcceptanceWalk : public QtWindowOnSim, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        std::vector<std::string> args{"--serial", "777"};
        args.insert(args.end(), GetParam().simArgs.begin(), GetParam().simArgs.end());
        start(args);
    }

    // The simulator's line that ends a walk, while the window goes on polling.
    std::string walk(const std::string& command) {
        sim->say(command + "\n");
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (std::optional<std::string> line = sim->nextLine(10); line && line->rfind("walk done", 0) == 0) return *line;
        }
        ADD_FAILURE() << "no end of " << command;
        return {};
    }
    std::string shown(const char* label) { return get<QLabel>(label)->text().toStdString(); }

};

TEST_P(AcceptanceWalk, AWalkPlayedByTheSimulatorEndsInTheVerdictOnScreen) {
    auto* iface = get<QComboBox>("cbInterface");
    QTest::keyClick(iface, Qt::Key_Down);
    QTest::keyClick(iface, Qt::Key_Down);
    ASSERT_EQ(iface->currentText(), "RS485(COM)");
    click("btConnect");
    ASSERT_EQ(get<QAbstractButton>("btConnect")->text().toStdString(), Text(Msg::ButtonDisconnect));

    get<QTabWidget>("pcPass")->setCurrentIndex(2);
    auto* passes = get<QLineEdit>("leAccPasses");
    passes->setFocus();
    passes->selectAll();
    QTest::keyClicks(passes, "5");
    ASSERT_EQ(form->leAccPasses.text(), "5");
    click("btAccStart");
    EXPECT_EQ(shown("lbAccPrompt"), Text(Msg::PromptAccWalkIn, {"5"}));

    const auto in = WalkFigures(walk("walk in 5"));
    click("btAccNext");
    EXPECT_EQ(shown("lbAccPrompt"), Text(Msg::PromptAccWalkOut, {"5"}));
    EXPECT_EQ(shown("lbAccCountedIn"), in.at("counted"));
    const auto out = WalkFigures(walk("walk out 5"));
    click("btAccNext");

    EXPECT_EQ(shown("lbAccPrompt"), Text(Msg::PromptAccOver));
    EXPECT_EQ(shown("lbAccVerdict"), Text(GetParam().verdict));
    // The figures are the simulator's own count of what it did.
    EXPECT_EQ(shown("lbAccAskedIn"), "5");
    EXPECT_EQ(shown("lbAccAskedOut"), "5");
    EXPECT_EQ(shown("lbAccCountedIn"), in.at("counted"));
    EXPECT_EQ(shown("lbAccWrongIn"), in.at("wrong_way"));
    EXPECT_EQ(shown("lbAccCountedOut"), out.at("counted"));
    EXPECT_EQ(shown("lbAccWrongOut"), out.at("wrong_way"));
    // The window's own totals went on as before.
    EXPECT_EQ(get<QLabel>("lbIn")->text().toInt(), std::stoi(in.at("counted")) + std::stoi(out.at("wrong_way")));

    click("btAccSave");
    const std::string page = form->acceptance().savedPage();
    ASSERT_FALSE(page.empty());
    EXPECT_TRUE(std::filesystem::exists(page));
    EXPECT_TRUE(get<ui::qt::LogView>("memoInfo")->text().contains(QString::fromStdString(Text(Msg::LogAccSaved, {page}))));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_TRUE(window->grabTab(2, QString(PP_BUILD_DIR "/walk-acceptance-") + GetParam().name + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Sim, AcceptanceWalk,
                         ::testing::Values(Case{"clean", {}, Msg::VerdictAccepted},
                                           // Half the passes missed: the seed makes the run repeatable.
                                           Case{"missing", {"--miss", "0.5", "--seed", "7"}, Msg::VerdictNotAccepted}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
