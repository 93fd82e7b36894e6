// jevValidateData: checks one value as a whole number, a real number, a calendar date, or text
// in a format (URL, e-mail address, regular expression), writes it when it passes, and writes
// "invalid data" or redirects to a failure page when it does not.
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "core/host_calls.h"
#include "core/tag_parameters.h"
#include "datetime/calendar.h"
#include "datetime/julian_date.h"
#include "foundation/field_splitter.h"
#include "foundation/text_utilities.h"
#include "regex/regex.h"
#include "tags/handlers.h"

namespace {

const JEVIdentifier kDataParam("data");
const JEVIdentifier kFailureUrlParam("failureURL");
const JEVIdentifier kTypeParam("type");
const JEVIdentifier kDisplayParam("display");
const JEVIdentifier kFormatParam("format");
const JEVIdentifier kRegularExpressionParam("regularExpression");
const JEVIdentifier kUpperBoundParam("upperBound");
const JEVIdentifier kLowerBoundParam("lowerBound");
const JEVIdentifier kUpperSpanParam("upperSpan");
const JEVIdentifier kLowerSpanParam("lowerSpan");
const JEVIdentifier kDateFormatParam("dateFormat");
const JEVIdentifier kDelimiterParam("delimiter");

// Used by the emailaddress format and matched against the whole value.
constexpr const char* kEmailPattern = "^[A-Za-z0-9._-]+@([A-Za-z0-9-]+[.])+[A-Za-z]{2,4}$";
// Any of these bytes anywhere in the value fails the url format.
constexpr const char* kUrlForbiddenBytes = " <>#%{}|\\~[]'";
const char* const kInvalidOutput = "invalid data";
const char* const kStopMarker = "<jevStop>";
// HTTP Found, sent along with the redirect to failureURL.
constexpr uint16_t kFoundStatus = 302;

// Accepts only ASCII digits plus up to allowedPoints '.' bytes; a further point falls through to
// the digit test and fails. No sign is accepted, and empty text passes. For 1.2.3 with one point
// allowed, the second '.' fails.
bool allDigits(const JEVString& text, uint32_t allowedPoints)
{
    uint32_t points = 0;
    for (uint32_t i = 0; i < text.length(); ++i) {
        const uint8_t b = text.charAt(i);
        if (b == '.' && ++points <= allowedPoints)
            continue;
        if (b < '0' || b > '9')
            return false;
    }
    return true;
}

// A bound as a whole number (read as a real, truncated); nothing when it is not finite or
// does not fit 64 bits.
std::optional<int64_t> wholeBound(const JEVString& text) { return truncatedInteger(parseReal(text)); }

// A bound that is given must be a finite whole number in range, and the value within it.
bool withinIntegerBound(HostContext& host, const JEVIdentifier& parameter, int64_t value, bool upper)
{
    // An absent or empty parameter sets no limit.
    const JEVString text = optionalText(host, parameter, JEVString());
    if (text.isEmpty())
        return true;
    const std::optional<int64_t> bound = wholeBound(text);
    // Bounds are inclusive. An upperBound of 10.9 reads as 10, so 10 passes and 11 fails.
    return bound && (upper ? value <= *bound : *bound <= value);
}

bool integerValid(HostContext& host, const JEVString& data)
{
    // Digits only, so signs and points are refused before parsing.
    if (!allDigits(data, 0))
        return false;
    int64_t value = 0;
    const char* end = data.text() + data.length();
    const auto read = std::from_chars(data.text(), end, value);
    if (read.ec != std::errc() || read.ptr != end)
        return false;  // too large for any bound to mean anything
    return withinIntegerBound(host, kUpperBoundParam, value, true)
        && withinIntegerBound(host, kLowerBoundParam, value, false);
}

bool withinRealBound(HostContext& host, const JEVIdentifier& parameter, double value, bool upper)
{
    const JEVString text = optionalText(host, parameter, JEVString());
    if (text.isEmpty())
        return true;
    const double bound = parseReal(text);
    // A bound that does not read as a finite number fails the value.
    return std::isfinite(bound) && (upper ? value <= bound : bound <= value);
}

bool realValid(HostContext& host, const JEVString& data)
{
    JEVString digits(data);
    // Trailing zeros and then trailing points are dropped before the digit test, so 5.00 is
    // checked as 5 and 1.50 as 1.5. The number itself is read from the untrimmed data.
    digits.trimTrailingAny("0");
    digits.trimTrailingAny(".");
    if (!allDigits(digits, 1))
        return false;
    const double value = parseReal(data);
    return std::isfinite(value) && withinRealBound(host, kUpperBoundParam, value, true)
        && withinRealBound(host, kLowerBoundParam, value, false);
}

struct DateRules {
    bool dayFirst;
    JEVString delimiter;
};

// The day number of a date text, or false.
bool parseDate(const JEVString& text, const DateRules& rules, uint32_t& dayNumber)
{
    // With no delimiter given, the first of '-', '/' and '.' found in the text is used, in that
    // order. So 01-02/2000 splits on '-' into two fields and fails.
    JEVString separator = rules.delimiter;
    for (const char* candidate : { "-", "/", "." })
        if (separator.isEmpty() && text.contains(candidate))
            separator = candidate;
    if (separator.isEmpty())
        return false;
    const JEVFieldSplitter fields(text, separator);
    if (fields.count() != 3)
        return false;
    // dayFirst swaps the first two fields, and the year is always third. Read month first,
    // 12/31/1999 gives month 12, day 31 and year 1999.
    const double month = parseReal(fields.field(rules.dayFirst ? 1 : 0));
    const double day = parseReal(fields.field(rules.dayFirst ? 0 : 1));
    const double year = parseReal(fields.field(2));
    // The ranges are checked on the parsed reals; month and year are truncated to whole numbers
    // only after they pass.
    if (!(month >= 1 && month <= 12 && year >= 1000 && year <= 9999))
        return false;
    if (!(day >= 1 && day <= daysInMonth(uint32_t(month), uint32_t(year))))
        return false;
    // Turning the date into a day number makes bounds and spans plain comparisons.
    dayNumber = JEVJulianDate::fromFields(uint32_t(month), uint32_t(day), uint32_t(year), 0, 0, 0).dayNumber();
    return true;
}

bool dateValid(HostContext& host, const JEVString& data)
{
    // Only a dateFormat of DD-MM-YYYY, in any case, puts the day first; every other value reads
    // the month first.
    const DateRules rules { optionalText(host, kDateFormatParam, "MM-DD-YYYY").equals("DD-MM-YYYY", CaseInsensitive),
        optionalText(host, kDelimiterParam, JEVString()) };
    uint32_t day;
    if (!parseDate(data, rules, day))
        return false;
    const JEVString upper = optionalText(host, kUpperBoundParam, JEVString());
    const JEVString lower = optionalText(host, kLowerBoundParam, JEVString());
    uint32_t bound;
    // Bounds use the same format rules and are inclusive; a bound that does not parse fails the
    // value.
    if (!upper.isEmpty() && (!parseDate(upper, rules, bound) || bound < day))
        return false;
    if (!lower.isEmpty() && (!parseDate(lower, rules, bound) || day < bound))
        return false;
    const JEVString upperSpan = optionalText(host, kUpperSpanParam, JEVString());
    const JEVString lowerSpan = optionalText(host, kLowerSpanParam, JEVString());
    if (upperSpan.isEmpty() && lowerSpan.isEmpty())
        return true;
    // Spans count days from today: an upperSpan of 30 allows dates up to today+30, and a lowerSpan
    // of 7 allows dates from today-7.
    const double today = JEVJulianDate::now().dayNumber();
    const double ahead = upperSpan.isEmpty() ? 0 : parseReal(upperSpan);
    const double behind = lowerSpan.isEmpty() ? 0 : parseReal(lowerSpan);
    // Spans are checked only when given, but a given span must read as a finite number.
    if (!std::isfinite(ahead) || !std::isfinite(behind))
        return false;
    if (!upperSpan.isEmpty() && today + ahead < day)
        return false;
    return !(!lowerSpan.isEmpty() && day < today - behind);
}

bool patternValid(HostContext& host, const JEVString& data, const JEVString& pattern)
{
    JEVRegex regex;
    // A nonzero compile result means failure. The report goes out with a success code, and the
    // value fails.
    if (regex.compile(pattern) != 0) {
        // A pattern that cannot be checked lets nothing through.
        reportError(host, "The compilation of the regular expression failed.",
            "Carefully check the syntax of the regular expression for misplaced symbols.", result::kSuccess);
        return false;
    }
    return regex.matchesWhole(data);
}

// Text after the first occurrence of `marker`; empty text when there is none.
JEVString after(const JEVString& text, const char* marker)
{
    const auto at = text.indexOf(marker);
    return at ? text.substring(*at + uint32_t(std::strlen(marker))) : JEVString();
}

bool urlValid(const JEVString& data)
{
    for (const char* b = kUrlForbiddenBytes; *b != 0; ++b)
        if (data.contains(*b))
            return false;
    // For these schemes, the text after the first :// must split on '/' into at least two fields,
    // and the first of those must split on '.' into at least two.
    for (const char* scheme : { "http://", "https://", "ftp://", "file://", "nntp://" })
        if (data.startsWith(scheme, CaseInsensitive)) {
            const JEVFieldSplitter path(after(data, "://"), "/");
            return path.count() >= 2 && JEVFieldSplitter(path.field(0), ".").count() >= 2;
        }
    if (data.startsWith("mailto:", CaseInsensitive)) {
        // The part after the first ':' must split on '@' into exactly two fields, and the domain
        // must contain a '.'.
        const JEVFieldSplitter address(after(data, ":"), "@");
        return address.count() == 2 && JEVFieldSplitter(address.field(1), ".").count() >= 2;
    }
    if (data.startsWith("news:", CaseInsensitive))
        return JEVFieldSplitter(after(data, ":"), ".").count() >= 2;
    // Any other text without a forbidden byte passes.
    return true;
}

bool formatValid(HostContext& host, const JEVString& data)
{
    const JEVString format = optionalText(host, kFormatParam, JEVString());
    // Only the exact text url selects URL checks, while the other format names match in any case.
    // An unknown or absent format passes.
    if (format == "url")
        return urlValid(data);
    if (format.equals("emailaddress", CaseInsensitive))
        return patternValid(host, data, kEmailPattern);
    if (format.equals("regularexpression", CaseInsensitive)) {
        JEVString pattern;
        // A missing regularExpression parameter fails the value.
        return optionalText(host, kRegularExpressionParam, pattern, JEVString()) && patternValid(host, data, pattern);
    }
    return true;
}

struct TypeCheck {
    JEVIdentifier type;
    bool (*valid)(HostContext&, const JEVString&);
};

// An empty type is checked as a string; a type not in this table fails the value in dataValid.
const TypeCheck kTypeChecks[] = {
    { "integer"_id, integerValid }, { "real"_id, realValid }, { "date"_id, dateValid },
    { "string"_id, formatValid }, { ""_id, formatValid },
};

bool dataValid(HostContext& host, const JEVString& data, const JEVString& type)
{
    // Empty data fails whatever the type.
    if (data.isEmpty())
        return false;
    const JEVIdentifier key(type);
    for (const TypeCheck& check : kTypeChecks)
        if (check.type == key)
            return check.valid(host, data);
    return false;
}

}  // namespace

ResultCode validateDataTag(HostContext& host, JEVString& output)
{
    JEVString data;
    if (!requiredText(host, kDataParam, data))
        return result::kMissingParameter;
    const JEVString failureUrl = optionalText(host, kFailureUrlParam, JEVString());
    const JEVString type = optionalText(host, kTypeParam, JEVString());
    const bool display = optionalBoolean(host, kDisplayParam, true);

    // Returns success in all three outcomes. Valid data is written when display is on. Invalid
    // data writes invalid data when display is on, and when a failureURL is given the tag sends a
    // redirect and the stop marker whatever display says.
    if (dataValid(host, data, type)) {
        if (display)
            output.append(data);
    } else if (failureUrl.isEmpty()) {
        if (display)
            output.append(kInvalidOutput);
    } else {
        host::setResponseStatus(host, kFoundStatus, JEVString());
        host::setRedirectUrl(host, failureUrl);
        output.append(kStopMarker);
    }
    return result::kSuccess;
}
