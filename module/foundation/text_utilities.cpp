#include "foundation/text_utilities.h"

namespace {

// The digit value of an upper-cased byte, or 36 when it is no digit in any radix.
uint32_t digitValue(uint8_t b)
{
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'A' && b <= 'Z')
        return b - 'A' + 10;
    return 36;
}

}  // namespace

int32_t parseInteger(const JEVString& text, uint32_t radix)
{
    if (radix > 36)
        return 0;
    JEVString copy(text);
    copy.trimLeadingAny(kWhiteSpace);
    copy.trimTrailingAny(kWhiteSpace);
    copy.toUpper();

    uint32_t i = 0;
    const bool negative = copy.charAt(0) == '-';
    if (negative || copy.charAt(0) == '+')
        ++i;
    uint32_t value = 0;
    for (; i < copy.length(); ++i) {
        const uint8_t b = copy.charAt(i);
        if (b == 0)
            break;
        if (radix == 10 && b == ',')
            continue;
        const uint32_t digit = digitValue(b);
        if (digit >= radix || (radix == 10 && digit > 9))
            break;
        value = value * radix + digit;
    }
    return int32_t(negative ? 0u - value : value);
}
