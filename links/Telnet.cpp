/*
 * Decoder::feed runs one byte at a time through a small state machine, so a command cut between
 * reads resumes where the last call stopped; data bytes go to *data, verbs, bare commands and
 * finished subnegotiations to *events. Escape, Subnegotiation and Verb build the outgoing bytes.
 * Options::start sends the first offers and marks them Asked, and answer reads those states so
 * that a verb confirming our own request is not answered again.
 */
#include "links/Telnet.h"

namespace links::telnet {

// Both outputs are appended to, never cleared.
void Decoder::feed(const uint8_t* p, size_t n, std::vector<uint8_t>* data, std::vector<Event>* events) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        switch (state_) {
        case State::Data:
            if (b == kIac)
                state_ = State::Iac;
            else
                data->push_back(b);
            break;
        case State::Iac:
            if (b == kIac) {
                data->push_back(kIac);
                state_ = State::Data;
            } else if (b >= kWill && b <= kDont) {
                // WILL..DONT are 251..254 in a row, so verb_ - kWill indexes kinds: DO (253) gives
                // 2, Do; the array must keep that order.
                verb_ = b;
                state_ = State::Verb;
            } else if (b == kSb) {
                state_ = State::SubOption;
            } else {
                // NOP, GA, DM, AYT and the like: told, and nothing of the data.
                events->push_back({Event::Kind::Command, b, {}});
                state_ = State::Data;
            }
            break;
        case State::Verb: {
            static constexpr Event::Kind kinds[] = {Event::Kind::Will, Event::Kind::Wont, Event::Kind::Do, Event::Kind::Dont};
            events->push_back({kinds[verb_ - kWill], b, {}});
            state_ = State::Data;
            break;
        }
        case State::SubOption:
            // The option byte opens the subnegotiation with an empty body.
            sub_ = {Event::Kind::Sub, b, {}};
            state_ = State::Sub;
            break;
        case State::Sub:
            if (b == kIac)
                state_ = State::SubIac;
            else if (sub_.body.size() < kMostSub)
                sub_.body.push_back(b);
            break;
        case State::SubIac:
            if (b == kSe) {
                // Reset after the move, so the next subnegotiation starts from a clean body.
                events->push_back(std::move(sub_));
                sub_ = {};
                state_ = State::Data;
            } else {
                // IAC IAC is a 0xFF of the body; any other command inside is a broken
                // subnegotiation, kept as far as it went.
                if (b == kIac && sub_.body.size() < kMostSub) sub_.body.push_back(kIac);
                state_ = State::Sub;
            }
            break;
        }
    }
}

std::vector<uint8_t> Escape(const uint8_t* p, size_t n) {
    std::vector<uint8_t> out;
    // The extra 4 leaves room for a few doubled bytes; more simply reallocates.
    out.reserve(n + 4);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(p[i]);
        if (p[i] == kIac) out.push_back(kIac);
    }
    return out;
}

std::vector<uint8_t> Subnegotiation(uint8_t option, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out{kIac, kSb, option};
    const std::vector<uint8_t> escaped = Escape(body.data(), body.size());
    out.insert(out.end(), escaped.begin(), escaped.end());
    out.push_back(kIac);
    out.push_back(kSe);
    return out;
}

std::vector<uint8_t> Verb(uint8_t verb, uint8_t option) { return {kIac, verb, option}; }

std::vector<uint8_t> Options::start() {
    // Marking these Asked lets answer take the server's DO or WILL for them as a reply, not as a
    // new request.
    ours_[kBinary] = State::Asked;
    theirs_[kBinary] = State::Asked;
    ours_[kComPort] = State::Asked;
    std::vector<uint8_t> out = Verb(kWill, kBinary);
    for (const auto& v : {Verb(kDo, kBinary), Verb(kWill, kComPort)}) out.insert(out.end(), v.begin(), v.end());
    return out;
}

std::vector<uint8_t> Options::answer(const Event& e) {
    const uint8_t o = e.option;
    switch (e.kind) {
    case Event::Kind::Do:
        if (!WeWill(o)) return Verb(kWont, o);  // we are not in it: the refusal is the answer
        if (ours_[o] == State::Yes) return {};
        {
            const bool asked = ours_[o] == State::Asked;
            ours_[o] = State::Yes;
            if (o == kComPort) comPortRefused_ = false;
            // After start, DO BINARY finds Asked and gets no reply; an unasked DO COM-PORT found
            // at No is answered WILL COM-PORT.
            return asked ? std::vector<uint8_t>{} : Verb(kWill, o);
        }
    case Event::Kind::Dont: {
        // Set on any DONT, even for an option never on; only a later DO COM-PORT clears it.
        if (o == kComPort) comPortRefused_ = true;
        const bool wasOn = ours_[o] == State::Yes;
        ours_[o] = State::No;
        // A DONT to an option still Asked drops it to No silently.
        return wasOn ? Verb(kWont, o) : std::vector<uint8_t>{};
    }
    case Event::Kind::Will:
        if (!WeTake(o)) return Verb(kDont, o);
        if (theirs_[o] == State::Yes) return {};
        {
            const bool asked = theirs_[o] == State::Asked;
            theirs_[o] = State::Yes;
            return asked ? std::vector<uint8_t>{} : Verb(kDo, o);
        }
    case Event::Kind::Wont: {
        const bool wasOn = theirs_[o] == State::Yes;
        theirs_[o] = State::No;
        return wasOn ? Verb(kDont, o) : std::vector<uint8_t>{};
    }
    case Event::Kind::Sub:
    // Subnegotiations and bare commands negotiate nothing, so they get no answer here.
    case Event::Kind::Command: break;
    }
    return {};
}

}  // namespace links::telnet
