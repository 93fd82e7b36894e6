// A page with 100 simple tags rendered by jevhost's page processor in-process, through the
// loaded module; reported in tags per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "jevhost.h"

// state.range(0): 1 with the site database (region preferences read from SQLite, as a served
// site has them), 0 without.
static void BM_RenderHundredTags(benchmark::State& state)
{
    jevhost::Host host;
    std::string error;
    const auto database = std::filesystem::temp_directory_path() / ("jev-render-bench-" + std::to_string(::getpid()) + ".sqlite");
    if (!host.load(JEV_MODULE_PATH, error) || (state.range(0) == 1 && !host.openDatabase(database, error))) {
        state.SkipWithError(error.c_str());
        return;
    }
    jevhost::RequestOptions options;
    options.site = std::filesystem::temp_directory_path();
    options.query = "id=42";
    auto request = jevhost::buildRequest(options, error);
    std::string page = "<html><body>\n";
    for (int i = 0; i < 100; ++i)
        page += "<p>Item " + std::to_string(i) + ": <jevPathArgument name=\"id\"> via <b>html</b></p>\n";
    page += "</body></html>\n";
    for (auto _ : state) {
        jevhost::Request r = *request;
        benchmark::DoNotOptimize(host.renderPage(r, page, jevhost::RenderOptions {}).body);
    }
    state.counters["tags/s"] = benchmark::Counter(double(state.iterations()) * 100, benchmark::Counter::kIsRate);
    std::filesystem::remove(database);
}
BENCHMARK(BM_RenderHundredTags)->ArgName("database")->Arg(0)->Arg(1);

// 340 KB of do-not-process markers, as a hostile form value can carry them into a page.
static void BM_StripMarkers340KB(benchmark::State& state)
{
    std::string text;
    while (text.size() < 340 << 10)
        text += "<jevDoNotProcess></jevDoNotProcess>";
    for (auto _ : state)
        benchmark::DoNotOptimize(jevhost::withoutDoNotProcessMarkers(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StripMarkers340KB)->Unit(benchmark::kMillisecond);
