// Cuts a text into fields at every occurrence of a separator, left to right, without overlap.
#pragma once

#include "foundation/array.h"
#include "foundation/string.h"

class JEVFieldSplitter : public JEVObject {
public:
    // flags: CaseInsensitive makes the separator match regardless of letter case.
    JEVFieldSplitter(const JEVString& text, const JEVString& separator, uint32_t flags = 0);

    // Separators found + 1, or 0 when the text or the separator is empty.
    uint32_t count() const { return positions_.count(); }
    // The field at `index`; empty past the last one.
    JEVString field(uint32_t index) const;

private:
    JEVString text_;
    JEVString separator_;
    JEVArray<uint32_t> positions_;  // start of each field
};
