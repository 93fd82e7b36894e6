// The built-in e-mail pattern against 10,000 addresses, beside std::regex (ECMAScript) on the
// same inputs; the ratio of the two times is the figure that matters.
#include <benchmark/benchmark.h>

#include <regex>
#include <string>
#include <vector>

#include "regex/regex.h"
#include "test_host.h"

namespace {

constexpr const char* kEmailPattern = "^[A-Za-z0-9._-]+@([A-Za-z0-9-]+[.])+[A-Za-z]{2,4}$";

const std::vector<std::string>& addresses()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> made;
        const char* domains[] = { "example.com", "mail.example.co.uk", "localhost", "example.museum", "x.io" };
        for (int i = 0; i < 10000; ++i)
            made.push_back("user" + std::to_string(i) + (i % 7 == 0 ? " space" : "") + "@" + domains[i % 5]);
        return made;
    }();
    return list;
}

}  // namespace

static void BM_EmailPatternModule(benchmark::State& state)
{
    JEVRegex regex;
    regex.compile(kEmailPattern);
    std::vector<JEVString> subjects;
    for (const std::string& address : addresses())
        subjects.emplace_back(address.c_str());
    for (auto _ : state) {
        int valid = 0;
        for (const JEVString& subject : subjects)
            valid += regex.search(subject);
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(subjects.size()));
}
BENCHMARK(BM_EmailPatternModule)->Unit(benchmark::kMillisecond);

static void BM_EmailPatternStdRegex(benchmark::State& state)
{
    const std::regex regex(kEmailPattern, std::regex::ECMAScript);
    for (auto _ : state) {
        int valid = 0;
        for (const std::string& address : addresses())
            valid += std::regex_search(address, regex);
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(addresses().size()));
}
BENCHMARK(BM_EmailPatternStdRegex)->Unit(benchmark::kMillisecond);

// jevValidateData with a pattern whose failed attempts could rescan the value: 1 MB of visitor
// data through the whole tag, ending in a byte the pattern refuses.
static void BM_PatternValidationOneMegabyte(benchmark::State& state)
{
    TestHost host;
    const std::string data = std::string(1 << 20, 'a') + "x";
    host.parameters = { { "data", data }, { "format", "regularExpression" }, { "regularExpression", "([ab]*c|a)*c" } };
    for (auto _ : state) {
        host.forgetCalls();
        host.runTag("jevValidateData");
        benchmark::DoNotOptimize(host.page);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_PatternValidationOneMegabyte)->Unit(benchmark::kMillisecond);
