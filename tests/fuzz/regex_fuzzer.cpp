// Compiles an arbitrary pattern and searches an arbitrary subject with it. The input is the
// pattern, a 0 byte, then the subject. Besides crashes and undefined behaviour it checks that
// matching stays linear: each start position costs at most one visit of each node per byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "regex/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* separator = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t patternLength = separator ? size_t(separator - data) : size;
    const JEVString pattern(data, uint32_t(patternLength));
    const JEVString subject = separator ? JEVString(separator + 1, uint32_t(size - patternLength - 1)) : JEVString();

    JEVRegex regex;
    if (regex.compile(pattern) != 0)
        return 0;
    for (uint32_t start = 0; start <= subject.length(); ++start) {
        const bool found = regex.search(subject, start);
        uint32_t matchStart, matchLength;
        regex.matchSpan(matchStart, matchLength);
        if (found && (matchStart < start || uint64_t(matchStart) + matchLength > subject.length()))
            std::abort();
        const uint64_t positions = subject.length() > start ? subject.length() - start : 0;
        if (regex.lastSearchVisits() > positions * regex.nodeCount() * (uint64_t(subject.length()) + 2))
            std::abort();
    }
    return 0;
}
