// The project's own sources as the shape checks read them: every .h and .cpp below a folder,
// named relative to the source tree, and the project headers each one includes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace shape {

struct SourceLine {
    std::string file;  // relative to the source tree, with '/'
    int number = 0;
    std::string text;
};

inline std::string Relative(const std::filesystem::path& p) {
    return std::filesystem::path(p).lexically_relative(PP_SOURCE_DIR).generic_string();
}

// Every line of every .h/.cpp below folder (relative to the source tree), in a stable order.
inline std::vector<SourceLine> Lines(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(PP_SOURCE_DIR) / folder)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<SourceLine> lines;
    for (const fs::path& f : files) {
        std::ifstream in(f);
        std::string text;
        for (int n = 1; std::getline(in, text); ++n) lines.push_back({Relative(f), n, text});
    }
    return lines;
}

// The header an #include line names; empty for any other line.
inline std::string IncludedHeader(const std::string& line) {
    static const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::smatch m;
    return std::regex_search(line, m, include) ? m[1].str() : std::string();
}

// The folder of a file or header path: "ui/qt/main.cpp" -> "ui/qt"; "" for a bare name.
inline std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The per-system folders, wherever they stand.
inline bool IsPerSystemFolderName(const std::string& name) {
    static const std::set<std::string> perSystem{"linux", "posix", "windows", "win32"};
    return perSystem.count(name) > 0;
}

// Files in a per-system folder and the programs' entries may choose by system; nothing else.
inline bool MayChooseSystem(const std::string& file) {
    std::string part;
    for (char c : file) {
        if (c != '/') {
            part += c;
            continue;
        }
        if (IsPerSystemFolderName(part)) return true;
        part.clear();
    }
    return file == "main.cpp" || file.ends_with("/main.cpp");
}

}  // namespace shape
