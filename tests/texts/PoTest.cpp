// Reading PO files as translators' tools write them.
#include <gtest/gtest.h>

#include "texts/Po.h"

namespace {

using texts::ParsePo;

TEST(Po, EntriesWithContinuationsEscapesAndComments) {
    const auto po = ParsePo(R"(# a translator's comment
msgid ""
msgstr ""
"Language: ru\n"

#. where it is shown
#: somewhere.cpp:12
msgid "Greeting"
msgstr "Здравствуй, "
"\"мир\"\\\n"

msgid "Tab"
msgstr "a\tb"
)");
    EXPECT_TRUE(po.errors.empty());
    ASSERT_EQ(po.entries.size(), 2u);  // the header is no message
    EXPECT_EQ(po.entries.at("Greeting"), "Здравствуй, \"мир\"\\\n");
    EXPECT_EQ(po.entries.at("Tab"), "a\tb");
}

// Only the last entry survives. An empty msgstr, a fuzzy flag and #~ lines each leave an entry
// out. A flag other than fuzzy, such as c-format, keeps it.
TEST(Po, UntranslatedFuzzyAndObsoleteEntriesAreLeftOut) {
    const auto po = ParsePo(R"(msgid "Empty"
msgstr ""

#, fuzzy
msgid "Guess"
msgstr "maybe"

#~ msgid "Old"
#~ msgstr "gone"

#, c-format
msgid "Kept"
msgstr "yes"
)");
    EXPECT_TRUE(po.errors.empty());
    ASSERT_EQ(po.entries.size(), 1u);
    EXPECT_EQ(po.entries.at("Kept"), "yes");
}

// The same msgid appears with and without a context. The entry with a context is stored under the
// context, a \x04 byte and the msgid, so neither entry replaces the other.
TEST(Po, AContextKeepsSameWordedMessagesApart) {
    const auto po = ParsePo("msgctxt \"door\"\nmsgid \"Open\"\nmsgstr \"Открыта\"\n\nmsgid \"Open\"\nmsgstr \"Открыть\"\n");
    EXPECT_EQ(po.entries.at("Open"), "Открыть");
    EXPECT_EQ(po.entries.at(std::string("door\x04Open")), "Открыта");
}

// Lines are counted from 1. Only the first error of each text is compared, so later errors caused
// by the same broken line do not matter.
TEST(Po, BrokenLinesAreNamed) {
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c : {Case{"msgid \"A\nmsgstr \"b\"\n", "line 1: not a well-formed string"},
                          Case{"msgid \"A\"\nmsgstr \"b\" extra\"\n", "line 2: not a well-formed string"},
                          Case{"msgid \"A\"\nmsgstr \"\\q\"\n", "line 2: not a well-formed string"},
                          Case{"msgid \"A\"\nmsgstring \"b\"\n", "line 2: not a PO line"},
                          Case{"\"stray\"\n", "line 1: a string outside an entry"}}) {
        const auto po = ParsePo(c.text);
        ASSERT_FALSE(po.errors.empty()) << c.text;
        EXPECT_EQ(po.errors.front(), c.error) << c.text;
    }
}

}  // namespace
