// Text for the Windows console: UTF-8 turned into UTF-16 whole characters at a time, whatever
// the pieces it is written in, and nothing that is no UTF-8 let through as something else.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli/Utf16Console.h"

namespace {

struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

TEST(Utf8ToUtf16, WholeTextTable) {
    const std::vector<Case> cases = {
        {"ascii", "address 1", u"address 1"},
        {"russian", "Устройство работает нормально.", u"Устройство работает нормально."},
        {"stand-in of a control byte", "TRQS\xE2\x90\x8A", u"TRQS\u240A"},
        {"outside the basic plane", "\xF0\x9F\x98\x80!", u"\U0001F600!"},
        {"a byte that begins nothing", "a\xFFz", u"a\uFFFDz"},
        {"a lone continuation", "a\x80z", u"a\uFFFDz"},
        {"over-long form of '/'", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"over-long three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"a surrogate written out", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short inside", "\xD0x", u"\uFFFDx"},
        {"cut short at the end", "ok\xE2\x90", u"ok\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(cli::Utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

TEST(Utf8ToUtf16, ACutTailIsLeftForLaterWhenAsked) {
    size_t used = 0;
    EXPECT_EQ(cli::Utf8ToUtf16("да\xD0", &used), u"да");
    EXPECT_EQ(used, 4u);
    // A tail that can no longer become a character is not held back.
    EXPECT_EQ(cli::Utf8ToUtf16("a\xD0z", &used), u"a\uFFFDz");
    EXPECT_EQ(used, 3u);
}

// The console as a list of the writes it was given.
struct Console {
    std::vector<std::u16string> writes;
    cli::Utf16Console buf{[this](const std::u16string& t) {
        writes.push_back(t);
        return true;
    }};
    std::ostream out{&buf};
    std::u16string all() const {
        std::u16string s;
        for (const auto& w : writes) s += w;
        return s;
    }
};

TEST(Utf16Console, ACharacterSplitBetweenWritesComesOutWhole) {
    Console c;
    const std::string text = "счёт\n";
    // Every byte on its own and flushed, as an unbuffered stream hands them over.
    for (char ch : text) c.out.put(ch).flush();
    EXPECT_EQ(c.all(), u"счёт\n");
    for (const auto& w : c.writes)
        for (char16_t ch : w) EXPECT_NE(ch, u'\uFFFD');
}

TEST(Utf16Console, ALineGoesOutAtItsEndAndTheRestAtAFlush) {
    Console c;
    c.out << "вход 3\nвыход";
    ASSERT_EQ(c.writes.size(), 1u);
    EXPECT_EQ(c.writes[0], u"вход 3\n");
    c.out << " 1" << std::flush;
    EXPECT_EQ(c.all(), u"вход 3\nвыход 1");
}

TEST(Utf16Console, ACutCharacterLeftAtTheEndShowsAsReplacement) {
    std::u16string shown;
    {
        cli::Utf16Console buf([&](const std::u16string& t) {
            shown += t;
            return true;
        });
        std::ostream out(&buf);
        out << "конец\xD0" << std::flush;
        EXPECT_EQ(shown, u"конец");
    }
    EXPECT_EQ(shown, u"конец\uFFFD");
}

TEST(Utf16Console, AConsoleThatRefusesTheTextFailsTheStream) {
    cli::Utf16Console buf([](const std::u16string&) { return false; });
    std::ostream out(&buf);
    out << "x" << std::flush;
    EXPECT_TRUE(out.bad());
}

}  // namespace
