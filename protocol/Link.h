// What one transaction needs of a byte transport to the counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace proto {

class Link {
public:
    virtual ~Link() = default;
    // Drops bytes still waiting to go out.
    virtual void PurgeTx() = 0;
    // Sends n bytes; the outcome is not examined by callers.
    virtual void Write(const uint8_t* data, size_t n) = 0;
    // Reads up to n bytes within the link's time-out; the count read, 0 on failure.
    virtual size_t Read(uint8_t* data, size_t n) = 0;
    // true when the link was open and is now closed.
    virtual bool Close() = 0;
    // Takes away bytes that arrived unasked (a late answer, line noise) so that they cannot
    // pass for the start of the next answer; returns them. Links that cannot tell return none.
    virtual std::vector<uint8_t> DiscardInput() { return {}; }
};

}  // namespace proto
