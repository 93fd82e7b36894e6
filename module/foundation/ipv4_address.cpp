/*
 * Parses into a local array first and writes the address and canonical text only after all four
 * fields pass, so a failed parse changes nothing.
 */
#include "foundation/ipv4_address.h"

#include "foundation/field_splitter.h"
#include "foundation/text_utilities.h"

bool JEVIPv4Address::parse(const JEVString& text)
{
    const JEVFieldSplitter fields(text, ".");
    if (fields.count() != 4)
        return false;
    uint32_t octets[4];
    for (uint32_t i = 0; i < 4; ++i) {
        const double value = parseReal(fields.field(i));
        // The test is written negated, so a NaN also fails it. Values in (-1, 0) pass and truncate
        // to 0.
        if (!(value > -1.0 && value < 256.0))
            return false;
        octets[i] = uint32_t(value);
    }
    JEVString canonical;
    uint32_t address = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        address = (address << 8) | octets[i];
        if (i != 0)
            canonical.append('.');
        canonical.append(formatUnsigned(octets[i], 10, 1));
    }
    address_ = address;
    text_ = canonical;
    return true;
}
