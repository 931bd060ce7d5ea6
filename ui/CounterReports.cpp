// Counter reports: totals, door, beam fault diagnosis and the acknowledgement.
#include <optional>
#include <string>

#include "protocol/Transaction.h"
#include "texts/Diagnosis.h"
#include "texts/Texts.h"
#include "ui/Exchange.h"

namespace ui {

using namespace proto;

namespace {
// Example: a total of 2147483647 plus a count of 1 goes through uint32_t as 0x80000000 and comes
// back as -2147483648, instead of overflowing a signed add.
int32_t AddUnsigned(int32_t total, uint16_t count) {
    // The counts are unsigned; the total wraps like the 32-bit register it always was.
    return static_cast<int32_t>(static_cast<uint32_t>(total) + count);
}

// Only the latest fresh report's diagnosis is shown; the earlier lines are cleared first.
void Diagnose(tk::Memo& memo, uint8_t status, Framing f) {
    memo.clear();
    for (const std::string& line : texts::DiagnosisLines(status, f)) memo.append(line);
}
}  // namespace

void HandleCounterReport(ExchangeContext& ctx, Framing f) {
    CounterReport& r = ctx.state.counterReport;
    CopyPayload(ctx.state.frame(f), &r, sizeof r);
    FormModel& form = ctx.form;
    // Each framing keeps its own last sequence. An empty optional compares unequal to any byte, so
    // the first report after a reset is always fresh.
    std::optional<uint8_t>& last = f == Framing::Direct ? ctx.state.LastSeqDirect : ctx.state.LastSeqAddressed;

    // A repeated sequence is a report sent again after its acknowledgement was lost. Its counts
    // are not added twice, yet it is still shown, stored and acknowledged below.
    const bool fresh = r.Sequence != last;
    if (fresh) {
        // Combined mode shows one total: CountOut is not added and TotalOut keeps its value.
        if (r.Mode & ModeCombined) {
            form.lbOut.setVisible(false);
            form.lbOutText.setVisible(false);
            form.lbInText.setText(texts::Text(texts::Msg::LabelPassing));
            form.TotalIn = AddUnsigned(form.TotalIn, r.CountIn);
            form.lbIn.setText(std::to_string(form.TotalIn));
        } else {
            form.lbInText.setText(texts::Text(texts::Msg::LabelEntering));
            form.lbOut.setVisible(true);
            form.lbOutText.setVisible(true);
            form.TotalIn = AddUnsigned(form.TotalIn, r.CountIn);
            form.TotalOut = AddUnsigned(form.TotalOut, r.CountOut);
            form.lbIn.setText(std::to_string(form.TotalIn));
            form.lbOut.setText(std::to_string(form.TotalOut));
        }
        form.lbDoor.setText(texts::Text((r.Status & StatusDoorOpen) ? texts::Msg::DoorOpen : texts::Msg::DoorClosed));
        Diagnose(form.memoError, r.Status, f);
    }
    // The sequence is shown and stored for repeats as well as fresh reports.
    form.Label1.setText(std::to_string(r.Sequence));
    last = r.Sequence;
    // The report is acknowledged after the window shows it and before the listener is told.
    SendCounterAck(ctx, f);
    if (ctx.reports) ctx.reports->reportTaken(r, fresh);
}

// The acknowledgement is built in the report's own framing buffer and sent over the active
// interface's link.
void SendCounterAck(ExchangeContext& ctx, Framing f) {
    Frame frame = ctx.state.frame(f);
    BuildAck(frame);
    SendFrame(ActiveLink(ctx), frame, ctx.observer);
}

}  // namespace ui
