/*
 * Records only where each field starts: each separator search resumes just past the previous
 * match, and a field's end is worked out later as the next start minus the separator length.
 */
#include "foundation/field_splitter.h"

JEVFieldSplitter::JEVFieldSplitter(const JEVString& text, const JEVString& separator, uint32_t flags)
    : text_(text), separator_(separator)
{
    if (text.isEmpty() || separator.isEmpty())
        return;
    uint32_t start = 0;
    uint32_t found;
    for (;;) {
        positions_.at(positions_.count()) = start;
        if (!text.find(separator, start, kNoLimit, flags & CaseInsensitive, found))
            break;
        start = found + separator.length();
    }
}

JEVString JEVFieldSplitter::field(uint32_t index) const
{
    const uint32_t n = count();
    if (index >= n)
        return JEVString();
    if (n == 1)
        return text_;
    const uint32_t start = positions_[index];
    if (index == n - 1)
        return text_.substring(start);
    // For "a,,b" split at "," the starts are 0, 2 and 3, so field 1 has length 3 - 1 - 2 = 0 and
    // is empty.
    return text_.substring(start, positions_[index + 1] - separator_.length() - start);
}
