// jevDate and jevTime: the current (or a given) date and time, built from format keywords,
// texts and HTML texts, optionally shifted to an offset from GMT; and the date-and-time section
// of the region preference form.
#include "core/host_calls.h"
#include "core/preferences.h"
#include "core/tag_parameters.h"
#include "datetime/date_format.h"
#include "foundation/text_utilities.h"
#include "tags/format_elements.h"
#include "tags/handlers.h"

namespace {

const JEVIdentifier kTimeTag("jevTime");
const JEVIdentifier kValueParam("value");
const JEVIdentifier kGmtOffsetParam("gmtOffset");

const JEVString kUseGmtPreference("returnGMTOffsetByDefault");
const JEVString kGmtOffsetPreference("gmtOffset");
const JEVString kUseGmtField("jevDateAndTimePrefs_UseGMT");
const JEVString kGmtOffsetField("jevDateAndTimePrefs_GMTOffset");
const JEVString kNo("no");
const JEVString kZero("0");
// Together with kHighestOffset this bounds a tag's offset, inclusive, in dateTimeTag, and spans
// the preference form's select options in half-hour steps.
const JEVDecimal kLowestOffset("-12");
const JEVDecimal kHighestOffset("12");

const char* const kInvalidOffsetMessage = "The GMT offset is invalid.";
const char* const kInvalidOffsetHint = "Please provide a valid GMT offset.";

struct Keyword {
    JEVIdentifier name;
    const char* token;
};

// Maps each keyword the tag may list to the token that dateToken turns into a format element; a
// keyword missing from the table yields no token and no output.
const Keyword kDateKeywords[] = {
    { "longWeekday"_id, "DW" }, { "shortWeekday"_id, "ADW" }, { "numericWeekday"_id, "#DW" },
    { "longMonth"_id, "MN" }, { "shortMonth"_id, "AMN" }, { "numericMonth"_id, "M" },
    { "paddedNumericMonth"_id, "0M" }, { "day"_id, "D" }, { "paddedDay"_id, "0D" }, { "dayOfYear"_id, "DY" },
    { "paddedDayOfYear"_id, "0DY" }, { "weekOfYear"_id, "WY" }, { "paddedWeekOfYear"_id, "0WY" },
    { "longYear"_id, "YYYY" }, { "shortYear"_id, "YY" }, { "julianDayNumber"_id, "JD" },
};

const Keyword kTimeKeywords[] = {
    { "hour"_id, "h" }, { "paddedHour"_id, "0h" }, { "militaryHour"_id, "hh" }, { "minute"_id, "0m" },
    { "second"_id, "0s" }, { "amPM"_id, "AMPM" },
};

// When apply is false, formatDateTime is given the flag unset and the hours are not meant to shift
// the result.
struct Offset {
    bool apply = false;
    JEVDecimal hours;
};

// The tag's own offset, else the region's default when it asks for GMT-relative output.
Offset readOffset(HostContext& host)
{
    Offset offset;
    // When optionalDecimal reports the tag's own gmtOffset, that value wins and the region
    // preferences are never read.
    offset.apply = optionalDecimal(host, kGmtOffsetParam, offset.hours, JEVDecimal(kZero));
    if (offset.apply)
        return offset;
    // Starts as "no", so the region default applies only when the host replaces it with a word
    // that isTrueWord accepts.
    JEVString useGmt(kNo);
    host::regionPreference(host, kUseGmtPreference, useGmt);
    if (useGmt.isTrueWord()) {
        JEVString hours(kZero);
        host::regionPreference(host, kGmtOffsetPreference, hours);
        // The stored preference is not range-checked here; dateTimeTag checks whichever offset
        // this returns against -12..12.
        offset.hours = JEVDecimal(hours);
        offset.apply = true;
    }
    return offset;
}

// Linear search that returns the first entry whose identifier equals the value, or nullptr when
// none does.
template <size_t N>
const char* tokenFor(const Keyword (&table)[N], const JEVString& value)
{
    const JEVIdentifier keyword(value);
    for (const Keyword& entry : table)
        if (entry.name == keyword)
            return entry.token;
    return nullptr;
}

}  // namespace

ResultCode dateTimeTag(HostContext& host, JEVString& output, const TagInvocation& invocation)
{
    JEVString compact;
    // The instant is fixed once, from the compact "value" text or the current time, so every
    // element below shares it.
    const JEVDateTime value = optionalText(host, kValueParam, compact, JEVString())
        ? JEVDateTime::fromCompactText(compact)
        : JEVDateTime::now();

    // Only the jevTime tag uses the time keywords and the short time default; any other tag is
    // formatted as a date.
    const bool isTime = invocation.tag == kTimeTag;
    const Offset offset = readOffset(host);
    // The bounds are inclusive: an offset of 12 or -12 passes, while 12.5 or -13 reports an
    // invalid parameter value.
    if (!offset.hours.isInvalid() && (offset.hours < kLowestOffset || offset.hours > kHighestOffset))
        return reportError(host, kInvalidOffsetMessage, kInvalidOffsetHint, result::kInvalidParameterValue);

    // Every element is formatted from the same instant, in the order the tag lists them.
    JEVString text;
    // appendFormatElements calls this for each keyword element; a keyword that has no token in the
    // chosen table appends nothing.
    const auto appendKeyword = [&](const JEVString& keyword, JEVString& out) {
        const char* token = isTime ? tokenFor(kTimeKeywords, keyword) : tokenFor(kDateKeywords, keyword);
        if (token != nullptr)
            out.append(formatDateTime(value, dateToken(token), offset.apply, offset.hours));
    };
    const FormatElementCounts counts = appendFormatElements(host, text, appendKeyword);
    // With neither format elements nor texts, the whole result is the default format, e.g. a bare
    // jevTime gives the short time shifted by the offset.
    if (counts.formats + counts.texts == 0)
        text = formatDateTime(value, isTime ? shortTimeFormat() : longDateFormat(), offset.apply, offset.hours);
    // Appended, so anything already in the output is kept before the date text.
    output.append(text);
    return result::kSuccess;
}

void appendDatePreferenceSection(HostContext& host, JEVString& output)
{
    JEVString useGmt(kNo);
    host::regionPreference(host, kUseGmtPreference, useGmt);
    JEVString storedOffset(kZero);
    host::regionPreference(host, kGmtOffsetPreference, storedOffset);
    // The stored text is turned into a decimal so that it is compared with each option as a number
    // rather than as text.
    const JEVDecimal selected(storedOffset);

    output.append("<table width=\"95%\" border=\"0\" cellspacing=\"0\" cellpadding=\"1\" align=\"center\">")
        .append("\r\n<tr>")
        .append("\r\n<td width=\"16\" valign=\"top\" align=\"right\">")
        .append("<input type=\"checkbox\" name=\"").append(kUseGmtField).append("\"");
    if (useGmt.isTrueWord())
        output.append(" CHECKED");
    output.append("></td>")
        .append("\r\n<td valign=\"top\" align=\"left\" colspan=\"2\">")
        .append("Return the date and time information ")
        .append("<select name=\"").append(kGmtOffsetField).append("\">");
    const JEVDecimal half("0.5");
    // Runs from -12 to 12 in steps of 0.5, giving 49 options; a stored offset off that grid, such
    // as 5.25, marks no option as selected.
    for (JEVDecimal option = kLowestOffset; option <= kHighestOffset; option.add(half)) {
        output.append("<option");
        if (option == selected)
            output.append(" selected");
        // Options carry no value attribute, so the form posts the option's text, which
        // storeDatePreferenceSection saves unchanged.
        output.append(">").append(option.toText()).append("</option>");
    }
    output.append("</select> hours relative to GMT by default.")
        .append("</td>")
        .append("\r\n</tr>")
        .append("\r\n<tr>")
        .append("\r\n<td width=\"16\" valign=\"top\" align=\"right\"></td>")
        .append("\r\n<td width=\"16\" valign=\"top\" align=\"right\"></td>")
        .append("\r\n<td valign=\"top\" align=\"left\">")
        .append("<font size=\"-1\" color=\"#333333\">With this option enabled, the &lt;jevDate&gt; and "
                "&lt;jevTime&gt; tags will automatically generate information relative to GMT unless "
                "specifically overriden with the use of the gmtOffset parameter.<br><br>With this option "
                "disabled, the &lt;jevDate&gt; and &lt;jevTime&gt; tags will generate information based on "
                "the server's local time unless specifically overriden with the use of the gmtOffset "
                "parameter.</font>")
        .append("</td>")
        .append("\r\n</tr>")
        .append("\r\n</table>");
}

// Writes both posted fields straight into the region preferences; the offset is only range-checked
// later, when a tag uses it.
void storeDatePreferenceSection(HostContext& host)
{
    JEVString useGmt(kNo);
    // Browsers do not post an unchecked checkbox, so this "no" default is what gets stored in that
    // case, provided the host leaves it unchanged.
    host::formArgument(host, kUseGmtField, 0, useGmt);
    host::setRegionPreference(host, kUseGmtPreference, useGmt);
    JEVString offset(kZero);
    host::formArgument(host, kGmtOffsetField, 0, offset);
    host::setRegionPreference(host, kGmtOffsetPreference, offset);
}
