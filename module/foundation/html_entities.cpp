// HTML encoding and decoding with the module's table of 100 named entities: the 96 Latin-1
// characters of HTML 4.01 and the four markup characters.
#include <cstring>

#include "foundation/text_utilities.h"

namespace {

// One named entity: its full reference text, ampersand and semicolon included, and the single byte
// it stands for.
struct Entity {
    const char* name;
    uint8_t byte;
};

constexpr Entity kEntities[] = {
    { "&amp;", 0x26 }, { "&gt;", 0x3E }, { "&lt;", 0x3C }, { "&quot;", 0x22 },
    { "&nbsp;", 0xA0 }, { "&iexcl;", 0xA1 }, { "&cent;", 0xA2 }, { "&pound;", 0xA3 },
    { "&curren;", 0xA4 }, { "&yen;", 0xA5 }, { "&brvbar;", 0xA6 }, { "&sect;", 0xA7 },
    { "&uml;", 0xA8 }, { "&copy;", 0xA9 }, { "&ordf;", 0xAA }, { "&laquo;", 0xAB },
    { "&not;", 0xAC }, { "&shy;", 0xAD }, { "&reg;", 0xAE }, { "&macr;", 0xAF },
    { "&deg;", 0xB0 }, { "&plusmn;", 0xB1 }, { "&sup2;", 0xB2 }, { "&sup3;", 0xB3 },
    { "&acute;", 0xB4 }, { "&micro;", 0xB5 }, { "&para;", 0xB6 }, { "&middot;", 0xB7 },
    { "&cedil;", 0xB8 }, { "&sup1;", 0xB9 }, { "&ordm;", 0xBA }, { "&raquo;", 0xBB },
    { "&frac14;", 0xBC }, { "&frac12;", 0xBD }, { "&frac34;", 0xBE }, { "&iquest;", 0xBF },
    { "&Agrave;", 0xC0 }, { "&Aacute;", 0xC1 }, { "&Acirc;", 0xC2 }, { "&Atilde;", 0xC3 },
    { "&Auml;", 0xC4 }, { "&Aring;", 0xC5 }, { "&AElig;", 0xC6 }, { "&Ccedil;", 0xC7 },
    { "&Egrave;", 0xC8 }, { "&Eacute;", 0xC9 }, { "&Ecirc;", 0xCA }, { "&Euml;", 0xCB },
    { "&Igrave;", 0xCC }, { "&Iacute;", 0xCD }, { "&Icirc;", 0xCE }, { "&Iuml;", 0xCF },
    { "&ETH;", 0xD0 }, { "&Ntilde;", 0xD1 }, { "&Ograve;", 0xD2 }, { "&Oacute;", 0xD3 },
    { "&Ocirc;", 0xD4 }, { "&Otilde;", 0xD5 }, { "&Ouml;", 0xD6 }, { "&times;", 0xD7 },
    { "&Oslash;", 0xD8 }, { "&Ugrave;", 0xD9 }, { "&Uacute;", 0xDA }, { "&Ucirc;", 0xDB },
    { "&Uuml;", 0xDC }, { "&Yacute;", 0xDD }, { "&THORN;", 0xDE }, { "&szlig;", 0xDF },
    { "&agrave;", 0xE0 }, { "&aacute;", 0xE1 }, { "&acirc;", 0xE2 }, { "&atilde;", 0xE3 },
    { "&auml;", 0xE4 }, { "&aring;", 0xE5 }, { "&aelig;", 0xE6 }, { "&ccedil;", 0xE7 },
    { "&egrave;", 0xE8 }, { "&eacute;", 0xE9 }, { "&ecirc;", 0xEA }, { "&euml;", 0xEB },
    { "&igrave;", 0xEC }, { "&iacute;", 0xED }, { "&icirc;", 0xEE }, { "&iuml;", 0xEF },
    { "&eth;", 0xF0 }, { "&ntilde;", 0xF1 }, { "&ograve;", 0xF2 }, { "&oacute;", 0xF3 },
    { "&ocirc;", 0xF4 }, { "&otilde;", 0xF5 }, { "&ouml;", 0xF6 }, { "&divide;", 0xF7 },
    { "&oslash;", 0xF8 }, { "&ugrave;", 0xF9 }, { "&uacute;", 0xFA }, { "&ucirc;", 0xFB },
    { "&uuml;", 0xFC }, { "&yacute;", 0xFD }, { "&thorn;", 0xFE }, { "&yuml;", 0xFF },
};
static_assert(std::size(kEntities) == 100);

// Scans the table in order and answers null for a byte that has no entry.
const char* entityFor(uint8_t byte)
{
    for (const Entity& entity : kEntities)
        if (entity.byte == byte)
            return entity.name;
    return nullptr;
}

}  // namespace

JEVString htmlEncode(const JEVString& text)
{
    JEVString encoded;
    encoded.reserve(text.length());
    for (uint32_t i = 0; i < text.length(); ++i) {
        const uint8_t b = text.charAt(i);
        // Only bytes that can have an entry are looked up, so most ASCII text skips the table
        // scan.
        const char* entity = (b >= 0xA0 || b == '<' || b == '>' || b == '&' || b == '"') ? entityFor(b) : nullptr;
        // Bytes 0x80..0x9F have no named entity and become a numeric reference of the form &#n; in
        // base 10. Every other byte, the apostrophe included, is copied unchanged.
        if (entity != nullptr)
            encoded.append(entity);
        else if (b >= 0x80 && b <= 0x9F)
            encoded.append("&#").append(formatUnsigned(b, 10, 1)).append(';');
        else
            encoded.append(char(b));
    }
    return encoded;
}

// Decodes only the table's names, matched byte for byte, so letter case matters and numeric
// references are left as they are.
JEVString htmlDecode(const JEVString& text)
{
    JEVString decoded(text);
    uint32_t position = 0;
    uint32_t amp;
    uint32_t semicolon;
    // Each candidate runs from an ampersand to the first semicolon after it. The loop ends once an
    // ampersand has no semicolon anywhere after it.
    while (decoded.find('&', position, kNoLimit, 0, amp) && decoded.find(';', amp + 1, kNoLimit, 0, semicolon)) {
        const uint32_t length = semicolon - amp + 1;
        for (const Entity& entity : kEntities)
            if (std::strlen(entity.name) == length && std::memcmp(decoded.bytes() + amp, entity.name, length) == 0) {
                // The whole reference collapses to one byte at the ampersand's offset, so amp
                // still points at the decoded byte.
                decoded.replaceRange(amp, length, char(entity.byte));
                break;
            }
        // Resuming one past the ampersand steps over the byte just decoded, so "&amp;lt;" becomes
        // "&lt;" and is not decoded again into "<".
        position = amp + 1;
    }
    return decoded;
}
