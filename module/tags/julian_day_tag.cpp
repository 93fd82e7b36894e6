// jevJulianDay: writes calendar components of a fractional day number, or computes the
// fractional day number of a date and time, optionally moved by a relative step.
#include "core/tag_parameters.h"
#include "datetime/date_format.h"
#include "foundation/text_utilities.h"
#include "tags/format_elements.h"
#include "tags/handlers.h"

namespace {

const JEVIdentifier kJulianDayParam("julianDay");
const JEVIdentifier kMonthParam("month");
const JEVIdentifier kDayParam("day");
const JEVIdentifier kYearParam("year");
const JEVIdentifier kHourParam("hour");
const JEVIdentifier kMinuteParam("minute");
const JEVIdentifier kSecondParam("second");
const JEVIdentifier kAmPmParam("ampm");
const JEVIdentifier kDateOnlyParam("dateOnly");
const JEVIdentifier kRelativeStepParam("relativeStep");
const JEVIdentifier kRelativeUnitsParam("relativeUnits");

struct ComponentKeyword {
    JEVIdentifier name;
    DateComponent component;
};

const ComponentKeyword kComponentKeywords[] = {
    { "longMonth"_id, DateComponent::LongMonth }, { "shortMonth"_id, DateComponent::ShortMonth },
    { "numericMonth"_id, DateComponent::NumericMonth }, { "paddedNumericMonth"_id, DateComponent::PaddedNumericMonth },
    { "day"_id, DateComponent::Day }, { "daySuffix"_id, DateComponent::DaySuffix },
    { "paddedDay"_id, DateComponent::PaddedDay },
    { "longWeekday"_id, DateComponent::LongWeekday }, { "shortWeekday"_id, DateComponent::ShortWeekday },
    { "numericWeekday"_id, DateComponent::NumericWeekday }, { "longYear"_id, DateComponent::LongYear },
    { "shortYear"_id, DateComponent::ShortYear }, { "weekOfYear"_id, DateComponent::WeekOfYear },
    { "paddedWeekOfYear"_id, DateComponent::PaddedWeekOfYear }, { "dayOfYear"_id, DateComponent::DayOfYear },
    { "paddedDayOfYear"_id, DateComponent::PaddedDayOfYear }, { "julianDayNumber"_id, DateComponent::JulianDayNumber },
    { "hour"_id, DateComponent::Hour }, { "paddedHour"_id, DateComponent::PaddedHour },
    { "militaryHour"_id, DateComponent::MilitaryHour }, { "minute"_id, DateComponent::Minute },
    { "second"_id, DateComponent::Second }, { "ampm"_id, DateComponent::AmPm }, { "time"_id, DateComponent::Time },
};

// Parts of a day per unit: the step is divided by this before it is added.
struct RelativeUnit {
    JEVIdentifier name;
    int32_t perDay;
};

// A step of 90 in minutes adds 90 / 1440 = 0.0625 of a day.
const RelativeUnit kRelativeUnits[] = {
    { "seconds"_id, 86400 }, { "minutes"_id, 1440 }, { "hours"_id, 24 }, { "days"_id, 1 },
};

// Only the first three letters are compared, so "September", "sept" and "Sep" all give 9.
constexpr const char* kMonthPrefixes[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
    "Nov", "Dec" };

DateComponent componentFor(const JEVString& keyword)
{
    const JEVIdentifier name(keyword);
    for (const ComponentKeyword& entry : kComponentKeywords)
        if (entry.name == name)
            return entry.component;
    // An unknown format keyword is not reported; it writes the full date instead.
    return DateComponent::Date;
}

// Truncated and taken modulo 2^32 as the calendar arithmetic expects; a value that is not a
// finite number in range counts as 0.
uint32_t wholeNumber(const JEVString& text) { return uint32_t(truncatedInteger(parseReal(text)).value_or(0)); }

// Month names are tried before numbers, so "Mar" gives 3, while "3" and "13" pass unchanged
// through wholeNumber.
uint32_t monthNumber(const JEVString& text)
{
    for (uint32_t i = 0; i < 12; ++i)
        if (text.startsWith(kMonthPrefixes[i], CaseInsensitive))
            return i + 1;
    return wholeNumber(text);
}

ResultCode formatJulianDay(HostContext& host, const JEVString& julianDay, JEVString& output)
{
    // The julianDay text is parsed once, and every format element renders a component of this one
    // value.
    const JEVJulianDate value = JEVJulianDate::fromDecimal(JEVDecimal(julianDay));
    const auto appendComponent = [&](const JEVString& keyword, JEVString& out) {
        out.append(componentText(value, componentFor(keyword)));
    };
    const FormatElementCounts counts = appendFormatElements(host, output, appendComponent);
    // With no "format" element, the full date is appended after any text or html elements.
    if (counts.formats == 0)
        output.append(componentText(value, DateComponent::Date));
    return result::kSuccess;
}

JEVJulianDate dateFromParameters(HostContext& host)
{
    const JEVString month = optionalText(host, kMonthParam, JEVString());
    const JEVString day = optionalText(host, kDayParam, JEVString());
    const JEVString year = optionalText(host, kYearParam, JEVString());
    const JEVString hour = optionalText(host, kHourParam, JEVString());
    const JEVString ampm = optionalText(host, kAmPmParam, JEVString());
    const JEVString minute = optionalText(host, kMinuteParam, JEVString());
    const JEVString second = optionalText(host, kSecondParam, JEVString());
    const JEVDateTime now = JEVDateTime::now();

    // ampm does not count here. With only ampm given, the current date and time are used whole.
    const bool anyGiven = !(month.isEmpty() && day.isEmpty() && year.isEmpty() && hour.isEmpty()
        && minute.isEmpty() && second.isEmpty());
    if (!anyGiven)
        return JEVJulianDate::fromFields(now.month(), now.day(), now.year(), now.hour(), now.minute(), now.second());

    // Once any field is given, missing date parts come from today but missing time parts are 0.
    // For example, month=3 alone gives the third month, on today's day and year, at 00:00:00.
    uint32_t hours = hour.isEmpty() ? 0 : wholeNumber(hour);
    // Only hours 1 through 11 move. "pm" with 12 stays 12, and an ampm other than "pm" changes
    // nothing, so "am" with 12 also stays 12.
    if (ampm.equals("pm", CaseInsensitive) && hours >= 1 && hours <= 11)
        hours += 12;
    return JEVJulianDate::fromFields(month.isEmpty() ? now.month() : monthNumber(month),
        day.isEmpty() ? now.day() : wholeNumber(day), year.isEmpty() ? now.year() : wholeNumber(year), hours,
        minute.isEmpty() ? 0 : wholeNumber(minute), second.isEmpty() ? 0 : wholeNumber(second));
}

}  // namespace

ResultCode julianDayTag(HostContext& host, JEVString& output)
{
    // A non-empty julianDay switches the tag to formatting, and every date, step and dateOnly
    // parameter is then ignored.
    const JEVString julianDay = optionalText(host, kJulianDayParam, JEVString());
    if (!julianDay.isEmpty())
        return formatJulianDay(host, julianDay, output);

    const JEVJulianDate date = dateFromParameters(host);
    const bool dateOnly = optionalBoolean(host, kDateOnlyParam, false);
    const int32_t step = optionalInteger(host, kRelativeStepParam, 0);
    JEVIdentifier units;
    // When relativeUnits is absent, the empty identifier matches no unit. That matters only if the
    // step is nonzero.
    optionalIdentifier(host, kRelativeUnitsParam, units, JEVIdentifier(""));

    JEVDecimal value = date.value();
    ResultCode code = result::kSuccess;
    if (step != 0) {
        const RelativeUnit* unit = nullptr;
        for (const RelativeUnit& entry : kRelativeUnits)
            if (entry.name == units)
                unit = &entry;
        if (unit != nullptr) {
            // The step divided by the units per day gives a fraction of a day. A step of -3 in
            // hours adds -3 / 24 = -0.125.
            value.add(JEVDecimal(step) / JEVDecimal(unit->perDay));
        } else {
            JEVString message("The value &quot;");
            message.append(units.name()).append("&quot; is an invalid relative units value.");
            // An unknown unit is reported, but the unmoved value is still written below, and the
            // report's code becomes the tag's result.
            code = reportError(host, message,
                "Please specify a valid relative units value.  Valid values include &quot;seconds&quot;, "
                "&quot;minutes&quot;, &quot;hours&quot;, and &quot;days&quot;.",
                result::kInvalidKeyword);
        }
    }
    JEVString text = value.toText();
    // dateOnly cuts the text at the decimal point, so 2451545.5 becomes 2451545: truncated, not
    // rounded.
    if (const auto point = text.indexOf('.'); dateOnly && point)
        text.erase(*point, kNoLimit);
    output.append(text);
    return code;
}
