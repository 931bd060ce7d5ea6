/*
 * Reads the remote port names kept in a file beside the configuration file, one name per line.
 * Blank lines and lines starting with # are skipped, and spaces, tabs and carriage returns around
 * a name are trimmed. Only names that ParseRemoteAddress accepts are kept, each only the first
 * time it appears, in file order. A file that cannot be opened gives an empty list.
 */
#include "links/RemotePortsFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "links/RemoteAddress.h"

namespace links {

namespace {
// More than any list of ports a person writes; a stray big file is not read to its end.
constexpr size_t kMostLines = 4096;
constexpr size_t kLongestLine = 1024;
}  // namespace

std::string RemotePortsFileBeside(const std::string& configIniPath) {
    return (std::filesystem::path(configIniPath).parent_path() / kRemotePortsFileName).string();
}

std::vector<std::string> ReadRemotePortsFile(const std::string& path) {
    std::vector<std::string> ports;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    for (size_t n = 0; n < kMostLines && std::getline(in, line); ++n) {
        // An over-long line is skipped but still counts toward kMostLines.
        if (line.size() > kLongestLine) continue;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const size_t last = line.find_last_not_of(" \t\r");
        const std::string name = line.substr(first, last - first + 1);
        if (!ParseRemoteAddress(name)) continue;
        if (std::find(ports.begin(), ports.end(), name) == ports.end()) ports.push_back(name);
    }
    return ports;
}

}  // namespace links
