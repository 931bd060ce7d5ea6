#include "AcceptanceReport.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "pp/Version.h"
#include "protocol/Clock.h"
#include "texts/Texts.h"

namespace ui {

namespace fs = std::filesystem;

namespace {

std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string HtmlText(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string Number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    return buffer;
}

std::string LocalTimeText(std::time_t t, const char* format) {
    const std::tm local = proto::LocalTime(t);
    char buffer[64];
    return std::strftime(buffer, sizeof buffer, format, &local) ? buffer : "";
}

std::string Reasons(const proto::DoorVerdict& v, const char* separator) {
    std::string out;
    for (proto::AcceptanceReason r : v.reasons) out += (out.empty() ? "" : separator) + std::string(proto::AcceptanceReasonCode(r));
    return out;
}

std::string DirectionJson(const proto::DirectionFigures& d) {
    return "{\"asked\": " + std::to_string(d.asked) + ", \"counted\": " + std::to_string(d.counted) +
           ", \"wrong_way\": " + std::to_string(d.wrongWay) + ", \"error\": " + std::to_string(d.error()) + "}";
}

std::string Json(const AcceptanceRecord& r) {
    const AcceptanceIdentity& id = r.identity;
    const proto::DoorFigures& f = r.figures;
    std::ostringstream o;
    o << "{\n";
    o << "  \"vehicle\": " << JsonText(r.vehicle) << ",\n";
    o << "  \"door\": " << JsonText(r.door) << ",\n";
    o << "  \"address\": " << JsonText(id.address) << ",\n";
    o << "  \"serial\": " << (id.serial ? std::to_string(*id.serial) : "null") << ",\n";
    o << "  \"firmware\": " << JsonText(id.firmware) << ",\n";
    if (id.settings)
        o << "  \"settings\": {\"address\": " << int(id.settings->Address) << ", \"mode\": " << int(id.settings->Mode)
          << ", \"distance\": " << int(id.settings->Distance) << ", \"baud\": " << id.settings->BaudRate << "},\n";
    else
        o << "  \"settings\": null,\n";
    o << "  \"approved_file\": null,\n";
    o << "  \"interface\": " << JsonText(id.interfaceName) << ",\n";
    o << "  \"port\": " << JsonText(id.port) << ",\n";
    o << "  \"ride_check\": " << (r.rideCheck ? "true" : "false") << ",\n";
    o << "  \"passes\": " << f.passes() << ",\n";
    o << "  \"in\": " << DirectionJson(f.in) << ",\n";
    o << "  \"out\": " << DirectionJson(f.out) << ",\n";
    const std::optional<double> unbalanced = f.unbalancedError();
    o << "  \"unbalanced_error\": " << (unbalanced ? Number(*unbalanced) : "null") << ",\n";
    o << "  \"upper_bound_95\": " << Number(f.upperBound95()) << ",\n";
    o << "  \"tolerance_percent\": " << Number(r.tolerancePercent) << ",\n";
    o << "  \"door_seen_open\": " << (r.doorSeenOpen ? "true" : "false") << ",\n";
    o << "  \"door_closed_at_end\": " << (r.doorClosedAtEnd ? "true" : "false") << ",\n";
    o << "  \"outcome\": " << JsonText(proto::AcceptanceOutcomeCode(r.verdict.outcome)) << ",\n";
    o << "  \"accepted\": " << (r.verdict.accepted() ? "true" : "false") << ",\n";
    if (!r.verdict.accepted()) o << "  \"reason\": " << JsonText(Reasons(r.verdict, ", ")) << ",\n";
    o << "  \"local_time\": " << JsonText(LocalTimeText(r.endedAt, "%Y-%m-%dT%H:%M:%S%z")) << ",\n";
    o << "  \"program_version\": " << JsonText(PP_VERSION) << "\n";
    o << "}\n";
    return o.str();
}

std::string CsvHeader() {
    return "local_time,vehicle,door,serial,interface,port,address,passes,in_asked,in_counted,in_wrong_way,in_error,"
           "out_asked,out_counted,out_wrong_way,out_error,unbalanced_error,upper_bound_95,accepted,reason\n";
}

std::string CsvLine(const AcceptanceRecord& r) {
    const proto::DoorFigures& f = r.figures;
    const std::optional<double> unbalanced = f.unbalancedError();
    std::string line = CsvField(LocalTimeText(r.endedAt, "%Y-%m-%dT%H:%M:%S%z")) + "," + CsvField(r.vehicle) + "," +
                       CsvField(r.door) + "," + (r.identity.serial ? std::to_string(*r.identity.serial) : "") + "," +
                       CsvField(r.identity.interfaceName) + "," + CsvField(r.identity.port) + "," +
                       CsvField(r.identity.address) + "," + std::to_string(f.passes());
    for (const proto::DirectionFigures* d : {&f.in, &f.out})
        line += "," + std::to_string(d->asked) + "," + std::to_string(d->counted) + "," + std::to_string(d->wrongWay) + "," +
                std::to_string(d->error());
    line += "," + (unbalanced ? Number(*unbalanced) : "") + "," + Number(f.upperBound95()) + "," +
            (r.verdict.accepted() ? "true" : "false") + "," + CsvField(Reasons(r.verdict, " "));
    return line + "\n";
}

// A page that prints on its own: no scripts, nothing fetched.
std::string Html(const AcceptanceRecord& r) {
    using texts::Msg;
    using texts::Text;
    const proto::DoorFigures& f = r.figures;
    auto row = [](const std::string& name, const std::string& in, const std::string& out) {
        return "<tr><th>" + HtmlText(name) + "</th><td>" + HtmlText(in) + "</td><td>" + HtmlText(out) + "</td></tr>\n";
    };
    const std::optional<double> unbalanced = f.unbalancedError();
    std::string verdict = Text(r.verdict.accepted() ? Msg::VerdictAccepted
                                                    : r.verdict.outcome == proto::AcceptanceOutcome::NotFinished
                                                          ? Msg::VerdictNotFinished
                                                          : Msg::VerdictNotAccepted);
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlText(Text(Msg::TabAcceptance)) +
                       "</title>\n<style>body{font-family:sans-serif}table{border-collapse:collapse}"
                       "th,td{border:1px solid #888;padding:2px 8px;text-align:left}@page{size:A4;margin:15mm}</style>"
                       "</head><body>\n";
    page += "<h1>" + HtmlText(Text(Msg::TabAcceptance)) + ": " + HtmlText(verdict) + "</h1>\n<table>\n";
    page += row(Text(Msg::LabelAccVehicle), r.vehicle, "");
    page += row(Text(Msg::LabelAccDoor), r.door, r.identity.serial ? std::to_string(*r.identity.serial) : "");
    page += row("", Text(Msg::LabelAccIn), Text(Msg::LabelAccOut));
    page += row(Text(Msg::LabelAccAsked), std::to_string(f.in.asked), std::to_string(f.out.asked));
    page += row(Text(Msg::LabelAccCounted), std::to_string(f.in.counted), std::to_string(f.out.counted));
    page += row(Text(Msg::LabelAccWrongWay), std::to_string(f.in.wrongWay), std::to_string(f.out.wrongWay));
    page += row(Text(Msg::LabelAccError), std::to_string(f.in.error()), std::to_string(f.out.error()));
    page += row(Text(Msg::LabelAccUnbalanced), unbalanced ? Number(*unbalanced) : "-", "");
    page += row(Text(Msg::LabelAccBound), Number(f.upperBound95()), "");
    page += "</table>\n<p>" + HtmlText(LocalTimeText(r.endedAt, "%Y-%m-%d %H:%M:%S %z")) + " &middot; " +
            HtmlText(r.identity.interfaceName) + " " + HtmlText(r.identity.port) + " &middot; pp_conf " PP_VERSION "</p>\n";
    return page + "</body></html>\n";
}

// A new file of that stem and extension, never one that is there already.
fs::path FreshPath(const fs::path& folder, const std::string& stem, const std::string& extension) {
    fs::path p = folder / (stem + extension);
    for (int n = 2; fs::exists(p); ++n) p = folder / (stem + "-" + std::to_string(n) + extension);
    return p;
}

bool WriteAll(const fs::path& p, const std::string& text, std::ios::openmode mode) {
    std::ofstream out(p, std::ios::binary | mode);
    out << text;
    out.close();
    return !out.fail();
}

}  // namespace

std::string FileNamePart(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        out += (std::isalnum(c) && c < 0x80) || c == '-' || c == '_' ? static_cast<char>(c) : '_';
    return out;
}

std::string ReportFolderBeside(const std::string& configPath) {
    const fs::path folder = fs::path(configPath).parent_path();
    return ((folder.empty() ? fs::path(".") : folder) / "reports").string();
}

std::string ReportFolderProblem(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec.message();
    if (!fs::is_directory(folder, ec)) return std::make_error_code(std::errc::not_a_directory).message();
    // Writable: a file made and removed again.
    const fs::path probe = FreshPath(folder, ".write-test", "");
    if (!WriteAll(probe, "", std::ios::trunc)) return std::make_error_code(std::errc::permission_denied).message();
    fs::remove(probe, ec);
    return {};
}

SavedReport WriteAcceptanceReport(const AcceptanceRecord& record, const std::string& folder) {
    if (const std::string problem = ReportFolderProblem(folder); !problem.empty()) return {{}, problem};
    const std::string stem = "acceptance-" + FileNamePart(record.vehicle) + "-door" + FileNamePart(record.door) + "-" +
                             LocalTimeText(record.endedAt, "%Y%m%d-%H%M%S");
    const fs::path json = FreshPath(folder, stem, ".json");
    const fs::path page = FreshPath(folder, stem, ".html");
    const fs::path csv = fs::path(folder) / "acceptance.csv";
    const bool newCsv = !fs::exists(csv);
    const char* failed = nullptr;
    if (!WriteAll(json, Json(record), std::ios::trunc))
        failed = "json";
    else if (!WriteAll(page, Html(record), std::ios::trunc))
        failed = "html";
    else if (!WriteAll(csv, (newCsv ? CsvHeader() : "") + CsvLine(record), std::ios::app))
        failed = "csv";
    if (failed) return {{}, std::string("cannot write the ") + failed + " file in " + folder};
    return {page.string(), {}};
}

}  // namespace ui
