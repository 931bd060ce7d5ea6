// Config.ini: the four connection choices kept from one run to the next.
//
//   Interface=<n>\r\n  BaudRateConnect=<n>\r\n  AdrConn=<n>\r\n  Port=<name>\r\n
//
// Lines are taken by position, each through a 32-byte line buffer as the file always was read,
// so a longer line is read in pieces and its remainder counts as the next line; the fourth, the
// last one looked at, is read up to its line break, since a port's path may be longer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

inline constexpr size_t kConfigLineBuffer = 32;  // at most 31 characters, line break included
inline constexpr size_t kConfigLines = 4;
// A port name is a device's name or, for a port listed from PP_EXTRA_PORTS outside /dev, its
// whole path; the fourth line is read whole, so the name saved is the name matched.
inline constexpr size_t kConfigPortMax = 4095;
// As much of the file as is ever looked at: three line buffers and the port line.
inline constexpr size_t kConfigReadMax = (kConfigLines - 1) * (kConfigLineBuffer - 1) + sizeof "Port=\r\n" - 1 + kConfigPortMax;

// What the file gives; a line that is missing, lacks its key or has no readable value gives
// nothing. Numbers are reduced to their low 8 bits.
struct ConfigIniValues {
    std::optional<uint8_t> interfaceIndex;
    std::optional<uint8_t> baudRateIndex;
    std::optional<uint8_t> address;
    // The run after "Port=" up to the first blank, tab or line break; a longer run than
    // kConfigPortMax, or one the read cut short, is ignored rather than cut, so it cannot
    // select a different port.
    std::optional<std::string> port;
};

ConfigIniValues ParseConfigIni(std::string_view bytes);

// The four lines, each ending in CR LF; numbers in full, signed decimal.
std::string FormatConfigIni(int interfaceIndex, int baudRateIndex, int address, std::string_view port);

// The start of the file, as much as the four line buffers can take; nullopt when it cannot be
// opened for reading or is no regular file.
std::optional<std::string> ReadConfigIni(const std::string& path);

// Writes a temporary file beside the target and renames it over, so a failure never leaves a
// half-written Config.ini. An existing file that is read-only (no write bit, or no write
// permission) is left alone; a writable one in a folder that takes no new file is overwritten
// in place. false when nothing was written; nobody is told, the tool never reported it.
bool WriteConfigIni(const std::string& path, std::string_view content);

// Config.ini made ready for writing before its content is known, so that the close can first
// find out whether there is anywhere to save to: a temporary file beside it (or, where none
// can be made, the file itself, not yet cut). Destroyed without commit(), it leaves the old
// file exactly as it was.
class PendingConfigIni {
public:
    // nullopt when nothing can be written there (see WriteConfigIni).
    static std::optional<PendingConfigIni> Create(const std::string& path);
    PendingConfigIni(PendingConfigIni&& other) noexcept;
    PendingConfigIni& operator=(PendingConfigIni&&) = delete;
    ~PendingConfigIni();

    // Puts the content in place; false when that failed, and then the old file is unchanged
    // (except in the in-place case, where a failing write may leave it cut).
    bool commit(std::string_view content);

private:
    PendingConfigIni() = default;
    std::string target_;
    std::string temp_;  // empty: writing in place
    // The open file and what of the old file's protection the new one keeps, as each
    // system's half knows them; null once committed or moved from.
    struct OpenFile;
    std::unique_ptr<OpenFile> file_;
};

}  // namespace ui
