// A failed exchange in words of the current language.
#pragma once

#include <string>

#include "protocol/Transaction.h"

namespace texts {

const std::string& FailureText(proto::Failure f);

}  // namespace texts
