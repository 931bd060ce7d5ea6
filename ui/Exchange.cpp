#include "Exchange.h"

#include "protocol/Transaction.h"
#include "texts/Texts.h"

namespace ui {

using namespace proto;
using links::Interface;

int InterfaceKind(const FormModel& form) { return form.cbInterface.itemIndex(); }

const Interface* ActiveInterface(const FormModel& form) { return links::InterfaceAt(InterfaceKind(form)); }

Link* ActiveLink(ExchangeContext& ctx) {
    const Interface* i = ActiveInterface(ctx.form);
    if (!i) return nullptr;
    return i->device == links::Device::Converter ? ctx.state.ftdiLink : ctx.state.comLink;
}

namespace {

// Sets ExchangeIdle on every way out, a handling's exception included.
class IdleOnExit {
public:
    explicit IdleOnExit(ProgramState& s) : s_(s) { s_.clear(ExchangeIdle); }
    ~IdleOnExit() { s_.set(ExchangeIdle); }
    IdleOnExit(const IdleOnExit&) = delete;
    IdleOnExit& operator=(const IdleOnExit&) = delete;

private:
    ProgramState& s_;
};

void LogMissingOrShort(ExchangeContext& ctx, const Interface& i, const TransactionResult& r) {
    const Reception reception = r.reception();
    if (reception == Reception::Whole) return;
    if (i.framing == Framing::Direct) {
        if (reception == Reception::None) ctx.form.memoInfo.append(texts::Text(texts::Msg::LogNoAnswerUsb));
        return;
    }
    const std::string time = FormatTime(ctx.clock.now());
    if (reception == Reception::None)
        ctx.form.memoInfo.append(texts::Text(texts::Msg::LogNoAnswerRs485, {time}));
    else
        ctx.form.memoInfo.append(texts::Text(texts::Msg::LogBadAnswerRs485, {time}));
}

}  // namespace

Route Exchange(ExchangeContext& ctx) {
    IdleOnExit idle(ctx.state);
    const Interface* i = ActiveInterface(ctx.form);
    if (!i) return Route::None;

    if (ctx.beforeLinkWait) ctx.beforeLinkWait();
    const Framing framing = i->framing;
    Frame frame = ctx.state.frame(framing);
    const uint8_t requestAddress = frame.address();
    const uint8_t askedCommand = frame.command();
    // Bytes that came unasked since the last exchange (the rest of an over-long answer, one
    // that came after its time-out, noise) would be read as the start of this answer.
    const TransactionResult r = Transact(ActiveLink(ctx), frame, {i->purgeTx, true, ctx.observer});
    LogMissingOrShort(ctx, *i, r);
    // Only the whole answer to this request is handled (and a report acknowledged): a frame
    // cut short but sound in itself would be read over the rest of the last answer.
    if (JudgeAnswer(frame, askedCommand, r) != Failure::None) {
        // The polls that follow take their address from the buffer. Bytes that were no answer
        // (noise, a cut or corrupt frame) must not choose it, or the counter is never asked
        // again; only a handled answer speaks for the address it came from.
        frame.setAddress(requestAddress);
        return Route::None;
    }

    return HandleAnswer(ctx, framing, r.route) ? r.route : Route::None;
}

bool HandleAnswer(ExchangeContext& ctx, Framing framing, Route route) {
    switch (route) {
    case Route::Info: HandleInfoAnswer(ctx, framing); return true;
    case Route::Settings: HandleSettingsAnswer(ctx, framing); return true;
    case Route::WriteConfirmation: HandleWriteConfirmation(ctx, framing); return true;
    case Route::CounterReport: HandleCounterReport(ctx, framing); return true;
    default: return false;  // the window never asks for it
    }
}

}  // namespace ui
