/*
 * Keeps items in sorted parallel arrays. keys_ and keyedItems_ are sorted by key; they catch
 * duplicates and give the alphabetical order. numbers_ and numberedItems_ are sorted by number;
 * they give the numerical order or the insertion order. add derives a key, searches for it with
 * findKey, and inserts into one or both pairs as the order requires. count and itemAt read
 * whichever pair the order selects.
 */
#include "tags/item_list.h"

uint32_t JEVItemList::findKey(const JEVString& key, bool& found) const
{
    // This is a binary search over [low, high). When the key is missing, low ends at the first
    // greater key, so inserting there keeps keys_ sorted.
    uint32_t low = 0, high = keys_.count();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const CompareResult order = keys_[middle].compare(key);
        if (order == CompareResult::Equal) {
            found = true;
            return middle;
        }
        if (order == CompareResult::Less)
            low = middle + 1;
        else
            high = middle;
    }
    found = false;
    return low;
}

uint32_t JEVItemList::findNumber(const JEVDecimal& number, bool& found) const
{
    uint32_t low = 0, high = numbers_.count();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const int order = numbers_[middle].compare(number);
        if (order == 0) {
            found = true;
            return middle;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    found = false;
    return low;
}

void JEVItemList::add(const JEVString& item)
{
    JEVDecimal number;
    JEVString key;
    if (order_ == Order::Numerical) {
        number = JEVDecimal(item);
        if (number.isInvalid())
            return;
        // Numbers are keyed by their text form, so findKey also rejects a repeat of a number.
        key = number.toText();
    } else {
        key = JEVString(item).toLower();
    }
    bool found = false;
    const uint32_t at = findKey(key, found);
    if (found)
        return;
    keys_.insertAt(key, at);
    keyedItems_.insertAt(item, at);
    if (order_ == Order::Alphabetical)
        return;
    if (order_ == Order::None)
        number = JEVDecimal(insertions_++);
    const uint32_t position = findNumber(number, found);
    if (found)
        return;  // an equal number is written once
    numbers_.insertAt(number, position);
    numberedItems_.insertAt(item, position);
}

uint32_t JEVItemList::count() const { return order_ == Order::Alphabetical ? keys_.count() : numbers_.count(); }

std::optional<JEVString> JEVItemList::itemAt(uint32_t index) const
{
    if (index >= count())
        return std::nullopt;
    return order_ == Order::Alphabetical ? keyedItems_[index] : numberedItems_[index];
}
