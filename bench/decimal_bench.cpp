// Decimal arithmetic as the date tags use it: parse two values, add, divide.
#include <benchmark/benchmark.h>

#include "foundation/decimal.h"

static void BM_DecimalParseAddDivide(benchmark::State& state)
{
    for (auto _ : state) {
        JEVDecimal day("2452633.5");
        const JEVDecimal step("-90");
        day.add(step / JEVDecimal(1440));
        benchmark::DoNotOptimize(day.toText());
    }
}
BENCHMARK(BM_DecimalParseAddDivide);
