// Lines kept end to end in one buffer: a line costs its own bytes and one offset, however many
// are held, and the oldest go from the front in one move.
#pragma once

#include <cstddef>
#include <compare>
#include <cstdint>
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

    // Throws std::length_error past 4 GiB of text.
    void append(std::string_view line);
    // Drops the n oldest lines (all, if n is more than there are).
    void dropFront(size_t n);
    void clear();

    // Lines [from, to) joined by the separator.
    std::string joined(size_t from, size_t to, std::string_view separator) const;

    friend bool operator==(const LineBuffer& a, const LineBuffer& b) { return a.ends_ == b.ends_ && a.text_ == b.text_; }
    friend bool operator==(const LineBuffer& a, const std::vector<std::string>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < b.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

private:
    std::string text_;
    std::vector<uint32_t> ends_;  // where each line ends in text_
};

}  // namespace tk
