// jevButton, jevLink, jevList and jevRandomNumber: small pieces of HTML or text. Values the
// page author writes go out as written; the visitor's referrer is HTML-encoded.
#include <mutex>

#include "core/cgi_variables.h"
#include "core/host_calls.h"
#include "core/tag_parameters.h"
#include "foundation/random.h"
#include "foundation/text_utilities.h"
#include "tags/handlers.h"

namespace {

const JEVIdentifier kNameParam("name");
const JEVIdentifier kValueParam("value");
const JEVIdentifier kImageLocationParam("imageLocation");
const JEVIdentifier kTargetParam("target");
const JEVIdentifier kTextParam("text");
const JEVIdentifier kImageParam("image");
const JEVIdentifier kUrlParam("url");
const JEVIdentifier kScopeParam("scope");
const JEVIdentifier kDefaultValueParam("defaultValue");
const JEVIdentifier kLowerBoundParam("lowerBound");
const JEVIdentifier kUpperBoundParam("upperBound");

// Whether the parameter was present, and its value when it was.
struct Bound {
    bool given = false;
    uint32_t value = 0;
};

// A bound parameter: absent, or its whole part as an unsigned 32-bit number. False (after the
// report) for a negative value.
bool readBound(HostContext& host, const JEVIdentifier& parameter, const char* message, const char* hint, Bound& bound)
{
    JEVDecimal value;
    bound.given = optionalDecimal(host, parameter, value, JEVDecimal());
    if (!bound.given)
        return true;
    if (value < JEVDecimal(0)) {
        reportError(host, message, hint, result::kInvalidParameterValue);
        return false;
    }
    // The decimal's whole part, cast to 32 bits unsigned.
    bound.value = uint32_t(value.toInteger());
    return true;
}

// Draws from the generator shared through moduleRandom, under that generator's lock.
uint32_t drawModuleRandom()
{
    ModuleRandom& random = moduleRandom();
    std::lock_guard lock(random.lock);
    return random.generator.next();
}

}  // namespace

ResultCode buttonTag(HostContext& host, JEVString& output)
{
    const JEVString name = optionalText(host, kNameParam, "Submit");
    const JEVString value = optionalText(host, kValueParam, "Submit");
    const JEVString image = optionalText(host, kImageLocationParam, JEVString());
    output.append("<input");
    // Becomes an image button as soon as imageLocation is non-empty; src and a zero border are
    // then added. Name and value both default to "Submit".
    appendAttribute(output, "type", image.isEmpty() ? "submit" : "image");
    appendAttribute(output, "name", name);
    appendAttribute(output, "value", value);
    if (!image.isEmpty()) {
        appendAttribute(output, "src", image);
        appendAttribute(output, "border", "0");
    }
    output.append('>');
    return result::kSuccess;
}

ResultCode linkTag(HostContext& host, JEVString& output)
{
    JEVString target, text, image, url;
    const bool hasTarget = optionalText(host, kTargetParam, target, JEVString());
    const bool hasText = optionalText(host, kTextParam, text, JEVString());
    const bool hasImage = optionalText(host, kImageParam, image, JEVString());
    // The referrer is the visitor's to choose: encoded so that it cannot leave the attribute.
    const bool hasUrl = optionalText(host, kUrlParam, url, htmlEscape(host::cgiVariable(host, cgi::kReferrer)));
    // When the referrer is empty, or an empty "url" was given, the link falls back to the site's
    // root on the virtual host.
    if (url.isEmpty())
        url = JEVString("http://").append(host::virtualHost(host)).append('/');

    output.append("<a");
    appendAttribute(output, "href", url);
    if (hasTarget)
        appendAttribute(output, "target", target);
    output.append('>');
    // An image wins over text. With neither, the label is "Go" for a given URL and "Back" for the
    // referrer.
    if (hasImage) {
        output.append("<img");
        appendAttribute(output, "src", image);
        appendAttribute(output, "border", "0");
        output.append('>');
    } else if (hasText) {
        output.append(text);
    } else {
        output.append(hasUrl ? "Go" : "Back");
    }
    output.append("</a>");
    return result::kSuccess;
}

ResultCode listTag(HostContext& host, JEVString& output)
{
    JEVIdentifier scope;
    optionalIdentifier(host, kScopeParam, scope, JEVIdentifier("page"));
    optionalText(host, kDefaultValueParam, JEVString());
    output.append("debug");
    return result::kSuccess;
}

ResultCode randomNumberTag(HostContext& host, JEVString& output)
{
    Bound lower, upper;
    if (!readBound(host, kLowerBoundParam, "The specified lower bound is invalid.",
            "Please specify a lower bound that is greater than 0.", lower))
        return result::kInvalidParameterValue;
    if (!readBound(host, kUpperBoundParam, "The specified upper bound is invalid.",
            "Please specify an upper bound that is greater than 0.", upper))
        return result::kInvalidParameterValue;
    // Reversed bounds are swapped, so bounds of 10 and 3 give 3..10.
    if (lower.given && upper.given && upper.value < lower.value)
        std::swap(lower.value, upper.value);

    // One draw mapped onto lo..hi, both ends included: bounded time whatever the bounds.
    const uint64_t lo = lower.given ? lower.value : 0;
    // Held in 64 bits so that the full range 0..UINT32_MAX, a span of 2^32, does not overflow.
    // With bounds 5 and 10 the span is 6, and a draw of 20 gives 5 + 20 % 6 = 7. hi is never below
    // lo, so the span is never zero.
    const uint64_t hi = upper.given ? upper.value : UINT32_MAX;
    const uint64_t span = hi - lo + 1;
    const uint32_t number = uint32_t(lo + drawModuleRandom() % span);
    output.append(formatUnsigned(number, 10, 1));
    return result::kSuccess;
}
