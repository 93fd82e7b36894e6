// The module's small pattern dialect: a flat sequence of items (a byte, a bracket expression
// or a group that does not nest), each optionally repeated, with at most one alternation per
// level. Matching is greedy and never backtracks; case always matters.
#pragma once

#include <cstdint>

#include "foundation/array.h"
#include "foundation/string.h"

class JEVRegexNode : public JEVObject {
public:
    enum Flags : uint16_t {
        AnchorStart = 0x001,
        AnchorEnd = 0x002,
        OneOrMore = 0x004,
        ZeroOrMore = 0x008,
        ZeroOrOne = 0x010,
        Counted = 0x020,
        AnyByte = 0x040,
        Negated = 0x080,
        Alternation = 0x100,
    };

    JEVRegexNode();

    // A new child, owned by this node.
    JEVRegexNode& addChild();
    bool isLeaf() const { return children.count() == 0; }
    bool accepts(uint8_t byte) const { return acceptance[byte] != 0; }
    void addToSet(uint8_t byte) { set[byte / 8] |= uint8_t(0x80 >> (byte % 8)); }
    // Works out, for every byte, whether this leaf accepts it (set, Negated and AnyByte).
    void finish();

    JEVString text;
    JEVArray<JEVRegexNode*> children;
    uint16_t flags = 0;
    uint8_t minimum = 1;
    uint8_t maximum = 1;  // 0: no limit
    uint8_t set[32] = {};
    uint8_t acceptance[256] = {};

    // The run of accepted bytes a repeated leaf found last. Matching never backtracks, so a
    // match asks a leaf at ever later positions: reusing the run's end makes every byte be
    // scanned once per leaf. `search` tells which search the run belongs to.
    struct Run {
        uint64_t search = 0;
        uint32_t start = 0;
        uint32_t end = 0;
    };
    mutable Run run;
};

class JEVRegex : public JEVObject {
public:
    // 0 when the pattern is valid; any other value means it is not.
    int32_t compile(const JEVString& pattern);

    // The leftmost match at or after `start`; false when there is none or start is past the end.
    bool search(const JEVString& subject, uint32_t start = 0);
    bool matchSpan(uint32_t& start, uint32_t& length) const;
    // True when the match at position 0 spans the whole, non-empty subject: what `search`
    // would find as a match starting at 0 and ending at the end, in time linear in the
    // subject's length times the pattern's size.
    bool matchesWhole(const JEVString& subject);

    // Node visits and scanned bytes of the last search, for checking that matching stays linear.
    uint64_t lastSearchVisits() const { return visits_; }
    // Nodes in the compiled tree, the root included.
    uint32_t nodeCount() const;

private:
    JEVRegexNode root_;
    uint32_t matchStart_ = 0;
    uint32_t matchLength_ = 0;
    uint64_t visits_ = 0;
    uint64_t searches_ = 0;
};
