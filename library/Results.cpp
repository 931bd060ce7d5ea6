// The library's version and the static names of its result codes.
#include "kelvarion/pp.h"

extern "C" {

uint32_t kpp_version(void) { return KPP_VERSION; }

const char* kpp_version_string(void) {
// Two macro levels let the version numbers expand before they become text; one level would give
// the macro names. Version parts 1, 2 and 3 give "1.2.3".
#define KPP_TEXT(x) #x
#define KPP_DOTTED(a, b, c) KPP_TEXT(a) "." KPP_TEXT(b) "." KPP_TEXT(c)
    return KPP_DOTTED(KPP_VERSION_MAJOR, KPP_VERSION_MINOR, KPP_VERSION_PATCH);
#undef KPP_DOTTED
#undef KPP_TEXT
}

// Each code maps to a fixed, generic text, and a value outside the known codes gives "unknown
// result", so the result is never null. The words for a particular failure are on the handle,
// through kpp_last_message.
const char* kpp_strerror(kpp_result code) {
    switch (code) {
    case KPP_OK: return "success";
    case KPP_ERR_INVALID_ARGUMENT: return "invalid argument";
    case KPP_ERR_NOT_OPEN: return "no counter open on this handle";
    case KPP_ERR_NOT_FOUND: return "port or converter not found";
    case KPP_ERR_PERMISSION: return "permission denied on the port or converter";
    case KPP_ERR_BUSY: return "port or converter in use by another program";
    case KPP_ERR_OPEN_FAILED: return "port or converter could not be opened";
    case KPP_ERR_PORT_GONE: return "port or converter went away";
    case KPP_ERR_NO_ANSWER: return "no answer from the counter";
    case KPP_ERR_SHORT_ANSWER: return "short answer from the counter";
    case KPP_ERR_REJECTED: return "answer rejected (bad checksum or length)";
    case KPP_ERR_OTHER_ANSWER: return "answer to another command or from another address";
    case KPP_ERR_SPEED: return "the line would not take the speed";
    case KPP_ERR_NOT_SUPPORTED: return "not supported on this interface";
    case KPP_ERR_ADDRESS_TAKEN: return "another counter answers at the new address";
    case KPP_ERR_NOT_WRITTEN: return "settings not written: the counter keeps its old settings";
    case KPP_ERR_NOT_VERIFIED: return "settings written but not verified";
    case KPP_ERR_WRITE_UNKNOWN: return "settings write unconfirmed; which settings hold is unknown";
    case KPP_ERR_CANCELLED: return "cancelled";
    case KPP_ERR_BUFFER_TOO_SMALL: return "buffer too small";
    case KPP_ERR_BAD_FRAME: return "not a sound frame";
    case KPP_ERR_NO_MEMORY: return "out of memory";
    case KPP_ERR_INTERNAL: return "internal error";
    }
    return "unknown result";
}

}  // extern "C"
