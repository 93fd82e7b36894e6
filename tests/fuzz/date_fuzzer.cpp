// Compact dates and date formatting on arbitrary text: no crash and no undefined behaviour,
// whatever the value, the format and the offset. Input: a compact date, a 0 byte, a format
// whose {NAME} pieces become tokens, a 0 byte, an offset in hours.
#include "datetime/calendar.h"
#include "datetime/date_format.h"
#include "foundation/decimal.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto fields = fuzzFields(data, size, 3);
    const JEVDateTime value = JEVDateTime::fromCompactText(JEVString(fields[0].data(), uint32_t(fields[0].size())));

    JEVString format;
    const std::string& pattern = fields[1];
    for (size_t i = 0; i < pattern.size(); ++i) {
        const size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            format.append(pattern[i]);
            continue;
        }
        format.append(dateToken(pattern.substr(i + 1, close - i - 1).c_str()));
        i = close;
    }
    const JEVDecimal offset(JEVString(fields[2].data(), uint32_t(fields[2].size())));
    formatDateTime(value, format, !offset.isInvalid(), offset);
    formatDateTime(value, longDateFormat(), false, JEVDecimal());
    httpDate(value);
    return 0;
}
