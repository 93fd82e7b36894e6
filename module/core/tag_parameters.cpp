/*
 * Reads tag parameters through host::tagParameter and converts them to identifiers, text,
 * integers, booleans or decimals. Each optional reader returns whether the parameter was present
 * and gives the fallback when it was not. The required readers build on the optional ones with an
 * empty or zero fallback, and they report a missing parameter to the host as an HTML-escaped
 * message and hint. The remaining functions pass the host's positional, count, body and name
 * lookups through, or send an error and hand back the caller's result code.
 */
#include "core/tag_parameters.h"

#include "foundation/text_utilities.h"

namespace {

bool readParameter(HostContext& host, const JEVIdentifier& parameter, uint32_t occurrence, JEVString& value)
{
    return host::tagParameter(host, parameter.name(), occurrence, value);
}

}  // namespace

bool optionalIdentifier(HostContext& host, const JEVIdentifier& parameter, JEVIdentifier& result,
    const JEVIdentifier& fallback, uint32_t occurrence)
{
    JEVString value;
    const bool present = readParameter(host, parameter, occurrence, value);
    // A present value is wrapped with IdentifierCaseInsensitive; an absent one gives the fallback
    // as passed.
    result = present ? JEVIdentifier(value, IdentifierCaseInsensitive) : fallback;
    return present;
}

bool optionalText(HostContext& host, const JEVIdentifier& parameter, JEVString& result,
    const JEVString& fallback, uint32_t occurrence)
{
    // The fallback is loaded into `value` first because tagParameter leaves it untouched when the
    // host has nothing, so one assignment covers both cases.
    JEVString value(fallback);
    const bool present = readParameter(host, parameter, occurrence, value);
    result = value;
    return present;
}

bool optionalInteger(HostContext& host, const JEVIdentifier& parameter, int32_t& result,
    int32_t fallback, uint32_t occurrence)
{
    JEVString value;
    const bool present = readParameter(host, parameter, occurrence, value);
    // Present text is always handed to parseInteger in base 10, even when it is not numeric; the
    // fallback applies only when the parameter is absent.
    result = present ? parseInteger(value, 10) : fallback;
    return present;
}

bool optionalBoolean(HostContext& host, const JEVIdentifier& parameter, bool& result, bool fallback,
    uint32_t occurrence)
{
    JEVString value;
    const bool present = readParameter(host, parameter, occurrence, value);
    // isTrueWord decides a present value; the fallback applies only when the parameter is absent.
    result = present ? value.isTrueWord() : fallback;
    return present;
}

bool optionalDecimal(HostContext& host, const JEVIdentifier& parameter, JEVDecimal& result,
    const JEVDecimal& fallback, uint32_t occurrence)
{
    JEVString value;
    const bool present = readParameter(host, parameter, occurrence, value);
    result = present ? JEVDecimal(value) : fallback;
    return present;
}

JEVString optionalText(HostContext& host, const JEVIdentifier& parameter, const JEVString& fallback)
{
    JEVString result;
    optionalText(host, parameter, result, fallback);
    return result;
}

int32_t optionalInteger(HostContext& host, const JEVIdentifier& parameter, int32_t fallback)
{
    // The reader always assigns `result`, from either the value or the fallback.
    int32_t result;
    optionalInteger(host, parameter, result, fallback);
    return result;
}

bool optionalBoolean(HostContext& host, const JEVIdentifier& parameter, bool fallback)
{
    bool result;
    optionalBoolean(host, parameter, result, fallback);
    return result;
}

bool requiredIdentifier(HostContext& host, const JEVIdentifier& parameter, JEVIdentifier& result,
    uint32_t occurrence)
{
    // An absent parameter leaves an empty identifier in `result` before the report.
    if (optionalIdentifier(host, parameter, result, JEVIdentifier(), occurrence))
        return true;
    reportMissingParameter(host, parameter);
    return false;
}

bool requiredText(HostContext& host, const JEVIdentifier& parameter, JEVString& result, uint32_t occurrence)
{
    if (optionalText(host, parameter, result, JEVString(), occurrence))
        return true;
    reportMissingParameter(host, parameter);
    return false;
}

bool requiredInteger(HostContext& host, const JEVIdentifier& parameter, int32_t& result, uint32_t occurrence)
{
    // A missing integer leaves 0 in `result`.
    if (optionalInteger(host, parameter, result, 0, occurrence))
        return true;
    reportMissingParameter(host, parameter);
    return false;
}

bool parameterAt(HostContext& host, uint32_t index, JEVIdentifier& name, JEVString& value)
{
    NamedValue entry;
    // When the host lookup fails, both `name` and `value` are left unchanged.
    if (!host::tagParameterAt(host, index, entry))
        return false;
    name = JEVIdentifier(entry.name, IdentifierCaseInsensitive);
    value = entry.value;
    return true;
}

uint32_t parameterCount(HostContext& host) { return host::tagParameterCount(host); }

JEVString tagBody(HostContext& host) { return host::tagBody(host); }

JEVString tagName(HostContext& host) { return host::tagName(host); }

void reportMissingParameter(HostContext& host, const JEVIdentifier& parameter)
{
    // The tag name is fetched fresh from the host. For a tag named date missing format, the page
    // shows: An <date> tag was found but it is missing its "format" parameter.
    const JEVString tag = host::tagName(host);
    JEVString message("An &lt;");
    message.append(tag).append("&gt; tag was found but it is missing its &quot;");
    message.append(parameter.name()).append("&quot; parameter.");
    JEVString hint("Check the &lt;");
    hint.append(tag).append("&gt; tag to see if the &quot;");
    hint.append(parameter.name()).append("&quot; parameter is missing or misspelled.");
    host::reportError(host, message, hint);
}

ResultCode reportError(HostContext& host, const JEVString& message, const JEVString& hint, ResultCode code)
{
    host::reportError(host, message, hint);
    // The caller's code is returned whatever the host answered to the report.
    return code;
}

ResultCode reportAndLogError(HostContext& host, const JEVString& message, const JEVString& hint, ResultCode code)
{
    // The message is logged at Error level before the same message and hint are reported.
    host::writeLog(host, message, LogLevel::Error);
    return reportError(host, message, hint, code);
}
