/*
 * Implements a byte string whose copies share one reference-counted representation, with the
 * header and the bytes in a single block and a zero byte kept after the last byte. Every change
 * goes through splice. When the representation is shared, splice builds a fresh block. It also
 * copies any source bytes that lie inside the block it is about to rewrite. Searches use
 * Boyer-Moore-Horspool skip tables, but fall back to a window-by-window scan for short texts and
 * to memchr while the pattern's first byte is rare. Case folding maps bytes through
 * kUpperCaseTable.
 */
#include "foundation/string.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "foundation/memory.h"

namespace {

// A null text counts as empty, so the char* overloads below treat null as empty text.
uint32_t cStringLength(const char* text) { return text ? uint32_t(std::strlen(text)) : 0; }

const uint8_t* asBytes(const void* p) { return static_cast<const uint8_t*>(p); }

// Exact and Folded each supply the byte key used for skip tables and the window comparison. Each
// search template is built once per policy.
struct Exact {
    static uint8_t key(uint8_t b) { return b; }
    static bool same(const uint8_t* a, const uint8_t* b, uint32_t n) { return std::memcmp(a, b, n) == 0; }
};

struct Folded {
    // Both sides go through the upper-case table, so 'a' and 'A' share one key and one skip entry.
    static uint8_t key(uint8_t b) { return kUpperCaseTable[b]; }
    static bool same(const uint8_t* a, const uint8_t* b, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            if (key(a[i]) != key(b[i]))
                return false;
        return true;
    }
};

// Boyer-Moore-Horspool over text[low, high) for a pattern of m >= 1 bytes: the leftmost
// window equal to the pattern. The key byte is the window's last; skip entries are 32-bit so
// any pattern length fits.
// Texts shorter than this are searched window by window: building the skip table would cost
// more than it saves.
constexpr uint32_t kSkipTableThreshold = 256;

// Used for one-byte patterns and for texts under the threshold. For Exact, memchr jumps straight
// to the next first byte, and then the rest of the window is compared.
template <class Map>
bool searchShortForward(const uint8_t* text, uint32_t low, uint32_t high, const uint8_t* pattern,
    uint32_t m, uint32_t& found)
{
    const uint8_t first = Map::key(pattern[0]);
    for (uint32_t pos = low; high - pos >= m; ++pos) {
        if (std::is_same_v<Map, Exact>) {
            // high - pos - m + 1 is the number of window starts left, so any hit leaves room for
            // the whole pattern.
            const void* hit = std::memchr(text + pos, first, high - pos - m + 1);
            if (hit == nullptr)
                return false;
            // After a false candidate, the loop's ++pos moves one past it.
            pos = uint32_t(static_cast<const uint8_t*>(hit) - text);
        } else if (Map::key(text[pos]) != first) {
            continue;
        }
        if (Map::same(text + pos + 1, pattern + 1, m - 1)) {
            found = pos;
            return true;
        }
    }
    return false;
}

// Exact searches first let memchr find the pattern's first byte, which is fastest while that
// byte is rare; once false candidates come closer than this on average, the skip table takes
// over.
constexpr uint32_t kFewestBytesPerFalseCandidate = 16;
constexpr uint32_t kFalseCandidatesBeforeJudging = 32;

// Takes low by reference. When it gives up, low marks how far it has scanned, so the skip-table
// search resumes there instead of rescanning.
bool searchByFirstByte(const uint8_t* text, uint32_t& low, uint32_t high, const uint8_t* pattern, uint32_t m,
    uint32_t& found)
{
    const uint32_t start = low;
    for (uint32_t misses = 0;; ++misses) {
        // Example: 32 misses within 400 bytes average 12 bytes each, which is under 16, so the
        // search gives up. misses is at least 32 here, so the division never divides by zero.
        if (misses >= kFalseCandidatesBeforeJudging && (low - start) / misses < kFewestBytesPerFalseCandidate)
            return false;
        if (high - low < m)
            return false;
        const void* hit = std::memchr(text + low, pattern[0], high - low - m + 1);
        // No first byte remains anywhere, so low jumps to high and the caller's length check ends
        // the search.
        if (hit == nullptr) {
            low = high;
            return false;
        }
        const auto at = uint32_t(static_cast<const uint8_t*>(hit) - text);
        // The first byte already matched, so only the other m - 1 bytes are compared.
        if (std::memcmp(text + at + 1, pattern + 1, m - 1) == 0) {
            found = at;
            return true;
        }
        low = at + 1;
    }
    return false;
}

template <class Map>
bool searchForward(const uint8_t* text, uint32_t low, uint32_t high, const uint8_t* pattern,
    uint32_t m, uint32_t& found)
{
    // A one-byte pattern's skip table would hold 1 for every byte, so it would gain nothing over a
    // plain scan.
    if (m == 1 || high - low < kSkipTableThreshold)
        return searchShortForward<Map>(text, low, high, pattern, m, found);
    // A false answer here may have moved low forward. The skip table then covers only what is
    // left, which may be less than m bytes.
    if (std::is_same_v<Map, Exact> && searchByFirstByte(text, low, high, pattern, m, found))
        return true;
    if (high - low < m)
        return false;
    uint32_t skip[256];
    std::fill(std::begin(skip), std::end(skip), m);
    // Each pattern byte except the last gets its distance from its last occurrence to the
    // pattern's end. For "abcab" that gives a 1, b 3 and c 2, and every other byte keeps 5.
    for (uint32_t i = 0; i + 1 < m; ++i)
        skip[Map::key(pattern[i])] = m - 1 - i;
    const uint8_t last = Map::key(pattern[m - 1]);
    for (uint32_t pos = low; high - pos >= m;) {
        // The shift depends only on the text byte under the window's last position, whether or not
        // the window matched.
        const uint8_t key = Map::key(text[pos + m - 1]);
        if (key == last && Map::same(text + pos, pattern, m - 1)) {
            found = pos;
            return true;
        }
        pos += skip[key];
    }
    return false;
}

// The mirror image: the rightmost window inside text[low, high); the key byte is the window's
// first, and each byte's entry is the index of its first occurrence after the pattern's start.
template <class Map>
bool searchBackward(const uint8_t* text, uint32_t low, uint32_t high, const uint8_t* pattern,
    uint32_t m, uint32_t& found)
{
    // Any byte absent from pattern[1..m-1] shifts the window by the full pattern length.
    uint32_t skip[256];
    std::fill(std::begin(skip), std::end(skip), m);
    // Counting down lets the smallest index win. For "abcab" that gives b 1, c 2 and a 3. Index 0
    // is left out, so a shift is never zero.
    for (uint32_t i = m - 1; i >= 1; --i)
        skip[Map::key(pattern[i])] = i;
    const uint8_t first = Map::key(pattern[0]);
    // A signed 64-bit position can drop below low, or below zero, without wrapping, and that ends
    // the loop.
    for (int64_t pos = int64_t(high) - m; pos >= int64_t(low);) {
        const uint8_t key = Map::key(text[pos]);
        if (key == first && Map::same(text + pos + 1, pattern + 1, m - 1)) {
            found = uint32_t(pos);
            return true;
        }
        pos -= skip[key];
    }
    return false;
}

// isTrueWord matches these against the whole text, ignoring case.
constexpr const char* kTrueWords[] = { "true", "t", "yes", "y", "on", "1" };

}  // namespace

// ---- Representation -------------------------------------------------------------------------

JEVStringRep* JEVStringRep::create(uint32_t length)
{
    // The representation and its first block are one allocation: most texts never outgrow it.
    const uint32_t capacity = capacityFor(length);
    // The capacity must exceed the length to hold the terminating zero written below. Any other
    // capacity is treated as an allocation failure.
    if (capacity <= length)
        throw JEVObject::MemoryAllocationFailure();
    void* memory = moduleAllocateOrThrow(sizeof(JEVStringRep) + size_t(capacity));
    // The bytes start right after the header, inside the same allocation. Callers adopt the result
    // without adding a reference.
    auto* rep = ::new (memory) JEVStringRep(static_cast<uint8_t*>(memory) + sizeof(JEVStringRep), capacity);
    rep->length = length;
    rep->data()[length] = 0;
    return rep;
}

JEVStringRep* JEVStringRep::sharedEmpty()
{
    // Lives in static storage and is never destroyed: the reference it is born with belongs to
    // the module and is never given up, and no heap block outlives an unload of the library.
    static uint8_t block[kMinimumCapacity] = {};
    alignas(JEVStringRep) static unsigned char storage[sizeof(JEVStringRep)];
    // Built once, on the first call, in static storage over a static block of the minimum
    // capacity.
    static JEVStringRep* const empty = ::new (storage) JEVStringRep(block, kMinimumCapacity);
    return empty;
}

namespace {
// Forces the shared empty representation to exist while the library loads.
const JEVStringRep* const kEmptyAtLoad = JEVStringRep::sharedEmpty();
}

void JEVStringRep::dropReference()
{
    // fetch_sub answers the count before the decrement, so 1 means this was the last owner.
    // Acquire-release ordering puts every owner's earlier writes before the delete.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// ---- Construction and assignment ------------------------------------------------------------

JEVString::JEVString() : rep_(JEVStringRep::sharedEmpty()) { rep_->addReference(); }

// A zero char still gives a one-byte string, since the length is passed explicitly.
JEVString::JEVString(char c) : JEVString(&c, 1) { }

JEVString::JEVString(const void* bytes, uint32_t count) : rep_(JEVStringRep::create(count))
{
    // Skipped for a zero count, so bytes may then be null.
    if (count != 0)
        std::memcpy(rep_->data(), bytes, count);
}

JEVString::JEVString(const char* text) : JEVString(text, cStringLength(text)) { }

// Copies share the representation, and no bytes are copied until one side writes.
JEVString::JEVString(const JEVString& other) : JEVObject(other), rep_(other.rep_) { rep_->addReference(); }

JEVString::JEVString(JEVString&& other) noexcept : JEVObject(other), rep_(other.rep_)
{
    // The source keeps its own reference to the shared empty representation, so its destructor
    // drops one reference as usual.
    other.rep_ = JEVStringRep::sharedEmpty();
    other.rep_->addReference();
}

JEVString::~JEVString() { rep_->dropReference(); }

JEVString& JEVString::operator=(JEVString&& other) noexcept
{
    // The swap hands this string's old representation to the source, which releases it when it is
    // destroyed.
    std::swap(rep_, other.rep_);
    return *this;
}

// Takes over a reference the caller has already added, then releases the old representation.
void JEVString::adopt(JEVStringRep* rep)
{
    rep_->dropReference();
    rep_ = rep;
}

JEVString& JEVString::assign(const void* bytes, uint32_t count)
{
    // Replaces the whole text through splice, which copies the source first when it lies inside
    // this string.
    splice(0, length(), asBytes(bytes), count);
    return *this;
}

JEVString& JEVString::assign(const char* text) { return assign(text, cStringLength(text)); }

JEVString& JEVString::assign(const JEVString& other)
{
    // The new reference is added before adopt drops the old one. With the same representation,
    // nothing changes.
    if (rep_ != other.rep_) {
        other.rep_->addReference();
        adopt(other.rep_);
    }
    return *this;
}

JEVString& JEVString::clear()
{
    JEVStringRep* empty = JEVStringRep::sharedEmpty();
    if (rep_ != empty) {
        empty->addReference();
        adopt(empty);
    }
    return *this;
}

// ---- The one writer -------------------------------------------------------------------------

void JEVString::splice(uint32_t start, uint32_t removed, const uint8_t* bytes, uint32_t n)
{
    // Callers keep start + removed within the length. Example: "hello" with start 1, removed 3 and
    // "EY" gives tail 1, a new length of 4 and "hEYo".
    const uint32_t oldLength = length();
    const uint32_t tail = oldLength - start - removed;
    const uint32_t newLength = oldLength - removed + n;
    uint8_t* old = rep_->data();

    if (rep_->isShared()) {
        // Built beside the old representation, which stays intact for the other owners (and
        // for source bytes that may lie inside it) until the new one is complete.
        JEVStringRep* fresh = JEVStringRep::create(newLength);
        uint8_t* out = fresh->data();
        std::memcpy(out, old, start);
        // With a null source the n new bytes are left unwritten. beginDirectWrite relies on this
        // to grow the text, and makeUnique relies on it to get a plain copy.
        if (bytes != nullptr)
            std::memcpy(out + start, bytes, n);
        std::memcpy(out + start + n, old + start + removed, tail);
        adopt(fresh);
        return;
    }
    const auto address = reinterpret_cast<uintptr_t>(bytes);
    const auto block = reinterpret_cast<uintptr_t>(old);
    if (n != 0 && address >= block && address < block + rep_->size()) {
        // The source lies inside this very block, which is about to move or be overwritten.
        const JEVString copy(bytes, n);
        // The copy lives in its own block, so the recursive call never takes this branch again.
        splice(start, removed, copy.bytes(), n);
        return;
    }
    // Grows when the new text plus its terminating zero no longer fits. resize keeps the old bytes
    // but may move them, so old is reloaded.
    if (newLength >= rep_->size())
        old = rep_->resize(JEVStringRep::capacityFor(newLength), JEVByteBuffer::KeepContents);
    // The tail moves before the new bytes are written, so neither growing nor shrinking overwrites
    // bytes that are still to be moved.
    std::memmove(old + start + n, old + start + removed, tail);
    if (bytes != nullptr)
        std::memcpy(old + start, bytes, n);
    rep_->length = newLength;
    old[newLength] = 0;
}

JEVString& JEVString::makeUnique()
{
    // Splicing nothing into a shared representation still takes the copying branch.
    if (rep_->isShared())
        splice(0, 0, nullptr, 0);
    return *this;
}

void JEVString::setCharAt(uint32_t index, uint8_t c)
{
    // Copies first when shared, so the other owners keep the old byte.
    makeUnique();
    rep_->data()[index] = c;
}

// ---- Append, insert, remove -----------------------------------------------------------------

JEVString& JEVString::append(const char* text) { return insert(text, cStringLength(text), kNoLimit); }

JEVString& JEVString::append(const JEVString& other) { return insert(other, kNoLimit); }

JEVString& JEVString::insert(const void* bytes, uint32_t count, uint32_t position)
{
    // Positions past the end, kNoLimit included, clamp to the length, which is how append works.
    splice(std::min(position, length()), 0, asBytes(bytes), count);
    return *this;
}

JEVString& JEVString::insert(const char* text, uint32_t position)
{
    return insert(text, cStringLength(text), position);
}

JEVString& JEVString::insert(const JEVString& other, uint32_t position)
{
    const JEVString keep(other);  // the source stays intact even when it is this string
    return insert(keep.bytes(), keep.length(), position);
}

JEVString& JEVString::erase(uint32_t start, uint32_t count)
{
    // A start at or past the end removes nothing, and count is clamped to what is left.
    replaceRange(start, count, nullptr, 0);
    return *this;
}

JEVString& JEVString::extract(uint32_t start, uint32_t count, JEVString& removed)
{
    removed.clear();
    removed = substring(start, count);
    return erase(start, count);
}

uint32_t JEVString::dropFirst(uint32_t count)
{
    // Answers how many bytes were actually removed, which is never more than the length.
    count = std::min(count, length());
    erase(0, count);
    return count;
}

uint32_t JEVString::dropLast(uint32_t count)
{
    count = std::min(count, length());
    erase(length() - count, count);
    return count;
}

uint32_t JEVString::trimLeading(uint8_t c, uint32_t max)
{
    // max caps the run: "xxxab" with max 2 loses only two x's.
    const uint32_t limit = std::min(max, length());
    uint32_t run = 0;
    while (run < limit && bytes()[run] == c)
        ++run;
    return dropFirst(run);
}

uint32_t JEVString::trimTrailing(uint8_t c, uint32_t max)
{
    const uint32_t limit = std::min(max, length());
    uint32_t run = 0;
    while (run < limit && bytes()[length() - 1 - run] == c)
        ++run;
    return dropLast(run);
}

uint32_t JEVString::trimLeadingAny(const char* set)
{
    uint32_t run = 0;
    // A zero byte stops the run, since strchr would find the set's own terminator and count it as
    // a member.
    while (run < length() && bytes()[run] != 0 && std::strchr(set, bytes()[run]) != nullptr)
        ++run;
    return dropFirst(run);
}

uint32_t JEVString::trimTrailingAny(const char* set)
{
    uint32_t run = 0;
    while (run < length()) {
        const uint8_t b = bytes()[length() - 1 - run];
        // As with leading bytes, a zero byte never counts as a member of the set.
        if (b == 0 || std::strchr(set, b) == nullptr)
            break;
        ++run;
    }
    return dropLast(run);
}

// ---- Replacement ----------------------------------------------------------------------------

int32_t JEVString::replaceRange(uint32_t start, uint32_t count, const void* bytes, uint32_t n)
{
    // Unlike insert, a start at or past the end does nothing, so this never appends.
    if (start >= length())
        return 0;
    count = std::min(count, length() - start);
    splice(start, count, asBytes(bytes), n);
    // Answers the change in length. Example: "abcdef" with start 4, count 10 and three new bytes
    // "XYZ" clamps count to 2, gives "abcdXYZ" and answers 1.
    return int32_t(n) - int32_t(count);
}

int32_t JEVString::replaceRange(uint32_t start, uint32_t count, const JEVString& replacement)
{
    const JEVString keep(replacement);
    return replaceRange(start, count, keep.bytes(), keep.length());
}

uint32_t JEVString::replaceAll(const void* pattern, uint32_t patternLength,
    const JEVString& replacement, uint32_t flags)
{
    // Rescan is not a search flag, so it is masked off here.
    const uint32_t searchFlags = flags & (CaseInsensitive | Backward);
    const JEVString keep(replacement);
    uint32_t position = (flags & Backward) ? kNoLimit : 0;
    uint32_t count = 0;
    uint32_t found;
    while (find(pattern, patternLength, position, kNoLimit, searchFlags, found)) {
        replaceRange(found, patternLength, keep);
        ++count;
        // Forward, the search resumes after the inserted text. For example, "aaa" with "a"
        // replaced by "bb" finds matches at 0, 2 and 4 and answers 3. With Rescan it resumes at
        // the start of the replacement, so the replacement text is searched again.
        position = (flags & Rescan) ? found : found + keep.length();
    }
    return count;
}

uint32_t JEVString::replaceAll(const char* pattern, const JEVString& replacement, uint32_t flags)
{
    return replaceAll(pattern, cStringLength(pattern), replacement, flags);
}

// ---- Extraction and search ------------------------------------------------------------------

JEVString JEVString::substring(uint32_t start, uint32_t count) const
{
    // A start past the end gives empty text, and count is clamped to what remains.
    if (start >= length())
        return JEVString();
    return JEVString(bytes() + start, std::min(count, length() - start));
}

std::optional<uint32_t> JEVString::indexOf(char c, uint32_t start) const
{
    uint32_t at;
    // Absence is an empty optional rather than a sentinel position.
    return find(c, start, kNoLimit, 0, at) ? std::optional(at) : std::nullopt;
}

std::optional<uint32_t> JEVString::indexOf(const char* pattern, uint32_t start, uint32_t flags) const
{
    uint32_t at;
    return find(pattern, start, kNoLimit, flags & CaseInsensitive, at) ? std::optional(at) : std::nullopt;
}

std::optional<uint32_t> JEVString::indexOf(const JEVString& pattern, uint32_t start, uint32_t flags) const
{
    uint32_t at;
    return find(pattern, start, kNoLimit, flags & CaseInsensitive, at) ? std::optional(at) : std::nullopt;
}

std::optional<uint32_t> JEVString::lastIndexOf(char c) const
{
    uint32_t at;
    // Searching backward from kNoLimit is clamped to the last byte, so the whole text is searched.
    return find(c, kNoLimit, kNoLimit, Backward, at) ? std::optional(at) : std::nullopt;
}

bool JEVString::find(const void* pattern, uint32_t m, uint32_t start, uint32_t range,
    uint32_t flags, uint32_t& position) const
{
    const uint32_t textLength = length();
    uint32_t low, high;
    // Backward, start is the last byte a match may cover and range counts bytes back from it.
    // Forward, a match must fit inside [start, start + range).
    if (flags & Backward) {
        if (textLength == 0)
            return false;
        start = std::min(start, textLength - 1);
        // Capping range at start + 1 keeps low from wrapping below zero.
        range = std::min(range, start + 1);
        low = start + 1 - range;
        high = start + 1;
    } else {
        if (start >= textLength)
            return false;
        range = std::min(range, textLength - start);
        low = start;
        high = start + range;
    }
    // An empty pattern is never found, and neither is one longer than the span searched.
    if (m == 0 || range == 0 || m > range)
        return false;

    const uint8_t* p = asBytes(pattern);
    const bool folded = flags & CaseInsensitive;
    if (flags & Backward)
        return folded ? searchBackward<Folded>(bytes(), low, high, p, m, position)
                      : searchBackward<Exact>(bytes(), low, high, p, m, position);
    return folded ? searchForward<Folded>(bytes(), low, high, p, m, position)
                  : searchForward<Exact>(bytes(), low, high, p, m, position);
}

bool JEVString::find(char c, uint32_t start, uint32_t range, uint32_t flags, uint32_t& position) const
{
    return find(&c, 1, start, range, flags, position);
}

bool JEVString::find(const char* pattern, uint32_t start, uint32_t range, uint32_t flags,
    uint32_t& position) const
{
    return find(pattern, cStringLength(pattern), start, range, flags, position);
}

bool JEVString::find(const JEVString& pattern, uint32_t start, uint32_t range, uint32_t flags,
    uint32_t& position) const
{
    return find(pattern.bytes(), pattern.length(), start, range, flags, position);
}

bool JEVString::startsWith(const void* other, uint32_t n, uint32_t flags) const
{
    // An empty prefix answers false, as does one longer than the text.
    if (n == 0 || n > length())
        return false;
    return (flags & CaseInsensitive) ? Folded::same(bytes(), asBytes(other), n)
                                     : Exact::same(bytes(), asBytes(other), n);
}

bool JEVString::startsWith(const char* text, uint32_t flags) const
{
    return startsWith(text, cStringLength(text), flags);
}

bool JEVString::startsWith(const JEVString& other, uint32_t flags) const
{
    return startsWith(other.bytes(), other.length(), flags);
}

bool JEVString::endsWith(const void* other, uint32_t n, uint32_t flags) const
{
    if (n == 0 || n > length())
        return false;
    const uint8_t* tail = bytes() + length() - n;
    return (flags & CaseInsensitive) ? Folded::same(tail, asBytes(other), n)
                                     : Exact::same(tail, asBytes(other), n);
}

bool JEVString::endsWith(const char* text, uint32_t flags) const
{
    return endsWith(text, cStringLength(text), flags);
}

bool JEVString::endsWith(const JEVString& other, uint32_t flags) const
{
    return endsWith(other.bytes(), other.length(), flags);
}

// ---- Comparison -----------------------------------------------------------------------------

CompareResult JEVString::compare(const void* other, uint32_t n, uint32_t flags) const
{
    const uint8_t* mine = bytes();
    const uint8_t* theirs = asBytes(other);
    const uint32_t common = std::min(length(), n);
    const bool folded = flags & CaseInsensitive;
    for (uint32_t i = 0; i < common; ++i) {
        // Bytes compare as signed values, so 0x80..0xFF order before 0x00..0x7F.
        const auto a = int8_t(folded ? kUpperCaseTable[mine[i]] : mine[i]);
        const auto b = int8_t(folded ? kUpperCaseTable[theirs[i]] : theirs[i]);
        if (a != b)
            return a < b ? CompareResult::Less : CompareResult::Greater;
    }
    // When the common part is equal, the shorter text orders first.
    if (length() == n)
        return CompareResult::Equal;
    return length() < n ? CompareResult::Less : CompareResult::Greater;
}

CompareResult JEVString::compare(const char* text, uint32_t flags) const
{
    return compare(text, cStringLength(text), flags);
}

CompareResult JEVString::compare(const JEVString& other, uint32_t flags) const
{
    // A shared representation is equal without reading a single byte, whatever the flags.
    if (rep_ == other.rep_)
        return CompareResult::Equal;
    return compare(other.bytes(), other.length(), flags);
}

bool JEVString::isTrueWord() const
{
    for (const char* word : kTrueWords)
        if (equals(word, CaseInsensitive))
            return true;
    return false;
}

bool operator==(const JEVString& a, const JEVString& b) { return a.equals(b); }

// ---- Transformation -------------------------------------------------------------------------

void JEVString::mapBytes(uint32_t start, uint32_t count, const CaseTable& table)
{
    if (start >= length())
        return;
    count = std::min(count, length() - start);
    // Copies first when shared, so the other owners keep their bytes.
    makeUnique();
    uint8_t* data = rep_->data();
    for (uint32_t i = start; i < start + count; ++i)
        data[i] = table[data[i]];
}

JEVString& JEVString::toUpper(uint32_t start, uint32_t count)
{
    mapBytes(start, count, kUpperCaseTable);
    return *this;
}

JEVString& JEVString::toLower(uint32_t start, uint32_t count)
{
    mapBytes(start, count, kLowerCaseTable);
    return *this;
}

JEVString& JEVString::reverse()
{
    // Copies first when shared. This reverses bytes, not multi-byte characters.
    makeUnique();
    std::reverse(rep_->data(), rep_->data() + length());
    return *this;
}

// ---- Conversion and buffer control ----------------------------------------------------------

JEVByteBuffer JEVString::toByteBuffer() const
{
    JEVByteBuffer buffer(length(), 0);
    if (length() != 0)
        std::memcpy(buffer.data(), bytes(), length());
    return buffer;
}

JEVString& JEVString::reserve(uint32_t count)
{
    // Always unshares, even when no growth is needed, and never shrinks. Growth happens once count
    // bytes plus the terminating zero no longer fit.
    makeUnique();
    if (count >= rep_->size())
        rep_->resize(JEVStringRep::capacityFor(count), JEVByteBuffer::KeepContents);
    return *this;
}

uint8_t* JEVString::beginDirectWrite(uint32_t count)
{
    // The flag lives on the representation, so a second begin before the end answers null.
    if (rep_->directWrite)
        return nullptr;
    // Sets the length to count. Growth leaves the new bytes unwritten, shrinking drops the tail,
    // and an equal length leaves the text unchanged.
    if (count > length())
        splice(length(), 0, nullptr, count - length());
    else
        replaceRange(count, kNoLimit, nullptr, 0);
    // Needed when the length already equals count, since neither step above unshares in that case.
    makeUnique();
    rep_->directWrite = true;
    return rep_->data();
}

void JEVString::endDirectWrite(uint32_t count)
{
    if (!rep_->directWrite)
        return;
    uint8_t* data = rep_->data();
    // kNoLimit takes the length from the first zero byte. For example, writing "abc" and a zero
    // after beginDirectWrite(16) leaves a length of 3.
    if (count == kNoLimit)
        count = uint32_t(std::strlen(reinterpret_cast<const char*>(data)));
    // The length can only shrink from the one set at begin.
    count = std::min(count, length());
    rep_->length = count;
    data[count] = 0;
    rep_->directWrite = false;
}
