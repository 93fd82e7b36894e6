// Decimal parsing and arithmetic on arbitrary text: no crash, no undefined behaviour, and the
// algebra holds for every valid pair: printing and reading back gives the same number,
// a + b = b + a, (a + b) - b = a when nothing overflowed, a * 1 = a, and the order is
// antisymmetric. Input: two texts separated by a 0 byte.
#include <cstdlib>

#include "foundation/decimal.h"
#include "fuzz_input.h"

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto fields = fuzzFields(data, size, 2);
    const JEVDecimal a(JEVString(fields[0].data(), uint32_t(fields[0].size())));
    const JEVDecimal b(JEVString(fields[1].data(), uint32_t(fields[1].size())));
    require(a.compare(b) == -b.compare(a));
    if (a.isInvalid() || b.isInvalid())
        return 0;

    require(JEVDecimal(a.toText()) == a);
    require(a * JEVDecimal(int32_t(1)) == a);
    const JEVDecimal sum = a + b;
    require(sum == b + a);
    if (!sum.isInvalid())
        require(sum - b == a);
    JEVDecimal quotient(a);
    quotient.divide(b);  // any value, never a crash
    return 0;
}
