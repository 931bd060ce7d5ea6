/*
 * Runs one exchange for the window. The interface box picks the framing and link, the request
 * already in that framing's buffer is sent, and the answer is read back over it. A missing or
 * short read is logged to the form, and an accepted answer is dispatched by route to its handler.
 * IdleOnExit keeps ExchangeIdle clear for the whole call and sets it again on every return.
 */
#include "Threaddata.h"

namespace proto {

int InterfaceKind(const ui::FormModel& form) { return form.cbInterface.itemIndex(); }

// Any value other than 0, including -1, gives the addressed framing; Exchange returns before
// calling this for values outside 0 to 2.
Framing FramingOf(int interfaceKind) { return interfaceKind == 0 ? Framing::Direct : Framing::Addressed; }

// Kinds 0 and 1 share the FTDI link and differ only in framing; Exchange copes with a null result
// by sending nothing and reading 0 bytes.
Link* ActiveLink(ExchangeContext& ctx) {
    switch (InterfaceKind(ctx.form)) {
    case 0:
    case 1: return ctx.state.ftdiLink;
    case 2: return ctx.state.comLink;
    default: return nullptr;
    }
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

// A short USB read that still got bytes logs nothing; only RS485 messages carry a time, e.g. kind
// 1 with 0 of 14 bytes logs the "null" message.
void LogMissingOrShort(ExchangeContext& ctx, int kind, size_t received, size_t expected) {
    if (received == expected) return;
    if (kind == 0) {
        if (received == 0) ctx.form.memoInfo.append("Ошибка при приеме USB null.");
        return;
    }
    const std::string time = FormatTime(ctx.clock.now());
    if (received == 0)
        ctx.form.memoInfo.append("Ошибка при приеме RS485 null " + time);
    else
        ctx.form.memoInfo.append("Ошибка при приеме RS485" + time);
}

}  // namespace

void Exchange(ExchangeContext& ctx) {
    // The guard comes first, so even the early return for an unselected interface sets
    // ExchangeIdle again.
    IdleOnExit idle(ctx.state);
    const int kind = InterfaceKind(ctx.form);
    if (kind < 0 || kind > 2) return;

    const Framing framing = FramingOf(kind);
    Frame frame = ctx.state.frame(framing);
    Link* link = ActiveLink(ctx);

    // Only the FTDI link is purged; the serial port on kind 2 is not.
    if (kind != 2 && link) link->PurgeTx();
    size_t requestLength = frame.length();
    // The buffer's own length field decides how much is sent, cut to capacity so a stale field
    // cannot send past the buffer.
    if (requestLength > frame.capacity()) requestLength = frame.capacity();
    if (link) link->Write(frame.data(), requestLength);

    // Taken from the request's command byte before Read overwrites the buffer with the answer.
    const size_t expected = ExpectedAnswerLength(framing, frame.command());
    size_t received = link ? link->Read(frame.data(), expected) : 0;
    if (received > expected) received = expected;
    LogMissingOrShort(ctx, kind, received, expected);

    // Logging happens whatever the acceptance; a short read can still pass, since acceptance
    // checks the frame's own length and checksum, not the count read.
    if (!AnswerAccepted(frame)) return;
    switch (RouteAnswer(frame)) {
    case Route::Info: HandleInfoAnswer(ctx, framing); break;
    case Route::Settings: HandleSettingsAnswer(ctx, framing); break;
    case Route::WriteConfirmation: HandleWriteConfirmation(ctx, framing); break;
    case Route::CounterReport: HandleCounterReport(ctx, framing); break;
    case Route::None: break;
    }
}

}  // namespace proto
