/*
 * Formats date-time values by replacing delimited tokens in a format string with text drawn from a
 * DateFields record that is built once per call. A per-thread record of the last result made
 * without the machine's zone skips all the work when the same value and format repeat. The named
 * formats are assembled from pieces on first use and then kept. componentText serves JEVJulianDate
 * values through a table of functions indexed by DateComponent, and gmtOffsetText turns a decimal
 * hour offset into "+hhmm" text.
 */
#include "datetime/date_format.h"

#include <cstring>

#include "foundation/field_splitter.h"
#include "foundation/text_utilities.h"

namespace {

constexpr const char* kMonthNames[] = { "January", "February", "March", "April", "May", "June", "July",
    "August", "September", "October", "November", "December" };
constexpr const char* kShortMonthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
    "Oct", "Nov", "Dec" };
constexpr const char* kWeekdayNames[] = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
    "Saturday" };
constexpr const char* kShortWeekdayNames[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };

// A delimiter byte that no token text contains, so text already substituted can never be taken for
// a new token.
constexpr char kTokenDelimiter = '\x01';

// Everything a format or a component can show of one instant.
struct DateFields {
    uint32_t month;
    uint32_t day;
    uint32_t year;
    uint32_t weekday;  // 1 = Sunday
    uint32_t dayOfYear;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    uint32_t dayNumber;
    // Left empty unless an offset is applied or the format shows "GMTo".
    JEVString offsetText;
};

JEVString plain(uint32_t n) { return formatUnsigned(n, 10, 1); }
JEVString twoDigits(uint32_t n) { return formatUnsigned(n, 10, 2); }
JEVString threeDigits(uint32_t n) { return formatUnsigned(n, 10, 3); }
// Month and weekday numbers come from calendar arithmetic; the guard keeps odd input in bounds.
const char* nameOf(const char* const* names, uint32_t count, uint32_t number)
{
    // Example: a month of 0 or 13 yields an empty name rather than reading outside the table.
    return number >= 1 && number <= count ? names[number - 1] : "";
}
const char* halfDay(uint32_t hour) { return hour >= 12 ? "PM" : "AM"; }

struct Token {
    const char* name;
    JEVString (*text)(const DateFields&);
    // Both are computed once per table entry: the delimited form is used for the contains check,
    // and the length is used for the name comparison.
    JEVString delimited = dateToken(name);
    size_t length = std::char_traits<char>::length(name);
};

// In the order of substitution.
const Token kTokens[] = {
    { "h", [](const DateFields& f) { return plain(hour12(f.hour)); } },
    { "0h", [](const DateFields& f) { return twoDigits(hour12(f.hour)); } },
    { "hh", [](const DateFields& f) { return twoDigits(f.hour); } },
    { "m", [](const DateFields& f) { return plain(f.minute); } },
    { "0m", [](const DateFields& f) { return twoDigits(f.minute); } },
    { "s", [](const DateFields& f) { return plain(f.second); } },
    { "0s", [](const DateFields& f) { return twoDigits(f.second); } },
    { "AMPM", [](const DateFields& f) { return JEVString(halfDay(f.hour)); } },
    { "MN", [](const DateFields& f) { return JEVString(nameOf(kMonthNames, 12, f.month)); } },
    { "AMN", [](const DateFields& f) { return JEVString(nameOf(kShortMonthNames, 12, f.month)); } },
    { "M", [](const DateFields& f) { return plain(f.month); } },
    { "0M", [](const DateFields& f) { return twoDigits(f.month); } },
    { "D", [](const DateFields& f) { return plain(f.day); } },
    { "0D", [](const DateFields& f) { return twoDigits(f.day); } },
    { "YYYY", [](const DateFields& f) { return plain(f.year); } },
    { "YY", [](const DateFields& f) { return twoDigits(f.year % 100); } },
    { "DW", [](const DateFields& f) { return JEVString(nameOf(kWeekdayNames, 7, f.weekday)); } },
    { "ADW", [](const DateFields& f) { return JEVString(nameOf(kShortWeekdayNames, 7, f.weekday)); } },
    { "#DW", [](const DateFields& f) { return plain(f.weekday); } },
    { "DY", [](const DateFields& f) { return plain(f.dayOfYear); } },
    { "0DY", [](const DateFields& f) { return threeDigits(f.dayOfYear); } },
    { "WY", [](const DateFields& f) { return plain(simpleWeekOfYear(f.dayOfYear)); } },
    { "0WY", [](const DateFields& f) { return twoDigits(simpleWeekOfYear(f.dayOfYear)); } },
    { "JD", [](const DateFields& f) { return plain(f.dayNumber); } },
    { "GMTo", [](const DateFields& f) { return f.offsetText; } },
};

// This depends on "GMTo" being the last table entry; moving it would make formatDateTime test the
// wrong token.
const Token& kOffsetToken = kTokens[std::size(kTokens) - 1];

// Moves the working value from the machine's zone to `offset` hours east of GMT.
void shiftToOffset(JEVDateTime& value, const JEVDecimal& offset, const JEVDecimal& local)
{
    // Example: an offset of 5.5 with a local zone of -5 gives a delta of 10.5, split into hours
    // and a sixty-times fraction in minutes.
    const JEVDecimal delta = offset - local;
    const int32_t wholeHours = delta.toInteger();
    const int32_t minutes = ((delta - JEVDecimal(wholeHours)) * JEVDecimal(60)).toInteger();
    // addSeconds and subtractSeconds take unsigned counts, so the sign chooses the call and the
    // parts are negated for a negative delta.
    if (delta < JEVDecimal(0)) {
        value.subtractSeconds(uint32_t(-wholeHours) * 3600);
        value.subtractSeconds(uint32_t(-minutes) * 60);
    } else {
        value.addSeconds(uint32_t(wholeHours) * 3600);
        value.addSeconds(uint32_t(minutes) * 60);
    }
}

// The format with every token replaced by its text, in one pass. Token texts never hold the
// delimiter, so this gives what replacing each token kind in turn would.
JEVString substituteTokens(const JEVString& format, const DateFields& fields)
{
    JEVString text;
    text.reserve(format.length() + 32);
    uint32_t copied = 0, open;
    while (format.find(kTokenDelimiter, copied, kNoLimit, 0, open)) {
        uint32_t close;
        // An opening delimiter with no closing one ends the scan, and everything from it onward is
        // copied verbatim below.
        if (!format.find(kTokenDelimiter, open + 1, kNoLimit, 0, close))
            break;
        const Token* known = nullptr;
        const uint32_t length = close - open - 1;
        const char* name = reinterpret_cast<const char*>(format.bytes()) + open + 1;
        // Token names are all different, so the first match is the only one.
        for (const Token& token : kTokens)
            if (token.length == length && std::char_traits<char>::compare(token.name, name, length) == 0) {
                known = &token;
                break;
            }
        // An unknown name is text; its closing delimiter may open the next token.
        const uint32_t resume = known != nullptr ? close + 1 : close;
        // For a known token, the literal text up to the opening delimiter is copied. For an
        // unknown name, the copy runs through the name. Example: "\x01x\x01YYYY\x01" copies
        // "\x01x", and its second delimiter then opens the YYYY token.
        text.append(format.bytes() + copied, (known != nullptr ? open : resume) - copied);
        if (known != nullptr)
            text.append(known->text(fields));
        copied = resume;
    }
    // The literal text after the last token, or the whole format when no pair of delimiters was
    // found.
    text.append(format.bytes() + copied, format.length() - copied);
    return text;
}

JEVString makeFormat(std::initializer_list<const char*> pieces)
{
    // Pieces that name a token are written as tokens; the others are literal text.
    JEVString format;
    for (const char* piece : pieces) {
        bool isToken = false;
        for (const Token& token : kTokens)
            isToken |= JEVString(piece) == token.name;
        format.append(isToken ? dateToken(piece) : JEVString(piece));
    }
    return format;
}

}  // namespace

// Example: dateToken("YYYY") is six bytes, the name enclosed by two 0x01 bytes.
JEVString dateToken(const char* name) { return JEVString(kTokenDelimiter).append(name).append(kTokenDelimiter); }

JEVString gmtOffsetText(const JEVDecimal& offset)
{
    // Examples: "5.5" gives hours "5" and minutes "30", so "+0530". "-3.5" gives "-0330". "5.75"
    // gives "+0500", because only a fraction of exactly "5" keeps its minutes.
    const JEVFieldSplitter parts(offset.toText(), ".");
    JEVString hours = parts.field(0);
    const char* minutes = parts.count() > 1 && parts.field(1) == "5" ? "30" : "00";
    const bool negative = hours.startsWith('-');
    // The sign is taken off here and put back by the text built below.
    hours.trimLeading(negative ? '-' : '+');
    // Pads the hours to two digits, so "5" becomes "05".
    while (hours.length() < 2)
        hours.insert('0', 0);
    JEVString text(negative ? "-" : "+");
    text.append(hours).append(minutes);
    // A zero offset reads as "GMT" whichever sign the decimal text had.
    if (text == "+0000" || text == "-0000")
        return JEVString("GMT");
    return text;
}

namespace {

// The last text this thread made without the machine's zone: a page shows the same instant in
// the same format many times over. Plain bytes, so that nothing runs when the thread ends.
struct LastFormatted {
    bool valid = false;
    uint32_t dayNumber = 0;
    uint32_t secondsOfDay = 0;
    uint32_t formatLength = 0;
    uint32_t textLength = 0;
    // Fixed arrays hold no heap memory, so a thread-local instance needs no destructor when its
    // thread ends.
    uint8_t format[96];
    uint8_t text[160];

    bool matches(const JEVDateTime& value, const JEVString& wanted) const
    {
        // The cached value is matched by its stored day number and seconds, and the format by its
        // exact bytes.
        return valid && value.dayNumber() == dayNumber && value.secondsOfDay() == secondsOfDay
            && wanted.length() == formatLength && std::memcmp(wanted.bytes(), format, formatLength) == 0;
    }

    void keep(const JEVDateTime& value, const JEVString& wanted, const JEVString& made)
    {
        // A format or text too long for the arrays is not kept, and it also clears the earlier
        // entry.
        valid = wanted.length() <= sizeof format && made.length() <= sizeof this->text;
        if (!valid)
            return;
        dayNumber = value.dayNumber();
        secondsOfDay = value.secondsOfDay();
        formatLength = wanted.length();
        textLength = made.length();
        std::memcpy(format, wanted.bytes(), formatLength);
        std::memcpy(text, made.bytes(), textLength);
    }
};

// Each thread has its own copy, so reads and writes need no locking.
thread_local LastFormatted lastFormatted;

}  // namespace

JEVString formatDateTime(const JEVDateTime& value, const JEVString& format, bool applyOffset,
    const JEVDecimal& offset)
{
    JEVString text(format);
    // A format with no delimiter cannot contain a token and is returned unchanged, before the
    // cache is consulted.
    if (!text.contains(kTokenDelimiter))
        return text;

    // The machine's zone is read only when the value moves or the offset is shown.
    const bool active = applyOffset && !offset.isInvalid();
    const bool showsOffset = text.contains(kOffsetToken.delimited);
    // Only results that depend on nothing but the value and the format are read from or written to
    // the cache; anything touching the machine's zone is made fresh each time.
    const bool zoneFree = !active && !showsOffset;
    if (zoneFree && lastFormatted.matches(value, format))
        return JEVString(lastFormatted.text, lastFormatted.textLength);
    JEVDateTime w(value);
    JEVString offsetText;
    if (active || showsOffset) {
        // localZoneOffsetHours is a whole number of hours, so the local side of the shift never
        // has minutes.
        const JEVDecimal local(localZoneOffsetHours());
        if (active)
            shiftToOffset(w, offset, local);
        // "GMTo" shows the requested offset when the value was moved, and the machine's own offset
        // otherwise.
        offsetText = gmtOffsetText(active ? offset : local);
    }

    // The calendar and clock fields come from the shifted copy w, not from value.
    const CalendarDate date = dateFromDayNumber(w.dayNumber());
    const ClockTime time = splitSecondsOfDay(w.secondsOfDay());
    const DateFields fields { date.month, date.day, date.year, weekdayOfDayNumber(w.dayNumber()),
        dayOfYear(date.month, date.day, date.year), time.hour, time.minute, time.second, value.dayNumber(),
        offsetText };
    JEVString made = substituteTokens(text, fields);
    // The entry is keyed on the caller's value and format, which are what matches() compares on
    // the next call.
    if (zoneFree)
        lastFormatted.keep(value, format, made);
    return made;
}

// The static is built on first use and returned by reference; its initialization runs once even
// with several threads.
const JEVString& longDateFormat()
{
    static const JEVString format = makeFormat({ "DW", ", ", "MN", " ", "D", ", ", "YYYY" });
    return format;
}

const JEVString& shortTimeFormat()
{
    static const JEVString format = makeFormat({ "h", ":", "0m", " ", "AMPM" });
    return format;
}

const JEVString& httpDateFormat()
{
    static const JEVString format = makeFormat(
        { "ADW", ", ", "0D", " ", "AMN", " ", "YYYY", " ", "hh", ":", "0m", ":", "0s", " GMT" });
    return format;
}

// With no offset applied and no "GMTo" token in the format, the zone is never read and the result
// can be served from the cache.
JEVString httpDate(const JEVDateTime& gmt) { return formatDateTime(gmt, httpDateFormat(), false, JEVDecimal()); }

namespace {

const char* daySuffix(uint32_t day)
{
    // 11, 12 and 13 fall through to "th", as do all days not listed.
    switch (day) {
    case 1: case 21: case 31: return "st";
    case 2: case 22: return "nd";
    case 3: case 23: return "rd";
    default: return "th";
    }
}

// Sunday-based week: week 1 runs from 1 January to the first Saturday.
uint32_t sundayWeekOfYear(const JEVJulianDate::Fields& f)
{
    const uint32_t d = dayOfYear(f.month, f.day, f.year);
    const uint32_t firstWeekday = weekdayOfDayNumber(dayNumberFromDate(1, 1, f.year));
    // Example: in 2000, 1 January is a Saturday, so firstWeekday is 7. Day 1 gives (0 + 6) / 7 + 1
    // = 1, and Sunday 2 January gives (1 + 6) / 7 + 1 = 2.
    return ((d - 1) + (firstWeekday - 1)) / 7 + 1;
}

JEVString clockText(const JEVJulianDate::Fields& f)
{
    return twoDigits(f.hour).append(':').append(twoDigits(f.minute)).append(':').append(twoDigits(f.second));
}

using ComponentText = JEVString (*)(const JEVJulianDate::Fields&, uint32_t dayNumber);

// Indexed by DateComponent.
const ComponentText kComponents[kDateComponentCount] = {
    [](const JEVJulianDate::Fields& f, uint32_t) { return JEVString(nameOf(kMonthNames, 12, f.month)); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return JEVString(nameOf(kShortMonthNames, 12, f.month)); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return plain(f.month); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return twoDigits(f.month); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return plain(f.day); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return twoDigits(f.day); },
    [](const JEVJulianDate::Fields&, uint32_t n) { return JEVString(nameOf(kWeekdayNames, 7, weekdayOfDayNumber(n))); },
    [](const JEVJulianDate::Fields&, uint32_t n) { return JEVString(nameOf(kShortWeekdayNames, 7, weekdayOfDayNumber(n))); },
    [](const JEVJulianDate::Fields&, uint32_t n) { return plain(weekdayOfDayNumber(n)); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return plain(f.year); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return twoDigits(f.year % 100); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return plain(sundayWeekOfYear(f)); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return twoDigits(simpleWeekOfYear(dayOfYear(f.month, f.day, f.year))); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return plain(dayOfYear(f.month, f.day, f.year)); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return threeDigits(dayOfYear(f.month, f.day, f.year)); },
    [](const JEVJulianDate::Fields&, uint32_t n) { return plain(n); },
    [](const JEVJulianDate::Fields& f, uint32_t) {
        // Example: "December 25, 2002", with the day unpadded.
        return JEVString(nameOf(kMonthNames, 12, f.month)).append(' ').append(plain(f.day)).append(", ").append(plain(f.year));
    },
    [](const JEVJulianDate::Fields& f, uint32_t) { return plain(hour12(f.hour)); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return twoDigits(hour12(f.hour)); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return twoDigits(f.hour); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return twoDigits(f.minute); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return twoDigits(f.second); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return JEVString(halfDay(f.hour)); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return clockText(f); },
    [](const JEVJulianDate::Fields& f, uint32_t) { return JEVString(daySuffix(f.day)); },
};

}  // namespace

JEVString componentText(const JEVJulianDate& value, DateComponent component)
{
    const auto index = uint32_t(component);
    // A value outside the enumerators yields empty text rather than indexing past the table.
    if (index >= kDateComponentCount)
        return JEVString();
    // The table entries must stay in the same order as the DateComponent enumerators.
    return kComponents[index](value.fields(), value.dayNumber());
}
