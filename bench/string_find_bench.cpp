// JEVString::find against std::string_view::find on a 1 MiB text whose match sits at the end.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "foundation/string.h"

namespace {

std::string makeText()
{
    std::string text;
    const char* words[] = { "alpha ", "beta ", "gamma ", "delta ", "epsilon ", "zeta ", "eta ", "theta " };
    // Word index (i*7)%8 walks the list backwards: alpha, theta, eta, zeta and so on to beta, then
    // alpha again. Filling stops 64 bytes short of 1 MiB and the needle is appended, so pattern 0
    // matches only at the very end.
    for (size_t i = 0; text.size() < (1u << 20) - 64; ++i)
        text += words[(i * 7) % 8];
    text += "needle-in-the-haystack";
    return text;
}

const std::string& text()
{
    static const std::string t = makeText();
    return t;
}

// Pattern 1 never occurs, since theta always follows alpha. Its leading "eta " still starts inside
// beta, zeta, theta and eta, so the search scans the whole text through many partial matches.
const char* pattern(int which) { return which == 0 ? "needle-in-the-haystack" : "eta theta alpha zz"; }

}  // namespace

static void BM_JEVStringFind(benchmark::State& state)
{
    const JEVString subject(text().c_str());
    const char* p = pattern(int(state.range(0)));
    for (auto _ : state) {
        uint32_t at = 0;
        benchmark::DoNotOptimize(subject.find(p, 0, kNoLimit, 0, at));
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_JEVStringFind)->Arg(0)->Arg(1);

static void BM_JEVStringFindCaseInsensitive(benchmark::State& state)
{
    const JEVString subject(text().c_str());
    for (auto _ : state) {
        uint32_t at = 0;
        // The text is lower case, so this upper-case needle matches only when case is ignored,
        // again at the end.
        benchmark::DoNotOptimize(subject.find("NEEDLE-IN-THE-HAYSTACK", 0, kNoLimit, CaseInsensitive, at));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_JEVStringFindCaseInsensitive);

static void BM_StringViewFind(benchmark::State& state)
{
    const std::string_view subject(text());
    const char* p = pattern(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(subject.find(p));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_StringViewFind)->Arg(0)->Arg(1);
