// Qt draws some texts itself: the menu of an edit and of an editable combo box. In a Russian run
// they are Russian, from the translations the system's Qt ships; in an English run Qt's own.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include <memory>
#include <string>

#include "texts/Texts.h"
#include "ui/FormModel.h"
#include "ui/qt/FormView.h"
#include "ui/qt/QtTranslations.h"

namespace {

bool HasCyrillic(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
    return false;
}

// The texts of an edit's context menu, separators left out.
QStringList MenuTexts(QLineEdit& edit) {
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    return texts;
}

// The window's address edit and the line of its speed box, as the view makes them.
class QtOwnTexts : public ::testing::Test {
protected:
    std::vector<QLineEdit*> edits() {
        auto* address = qobject_cast<QLineEdit*>(view.widget("leAdrChange"));
        auto* speed = qobject_cast<QComboBox*>(view.widget("cbBaudRateSetup"));
        EXPECT_NE(address, nullptr);
        EXPECT_NE(speed, nullptr);
        EXPECT_NE(speed ? speed->lineEdit() : nullptr, nullptr) << "the speed box takes typing";
        return {address, speed ? speed->lineEdit() : nullptr};
    }
    ui::FormModel model;
    ui::qt::FormView view{model};
};

TEST_F(QtOwnTexts, AnEditsMenuIsRussianInARussianRun) {
    texts::LanguageScope language("ru");
    const std::unique_ptr<QTranslator> qtTexts = ui::qt::InstallQtTranslations(texts::CurrentLanguage());
    ASSERT_NE(qtTexts, nullptr) << "Qt's Russian translations (qt6-translations-l10n) are not installed";
    for (QLineEdit* edit : edits()) {
        ASSERT_NE(edit, nullptr);
        const QStringList shown = MenuTexts(*edit);
        ASSERT_GE(shown.size(), 5) << shown.join(" | ").toStdString();
        for (const QString& text : shown) EXPECT_TRUE(HasCyrillic(text)) << text.toStdString();
    }
}

TEST_F(QtOwnTexts, TakenOffAgainQtsTextsAreItsOwn) {
    {
        const std::unique_ptr<QTranslator> qtTexts = ui::qt::InstallQtTranslations("ru");
        ASSERT_NE(qtTexts, nullptr);
    }
    for (QLineEdit* edit : edits()) {
        ASSERT_NE(edit, nullptr);
        const QStringList shown = MenuTexts(*edit);
        EXPECT_TRUE(shown.filter(QStringLiteral("&Copy")).size() == 1) << shown.join(" | ").toStdString();
        for (const QString& text : shown) EXPECT_FALSE(HasCyrillic(text)) << text.toStdString();
    }
}

TEST(QtTranslations, ALanguageQtHasNoTextsForInstallsNothing) {
    EXPECT_EQ(ui::qt::InstallQtTranslations("xx"), nullptr);
}

}  // namespace
