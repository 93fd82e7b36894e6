// Counter visits through jevhost in-process, on an SQLite file: one thread, and eight threads
// counting the same counter (each visit serialised by the store's write transaction).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "jevhost.h"

namespace {

struct CounterSite {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("jev-counter-bench-" + std::to_string(::getpid()));
    jevhost::Host host;
    std::optional<jevhost::Request> request;
    std::string error;

    CounterSite()
    {
        std::filesystem::create_directories(folder);
        jevhost::RequestOptions options;
        options.site = folder;
        if (host.load(JEV_MODULE_PATH, error) && host.openDatabase(folder / "bench.sqlite", error))
            request = jevhost::buildRequest(options, error);
    }
    ~CounterSite() { std::filesystem::remove_all(folder); }
};

std::unique_ptr<CounterSite> site;

}  // namespace

static void BM_CounterVisit(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        site.reset();  // the previous run's folder goes first: the new site takes the same name
        site = std::make_unique<CounterSite>();
    }
    int64_t failed = 0;
    // Every thread waits here until the site exists (Google Benchmark starts threads together).
    for (auto _ : state) {
        if (!site->request) {
            state.SkipWithError(site->error.c_str());
            break;
        }
        jevhost::Request r = *site->request;
        const auto outcome = site->host.renderPage(r, "<jevCounter name=home ignoreClientIPAddress=true>",
            jevhost::RenderOptions {});
        failed += outcome.body.empty() ? 1 : 0;  // a visit the store refused shows nothing
    }
    state.counters["visits/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failed"] = double(failed);
    if (state.thread_index() == 0)
        state.counters["threads"] = double(state.threads());
}
BENCHMARK(BM_CounterVisit)->Threads(1)->Threads(8)->UseRealTime();
