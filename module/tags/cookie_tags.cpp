// jevSetCookie and jevGetCookie: browser cookies, optionally encrypted with the module's
// cookie key, with expirations given as fractional day numbers.
#include "core/host_calls.h"
#include "core/settings.h"
#include "core/tag_parameters.h"
#include "crypto/short_text.h"
#include "datetime/date_format.h"
#include "foundation/text_utilities.h"
#include "tags/echo_encoding.h"
#include "tags/handlers.h"

namespace {

const JEVIdentifier kNameParam("name");
const JEVIdentifier kDefaultValueParam("defaultValue");
const JEVIdentifier kExpirationParam("expiration");
const JEVIdentifier kUseEncryptionParam("useEncryption");

// Bounds the value before any encryption.
constexpr uint32_t kMaximumValue = 4000;
// An encrypted value must also fit this tighter bound, which is checked after the 4000-byte one.
constexpr uint32_t kMaximumEncryptedValue = 2982;
const JEVString kSetCookieHeader("Set-Cookie");

int32_t componentNumber(const JEVJulianDate& date, DateComponent component)
{
    // Each date component is read back from its text form as a base-10 number.
    return parseInteger(componentText(date, component), 10);
}

// "expires=" and the expiration, a local time, as an HTTP date in GMT.
JEVString expiryText(const JEVString& expiration)
{
    // The expiration text is read as a decimal day number and taken apart into calendar fields,
    // which are rebuilt as a local date and time and then converted to GMT for the header.
    const JEVJulianDate date = JEVJulianDate::fromDecimal(JEVDecimal(expiration));
    const JEVDateTime value = JEVDateTime::fromFields(uint32_t(componentNumber(date, DateComponent::LongYear)),
        uint32_t(componentNumber(date, DateComponent::NumericMonth)), uint32_t(componentNumber(date, DateComponent::Day)),
        uint32_t(componentNumber(date, DateComponent::MilitaryHour)), uint32_t(componentNumber(date, DateComponent::Minute)),
        uint32_t(componentNumber(date, DateComponent::Second)));
    return JEVString("expires=").append(httpDate(value.localToGmt()));
}

// A ";" would start cookie attributes of the visitor's choosing, a control byte a new header.
bool safeInCookie(const JEVString& text) { return !text.contains(';') && !host::holdsControlByte(text); }

}  // namespace

ResultCode setCookieTag(HostContext& host, JEVString& output)
{
    output.clear();
    JEVString name;
    if (!requiredText(host, kNameParam, name))
        return result::kMissingParameter;
    const JEVString fallback = optionalText(host, kDefaultValueParam, JEVString());
    JEVString value = tagBody(host);
    const JEVString expiration = optionalText(host, kExpirationParam, JEVString());
    const bool encrypt = optionalBoolean(host, kUseEncryptionParam, false);

    // A body of only white space counts as empty and defaultValue takes its place; any other body
    // is used untrimmed.
    if (trimWhiteSpace(value).isEmpty())
        value = fallback;
    if (value.length() > kMaximumValue)
        return reportError(host, "The cookie value is too large.",
            "Please specify a cookie value no larger than 4000 bytes.", result::kGeneralFailure);
    if (encrypt) {
        if (value.length() > kMaximumEncryptedValue)
            return reportError(host, "The cookie value will be too large if encrypted.",
                "Please specify a cookie value no larger than 2982 bytes.", result::kGeneralFailure);
        // The key is checked before encrypting; an empty value stays empty rather than being
        // encrypted.
        if (!cookieKey().usable())
            return reportError(host, "The cookie value cannot be encrypted.",
                "The module has no cookie key; see the host log.", result::kGeneralFailure);
        if (!value.isEmpty())
            value = encryptShortText(value, cookieKey().value);
    } else if (!safeInCookie(value)) {
        return reportError(host, "The cookie value holds a semicolon or a control character.",
            "Please specify a cookie value without semicolons, line breaks or other control characters, "
            "or encrypt it.",
            result::kGeneralFailure);
    }
    // The name is always checked, and '=' is refused as well because it ends the name in the
    // header.
    if (!safeInCookie(name) || name.contains('='))
        return reportError(host, "The cookie name is invalid.",
            "Please specify a cookie name without &quot;=&quot;, semicolons or control characters.",
            result::kGeneralFailure);

    // For example, name "theme", value "dark" and virtual host "site" give "theme=dark; path=/;
    // domain=site; ", with expires appended when given.
    JEVString header(name);
    header.append('=').append(value).append("; path=/; domain=").append(host::virtualHost(host)).append("; ");
    // Without an expiration the header has no expires attribute at all.
    if (!expiration.isEmpty())
        header.append(expiryText(expiration));
    host::setResponseHeader(host, kSetCookieHeader, header);
    return result::kSuccess;
}

ResultCode getCookieTag(HostContext& host, JEVString& output)
{
    JEVString name;
    if (!requiredText(host, kNameParam, name))
        return result::kMissingParameter;
    const bool decrypt = optionalBoolean(host, kUseEncryptionParam, false);
    const JEVString fallback = optionalText(host, kDefaultValueParam, JEVString());
    EchoEncoding encoding;
    // An unknown encoding keyword fails the tag before the cookie is read.
    if (!echoEncodingOf(host, encoding))
        return result::kInvalidKeyword;

    JEVString value = host::cookie(host, name);
    // When decrypting, the plain bytes become text with trailing zero bytes trimmed. An unusable
    // key or a failed decryption empties the value, so the default is shown.
    if (decrypt) {
        JEVByteBuffer plain;
        if (cookieKey().usable() && decryptShortText(value, cookieKey().value, plain)) {
            value = JEVString(plain.data(), plain.size());
            value.trimTrailing(0);
        } else {
            value.clear();
        }
    }
    // The default is written as given; only a cookie's own value goes through the echo encoding.
    output.append(value.isEmpty() ? fallback : encodeEcho(value, encoding));
    return result::kSuccess;
}
