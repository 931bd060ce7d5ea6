// Lines kept end to end in one buffer: a line costs its own bytes and one offset, however many
// are held, and the oldest go from the front in one move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

class LineBuffer {
public:
    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // Valid until the buffer next changes.
    std::string_view operator[](size_t i) const;

    // Throws std::length_error past 4 GiB of text.
    void append(std::string_view line);
    // Drops the n oldest lines (all, if n is more than there are).
    void dropFront(size_t n);
    void clear();

    // Lines [from, to) joined by the separator.
    std::string joined(size_t from, size_t to, std::string_view separator) const;

private:
    std::string text_;
    std::vector<uint32_t> ends_;  // where each line ends in text_
};

}  // namespace tk
