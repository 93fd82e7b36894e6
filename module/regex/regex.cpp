/*
 * Compiles a small regular-expression dialect into a tree of JEVRegexNode and matches it greedily,
 * without backtracking. compile rewrites class names and escapes, marks bracket expressions and
 * groups with control bytes, and splits at the group markers into top-level segments. It parses
 * each segment into nodes, then lets finish build every node's 256-entry acceptance table. search
 * tries each start position and matchesWhole only position 0; both run matchNode on the root and
 * record the span that matchSpan returns. Leaves remember the run of bytes they accepted, tagged
 * with the search number, so repeated tries within one search do not rescan.
 */
#include "regex/regex.h"

#include <algorithm>
#include <cstring>

#include "foundation/field_splitter.h"

namespace {

// compile splits the marked pattern at kGroupMarker, and parseNode splits each segment at
// kItemMarker.
constexpr char kItemMarker = '\x01';
constexpr char kGroupMarker = '\x02';
constexpr int32_t kInvalid = -1;
// byteAt returns this past the end. It lies outside the 0..255 range of real bytes, so no
// comparison with a character matches it.
constexpr uint32_t kNoByte = 0x100;

// Class names and escapes, replaced in this order; the control-byte escapes run last, so the
// two-byte "\f", "\t" and "\v" that "\s" produces become control bytes too.
const struct {
    const char* text;
    const char* replacement;
} kSubstitutions[] = {
    { "[:alpha:]", "[A-Za-z]" }, { "[:alnum:]", "[0-9A-Za-z]" }, { "[:blank:]", "" }, { "[:cntrl:]", "" },
    { "[:digit:]", "[0-9]" }, { "[:graph:]", "" }, { "[:lower:]", "[a-z]" }, { "[:print:]", "" },
    { "[:punct:]", "" }, { "[:space:]", "" }, { "[:upper:]", "[A-Z]" }, { "[:xdigit:]", "" },
    { "\\c", "[A-Za-z]" }, { "\\C", "[^A-Za-z]" }, { "\\d", "[0-9]" }, { "\\D", "[^0-9]" },
    { "\\s", "[ \\f\\t\\v]" }, { "\\S", "[^ \\f\\t\\v]" }, { "\\w", "[A-Za-z0-9_]" }, { "\\W", "[^A-Za-z0-9_]" },
    { "\\f", "\x0C" }, { "\\n", "\x0A" }, { "\\r", "\x0D" }, { "\\t", "\x09" }, { "\\v", "\x0B" },
};

// Bytes that may not stand as plain items outside brackets. kEscapable lists the bytes that may
// follow a backslash.
constexpr const char* kForbiddenItems = "()*+,?[]{}";
constexpr const char* kEscapable = "$()*+.?[\\]^{}";

bool isLineBreak(uint8_t b) { return b == '\r' || b == '\n'; }

uint32_t byteAt(const JEVString& text, uint32_t i) { return i < text.length() ? text.charAt(i) : kNoByte; }

void releaseChild(JEVRegexNode** child) { delete *child; }

// Pass 2: marker bytes around bracket expressions (0x01) and groups (0x02). On failure the
// result is 1 + the index reached.
int32_t insertMarkers(JEVString& text)
{
    bool inBracket = false;
    bool inGroup = false;
    uint32_t bracketOpen = 0;
    // The quantifier after a closing "]" or ")" ends at this index (exclusive); 0 on failure.
    auto quantifierEnd = [&](uint32_t after) -> uint32_t {
        const uint32_t next = byteAt(text, after);
        if (next == '*' || next == '+' || next == '?')
            return after + 1;
        if (next == '{') {
            uint32_t close;
            return text.find('}', after, kNoLimit, 0, close) ? close + 1 : 0;
        }
        return after;
    };
    for (uint32_t i = 0; i < text.length(); ++i) {
        const uint8_t b = text.charAt(i);
        if (b == '[' && !inBracket) {
            text.insert(kItemMarker, i);
            // After the insertion, the "[" sits at i+1. bracketOpen records that index, so a "]"
            // right after it, as in "[]a]", is taken as a member.
            bracketOpen = ++i;
            inBracket = true;
        } else if (b == ']' && inBracket && i != bracketOpen + 1) {
            // Example: in "[ab]{2}x" the marker goes after "}", so the quantifier stays inside the
            // bracket item.
            const uint32_t end = quantifierEnd(i + 1);
            // Failure results are one past the index in the marked text, so a failure at index 0
            // is still nonzero.
            if (end == 0)
                return int32_t(i) + 1;
            text.insert(kItemMarker, end);
            // i lands on the inserted marker, and the loop's increment steps past it.
            i = end;
            inBracket = false;
        } else if (b == '(' && !inBracket) {
            // Groups do not nest. "(a(b)" fails at its second "(" and returns 4, because the first
            // marker has shifted that "(" to index 3.
            if (inGroup)
                return int32_t(i) + 1;
            // The marker goes before a "^" that precedes the group, so the anchor stays in the
            // group's segment.
            const uint32_t at = i > 0 && text.charAt(i - 1) == '^' ? i - 1 : i;
            text.insert(kGroupMarker, at);
            ++i;
            inGroup = true;
        } else if (b == ')' && !inBracket && inGroup) {
            const uint32_t next = byteAt(text, i + 1);
            // A "$" right after ")" is kept inside the group's markers, so the group node gets the
            // end anchor.
            const uint32_t end = next == '$' ? i + 2 : quantifierEnd(i + 1);
            if (end == 0)
                return int32_t(i) + 1;
            text.insert(kGroupMarker, end);
            i = end;
            inGroup = false;
        }
    }
    // An unclosed bracket or group fails with the length plus one.
    return inBracket || inGroup ? int32_t(text.length()) + 1 : 0;
}

struct SymbolQuantifier {
    char symbol;
    uint16_t flag;
    uint8_t minimum;
};

constexpr SymbolQuantifier kSymbolQuantifiers[] = {
    { '*', JEVRegexNode::ZeroOrMore, 0 },
    { '+', JEVRegexNode::OneOrMore, 1 },
    { '?', JEVRegexNode::ZeroOrOne, 0 },
};

// Reads a quantifier at `at` into the node; the bytes consumed, or -1.
int32_t readQuantifier(JEVRegexNode& node, const JEVString& text, uint32_t at)
{
    // Besides -1, the result is 0 when no quantifier follows, 1 for "*", "+" or "?", and the brace
    // length otherwise.
    const uint32_t first = byteAt(text, at);
    for (const SymbolQuantifier& quantifier : kSymbolQuantifiers) {
        if (first == uint8_t(quantifier.symbol)) {
            node.flags |= quantifier.flag;
            node.minimum = quantifier.minimum;
            // A maximum of 0 stands for no upper limit throughout the matcher.
            node.maximum = 0;
            return 1;
        }
    }
    if (first != '{')
        return 0;
    // Examples: "{3}" gives 3..3 and consumes 3 bytes; "{2,5}" gives 2..5 and consumes 5; "{2,}"
    // gives 2 with no limit; "{,4}" gives 0..4. Counts stop at 255 to fit the node's fields.
    uint32_t minimum = 0, maximum = 0;
    bool comma = false, digits = false;
    uint32_t i = at + 1;
    for (;; ++i) {
        const uint32_t b = byteAt(text, i);
        if (b == '}')
            break;
        if (b == ',') {
            comma = true;
            // A comma resets the maximum, so digits after it form the upper bound, and no digits
            // leave it unlimited.
            maximum = 0;
        } else if (b >= '0' && b <= '9') {
            digits = true;
            if (comma) {
                maximum = std::min<uint32_t>(maximum * 10 + (b - '0'), 255);
            } else {
                minimum = std::min<uint32_t>(minimum * 10 + (b - '0'), 255);
                maximum = minimum;
            }
        } else {
            return kInvalid;  // any other byte, or the end before "}"
        }
    }
    if (!digits && !comma)
        return kInvalid;  // "{}"
    // A maximum below the minimum fails, unless the maximum is 0, which means unlimited.
    if (maximum != 0 && maximum < minimum)
        return kInvalid;
    node.flags |= JEVRegexNode::Counted;
    node.minimum = uint8_t(minimum);
    node.maximum = uint8_t(maximum);
    return int32_t(i - at + 1);
}

int32_t parseNode(JEVRegexNode& node, JEVString text);

int32_t parseBracket(JEVRegexNode& child, const JEVString& part)
{
    uint32_t close;
    // The part runs from "[" to the end of its item, quantifier included. The last "]" closes it,
    // and what follows is the quantifier.
    if (!part.find(']', kNoLimit, kNoLimit, Backward, close))
        return kInvalid;
    if (readQuantifier(child, part, close + 1) < 0)
        return kInvalid;
    JEVString members = part.substring(1, close - 1);
    if (members.startsWith('^')) {
        child.flags |= JEVRegexNode::Negated;
        members.dropFirst(1);
    }
    for (uint32_t i = 0; i < members.length(); ++i) {
        const uint8_t b = members.charAt(i);
        // A "-" between two bytes adds the range. The lower end was already added as a plain
        // member, and ++i skips the upper end. A "-" first or last is literal: "[a-c-]" holds a,
        // b, c and "-".
        if (b == '-' && i > 0 && i + 1 < members.length()) {
            const uint8_t from = members.charAt(i - 1);
            const uint8_t to = members.charAt(++i);
            for (uint32_t c = from; c <= to; ++c)
                child.addToSet(uint8_t(c));
        } else {
            child.addToSet(b);
        }
    }
    return 0;
}

int32_t parseItems(JEVRegexNode& node, const JEVString& part)
{
    // Each byte, or a backslash with the byte after it, becomes one leaf child with any quantifier
    // that follows. Example: "ab+" gives a leaf for "a" and a one-or-more leaf for "b".
    for (uint32_t i = 0; i < part.length();) {
        JEVRegexNode& child = node.addChild();
        const uint8_t b = part.charAt(i);
        const uint32_t itemLength = b == '\\' ? 2 : 1;
        const int32_t quantifier = readQuantifier(child, part, i + itemLength);
        // A quantifier symbol is consumed by the item before it. One that reaches this check has
        // nothing to repeat and fails as a forbidden item, as does a stray bracket, parenthesis,
        // brace or comma.
        if (quantifier < 0 || std::strchr(kForbiddenItems, b) != nullptr || b == 0)
            return kInvalid;
        if (b == '.') {
            child.flags |= JEVRegexNode::AnyByte;
        } else if (b == '\\') {
            const uint32_t escaped = byteAt(part, i + 1);
            if (escaped == kNoByte || escaped == 0 || std::strchr(kEscapable, int(escaped)) == nullptr)
                return kInvalid;
            child.addToSet(uint8_t(escaped));
        } else {
            child.addToSet(b);
        }
        i += itemLength + uint32_t(quantifier);
    }
    return 0;
}

int32_t parseNode(JEVRegexNode& node, JEVString text)
{
    node.text = text;
    if (text.startsWith('^')) {
        node.flags |= JEVRegexNode::AnchorStart;
        text.dropFirst(1);
    }
    if (text.endsWith('$')) {
        node.flags |= JEVRegexNode::AnchorEnd;
        text.dropLast(1);
    }
    if (text.isEmpty()) {
        if (node.flags != 0)
            node.minimum = 0;  // a pure anchor matches the empty text
        return 0;
    }
    // A group segment: the quantifier after its last ")" goes on this node, and the inside becomes
    // its single child.
    if (text.startsWith('(')) {
        uint32_t close;
        if (!text.find(')', kNoLimit, kNoLimit, Backward, close) || readQuantifier(node, text, close + 1) < 0)
            return kInvalid;
        return parseNode(node.addChild(), text.substring(1, close - 1));
    }
    // More than two alternatives fail. Each of the two is parsed as a node of its own.
    const JEVFieldSplitter alternatives(text, "|");
    if (alternatives.count() > 2)
        return kInvalid;
    if (alternatives.count() == 2) {
        node.flags |= JEVRegexNode::Alternation;
        for (uint32_t i = 0; i < 2; ++i)
            if (const int32_t failed = parseNode(node.addChild(), alternatives.field(i)))
                return failed;
        return 0;
    }
    // Without "|", the text splits at item markers: a part starting with "[" becomes one bracket
    // leaf, any other part a run of plain items.
    const JEVFieldSplitter parts(text, JEVString(kItemMarker));
    for (uint32_t i = 0; i < parts.count(); ++i) {
        const JEVString part = parts.field(i);
        if (part.isEmpty())
            continue;
        const int32_t failed = part.startsWith('[') ? parseBracket(node.addChild(), part) : parseItems(node, part);
        if (failed != 0)
            return failed;
    }
    return 0;
}

struct Subject {
    const uint8_t* bytes;
    uint32_t length;
    // A reference, so every nested call adds to the regex's one counter.
    uint64_t& visits;
    uint64_t search;  // tells the leaves' remembered runs of this subject from older ones
};

int32_t matchNode(const JEVRegexNode& node, const Subject& subject, uint32_t position);

// The first position after `from` that follows a carriage return or line feed, or the length.
uint32_t nextLineStart(const Subject& subject, uint32_t from)
{
    const auto* begin = subject.bytes + from;
    const auto* end = subject.bytes + subject.length;
    const auto* lineFeed = static_cast<const uint8_t*>(std::memchr(begin, '\n', size_t(end - begin)));
    const auto* carriageReturn = static_cast<const uint8_t*>(std::memchr(begin, '\r', size_t(end - begin)));
    const uint8_t* first = lineFeed == nullptr ? carriageReturn
        : carriageReturn == nullptr            ? lineFeed
                                               : std::min(lineFeed, carriageReturn);
    // The +1 steps past the break. Example: in "ab\ncd", starting from 1, the line feed at 2 gives
    // 3.
    return first == nullptr ? subject.length : uint32_t(first - subject.bytes) + 1;
}

bool isRepeatable(const JEVRegexNode& node)
{
    // ZeroOrOne is not among these flags: such a node is tried once, and with its minimum of 0 it
    // may take nothing.
    return node.flags & (JEVRegexNode::OneOrMore | JEVRegexNode::ZeroOrMore | JEVRegexNode::Counted);
}

// The anchors and the minimum, checked once a node has taken what it can.
int32_t finishMatch(const JEVRegexNode& node, const Subject& subject, uint32_t position, uint32_t count, uint32_t current)
{
    if (count < node.minimum)
        return -1;
    // An end anchor holds at the subject's end or before a carriage return or line feed.
    if ((node.flags & JEVRegexNode::AnchorEnd) && current < subject.length && !isLineBreak(subject.bytes[current]))
        return -1;
    return int32_t(current - position);
}

// Where the run of bytes the leaf accepts, starting at `position`, ends.
uint32_t runEnd(const JEVRegexNode& node, const Subject& subject, uint32_t position)
{
    JEVRegexNode::Run& run = node.run;
    // A run is a maximal stretch of accepted bytes, so any position inside a run remembered in
    // this search has the same end. Example: [0-9]+ over "12345x" scans from 0 to 5, and a later
    // try at 2 returns 5 at once.
    if (run.search == subject.search && run.start <= position && position <= run.end)
        return run.end;
    uint32_t end = position;
    while (end < subject.length && node.accepts(subject.bytes[end]))
        ++end;
    // visits counts the bytes actually scanned.
    subject.visits += end - position;
    run = JEVRegexNode::Run { subject.search, position, end };
    return end;
}

// A leaf takes one byte per repetition, so its repetitions are the run of accepted bytes.
inline int32_t matchLeaf(const JEVRegexNode& node, const Subject& subject, uint32_t position)
{
    ++subject.visits;
    if ((node.flags & JEVRegexNode::AnchorStart) && position > 0 && !isLineBreak(subject.bytes[position - 1]))
        return -1;
    uint32_t count;
    // A plain leaf or a "?" leaf looks at one byte; with a minimum of 0, a count of 0 still
    // succeeds.
    if (!isRepeatable(node)) {
        count = position < subject.length && node.accepts(subject.bytes[position]) ? 1 : 0;
    } else {
        const uint32_t limit = node.maximum != 0 ? node.maximum : UINT32_MAX;
        // The run is cut at the maximum, and nothing is given back to the items after it.
        count = std::min(limit, runEnd(node, subject, position) - position);
    }
    return finishMatch(node, subject, position, count, position + count);
}

// One repetition of a sequence: every child in turn, each where the previous one ended.
int32_t matchSequence(const JEVRegexNode& node, const Subject& subject, uint32_t position)
{
    uint32_t at = position;
    for (uint32_t i = 0; i < node.children.count(); ++i) {
        const JEVRegexNode& child = *node.children[i];
        // A plain sequence (no flags, exactly once) matches as its children do.
        const bool plain = !child.isLeaf() && child.flags == 0 && child.minimum == 1 && child.maximum == 1;
        // The visit that matchNode would count is counted here instead.
        if (plain)
            ++subject.visits;
        const int32_t part = child.isLeaf() ? matchLeaf(child, subject, at)
            : plain                         ? matchSequence(child, subject, at)
                                            : matchNode(child, subject, at);
        if (part < 0)
            return -1;
        at += uint32_t(part);
    }
    return int32_t(at - position);
}

// The bytes matched from `position`, or -1; greedy, and a failed repetition never undoes the
// ones before it.
int32_t matchNode(const JEVRegexNode& node, const Subject& subject, uint32_t position)
{
    if (node.isLeaf())
        return matchLeaf(node, subject, position);
    ++subject.visits;
    // A start anchor depends only on the position, so it is checked before any work.
    if ((node.flags & JEVRegexNode::AnchorStart) && position > 0 && !isLineBreak(subject.bytes[position - 1]))
        return -1;
    const bool repeatable = isRepeatable(node);
    uint32_t count = 0;
    uint32_t current = position;
    for (;;) {
        int32_t r;
        // Alternation tries the first branch and the second only if the first fails. The first
        // success is kept even if a later item then fails.
        if (node.flags & JEVRegexNode::Alternation) {
            r = matchNode(*node.children[0], subject, current);
            if (r < 0)
                r = matchNode(*node.children[1], subject, current);
        } else {
            r = matchSequence(node, subject, current);
        }
        if (r < 0)
            break;
        ++count;
        current += uint32_t(r);
        if (r == 0) {
            // Every further repetition would match the same empty text.
            count = std::max<uint32_t>(count, node.minimum);
            break;
        }
        // Stops at the maximum, or after one pass when the node has no repeating quantifier.
        if ((node.maximum != 0 && count >= node.maximum) || !repeatable)
            break;
    }
    return finishMatch(node, subject, position, count, current);
}

}  // namespace

// children is given releaseChild, so each node deletes its children and owns its whole subtree.
JEVRegexNode::JEVRegexNode() : children(releaseChild) { }

JEVRegexNode& JEVRegexNode::addChild()
{
    // The node is stored at index count(), the next slot, and returned for the caller to fill.
    auto* child = new JEVRegexNode;
    children.at(children.count()) = child;
    return *child;
}

void JEVRegexNode::finish()
{
    for (uint32_t i = 0; i < children.count(); ++i)
        children[i]->finish();
    // set is a 256-bit table, most significant bit first within each byte: byte 65 is bit 0x40 of
    // set[8].
    for (uint32_t b = 0; b < 256; ++b) {
        const bool inSet = set[b / 8] & (0x80 >> (b % 8));
        // AnyByte accepts everything but CR and LF and ignores the set; otherwise Negated inverts
        // membership.
        const bool accepted = (flags & AnyByte) ? !isLineBreak(uint8_t(b)) : ((flags & Negated) ? !inSet : inSet);
        acceptance[b] = accepted ? 1 : 0;
    }
}

int32_t JEVRegex::compile(const JEVString& pattern)
{
    // Clearing the root's children lets a JEVRegex be compiled again. A failure returns a positive
    // value from insertMarkers or -1 from parsing, and finish runs only after every segment has
    // parsed.
    root_.children.clear();
    JEVString text(pattern);
    for (const auto& substitution : kSubstitutions)
        text.replaceAll(substitution.text, JEVString(substitution.replacement));
    if (const int32_t failed = insertMarkers(text))
        return failed;
    root_.text = text;
    // Each group, with its anchors and quantifier, becomes one child of the root, as does each
    // stretch of text between groups; the root matches them in sequence.
    const JEVFieldSplitter segments(text, JEVString(kGroupMarker));
    for (uint32_t i = 0; i < segments.count(); ++i) {
        const JEVString segment = segments.field(i);
        if (segment.isEmpty())
            continue;
        if (const int32_t failed = parseNode(root_.addChild(), segment))
            return failed;
    }
    root_.finish();
    return 0;
}

bool JEVRegex::search(const JEVString& text, uint32_t start)
{
    visits_ = 0;
    // ++searches_ gives this search a new number, so runs that leaves remember from earlier
    // searches are ignored.
    const Subject subject { text.bytes(), text.length(), visits_, ++searches_ };
    // A pattern that starts with "^" can only match at a line start; other positions would
    // fail at the anchor anyway.
    const bool lineStartsOnly = root_.children.count() > 0 && (root_.children[0]->flags & JEVRegexNode::AnchorStart);
    // An empty subject, or a start at or past its length, finds nothing.
    for (uint32_t p = start; p < subject.length; ++p) {
        if (lineStartsOnly && p > 0 && !isLineBreak(subject.bytes[p - 1])) {
            // nextLineStart - 1 so that the loop's increment lands on the line start. With no
            // further break, p reaches the length and the loop stops.
            p = nextLineStart(subject, p) - 1;
            continue;
        }
        const int32_t matched = matchNode(root_, subject, p);
        // The first start that matches wins, and its match may be empty.
        if (matched >= 0) {
            matchStart_ = p;
            matchLength_ = uint32_t(matched);
            return true;
        }
    }
    return false;
}

bool JEVRegex::matchesWhole(const JEVString& text)
{
    visits_ = 0;
    const Subject subject { text.bytes(), text.length(), visits_, ++searches_ };
    if (subject.length == 0)
        return false;  // as search, which finds nothing in an empty subject
    // The span is recorded even when the match falls short of the whole text; the answer is then
    // false.
    const int32_t matched = matchNode(root_, subject, 0);
    if (matched < 0)
        return false;
    matchStart_ = 0;
    matchLength_ = uint32_t(matched);
    return matchLength_ == subject.length;
}

namespace {
uint32_t countNodes(const JEVRegexNode& node)
{
    // The node itself counts, so a regex with no children reports 1.
    uint32_t count = 1;
    for (uint32_t i = 0; i < node.children.count(); ++i)
        count += countNodes(*node.children[i]);
    return count;
}
}  // namespace

uint32_t JEVRegex::nodeCount() const { return countNodes(root_); }

bool JEVRegex::matchSpan(uint32_t& start, uint32_t& length) const
{
    // Gives the span last recorded by search or matchesWhole; a search that finds nothing leaves
    // it in place. The answer is always true.
    start = matchStart_;
    length = matchLength_;
    return true;
}
