// JEVItemList: the ordered, duplicate-free list of texts that jevDynamicList and
// jevDynamicPopup fill from their sources.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/array.h"
#include "foundation/decimal.h"
#include "foundation/string.h"

class JEVItemList : public JEVObject {
public:
    enum class Order : uint8_t { None = 0, Alphabetical = 1, Numerical = 2 };

    explicit JEVItemList(Order order) : order_(order) { }

    // Adds the item unless an equal one is there: equal without regard to case for
    // Alphabetical and None, as numbers for Numerical (which drops texts that are no number).
    // The first of equal items is the one kept, as it was first given.
    void add(const JEVString& item);
    // The item at `index` of the output order; nothing past the end.
    std::optional<JEVString> itemAt(uint32_t index) const;
    uint32_t count() const;

private:
    // The position of `key` in the sorted key array, or where it would go; `found` says which.
    uint32_t findKey(const JEVString& key, bool& found) const;
    uint32_t findNumber(const JEVDecimal& number, bool& found) const;

    Order order_;
    uint32_t insertions_ = 0;
    JEVArray<JEVString> keys_;
    JEVArray<JEVString> keyedItems_;
    JEVArray<JEVDecimal> numbers_;
    JEVArray<JEVString> numberedItems_;
};
