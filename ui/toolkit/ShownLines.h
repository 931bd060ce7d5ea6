// Which of a memo's lines a view shows, in the memo's numbering, so that the view is given only
// what changed since: the lines the memo dropped at the top and those it appended. A line then
// costs the same at any length of the log.
#pragma once

#include <cstdint>

#include "ui/toolkit/Controls.h"

namespace tk {

class ShownLines {
public:
    // false after a clear, the user's edit, or when every shown line is gone: shown afresh.
    bool follows(const Memo& m) const {
        const uint64_t first = m.firstLine();
        return m.generation() == generation_ && first >= first_ && (first == first_ || first < end_);
    }
    uint64_t first() const { return first_; }
    uint64_t end() const { return end_; }
    void remember(const Memo& m) {
        generation_ = m.generation();
        first_ = m.firstLine();
        end_ = m.endLine();
    }

private:
    uint64_t generation_ = ~uint64_t{0};
    uint64_t first_ = 0;
    uint64_t end_ = 0;
};

}  // namespace tk
