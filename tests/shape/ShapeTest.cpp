// Keeps the layers pointing one way: the wire library knows nothing above it, the simulated
// counter stands on the wire library alone, and the links know no window. Every layer includes
// only what the design lets it, a portable file no system's own header, and no folders
// include each other round in a circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Sources.h"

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
                      // The acceptance report stands below both faces, on the core and the texts.
                      LayerRule{"report", {"ui/", "links/", "sim/", "cli/", "Qt"}},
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

// The wire library could go to integrators as it is: which interfaces the window lists and
// which converters serve them is the faces' and the links' business.
TEST(Layers, TheWireLibraryNamesNoWindowItemOrConverter) {
    const char* const names[] = {"\"USB\"", "\"RS485(MV)\"", "\"RS485(COM)\"", "\"Kelvarion\"", "\"FT232R USB UART\"",
                                 "\"RS485\"", "cbInterface"};
    std::string found;
    for (const shape::SourceLine& l : shape::Lines("protocol"))
        for (const char* name : names)
            if (l.text.find(name) != std::string::npos) found += "\n  " + l.file + ":" + std::to_string(l.number) + ": " + name;
    EXPECT_TRUE(found.empty()) << "window items or converters named in protocol/:" << found;
}

TEST(Layers, TheSimulatedCounterLinksTheWireLibraryAlone) {
    for (const std::string& lib : Split(PP_SIM_LINKS))
        EXPECT_TRUE(lib == "pp_protocol" || lib == "Threads::Threads") << lib;
}

// The layer a folder belongs to: a system's own folder counts with the portable one above it
// (links/linux with links); the faces and the toolkit in ui/ are layers of their own.
std::string LayerOf(const std::string& folder) {
    const std::string parent = shape::FolderOf(folder);
    const std::string last = parent.empty() ? folder : folder.substr(parent.size() + 1);
    if (!parent.empty() && last != "win32" && shape::IsPerSystemFolderName(last)) return LayerOf(parent);
    return folder;
}

// The project's folders an include can name; anything else is a system or library header.
bool IsProjectHeader(const std::string& header) {
    const std::string top = header.substr(0, header.find('/'));
    return header.find('/') != std::string::npos &&
           (top == "protocol" || top == "texts" || top == "report" || top == "links" || top == "sim" || top == "ui" ||
            top == "cli" ||
            top == "tests");
}

// What each layer may include of the project, as the design draws it (the generated version
// header is no layer and may be included anywhere).
struct Direction {
    std::vector<std::string> mayInclude;
    bool qt = false;
};

const std::map<std::string, Direction>& Directions() {
    static const std::map<std::string, Direction> d{
        {"protocol", {{"protocol"}}},
        // The catalogues put the core's codes in words for both faces.
        {"texts", {{"protocol", "texts"}}},
        {"links", {{"protocol", "links"}}},
        {"report", {{"protocol", "texts", "report"}}},
        {"sim", {{"protocol", "sim"}}},
        {"ui/toolkit", {{"ui/toolkit"}}},
        {"ui", {{"protocol", "texts", "report", "links", "ui/toolkit", "ui"}}},
        {"ui/qt", {{"protocol", "texts", "report", "links", "ui/toolkit", "ui", "ui/qt"}, true}},
        {"ui/win32", {{"protocol", "texts", "report", "links", "ui/toolkit", "ui", "ui/win32"}}},
        {"cli", {{"protocol", "texts", "report", "links", "cli"}}},
    };
    return d;
}

const char* const kProductFolders[] = {"protocol", "texts", "report", "links", "sim", "ui", "cli"};

TEST(Layers, FoldersOfASystemCountWithTheirLayer) {
    const std::pair<const char*, const char*> cases[] = {
        {"links/linux", "links"},   {"links/posix", "links"}, {"ui/windows", "ui"}, {"cli/windows", "cli"},
        {"texts/windows", "texts"},
        {"ui/win32", "ui/win32"},   {"ui/qt", "ui/qt"},       {"ui/toolkit", "ui/toolkit"},
        {"protocol", "protocol"},   {"links", "links"},
    };
    for (const auto& [folder, layer] : cases) EXPECT_EQ(LayerOf(folder), layer) << folder;
}

TEST(Layers, IncludeOnlyWhatTheDesignLetsThem) {
    std::string wrong;
    for (const char* folder : kProductFolders) {
        for (const shape::SourceLine& l : shape::Lines(folder)) {
            const std::string header = shape::IncludedHeader(l.text);
            if (header.empty()) continue;
            const std::string layer = LayerOf(shape::FolderOf(l.file));
            const auto rule = Directions().find(layer);
            if (rule == Directions().end()) {
                wrong += "\n  " + l.file + ": a folder the design does not place (" + layer + ")";
                break;
            }
            const std::string where = l.file + ":" + std::to_string(l.number) + ": " + header;
            if (IsQtHeader(header) && !rule->second.qt) wrong += "\n  " + where + " (Qt)";
            if (!IsProjectHeader(header)) continue;
            const std::string to = LayerOf(shape::FolderOf(header));
            const auto& may = rule->second.mayInclude;
            if (std::find(may.begin(), may.end(), to) == may.end()) wrong += "\n  " + where + " (" + layer + " -> " + to + ")";
        }
    }
    EXPECT_TRUE(wrong.empty()) << "includes against the layers' directions:" << wrong;
}

TEST(Layers, PortableFilesIncludeNoSystemsOwnHeader) {
    std::string wrong;
    for (const char* folder : kProductFolders) {
        for (const shape::SourceLine& l : shape::Lines(folder)) {
            const std::string header = shape::IncludedHeader(l.text);
            if (header.empty() || !IsProjectHeader(header) || shape::MayChooseSystem(l.file)) continue;
            if (shape::MayChooseSystem(header))
                wrong += "\n  " + l.file + ":" + std::to_string(l.number) + ": " + header;
        }
    }
    EXPECT_TRUE(wrong.empty()) << "portable files that include a system's own header:" << wrong;
}

// A circle in the graph, as "a -> b -> a"; empty when there is none.
std::string FindCycle(const std::map<std::string, std::set<std::string>>& edges) {
    std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
    std::vector<std::string> path;
    std::string cycle;
    std::function<bool(const std::string&)> visit = [&](const std::string& node) {
        state[node] = 1;
        path.push_back(node);
        if (const auto out = edges.find(node); out != edges.end()) {
            for (const std::string& next : out->second) {
                if (state[next] == 1) {
                    for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) cycle += *it + " -> ";
                    cycle += next;
                    return true;
                }
                if (state[next] == 0 && visit(next)) return true;
            }
        }
        path.pop_back();
        state[node] = 2;
        return false;
    };
    for (const auto& [node, out] : edges)
        if (state[node] == 0 && visit(node)) break;
    return cycle;
}

TEST(Layers, ACircleOfFoldersIsFound) {
    EXPECT_EQ(FindCycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}}), "a -> b -> c -> a");
    EXPECT_EQ(FindCycle({{"x", {"a"}}, {"a", {"b"}}, {"b", {"a"}}}), "a -> b -> a");
    EXPECT_EQ(FindCycle({{"a", {"b", "c"}}, {"b", {"c"}}, {"c", {}}}), "");
}

TEST(Layers, NoFoldersIncludeEachOtherInACircle) {
    std::map<std::string, std::set<std::string>> edges;
    for (const char* folder : kProductFolders) {
        for (const shape::SourceLine& l : shape::Lines(folder)) {
            const std::string header = shape::IncludedHeader(l.text);
            if (header.empty() || !IsProjectHeader(header)) continue;
            const std::string from = shape::FolderOf(l.file), to = shape::FolderOf(header);
            if (from != to) edges[from].insert(to);
        }
    }
    EXPECT_EQ(FindCycle(edges), "");
}

}  // namespace
