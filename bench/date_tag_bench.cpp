// jevDate with a five-element format through the test host.
#include <benchmark/benchmark.h>

#include "test_host.h"

static void BM_DateTagFiveElements(benchmark::State& state)
{
    TestHost host;
    host.process(selector::kInitialise);
    host.tagName = "jevDate";
    host.parameters = { { "value", "20021225134501" }, { "format", "longWeekday" }, { "text", ", " },
        { "format", "longMonth" }, { "text", " " }, { "format", "day" } };
    // Initialise runs once, outside the timed loop. Each iteration empties the recorded calls and
    // the page, so they don't grow and only one tag run is timed.
    for (auto _ : state) {
        benchmark::DoNotOptimize(host.process(selector::kRunTag));
        host.calls.clear();
        host.page.clear();
    }
}
BENCHMARK(BM_DateTagFiveElements);
