#pragma once

#include "tests/forecast/literal_cleanups.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace nimbrel::fuzz {

// Input: two marker lengths (0 to 7), the two markers, then the text. Long texts are cut so
// that the quadratic reference stays quick.
struct CleanupInput
{
    std::string First;
    std::string Second;
    std::string Text;
};

inline bool SplitCleanupInput(const std::uint8_t* data, std::size_t size, CleanupInput& input)
{
    if (size < 2)
        return false;
    const std::size_t a = data[0] % 8;
    const std::size_t b = data[1] % 8;
    if (size < 2 + a + b)
        return false;
    const char* p = reinterpret_cast<const char*>(data) + 2;
    input.First.assign(p, a);
    input.Second.assign(p + a, b);
    input.Text.assign(p + a + b, std::min<std::size_t>(size - 2 - a - b, 4096));
    return true;
}

inline void Check(bool same)
{
    if (!same)
        std::abort(); // the one-pass clean-up differs from the literal rule
}

} // namespace nimbrel::fuzz
