// Serving the page against a bare Brotli decode of the same stored bytes: prints how much
// the page server adds (path resolution, fallbacks, policy completion, nonces). The
// repetitions of the four benchmarks run interleaved in random order, so that a busy moment of
// the machine falls on both sides alike, and the ratio is that of the medians. With
// BENCH_RESULTS set, the two ratios are also appended there as rows of the benchmark table.
// With BENCH_SMOKE=1, each runs once for a few milliseconds: the figures show that it still
// measures, not how fast. A benchmark that fails, or a ratio left without its two figures,
// gives exit status 1.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "page/page_server.h"

namespace {

using namespace orvella::page;

// Whether a benchmark's work failed (SkipWithError says why).
bool workFailed = false;

void fail(benchmark::State& state, const char* why) {
  workFailed = true;
  state.SkipWithError(why);
}

const StoredAsset& scriptAsset() {
  for (const auto& asset : embeddedAssets().assets) {
    if (asset.key.ends_with(".js")) return asset;
  }
  std::fputs("no script in the page\n", stderr);
  std::abort();
}

const StoredAsset& documentAsset() { return *embeddedAssets().find("/index.html"); }

void bareDecode(benchmark::State& state, const StoredAsset& asset) {
  const std::size_t size = getAsset(asset.key)->size();
  for (auto _ : state) {
    std::string out(size, '\0');
    std::size_t outSize = out.size();
    if (BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &outSize,
                                reinterpret_cast<std::uint8_t*>(out.data())) !=
        BROTLI_DECODER_RESULT_SUCCESS) {
      fail(state, "decode failed");
    }
    benchmark::DoNotOptimize(out);
  }
}

void serve(benchmark::State& state, const std::string& uri) {
  const std::string policy = orvella::config::buildAppConfig()->contentSecurityPolicy;
  for (auto _ : state) {
    auto response = servePageRequest(uri, policy);
    if (!response) fail(state, response.error().c_str());
    benchmark::DoNotOptimize(response);
  }
}

// Keeps each benchmark's median (its one run's time when it runs once) to print the ratios
// after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                            : run.repetitions <= 1) {
        times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Whether each ratio had its figures.
  [[nodiscard]] bool allMeasured() const { return !failed_; }
  void printRatio(const char* what, const std::string& serve, const std::string& decode) {
    if (!times_.contains(serve) || !times_.contains(decode)) {
      std::fprintf(stderr, "no figures of %s and %s\n", serve.c_str(), decode.c_str());
      failed_ = true;
      return;
    }
    const double ratio = times_.at(serve) / times_.at(decode);
    std::printf("%s: servePageRequest / bare Brotli decode = %.3fx\n", what, ratio);
    const char* results = std::getenv("BENCH_RESULTS");
    if (results == nullptr) return;
    if (std::FILE* file = std::fopen(results, "a")) {
      std::fprintf(file,
                   "{\"benchmark\":\"page server, %s\",\"engine\":\"—\","
                   "\"measured\":\"servePageRequest %.1f µs\","
                   "\"against\":\"bare Brotli decode %.1f µs\",\"ratio\":\"%.2f\","
                   "\"target\":\"≤ 1.1\"}\n",
                   what, times_.at(serve) / 1e3, times_.at(decode) / 1e3, ratio);
      std::fclose(file);
    }
  }

 private:
  std::map<std::string, double> times_;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const char* smoke = std::getenv("BENCH_SMOKE");
  const bool once = smoke != nullptr && std::string_view(smoke) == "1";
  const std::string origin(kPageOrigin);
  for (auto* bench : {
           benchmark::RegisterBenchmark("decode/document", bareDecode, documentAsset()),
           benchmark::RegisterBenchmark("serve/document", serve, origin + "/"),
           benchmark::RegisterBenchmark("decode/script", bareDecode, scriptAsset()),
           benchmark::RegisterBenchmark("serve/script", serve,
                                        origin + std::string(scriptAsset().key)),
       }) {
    if (once) {
      bench->Repetitions(1)->MinTime(0.01);
    } else {
      bench->Repetitions(10)->ReportAggregatesOnly();
    }
  }
  // Interleaving is the default here; a flag given on the command line still wins.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("document", "serve/document", "decode/document");
  reporter.printRatio("script", "serve/script", "decode/script");
  benchmark::Shutdown();
  return !workFailed && reporter.allMeasured() ? EXIT_SUCCESS : EXIT_FAILURE;
}
