/*
 * Turns a fleet CSV file into a list of checked doors, failing on the first bad line. ReadFleet
 * reads the file in 64 KiB pieces up to a 16 MiB cap. It hands the text to ParseFleet and rewraps
 * any UsageError so that the file's name leads the message. ParseFleet has ReadCsv split the text
 * and maps the header's names to cell positions with ReadHeader. It then turns each later row into
 * a FleetDoor through ReadDoor, which needs that position table and the header's cell count.
 * BusKey is used afterwards to group the parsed doors by the line they share.
 */
#include "cli/FleetFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "cli/Console.h"
#include "cli/Csv.h"
#include "cli/SettingsFields.h"
#include "links/ComPort.h"
#include "links/RemoteAddress.h"
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;

// Upper bound of a serial port speed, as --baud takes it.
constexpr long kMaxLineSpeed = 4000000;

// Order matches kColumns. The first kRequired entries (Vehicle through Address) must be in the
// header; Iface and Baud may be absent.
enum Column { Vehicle, Door, Port, Address, Iface, Baud, ColumnCount };
constexpr std::array<const char*, ColumnCount> kColumns = {"vehicle", "door", "port", "address", "iface", "baud"};
constexpr int kRequired = 4;  // the first four

UsageError AtLine(size_t line, const std::string& what) { return UsageError(Text(Msg::FleetLine, {std::to_string(line), what})); }

// Strips spaces and tabs at both ends, so " ab\t" gives "ab". A cell of only blanks gives an empty
// string.
std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Accepts plain digits only, with no sign or blanks. The nine-digit limit keeps stol within range.
// For example, "256" against 0..255 parses but is rejected.
std::optional<long> Whole(const std::string& s, long min, long max) {
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long v = std::stol(s);
    if (v < min || v > max) return std::nullopt;
    return v;
}

// Where each column stands in the header's cells; -1 for one it lacks.
std::array<int, ColumnCount> ReadHeader(const CsvRecord& header) {
    std::array<int, ColumnCount> at;
    at.fill(-1);
    for (size_t i = 0; i < header.cells.size(); ++i) {
        std::string name = Trimmed(header.cells[i]);
        // Names match whatever their case, so "Vehicle" is found. The unknown-column message still
        // shows the name as written.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto it = std::find(kColumns.begin(), kColumns.end(), name);
        if (it == kColumns.end()) throw AtLine(header.line, Text(Msg::FleetColumnUnknown, {Trimmed(header.cells[i])}));
        int& place = at[static_cast<size_t>(it - kColumns.begin())];
        if (place >= 0) throw AtLine(header.line, Text(Msg::FleetColumnTwice, {name}));
        place = static_cast<int>(i);
    }
    // Only the required columns are checked here. Optional ones stay at -1, and ReadDoor reads
    // them as empty.
    for (int c = 0; c < kRequired; ++c)
        if (at[static_cast<size_t>(c)] < 0) throw AtLine(header.line, Text(Msg::FleetColumnMissing, {kColumns[static_cast<size_t>(c)]}));
    return at;
}

// One row into a door, checked as the command line checks one counter.
FleetDoor ReadDoor(const CsvRecord& row, const std::array<int, ColumnCount>& at, size_t cells) {
    // Every row must have exactly as many cells as the header, even if the extra cells are blank.
    if (row.cells.size() != cells)
        throw AtLine(row.line, Text(Msg::FleetCellCount, {std::to_string(row.cells.size()), std::to_string(cells)}));
    const auto cell = [&](Column c) { return at[c] < 0 ? std::string() : Trimmed(row.cells[static_cast<size_t>(at[c])]); };
    FleetDoor d;
    d.line = row.line;
    d.vehicle = cell(Vehicle);
    d.door = cell(Door);
    d.port = cell(Port);

    const std::string ifaceText = cell(Iface);
    // An empty iface cell means the "rs485-com" interface. A key that InterfaceByKey does not know
    // gives null and is reported.
    d.target.iface = links::InterfaceByKey(ifaceText.empty() ? "rs485-com" : ifaceText);
    if (!d.target.iface) throw AtLine(row.line, Text(Msg::FleetIface, {ifaceText}));
    const links::Interface& iface = *d.target.iface;
    d.target.port = d.port;
    // A port is required exactly when the interface picks one; a converter's rows must leave it
    // empty.
    if (iface.portChosen && d.port.empty()) throw AtLine(row.line, Text(Msg::FleetPortNeeded));
    if (!iface.portChosen && !d.port.empty()) throw AtLine(row.line, Text(Msg::FleetPortNotForIface, {iface.key}));

    const std::string address = cell(Address);
    // An unaddressed interface takes address 0 and forbids a written one. An addressed interface
    // with an empty cell keeps the Target's own default addresses.
    if (!iface.addressed) {
        if (!address.empty()) throw AtLine(row.line, Text(Msg::FleetAddressOnUsb));
        d.target.addresses = {0};
    } else if (!address.empty()) {
        const auto a = Whole(address, 0, 255);
        if (!a) throw AtLine(row.line, Text(Msg::FleetAddress, {address}));
        d.target.addresses = {static_cast<uint8_t>(*a)};
    }

    const std::string baud = cell(Baud);
    if (!baud.empty()) {
        if (!iface.speedChosen) throw AtLine(row.line, Text(Msg::FleetBaudOnUsb));
        const auto b = Whole(baud, 1, kMaxLineSpeed);
        // The converter is set only to the speeds of the window's list.
        if (!iface.portChosen && (!b || proto::SpeedIndex(static_cast<int32_t>(*b)) < 0))
            throw AtLine(row.line, Text(Msg::FleetBaudConverter, {baud, SpeedList()}));
        if (!b) throw AtLine(row.line, Text(Msg::FleetBaud, {baud, std::to_string(kMaxLineSpeed)}));
        d.target.baud = static_cast<int>(*b);
        d.baudGiven = true;
    }
    return d;
}

}  // namespace

std::vector<FleetDoor> ParseFleet(const std::string& text) {
    CsvError error;
    const auto rows = ReadCsv(text, &error);
    // Any CSV error other than an unclosed quote is reported as a stray quote.
    if (!rows)
        throw AtLine(error.line, Text(error.what == CsvError::What::QuoteNotClosed ? Msg::FleetQuoteOpen : Msg::FleetStrayQuote));
    if (rows->empty()) throw UsageError(Text(Msg::FleetEmpty));
    const std::array<int, ColumnCount> at = ReadHeader(rows->front());
    std::vector<FleetDoor> doors;
    // Every row is checked against the header's cell count before any door is used, so one bad row
    // rejects the whole file.
    for (size_t i = 1; i < rows->size(); ++i) doors.push_back(ReadDoor((*rows)[i], at, rows->front().cells.size()));
    // A header with no rows under it is an error at the header's line.
    if (doors.empty()) throw AtLine(rows->front().line, Text(Msg::FleetNoDoors));
    return doors;
}

std::string BusKey(const FleetDoor& door) {
    // All converter doors share one key, and so count as one bus.
    if (!door.target.iface->portChosen) return "converter";
    // A remote port is its address; a local one its device, however the row names it.
    if (links::IsRemotePortName(door.port)) return door.port;
    const std::string path = links::ComPortPath(door.port);
    return path.empty() ? door.port : path;
}

std::vector<FleetDoor> ReadFleet(const std::string& name) {
    // A depot of a few thousand doors is some hundred kilobytes; this is no fleet file.
    constexpr std::streamsize kMaxFleetFile = 16 << 20;
    try {
        std::error_code ec;
        // The error code keeps is_directory from throwing, so a failed check falls through to the
        // open. A directory is refused with the EISDIR text.
        if (std::filesystem::is_directory(FileName(name), ec)) throw UsageError(Text(Msg::FileCannotRead, {std::strerror(EISDIR)}));
        std::ifstream file(FileName(name), std::ios::binary);
        if (!file) throw UsageError(Text(Msg::FileCannotRead, {std::strerror(errno)}));
        // In pieces, as long as it is: a buffer of the largest size made ready would cost more
        // than a fleet's exchanges.
        std::string text;
        char piece[1 << 16];
        // The loop also runs on the last short read: read fails at end of file, but gcount still
        // holds the bytes it got.
        while (file.read(piece, sizeof piece) || file.gcount() > 0) {
            text.append(piece, static_cast<size_t>(file.gcount()));
            // The size is checked after each piece, so the text may pass the cap by up to one
            // piece before the error.
            if (static_cast<std::streamsize>(text.size()) > kMaxFleetFile) throw UsageError(Text(Msg::FleetTooBig));
        }
        // Reaching end of file is normal; only bad() marks a real read error.
        if (file.bad()) throw UsageError(Text(Msg::FileCannotRead, {std::strerror(errno)}));
        return ParseFleet(text);
    } catch (const UsageError& e) {
        // Every error, including a line-specific one from ParseFleet, gains the file's name in
        // front.
        throw UsageError(Text(Msg::UsageFleetFile, {name, e.what()}));
    }
}

}  // namespace cli
