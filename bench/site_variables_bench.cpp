// Site-scope jevSet + jevGet pairs through jevhost in-process, on an SQLite file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "jevhost.h"

static void BM_SiteVariableSetGetPair(benchmark::State& state)
{
    // A folder per process id keeps concurrent runs from sharing a database file.
    const auto site = std::filesystem::temp_directory_path() / ("jev-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(site);
    jevhost::Host host;
    std::string error;
    if (!host.load(JEV_MODULE_PATH, error) || !host.openDatabase(site / "bench.sqlite", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    jevhost::RequestOptions options;
    options.site = site;
    const auto request = jevhost::buildRequest(options, error);
    int i = 0;
    for (auto _ : state) {
        // renderPage gets a copy, so nothing it does to its request carries into the next
        // iteration.
        jevhost::Request r = *request;
        // Names cycle through counter0 to counter99, so from the 101st iteration on, each set
        // overwrites an existing site variable; iteration 137 uses counter37.
        const std::string name = "counter" + std::to_string(i++ % 100);
        benchmark::DoNotOptimize(host.renderPage(r,
            "<jevSet name=" + name + " scope=site>value</jevSet><jevGet name=" + name + " scope=site>",
            jevhost::RenderOptions {}));
    }
    state.counters["pairs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(site);
}
BENCHMARK(BM_SiteVariableSetGetPair);
