#include "LineBuffer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tk {

std::string_view LineBuffer::operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
}

void LineBuffer::append(std::string_view line) {
    if (line.size() > std::numeric_limits<uint32_t>::max() - text_.size()) throw std::length_error("line buffer full");
    text_.append(line);
    ends_.push_back(static_cast<uint32_t>(text_.size()));
}

void LineBuffer::dropFront(size_t n) {
    if (n >= ends_.size()) {
        clear();
        return;
    }
    if (n == 0) return;
    const uint32_t cut = ends_[n - 1];
    text_.erase(0, cut);
    ends_.erase(ends_.begin(), ends_.begin() + static_cast<std::ptrdiff_t>(n));
    for (uint32_t& end : ends_) end -= cut;
}

void LineBuffer::clear() {
    text_.clear();
    ends_.clear();
}

std::string LineBuffer::joined(size_t from, size_t to, std::string_view separator) const {
    to = std::min(to, size());
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (i > from) out.append(separator);
        out.append((*this)[i]);
    }
    return out;
}

}  // namespace tk
