// One complete "MTag" request through the in-process test host: name, preference, dispatch,
// handler and page write, for a tag that reads one parameter and writes a short text.
#include <benchmark/benchmark.h>

#include "test_host.h"

static void BM_TagRequest(benchmark::State& state)
{
    TestHost host;
    host.process(selector::kInitialise);
    host.tagName = "jevTime";
    host.parameters = { { "value", "20021225134501" } };
    for (auto _ : state) {
        benchmark::DoNotOptimize(host.process(selector::kRunTag));
        host.calls.clear();
        host.page.clear();
    }
}
BENCHMARK(BM_TagRequest);
