// One complete "MTag" request through the in-process test host: name, preference, dispatch,
// handler and page write.
#include <benchmark/benchmark.h>

#include "test_host.h"

static void BM_TagRequest(benchmark::State& state)
{
    TestHost host;
    host.process(selector::kInitialise);
    host.tagName = "jevDate";
    host.parameters = { { "format", "%Y-%m-%d" } };
    for (auto _ : state) {
        benchmark::DoNotOptimize(host.process(selector::kRunTag));
        host.calls.clear();
    }
}
BENCHMARK(BM_TagRequest);
