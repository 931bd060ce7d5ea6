// The compiled catalogues: each whole, the lookup's fallbacks and the placeholders.
#include <gtest/gtest.h>

#include "protocol/CounterClient.h"
#include "texts/Failure.h"
#include "texts/Texts.h"

namespace {

using texts::Msg;

// Every catalogue has a text for every message, no message beyond the list, and the same
// placeholders as the English text: the check a translator runs before sending a catalogue.
TEST(Catalogues, EveryCatalogueHasEveryMessage) {
    ASSERT_FALSE(texts::Languages().empty());
    for (const std::string& code : texts::Languages()) {
        std::string list;
        for (const std::string& p : texts::CatalogueProblems(code)) list += "\n  " + p;
        EXPECT_TRUE(list.empty()) << code << ".po:" << list;
    }
}

// A failed exchange: words from the catalogue for people, the English ones as they always were;
// scripts read the core's name for it, the same in every language.
TEST(Catalogues, AFailedExchangeIsPutInWordsOfTheLanguage) {
    for (const proto::Failure f :
         {proto::Failure::NoAnswer, proto::Failure::ShortAnswer, proto::Failure::Rejected, proto::Failure::OtherAnswer}) {
        SCOPED_TRACE(proto::FailureName(f));
        {
            texts::LanguageScope english("en");
            EXPECT_EQ(texts::FailureText(f), proto::FailureName(f));
        }
        texts::LanguageScope russian("ru");
        EXPECT_NE(texts::FailureText(f), proto::FailureName(f));
        EXPECT_FALSE(texts::FailureText(f).empty());
    }
    EXPECT_EQ(texts::TextIn("ru", Msg::FailureNoAnswer), "нет ответа");
}

TEST(Catalogues, RussianAndEnglishAreBuiltIn) {
    EXPECT_TRUE(texts::IsLanguage("ru"));
    EXPECT_TRUE(texts::IsLanguage("en"));
    EXPECT_FALSE(texts::IsLanguage(""));
    EXPECT_FALSE(texts::IsLanguage("ru_RU"));
    EXPECT_EQ(texts::TextIn("ru", Msg::ButtonConnectDesigned), "Подключится");
    EXPECT_EQ(texts::TextIn("en", Msg::ButtonConnectDesigned), "Connect");
    EXPECT_EQ(texts::TextIn("en", Msg::TabStatus), "Status");
}

TEST(Catalogues, TheCurrentLanguageFollowsTheChoiceAndItsScope) {
    texts::LanguageScope outer("ru");
    EXPECT_EQ(texts::Text(Msg::TabSettings), "Настройки");
    {
        texts::LanguageScope inner("en");
        EXPECT_EQ(texts::Text(Msg::TabSettings), "Settings");
        texts::UseLanguage("xx");  // unknown: nothing changes
        EXPECT_EQ(texts::CurrentLanguage(), "en");
    }
    EXPECT_EQ(texts::CurrentLanguage(), "ru");
    EXPECT_EQ(texts::TextIn("xx", Msg::TabSettings), "Settings");  // no such catalogue: English
}

TEST(Catalogues, PlaceholdersAreFilledByNumberInAnyOrder) {
    struct Case {
        const char* text;
        const char* filled;
    };
    for (const Case& c : {Case{"{1} из {2}", "a из b"}, Case{"{2} of {1}", "b of a"}, Case{"{1}{1}", "aa"},
                          Case{"{3} and {0} and {x} and {", "{3} and {0} and {x} and {"}, Case{"", ""}})
        EXPECT_EQ(texts::Format(c.text, {"a", "b"}), c.filled) << c.text;
    texts::LanguageScope ru("ru");
    EXPECT_EQ(texts::Text(Msg::LogCounterSerialNumber, {"1234"}), "Серийный номер модуля: 1234");
}

}  // namespace
