// The file's format; reading and writing the file itself is in each system's half
// (ui/linux/ConfigIniFile.cpp, ui/windows/ConfigIniFile.cpp).
#include "ConfigIni.h"

#include <vector>

namespace ui {

namespace {

constexpr size_t kLineMax = kConfigLineBuffer - 1;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The first four lines as a 32-byte line buffer yields them: up to 31 bytes, or through the
// first line feed; the fourth through its line feed whatever its length. As text a line ends
// at its first zero byte.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (lines.size() < kConfigLines && pos < bytes.size()) {
        const size_t max = lines.size() + 1 == kConfigLines ? bytes.size() : kLineMax;
        size_t n = 0;
        while (n < max && pos + n < bytes.size()) {
            if (bytes[pos + n++] == '\n') break;
        }
        std::string_view line = bytes.substr(pos, n);
        line = line.substr(0, line.find('\0'));
        lines.push_back(line);
        pos += n;
    }
    return lines;
}

// "<key>=" then a signed decimal, blanks before it allowed; the low 8 bits of its value.
std::optional<uint8_t> ReadNumber(std::string_view line, std::string_view key) {
    if (!line.starts_with(key)) return std::nullopt;
    size_t i = key.size();
    while (i < line.size() && IsSpace(line[i])) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    unsigned low = 0;
    size_t digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits)
        low = (low * 10 + static_cast<unsigned>(line[i] - '0')) & 0xFFu;
    if (digits == 0) return std::nullopt;
    if (negative) low = (0x100u - low) & 0xFFu;
    return static_cast<uint8_t>(low);
}

std::optional<std::string> ReadPort(std::string_view line) {
    constexpr std::string_view key = "Port=";
    if (!line.starts_with(key)) return std::nullopt;
    size_t end = key.size();
    while (end < line.size() && !IsSpace(line[end])) ++end;
    const size_t length = end - key.size();
    if (length == 0 || length > kConfigPortMax) return std::nullopt;
    return std::string(line.substr(key.size(), length));
}

}  // namespace

ConfigIniValues ParseConfigIni(std::string_view bytes) {
    const std::vector<std::string_view> lines = SplitLines(bytes);
    auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string_view{}; };
    ConfigIniValues v;
    v.interfaceIndex = ReadNumber(line(0), "Interface=");
    v.baudRateIndex = ReadNumber(line(1), "BaudRateConnect=");
    v.address = ReadNumber(line(2), "AdrConn=");
    v.port = ReadPort(line(3));
    return v;
}

std::string FormatConfigIni(int interfaceIndex, int baudRateIndex, int address, std::string_view port) {
    std::string s;
    s += "Interface=" + std::to_string(interfaceIndex) + "\r\n";
    s += "BaudRateConnect=" + std::to_string(baudRateIndex) + "\r\n";
    s += "AdrConn=" + std::to_string(address) + "\r\n";
    s += "Port=";
    s += port;
    s += "\r\n";
    return s;
}

bool WriteConfigIni(const std::string& path, std::string_view content) {
    std::optional<PendingConfigIni> file = PendingConfigIni::Create(path);
    return file && file->commit(content);
}

}  // namespace ui
