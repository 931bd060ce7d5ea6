/*
 * Builds the printable vehicle report as one HTML string: a head with an inline style sheet and a
 * policy that allows no fetching, a table about the test, a box with the vehicle's verdict, then
 * one table with a label column and one column per door. Page carries the language and looks up
 * catalogue texts, and the small helpers each turn one part of a DoorRecord into text. Every text
 * from the catalogues or a record passes through HtmlText before it goes into the page. Helpers
 * that return a cell return it already escaped, so Row inserts cells as they are.
 */
#include "report/ReportHtml.h"

#include <cmath>
#include <cstdio>

#include "report/Numbers.h"
#include "texts/Texts.h"

namespace report {

namespace {

using texts::Msg;

// Inserted into the page unescaped, which is acceptable only because it is a constant; the outcome
// classes here colour the overall box and can colour verdict cells.
const char kStyle[] = R"(@page { size: A4; margin: 12mm; }
* { box-sizing: border-box; }
html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 9pt; color: #000; margin: 0; }
h1 { font-size: 15pt; margin: 0 0 3mm 0; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; }
th, td { border: 0.3mm solid #888; padding: 1mm 1.5mm; text-align: left; vertical-align: top; overflow-wrap: anywhere; }
th { font-weight: normal; background: #eee; }
thead th, thead td { font-weight: bold; }
.about td, .about th { border: none; padding: 0.5mm 1.5mm 0.5mm 0; }
.about th { background: none; width: 35mm; }
.num { text-align: right; font-variant-numeric: tabular-nums; }
.overall { margin: 3mm 0; padding: 2mm 3mm; font-size: 11pt; font-weight: bold; border: 0.5mm solid #000; }
.accepted { background: #d9f2d9; }
.not_accepted { background: #f8d7d7; }
.not_finished { background: #fbe9c9; }
.group th { background: #ddd; font-weight: bold; }
.note { font-size: 8pt; color: #333; margin-top: 2mm; }
.sign { margin-top: 10mm; display: flex; justify-content: space-between; }
.sign div { width: 80mm; border-top: 0.3mm solid #000; padding-top: 1mm; }
)";

// The length of the UTF-8 sequence at s[i], or 0 when it is not one.
size_t Utf8Length(std::string_view s, size_t i) {
    // Checks lead byte, length, continuation bytes and the decoded value together, so overlong
    // forms, surrogates and values above U+10FFFF all give 0.
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    unsigned min = 0;
    if (c < 0x80) return 1;
    // C0 and C1 never start a valid sequence (they could only be overlong), so two-byte leads
    // start at C2; the min value for each length rejects overlong forms of three and four bytes.
    if (c >= 0xC2 && c <= 0xDF) n = 2, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, min = 0x10000;
    else return 0;
    // A sequence cut off by the end of the text counts as invalid rather than being read past the
    // end.
    if (i + n > s.size()) return 0;
    // Keeps the lead byte's payload bits: for n = 2 the mask is 0xFF >> 3 = 0x1F, five bits.
    unsigned cp = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Example: E0 80 80 decodes to 0, below min 0x800, so it is rejected as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Formats texts in one language; html is not used by the functions here.
class Page {
public:
    explicit Page(std::string_view language) : lang_(language) {}

    const std::string& t(Msg m) const { return texts::TextIn(lang_, m); }
    std::string t(Msg m, std::initializer_list<std::string_view> args) const { return texts::Format(t(m), args); }

    std::string html;
    // Only a view: the caller's language string must outlive the Page, as it does inside
    // VehicleHtml.
    std::string_view lang_;
};

std::string OutcomeText(const Page& p, proto::AcceptanceOutcome o) {
    switch (o) {
    case proto::AcceptanceOutcome::Accepted: return p.t(Msg::ReportAccepted);
    case proto::AcceptanceOutcome::NotAccepted: return p.t(Msg::ReportNotAccepted);
    case proto::AcceptanceOutcome::NotFinished: return p.t(Msg::ReportNotFinished);
    }
    // Reached only for a value outside the enum's named cases.
    return "?";
}

std::string ReasonText(const Page& p, proto::AcceptanceReason r) {
    switch (r) {
    case proto::AcceptanceReason::InOutsideTolerance: return p.t(Msg::ReportReasonInOutsideTolerance);
    case proto::AcceptanceReason::OutOutsideTolerance: return p.t(Msg::ReportReasonOutOutsideTolerance);
    case proto::AcceptanceReason::BeamFault: return p.t(Msg::ReportReasonBeamFault);
    case proto::AcceptanceReason::SettingsMismatch: return p.t(Msg::ReportReasonSettingsMismatch);
    case proto::AcceptanceReason::CounterSilent: return p.t(Msg::ReportReasonCounterSilent);
    case proto::AcceptanceReason::Interrupted: return p.t(Msg::ReportReasonInterrupted);
    }
    return "?";
}

// "2026-05-04 10:20:30 +0300" from the record's ISO 8601 time, for a person.
std::string ShownTime(std::string iso) {
    // Works on an ISO form such as YYYY-MM-DDThh:mm:ss+hhmm: the T at index 10 becomes a space.
    if (iso.size() > 10 && iso[10] == 'T') iso[10] = ' ';
    // The search starts at index 11 so that the date's hyphens are not taken for the zone's sign;
    // a time ending in Z has no sign and is left as it is.
    const size_t zone = iso.find_first_of("+-", 11);
    if (zone != std::string::npos) iso.insert(zone, " ");
    return iso;
}

std::string YesNo(const Page& p, bool b) { return p.t(b ? Msg::ReportYes : Msg::ReportNo); }

std::string SettingsText(const Page& p, const DoorRecord& r) {
    // A door whose settings were never read still gets a cell, with the not-read text.
    if (!r.settings) return p.t(Msg::ReportNotRead);
    const proto::DeviceSettings s = *r.settings;
    char mode[8];
    // The mode byte is printed as 0x and two upper-case hex digits, which fits the eight-byte
    // buffer.
    std::snprintf(mode, sizeof mode, "0x%02X", static_cast<unsigned>(s.Mode));
    return p.t(Msg::ReportSettingsValue, {std::to_string(s.Address), std::to_string(static_cast<long>(s.BaudRate)),
                                          std::to_string(s.Distance), mode});
}

std::string ApprovedText(const Page& p, const DoorRecord& r) {
    if (!r.approved) return p.t(Msg::ReportApprovedNone);
    const ApprovedComparison& a = *r.approved;
    // An approved file that was named but not compared is reported apart from one that matched.
    if (!a.compared) return p.t(Msg::ReportApprovedNotCompared);
    if (a.differences.empty()) return p.t(Msg::ReportApprovedMatch, {a.file});
    std::string list;
    // The differences are joined with "; ", with no separator before the first.
    for (const SettingDifference& d : a.differences)
        list += (list.empty() ? "" : "; ") + p.t(Msg::ReportApprovedDifference, {d.field, d.counter, d.file});
    return p.t(Msg::ReportApprovedDiffer, {a.file, list});
}

std::string VerdictText(const Page& p, const DoorRecord& r) {
    // The outcome is bold and each reason goes on its own line; the parts are escaped here, so the
    // result is HTML and must not be escaped again.
    std::string s = "<b>" + HtmlText(OutcomeText(p, r.verdict.outcome)) + "</b>";
    for (proto::AcceptanceReason reason : r.verdict.reasons) s += "<br>" + HtmlText(ReasonText(p, reason));
    return s;
}

// A row: the label, then one cell per door (already HTML).
void Row(std::string* html, const std::string& label, const std::vector<std::string>& cells, const char* cls = "") {
    *html += "<tr><th>" + HtmlText(label) + "</th>";
    // Only the label is escaped here; the cells must already be HTML. With the default cls the
    // class attribute is empty.
    for (const std::string& c : cells) *html += std::string("<td class=\"") + cls + "\">" + c + "</td>";
    *html += "</tr>\n";
}

// One cell per record in the records' order, so every row's cells line up under the door header
// row.
template <typename F>
std::vector<std::string> Each(const std::vector<DoorRecord>& records, F f) {
    std::vector<std::string> cells;
    for (const DoorRecord& r : records) cells.push_back(f(r));
    return cells;
}

void Direction(const Page& p, std::string* html, const std::vector<DoorRecord>& records, bool in) {
    *html += "<tr class=\"group\"><th colspan=\"" + std::to_string(records.size() + 1) + "\">" +
             HtmlText(p.t(in ? Msg::ReportIn : Msg::ReportOut)) + "</th></tr>\n";
    auto fig = [in](const DoorRecord& r) -> const proto::DirectionFigures& { return in ? r.figures.in : r.figures.out; };
    // The first door's tally flag chooses the label for every column; with no records the asked
    // label is used.
    const bool anyTally = !records.empty() && records.front().tally;
    Row(html, p.t(anyTally ? Msg::ReportTallied : Msg::ReportAsked), Each(records, [&](const DoorRecord& r) { return std::to_string(fig(r).asked); }), "num");
    Row(html, p.t(Msg::ReportCounted), Each(records, [&](const DoorRecord& r) { return std::to_string(fig(r).counted); }), "num");
    Row(html, p.t(Msg::ReportWrongWay), Each(records, [&](const DoorRecord& r) { return std::to_string(fig(r).wrongWay); }), "num");
    // The tolerance differs between doors only when their passes do; the label shows the first.
    const unsigned tolerated = records.empty() ? 0 : (in ? records.front().verdict.toleratedIn : records.front().verdict.toleratedOut);
    Row(html, p.t(Msg::ReportError, {std::to_string(tolerated)}), Each(records, [&](const DoorRecord& r) {
            // The number texts from Signed and Percent are escaped like any other text before they
            // go into the cell.
            return HtmlText(Signed(fig(r).error()) + " (" + Percent(fig(r).errorShare()) + ")");
        }), "num");
}

}  // namespace

// Walks the text one UTF-8 sequence at a time. An invalid byte becomes U+FFFD and the walk moves
// on by one byte only, so a valid sequence after it is kept. Example: a<b gives a&lt;b.
std::string HtmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8Length(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const char c = text[i];
        if (n == 1) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                // Tab and newline are kept; every other C0 control and DEL is replaced.
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == '\x7F')
                    out += "\xEF\xBF\xBD";
                else
                    out += c;
            }
        } else {
            // Checked multi-byte sequences are copied unchanged; only ASCII needs escaping.
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string VehicleHtml(const std::vector<DoorRecord>& records, std::string_view language) {
    // The Page views language, which lives for the whole call.
    const Page p(language);
    std::string h;
    // The first record supplies vehicle, fitter, test and program version; the time shown comes
    // from the last record.
    const DoorRecord* first = records.empty() ? nullptr : &records.front();
    std::vector<proto::DoorVerdict> verdicts;
    // The accepted count goes into the not-accepted message as accepted doors out of all doors.
    size_t accepted = 0;
    for (const DoorRecord& r : records) {
        verdicts.push_back(r.verdict);
        accepted += r.verdict.accepted() ? 1 : 0;
    }
    // The vehicle's verdict is left to VehicleAccepted over every door's verdict.
    const bool vehicleAccepted = proto::VehicleAccepted(verdicts);
    // The vehicle name is added to the window title only when there is one.
    const std::string title = p.t(Msg::ReportTitle) + (first && !first->vehicle.empty() ? ": " + first->vehicle : "");

    // The language is escaped because it goes into an attribute.
    h += "<!DOCTYPE html>\n<html lang=\"" + HtmlText(language) + "\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Nothing may be fetched or run, even if a text slipped through unescaped.
    h += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n";
    h += "<title>" + HtmlText(title) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n";
    h += "<h1>" + HtmlText(p.t(Msg::ReportTitle)) + "</h1>\n";

    h += "<table class=\"about\">\n";
    auto about = [&](Msg label, const std::string& value) {
        h += "<tr><th>" + HtmlText(p.t(label)) + "</th><td>" + HtmlText(value) + "</td></tr>\n";
    };
    about(Msg::ReportVehicle, first ? first->vehicle : "");
    about(Msg::ReportFitter, first ? first->fitter : "");
    about(Msg::ReportTime, records.empty() ? "" : ShownTime(records.back().localTime));
    // A tally test shows only the tolerance; a walk test also shows the passes per direction.
    if (first)
        about(Msg::ReportTest, first->tally ? p.t(Msg::ReportTestTally, {Plain(first->tolerancePercent)})
                                            : p.t(Msg::ReportTestWalk, {std::to_string(first->passesPerDirection), Plain(first->tolerancePercent)}));
    about(Msg::ReportProgramVersion, first ? first->programVersion : "");
    h += "</table>\n";

    h += std::string("<div class=\"overall ") + (vehicleAccepted ? "accepted" : "not_accepted") + "\">" +
         HtmlText(vehicleAccepted ? p.t(Msg::ReportVehicleAccepted)
                                  : p.t(Msg::ReportVehicleNotAccepted, {std::to_string(accepted), std::to_string(records.size())})) +
         "</div>\n";

    // The label column gets 30 %, and the door columns share the rest under the fixed table
    // layout.
    h += "<table>\n<colgroup><col style=\"width: 30%\">";
    for (size_t i = 0; i < records.size(); ++i) h += "<col>";
    h += "</colgroup>\n<thead>";
    Row(&h, p.t(Msg::ReportDoor), Each(records, [](const DoorRecord& r) { return HtmlText(r.door); }));
    h += "</thead>\n<tbody>\n";
    // A door with no address shows an en dash.
    Row(&h, p.t(Msg::ReportAddress), Each(records, [](const DoorRecord& r) { return r.address ? std::to_string(*r.address) : std::string("\u2013"); }));
    Row(&h, p.t(Msg::ReportInterfacePort), Each(records, [](const DoorRecord& r) { return HtmlText(r.interfaceName + ", " + r.port); }));
    Row(&h, p.t(Msg::ReportSerialNumber), Each(records, [&](const DoorRecord& r) {
            return r.identity ? std::to_string(r.identity->serial) : HtmlText(p.t(Msg::ReportNotRead));
        }));
    Row(&h, p.t(Msg::ReportFirmware), Each(records, [&](const DoorRecord& r) {
            return HtmlText(r.identity ? r.identity->firmware : p.t(Msg::ReportNotRead));
        }));
    Row(&h, p.t(Msg::ReportSupplyVoltage), Each(records, [&](const DoorRecord& r) {
            if (!r.identity || !r.identity->supplyVoltage) return HtmlText(p.t(Msg::ReportNotRead));
            // Rounded to one decimal before formatting: 12.34 gives 123.4, rounded to 123, which
            // is 12.3.
            return HtmlText(p.t(Msg::ReportVolts, {Plain(std::round(*r.identity->supplyVoltage * 10) / 10)}));
        }));
    Row(&h, p.t(Msg::ReportSettings), Each(records, [&](const DoorRecord& r) { return HtmlText(SettingsText(p, r)); }));
    Row(&h, p.t(Msg::ReportApproved), Each(records, [&](const DoorRecord& r) { return HtmlText(ApprovedText(p, r)); }));
    Direction(p, &h, records, true);
    Direction(p, &h, records, false);
    // Door-wide figures come under a group row, like the two direction groups above.
    h += "<tr class=\"group\"><th colspan=\"" + std::to_string(records.size() + 1) + "\">" + HtmlText(p.t(Msg::ReportDoor)) + "</th></tr>\n";
    Row(&h, p.t(Msg::ReportUnbalancedError), Each(records, [](const DoorRecord& r) { return HtmlText(Percent(r.figures.unbalancedError())); }), "num");
    Row(&h, p.t(Msg::ReportUpperBound), Each(records, [](const DoorRecord& r) { return HtmlText(Percent(r.figures.upperBound95())); }), "num");
    Row(&h, p.t(Msg::ReportBetweenPhases), Each(records, [](const DoorRecord& r) {
            return std::to_string(r.countedOutsidePhasesIn) + " / " + std::to_string(r.countedOutsidePhasesOut);
        }), "num");
    Row(&h, p.t(Msg::ReportDoorOpenClosed), Each(records, [&](const DoorRecord& r) {
            return HtmlText(YesNo(p, r.doorSeenOpen) + " / " + YesNo(p, r.doorClosedAtEnd));
        }));
    h += "<tr><th>" + HtmlText(p.t(Msg::ReportVerdict)) + "</th>";
    for (const DoorRecord& r : records)
        h += std::string("<td class=\"") + proto::AcceptanceOutcomeCode(r.verdict.outcome) + "\">" + VerdictText(p, r) + "</td>";
    h += "</tr>\n</tbody>\n</table>\n";
    // The note and the signature line come after the table and close the page.
    h += "<p class=\"note\">" + HtmlText(p.t(Msg::ReportUpperBoundNote)) + "</p>\n";
    h += "<div class=\"sign\"><div>" + HtmlText(p.t(Msg::ReportSignature)) + "</div></div>\n";
    h += "</body>\n</html>\n";
    return h;
}

}  // namespace report
