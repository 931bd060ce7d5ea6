#include "Failure.h"

#include "texts/Texts.h"

namespace texts {

const std::string& FailureText(proto::Failure f) {
    switch (f) {
        case proto::Failure::NoAnswer: return Text(Msg::FailureNoAnswer);
        case proto::Failure::ShortAnswer: return Text(Msg::FailureShortAnswer);
        case proto::Failure::Rejected: return Text(Msg::FailureRejected);
        case proto::Failure::OtherAnswer: return Text(Msg::FailureOtherAnswer);
        case proto::Failure::None: break;
    }
    // No failure has no words; callers ask only about failed exchanges.
    static const std::string none;
    return none;
}

}  // namespace texts
