// The module's one text type: a counted byte string, always followed in memory by a 0 byte,
// whose copies share one reference-counted representation until one of them changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "foundation/byte_buffer.h"

// Comparison results; in memory their bytes spell "Less", "Equ " and "Grtr".
enum class CompareResult : uint32_t {
    Less = 0x7373654C,
    Equal = 0x20757145,
    Greater = 0x72747247,
};

// Flags of searches, comparisons and replacements.
enum StringFlags : uint32_t { CaseInsensitive = 1, Backward = 2, Rescan = 4 };

// A 256-entry byte map indexed by the unsigned byte value.
struct CaseTable {
    uint8_t map[256];
    constexpr uint8_t operator[](uint8_t byte) const { return map[byte]; }
};

constexpr CaseTable makeCaseTable(char from, char to)
{
    CaseTable table {};
    for (int i = 0; i < 256; ++i)
        table.map[i] = uint8_t(i);
    for (int i = 0; i < 26; ++i)
        table.map[from + i] = uint8_t(to + i);
    return table;
}

// The case tables; only A-Z and a-z change, bytes 0x80..0xFF never do.
inline constexpr CaseTable kUpperCaseTable = makeCaseTable('a', 'A');
inline constexpr CaseTable kLowerCaseTable = makeCaseTable('A', 'a');

constexpr uint32_t kNoLimit = 0xFFFFFFFF;

class JEVStringRep : public JEVByteBuffer {
public:
    static constexpr uint32_t kMinimumCapacity = 32;

    JEVStringRep() = default;
    // A representation over a fixed block it never frees (the shared empty one).
    JEVStringRep(uint8_t* fixedBlock, uint32_t size) : JEVByteBuffer(fixedBlock, size) { }

    // A representation for `length` bytes, with capacity (length + 32) rounded down to 32.
    static JEVStringRep* create(uint32_t length);
    static JEVStringRep* sharedEmpty();
    static uint32_t capacityFor(uint32_t length) { return (length + 32) & ~uint32_t(31); }

    uint32_t length = 0;
    std::atomic<uint32_t> references { 1 };
    bool directWrite = false;

    void addReference() { references.fetch_add(1, std::memory_order_relaxed); }
    void dropReference();
    bool isShared() const { return references.load(std::memory_order_acquire) > 1; }
};

class JEVString : public JEVObject {
public:
    JEVString();
    explicit JEVString(char c);
    JEVString(const void* bytes, uint32_t count);
    JEVString(const char* text);
    JEVString(const JEVString& other);
    JEVString(JEVString&& other) noexcept;
    ~JEVString() override;

    JEVString& operator=(const JEVString& other) { return assign(other); }
    JEVString& operator=(JEVString&& other) noexcept;
    JEVString& operator=(const char* text) { return assign(text); }

    // Access.
    uint32_t length() const { return rep_->length; }
    bool isEmpty() const { return rep_->length == 0; }
    const char* text() const { return reinterpret_cast<const char*>(rep_->data()); }
    const uint8_t* bytes() const { return rep_->data(); }
    uint8_t charAt(uint32_t index) const { return rep_->byteAt(index); }
    void setCharAt(uint32_t index, uint8_t c);

    // Assignment.
    JEVString& assign(char c) { return assign(&c, 1); }
    JEVString& assign(const void* bytes, uint32_t count);
    JEVString& assign(const char* text);
    JEVString& assign(const JEVString& other);
    JEVString& clear();

    // Append and insert; a position beyond the length appends.
    JEVString& append(char c) { return insert(&c, 1, kNoLimit); }
    JEVString& append(const void* bytes, uint32_t count) { return insert(bytes, count, kNoLimit); }
    JEVString& append(const char* text);
    JEVString& append(const JEVString& other);
    JEVString& insert(const void* bytes, uint32_t count, uint32_t position);
    JEVString& insert(char c, uint32_t position) { return insert(&c, 1, position); }
    JEVString& insert(const char* text, uint32_t position);
    JEVString& insert(const JEVString& other, uint32_t position);

    // Removal. Ranges are cut to the string; a start at or beyond the length changes nothing.
    JEVString& erase(uint32_t start, uint32_t count);
    JEVString& extract(uint32_t start, uint32_t count, JEVString& removed);
    uint32_t dropFirst(uint32_t count);
    uint32_t dropLast(uint32_t count);
    uint32_t trimLeading(uint8_t c, uint32_t max = kNoLimit);
    uint32_t trimTrailing(uint8_t c, uint32_t max = kNoLimit);
    uint32_t trimLeadingAny(const char* set);
    uint32_t trimTrailingAny(const char* set);

    // Replacement; results are the signed change in length, or the number of replacements.
    int32_t replaceRange(uint32_t start, uint32_t count, const void* bytes, uint32_t n);
    int32_t replaceRange(uint32_t start, uint32_t count, char c) { return replaceRange(start, count, &c, 1); }
    int32_t replaceRange(uint32_t start, uint32_t count, const JEVString& replacement);
    uint32_t replaceAll(const void* pattern, uint32_t patternLength, const JEVString& replacement,
        uint32_t flags = 0);
    uint32_t replaceAll(const char* pattern, const JEVString& replacement, uint32_t flags = 0);

    // Extraction and search.
    JEVString substring(uint32_t start, uint32_t count = kNoLimit) const;
    bool find(const void* pattern, uint32_t patternLength, uint32_t start, uint32_t range,
        uint32_t flags, uint32_t& position) const;
    bool find(char c, uint32_t start, uint32_t range, uint32_t flags, uint32_t& position) const;
    bool find(const char* pattern, uint32_t start, uint32_t range, uint32_t flags, uint32_t& position) const;
    bool find(const JEVString& pattern, uint32_t start, uint32_t range, uint32_t flags,
        uint32_t& position) const;
    // Where the pattern first occurs at or after `start` (flags: CaseInsensitive); nothing
    // when it does not.
    std::optional<uint32_t> indexOf(char c, uint32_t start = 0) const;
    std::optional<uint32_t> indexOf(const char* pattern, uint32_t start = 0, uint32_t flags = 0) const;
    std::optional<uint32_t> indexOf(const JEVString& pattern, uint32_t start = 0, uint32_t flags = 0) const;
    // Where `c` last occurs; nothing when it does not.
    std::optional<uint32_t> lastIndexOf(char c) const;
    bool contains(char c) const { return indexOf(c).has_value(); }
    bool contains(const char* pattern, uint32_t flags = 0) const { return indexOf(pattern, 0, flags).has_value(); }
    bool contains(const JEVString& pattern, uint32_t flags = 0) const { return indexOf(pattern, 0, flags).has_value(); }
    bool startsWith(const void* bytes, uint32_t n, uint32_t flags = 0) const;
    bool startsWith(char c, uint32_t flags = 0) const { return startsWith(&c, 1, flags); }
    bool startsWith(const char* text, uint32_t flags = 0) const;
    bool startsWith(const JEVString& other, uint32_t flags = 0) const;
    bool endsWith(const void* bytes, uint32_t n, uint32_t flags = 0) const;
    bool endsWith(char c, uint32_t flags = 0) const { return endsWith(&c, 1, flags); }
    bool endsWith(const char* text, uint32_t flags = 0) const;
    bool endsWith(const JEVString& other, uint32_t flags = 0) const;

    // Comparison.
    CompareResult compare(const void* bytes, uint32_t n, uint32_t flags = 0) const;
    CompareResult compare(const char* text, uint32_t flags = 0) const;
    CompareResult compare(const JEVString& other, uint32_t flags = 0) const;
    bool equals(const JEVString& other, uint32_t flags = 0) const
    {
        return compare(other, flags) == CompareResult::Equal;
    }
    bool equals(const char* text, uint32_t flags = 0) const
    {
        return compare(text, flags) == CompareResult::Equal;
    }
    // True for "true", "t", "yes", "y", "on" or "1" in any letter case, and nothing else.
    bool isTrueWord() const;

    // Transformation.
    JEVString& toUpper(uint32_t start = 0, uint32_t count = kNoLimit);
    JEVString& toLower(uint32_t start = 0, uint32_t count = kNoLimit);
    JEVString& reverse();

    // Conversion and buffer control.
    JEVByteBuffer toByteBuffer() const;
    JEVString& reserve(uint32_t count);
    // Lends out `count` writable bytes (null while a direct write is already open).
    uint8_t* beginDirectWrite(uint32_t count);
    // Ends a direct write at `count` bytes; kNoLimit means up to the first 0 byte.
    void endDirectWrite(uint32_t count);
    JEVString& makeUnique();

    uint32_t capacity() const { return rep_->size(); }
    bool sharesRepresentationWith(const JEVString& other) const { return rep_ == other.rep_; }

private:
    // Replaces [start, start + removed) by n bytes; the one place bytes are written.
    void splice(uint32_t start, uint32_t removed, const uint8_t* bytes, uint32_t n);
    void adopt(JEVStringRep* rep);
    void mapBytes(uint32_t start, uint32_t count, const CaseTable& table);

    JEVStringRep* rep_;
};

bool operator==(const JEVString& a, const JEVString& b);
inline bool operator==(const JEVString& a, const char* b) { return a.equals(b); }
