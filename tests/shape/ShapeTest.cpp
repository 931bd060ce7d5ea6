// Keeps the layers pointing one way: the wire library knows nothing above it, the simulated
// counter stands on the wire library alone, and the links know no window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct LayerRule {
    const char* folder;
    std::vector<std::string> forbidden;  // include prefixes, or "Qt" for any Qt header
};

void PrintTo(const LayerRule& r, std::ostream* os) { *os << r.folder; }

bool IsQtHeader(const std::string& header) {
    // <QWidget>, <QtCore/...>, "qobject.h"-style headers all start with a Q or q + t.
    return std::regex_match(header, std::regex(R"(Q[A-Za-z]+(/.*)?|Qt[A-Za-z]*/.*|q[a-z]+\.h)"));
}

// Every "#include" of every source file below a folder, as "file:line: header".
std::vector<std::string> Offences(const LayerRule& rule) {
    static const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<std::string> found;
    const fs::path root = fs::path(PP_SOURCE_DIR) / rule.folder;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string header = m[1];
            for (const std::string& bad : rule.forbidden) {
                const bool hit = bad == "Qt" ? IsQtHeader(header) : header.rfind(bad, 0) == 0;
                if (hit) found.push_back(entry.path().string() + ":" + std::to_string(n) + ": " + header);
            }
        }
    }
    return found;
}

class Layers : public ::testing::TestWithParam<LayerRule> {};

TEST_P(Layers, IncludeNothingFromAbove) {
    const std::vector<std::string> offences = Offences(GetParam());
    std::string list;
    for (const std::string& o : offences) list += "\n  " + o;
    EXPECT_TRUE(offences.empty()) << "includes that point the wrong way:" << list;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Layers,
    ::testing::Values(LayerRule{"protocol", {"ui/", "links/", "sim/", "cli/", "texts/", "Qt"}},
                      // The catalogues stand below both faces, on the core alone.
                      LayerRule{"texts", {"ui/", "links/", "sim/", "cli/", "Qt"}},
                      LayerRule{"sim", {"ui/", "links/", "cli/", "texts/", "Qt"}},
                      LayerRule{"links", {"ui/", "sim/", "cli/", "Qt"}},
                      // The command line is a face of its own beside the window.
                      LayerRule{"cli", {"ui/", "sim/", "Qt"}}),
    [](const auto& info) { return std::string(info.param.folder); });

TEST(Layers, QtHeadersAreRecognised) {
    for (const char* h : {"QWidget", "QtCore/QObject", "QSocketNotifier"}) EXPECT_TRUE(IsQtHeader(h)) << h;
    for (const char* h : {"queue", "protocol/Frames.h", "termios.h"}) EXPECT_FALSE(IsQtHeader(h)) << h;
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    std::string item;
    for (char c : list + "|") {
        if (c == '|') {
            if (!item.empty()) out.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return out;
}

TEST(Layers, TheWireLibraryLinksNothingButTheStandardLibrary) {
    EXPECT_EQ(Split(PP_PROTOCOL_LINKS), std::vector<std::string>{});
}

TEST(Layers, TheSimulatedCounterLinksTheWireLibraryAlone) {
    for (const std::string& lib : Split(PP_SIM_LINKS))
        EXPECT_TRUE(lib == "pp_protocol" || lib == "Threads::Threads") << lib;
}

}  // namespace
