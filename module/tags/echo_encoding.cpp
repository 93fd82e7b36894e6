/*
 * Reads a tag's "encoding" parameter into an EchoEncoding and applies that encoding to text.
 * echoEncodingOf looks the requested identifier up in a small keyword table, uses Entity when the
 * parameter yields nothing, and reports an error for any other word. encodeEcho then switches on
 * the result.
 */
#include "tags/echo_encoding.h"

#include "core/tag_parameters.h"
#include "foundation/text_utilities.h"

namespace {

const JEVIdentifier kEncodingParam("encoding");

struct EncodingKeyword {
    JEVIdentifier name;
    EchoEncoding encoding;
};

const EncodingKeyword kEncodings[] = {
    { "entity"_id, EchoEncoding::Entity }, { "url"_id, EchoEncoding::Url }, { "none"_id, EchoEncoding::None },
};

}  // namespace

bool echoEncodingOf(HostContext& host, EchoEncoding& encoding)
{
    JEVIdentifier requested;
    if (!optionalIdentifier(host, kEncodingParam, requested, JEVIdentifier("entity"))) {
        encoding = EchoEncoding::Entity;
        return true;
    }
    for (const EncodingKeyword& keyword : kEncodings)
        if (keyword.name == requested) {
            encoding = keyword.encoding;
            return true;
        }
    // The rejected word is HTML-encoded before it goes into the message, because the message
    // itself is written with entities.
    JEVString message("The value &quot;");
    message.append(htmlEncode(requested.name())).append("&quot; is an invalid encoding value.");
    reportError(host, message,
        "Please specify a valid encoding value.  Valid values include &quot;entity&quot;, &quot;url&quot;, "
        "and &quot;none&quot;.",
        result::kInvalidKeyword);
    return false;
}

JEVString encodeEcho(const JEVString& text, EchoEncoding encoding)
{
    switch (encoding) {
    case EchoEncoding::Entity: return htmlEscape(text);
    case EchoEncoding::Url: return percentEncode(text);
    case EchoEncoding::None: break;
    }
    // None leaves the switch and returns the text unchanged.
    return text;
}
