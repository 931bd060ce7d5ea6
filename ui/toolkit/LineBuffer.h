// Lines kept end to end in blocks of a fixed size: a line costs its own bytes and one offset,
// however many are held; a block goes once its last line has gone. No block ever grows, so the
// memory held stays within a block of the text held on any allocator.
#pragma once

#include <cstddef>
#include <compare>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

class LineBuffer {
public:
    // Read as a sequence of strings: each line comes out as a string of its own.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using reference = std::string;
        using pointer = void;

        const_iterator() = default;
        const_iterator(const LineBuffer* lines, size_t at) : lines_(lines), at_(at) {}
        std::string operator*() const { return std::string((*lines_)[at_]); }
        std::string operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++at_; return was; }
        const_iterator& operator--() { --at_; return *this; }
        const_iterator operator--(int) { const_iterator was = *this; --at_; return was; }
        const_iterator& operator+=(difference_type n) { at_ = static_cast<size_t>(static_cast<difference_type>(at_) + n); return *this; }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        const LineBuffer* lines_ = nullptr;
        size_t at_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string;
    using size_type = size_t;

    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // Valid until the buffer next changes.
    std::string_view operator[](size_t i) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    std::string front() const { return std::string((*this)[0]); }
    std::string back() const { return std::string((*this)[size() - 1]); }
    operator std::vector<std::string>() const { return {begin(), end()}; }

    // Throws std::length_error for a line of 4 GiB or more.
    void append(std::string_view line);
    // Drops the n oldest lines (all, if n is more than there are).
    void dropFront(size_t n);
    void clear();

    // Lines [from, to) joined by the separator.
    std::string joined(size_t from, size_t to, std::string_view separator) const;
    // The lines of those rows, in the order given, joined by the separator; rows past the end
    // are left out.
    std::string joined(const std::vector<size_t>& rows, std::string_view separator) const;

    friend bool operator==(const LineBuffer& a, const LineBuffer& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    friend bool operator==(const LineBuffer& a, const std::vector<std::string>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < b.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    static constexpr size_t kBlockBytes = 16 * 1024;

private:
    struct Block {
        std::string text;  // whole lines; reserved once, never past its reserve
        size_t firstLine;  // the number of its first line, counted from the first ever kept
    };
    const Block& blockOf(size_t number) const;

    std::deque<Block> blocks_;
    std::deque<uint32_t> ends_;  // where each held line ends in its block
    size_t dropped_ = 0;         // lines gone from the front since the last clear
    uint32_t firstBegin_ = 0;    // where the first held line begins in its block
};

}  // namespace tk
