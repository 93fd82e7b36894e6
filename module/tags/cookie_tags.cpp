// jevSetCookie and jevGetCookie: browser cookies, optionally encrypted with the module's
// cookie key, with expirations given as fractional day numbers.
#include "core/host_calls.h"
#include "core/settings.h"
#include "core/tag_parameters.h"
#include "crypto/short_text.h"
#include "datetime/date_format.h"
#include "foundation/text_utilities.h"
#include "tags/handlers.h"

namespace {

const JEVIdentifier kNameParam("name");
const JEVIdentifier kDefaultValueParam("defaultValue");
const JEVIdentifier kExpirationParam("expiration");
const JEVIdentifier kUseEncryptionParam("useEncryption");

constexpr uint32_t kMaximumValue = 4000;
constexpr uint32_t kMaximumEncryptedValue = 2982;
const JEVString kSetCookieHeader("Set-Cookie");

int32_t componentNumber(const JEVJulianDate& date, DateComponent component)
{
    return parseInteger(componentText(date, component), 10);
}

// "expires=" and the expiration as an HTTP date in the machine's own zone.
JEVString expiryText(const JEVString& expiration)
{
    const JEVJulianDate date = JEVJulianDate::fromDecimal(JEVDecimal(expiration));
    const JEVDateTime value = JEVDateTime::fromFields(uint32_t(componentNumber(date, DateComponent::LongYear)),
        uint32_t(componentNumber(date, DateComponent::NumericMonth)), uint32_t(componentNumber(date, DateComponent::Day)),
        uint32_t(componentNumber(date, DateComponent::MilitaryHour)), uint32_t(componentNumber(date, DateComponent::Minute)),
        uint32_t(componentNumber(date, DateComponent::Second)));
    return JEVString("expires=").append(formatDateTime(value, httpDateFormat(), false, JEVDecimal("0")));
}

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

    if (trimWhiteSpace(value).isEmpty())
        value = fallback;
    if (value.length() > kMaximumValue)
        return reportError(host, "The cookie value is too large.",
            "Please specify a cookie value no larger than 4000 bytes.", result::kGeneralFailure);
    if (encrypt) {
        if (value.length() > kMaximumEncryptedValue)
            return reportError(host, "The cookie value will be too large if encrypted.",
                "Please specify a cookie value no larger than 2982 bytes.", result::kGeneralFailure);
        if (!value.isEmpty())
            value = encryptShortText(value, cookieKey().value);
    }

    JEVString header(name);
    header.append('=').append(value).append("; path=/; domain=").append(host::virtualHost(host)).append("; ");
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

    JEVString value = host::cookie(host, name);
    if (decrypt) {
        JEVByteBuffer plain;
        if (decryptShortText(value, cookieKey().value, plain)) {
            value = JEVString(plain.data(), plain.size());
            value.trimTrailing(0);
        } else {
            value.clear();
        }
    }
    output.append(value.isEmpty() ? fallback : value);
    return result::kSuccess;
}
