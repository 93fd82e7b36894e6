// SHA-1 and CAST5 in cipher feedback on 1 MiB buffers, the module's beside OpenSSL's (which
// only this benchmark links), with the ratios printed at the end.
#include <benchmark/benchmark.h>
#include <openssl/cast.h>
#include <openssl/sha.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "crypto/openpgp.h"
#include "crypto/sha1.h"

namespace {

constexpr size_t kBufferSize = 1 << 20;

// Built once on first use and shared by every benchmark, so all four work on the same bytes. Byte
// i is the low eight bits of i*31+7: index 9 gives 286, which is stored as 30.
const std::vector<uint8_t>& buffer()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(kBufferSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 31 + 7);
        return bytes;
    }();
    return data;
}

// Both CAST5 benchmarks use this same 16-byte key, so their key setup matches.
const uint8_t kKey[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };

// Counts 1 MiB per iteration, so Google Benchmark reports bytes per second for each
// implementation.
void setBytes(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize)); }

}  // namespace

static void BM_Sha1_Module(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sha1Digest(buffer().data(), kBufferSize));
    setBytes(state);
    // The label records which SHA-1 path the module reports, so results from machines with and
    // without the SHA instructions can be told apart.
    state.SetLabel(sha1UsesHardware() ? "SHA instructions" : "portable");
}
BENCHMARK(BM_Sha1_Module);

static void BM_Sha1_OpenSSL(benchmark::State& state)
{
    uint8_t digest[SHA_DIGEST_LENGTH];
    for (auto _ : state)
        benchmark::DoNotOptimize(SHA1(buffer().data(), kBufferSize, digest));
    setBytes(state);
}
BENCHMARK(BM_Sha1_OpenSSL);

static void BM_Cast5Cfb_Module(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(cfbEncrypt(kKey, 16, buffer().data(), uint32_t(kBufferSize), 0));
    setBytes(state);
}
BENCHMARK(BM_Cast5Cfb_Module);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
static void BM_Cast5Cfb_OpenSSL(benchmark::State& state)
{
    CAST_KEY key;
    CAST_set_key(&key, 16, kKey);
    std::vector<uint8_t> out(kBufferSize);
    for (auto _ : state) {
        // The IV and feedback position restart at zero each iteration, so every pass encrypts from
        // the same state.
        unsigned char iv[CAST_BLOCK] = {};
        int position = 0;
        CAST_cfb64_encrypt(buffer().data(), out.data(), long(kBufferSize), &key, iv, &position, CAST_ENCRYPT);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state);
}
BENCHMARK(BM_Cast5Cfb_OpenSSL);
#pragma GCC diagnostic pop

namespace {

// Prints as usual, and keeps each run's CPU time (not the wall clock, which other work on
// the machine stretches) to compare the two implementations.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Runs are keyed by name, so a later run with the same name replaces the earlier time.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            seconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratio is OpenSSL's time over the module's: a module at 2 ms and OpenSSL at 1 ms print
    // 0.50. A pair with either side filtered out prints nothing.
    for (const char* name : { "Sha1", "Cast5Cfb" }) {
        const auto module = reporter.seconds.find(std::string("BM_") + name + "_Module");
        const auto openssl = reporter.seconds.find(std::string("BM_") + name + "_OpenSSL");
        if (module != reporter.seconds.end() && openssl != reporter.seconds.end())
            std::printf("%-9s module speed / OpenSSL speed = %.2f\n", name, openssl->second / module->second);
    }
    benchmark::Shutdown();
    return 0;
}
