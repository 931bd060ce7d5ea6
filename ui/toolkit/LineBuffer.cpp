/*
 * Stores lines back to back in the text of blocks. ends_ holds each held line's end offset within
 * its block, and each block's firstLine is the absolute number of its first line. Lookups turn a
 * held index into an absolute number by adding dropped_, then find the line's block by binary
 * search. dropFront releases blocks from the front once none of their lines is still held.
 */
#include "LineBuffer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tk {

// Precondition: number is a held line, so some block starts at or before it and after - 1 is a
// valid block.
const LineBuffer::Block& LineBuffer::blockOf(size_t number) const {
    // The last block whose first line is at or before the line: a handful of blocks at most.
    auto after = std::upper_bound(blocks_.begin(), blocks_.end(), number,
                                  [](size_t n, const Block& b) { return n < b.firstLine; });
    return *(after - 1);
}

std::string_view LineBuffer::operator[](size_t i) const {
    const size_t number = dropped_ + i;
    const Block& block = blockOf(number);
    const size_t begin = number == block.firstLine ? 0 : i == 0 ? firstBegin_ : ends_[i - 1];
    return std::string_view(block.text).substr(begin, ends_[i] - begin);
}

void LineBuffer::append(std::string_view line) {
    if (line.size() >= std::numeric_limits<uint32_t>::max()) throw std::length_error("line too long");
    const size_t number = dropped_ + ends_.size();
    // Opens a new block when the line would not fit in the last block's reserve, so a block's text
    // never reallocates. A line longer than kBlockBytes gets a block reserved to its own size.
    if (blocks_.empty() || blocks_.back().text.size() + line.size() > blocks_.back().text.capacity()) {
        Block block{std::string(), number};
        block.text.reserve(std::max(kBlockBytes, line.size()));
        blocks_.push_back(std::move(block));
    }
    std::string& text = blocks_.back().text;
    text.append(line);
    ends_.push_back(static_cast<uint32_t>(text.size()));
}

void LineBuffer::dropFront(size_t n) {
    // Dropping every line goes through clear, which resets dropped_, so numbering starts again at
    // 0.
    if (n >= ends_.size()) {
        clear();
        return;
    }
    if (n == 0) return;
    // Read before the erase: the first remaining line begins where the last dropped line ended,
    // unless it opens a block.
    const uint32_t lastDroppedEnd = ends_[n - 1];
    ends_.erase(ends_.begin(), ends_.begin() + static_cast<std::ptrdiff_t>(n));
    dropped_ += n;
    firstBegin_ = blockOf(dropped_).firstLine == dropped_ ? 0 : lastDroppedEnd;
    // A block goes when the next one begins at or before the first line held.
    while (blocks_.size() > 1 && blocks_[1].firstLine <= dropped_) blocks_.pop_front();
}

void LineBuffer::clear() {
    blocks_.clear();
    ends_.clear();
    dropped_ = 0;
    firstBegin_ = 0;
}

std::string LineBuffer::joined(size_t from, size_t to, std::string_view separator) const {
    // A range with from at or past to yields an empty string.
    to = std::min(to, size());
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (i > from) out.append(separator);
        out.append((*this)[i]);
    }
    return out;
}

std::string LineBuffer::joined(const std::vector<size_t>& rows, std::string_view separator) const {
    std::string out;
    bool first = true;
    for (size_t row : rows) {
        // Rows past the end are skipped without adding a separator; a repeated row appears each
        // time it is listed.
        if (row >= size()) continue;
        if (!first) out.append(separator);
        out.append((*this)[row]);
        first = false;
    }
    return out;
}

}  // namespace tk
