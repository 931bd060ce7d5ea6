#include "links/RemoteAddress.h"

#include <algorithm>
#include <cctype>

namespace links {

namespace {

constexpr std::string_view kRaw = "tcp://";
constexpr std::string_view kRfc2217 = "rfc2217://";

bool StartsWithNoCase(const std::string& s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// Letters, digits, dots, hyphens, underscores: a host name or an IPv4 address; nothing that a
// resolver could take for something else.
bool HostName(const std::string& h) {
    return !h.empty() && h.size() <= 253 && std::all_of(h.begin(), h.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

bool Ipv6(const std::string& h) {
    return !h.empty() && h.size() <= 45 && std::all_of(h.begin(), h.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    });
}

}  // namespace

bool IsRemotePortName(const std::string& name) { return StartsWithNoCase(name, kRaw) || StartsWithNoCase(name, kRfc2217); }

std::optional<RemoteAddress> ParseRemoteAddress(const std::string& name) {
    RemoteAddress a;
    std::string rest;
    if (StartsWithNoCase(name, kRaw)) {
        rest = name.substr(kRaw.size());
    } else if (StartsWithNoCase(name, kRfc2217)) {
        a.protocol = RemoteAddress::Protocol::Rfc2217;
        rest = name.substr(kRfc2217.size());
    } else {
        return std::nullopt;
    }
    size_t colon;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        // The closing bracket must be followed at once by a colon, so a bracketed host with no
        // port, or with anything between the bracket and the colon, is refused.
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
        a.host = rest.substr(1, close - 1);
        if (!Ipv6(a.host)) return std::nullopt;
        colon = close + 1;
    } else {
        // rfind takes the last colon, so an unbracketed IPv6 host keeps colons in its host part,
        // and HostName refuses it.
        colon = rest.rfind(':');
        if (colon == std::string::npos) return std::nullopt;
        a.host = rest.substr(0, colon);
        if (!HostName(a.host)) return std::nullopt;
    }
    a.port = rest.substr(colon + 1);
    if (a.port.empty() || a.port.size() > 5 ||
        !std::all_of(a.port.begin(), a.port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    // Five digits at most, so stol cannot overflow here; 99999 gets this far and the range test
    // then refuses it.
    const long number = std::stol(a.port);
    if (number < 1 || number > 65535) return std::nullopt;
    // Normalises a port written as 00080 to 80.
    a.port = std::to_string(number);
    return a;
}

}  // namespace links
