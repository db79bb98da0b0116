// Serving a file against the bare decoder: each file is served through
// serveEmbeddedFile (lookup, streamed decode into a fresh buffer, content
// type) and decoded by one BrotliDecoderDecompress call into a buffer made
// once (the most the decoder can give).
//
// A single timing of a few microseconds swings by a fifth on a shared
// machine, so every benchmark runs as many short repetitions, shuffled
// among one another (a slow spell then hits serve and decoder alike), and
// the ratio printed at the end is that of their medians. It compares the
// thread's CPU time: time spent descheduled while other programs run is
// no cost of either side. The ratio of the
// fastest repetitions is printed beside it: noise only ever adds time, so
// the two should agree when the run was calm. Flags given on the command
// line come after the defaults below and so win over them.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "embedded_files.hpp"
#include "file_server.hpp"

namespace {

constexpr std::string_view kOrigin = "kestova://app.localhost";

const char* const kDefaultFlags[] = {
    "--benchmark_repetitions=50",
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_min_time=0.04",
    "--benchmark_display_aggregates_only=true",
};

// Keeps each benchmark's aggregates (median, min, ...) of the time per
// iteration, besides printing as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : ConsoleReporter(OO_Tabular) {}
  std::map<std::pair<std::string, std::string>, double> aggregates;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_unit == benchmark::kTime) {
        aggregates[{run.run_name.function_name, run.aggregate_name}] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double get(const std::string& name, const std::string& aggregate) const {
    auto it = aggregates.find({name, aggregate});
    return it == aggregates.end() ? 0.0 : it->second;
  }
};

double fastest(const std::vector<double>& times) { return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end()); }

const kestova::EmbeddedFile* chooseFile(const kestova::EmbeddedFileSet& set, std::string_view prefix,
                                        std::string_view ending, bool largest) {
  const kestova::EmbeddedFile* chosen = nullptr;
  for (const auto& file : set.files()) {
    if (file.path.starts_with(prefix) && file.path.ends_with(ending) && (!chosen || (largest && file.plainSize > chosen->plainSize))) {
      chosen = &file;
    }
  }
  return chosen;
}

// One line of scripts/bench.sh's table (a JSON object per line) when
// KESTOVA_BENCH_ROWS names the file that collects them.
void tableRow(const std::string& figure, double value, const std::string& unit, const std::string& reference,
              double referenceValue) {
  const char* path = std::getenv("KESTOVA_BENCH_ROWS");
  if (!path || !*path) return;
  std::FILE* out = std::fopen(path, "a");
  if (!out) return;
  std::fprintf(out, "{\"group\":\"host: serving\",\"figure\":\"%s\",\"value\":%.6g,\"unit\":\"%s\",\"reference\":\"%s\",\"ref\":%.6g}\n",
               figure.c_str(), value, unit.c_str(), reference.c_str(), referenceValue);
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  const kestova::EmbeddedFileSet set = kestova::embeddedFiles();

  std::size_t plain = 0, stored = 0;
  std::set<const std::uint8_t*> blobs;
  for (const auto& file : set.files()) {
    plain += file.plainSize;
    if (blobs.insert(file.stored.data()).second) stored += file.stored.size();
  }
  tableRow("embedded set, stored (Brotli)", static_cast<double>(stored) / 1024.0, "KiB", "embedded set, plain",
           static_cast<double>(plain) / 1024.0);
  std::printf("embedded set: %zu files, %zu blobs, %zu plain bytes, %zu stored bytes (%.1f%%)\n", set.files().size(),
              blobs.size(), plain, stored, plain ? 100.0 * static_cast<double>(stored) / static_cast<double>(plain) : 0.0);

  std::vector<const kestova::EmbeddedFile*> subjects;
  for (auto* file : {set.find("/index.html"), chooseFile(set, "/assets/index-", ".js", false), chooseFile(set, "/", ".png", true)}) {
    if (file) subjects.push_back(file);
  }
  for (const auto* file : subjects) {
    std::string label(file->path);
    std::printf("  %s: %zu plain bytes, %zu stored bytes\n", label.c_str(), file->plainSize, file->stored.size());
    benchmark::RegisterBenchmark(("serve " + label).c_str(), [&set, file](benchmark::State& state) {
      kestova::HttpRequest request{"GET", std::string(kOrigin) + std::string(file->path), {}, {}};
      for (auto _ : state) {
        kestova::HttpResponse response = kestova::serveEmbeddedFile(set, kOrigin, request);
        benchmark::DoNotOptimize(response.body.data());
        if (response.body.size() != file->plainSize) state.SkipWithError("wrong size");
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->plainSize));
    })->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark(("getFile " + label).c_str(), [&set, file](benchmark::State& state) {
      for (auto _ : state) {
        auto bytes = set.getFile(file->path);
        benchmark::DoNotOptimize(bytes->data());
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->plainSize));
    })->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark(("one-shot " + label).c_str(), [file](benchmark::State& state) {
      std::vector<std::uint8_t> out(file->plainSize);
      for (auto _ : state) {
        std::size_t size = out.size();
        auto result = BrotliDecoderDecompress(file->stored.size(), file->stored.data(), &size, out.data());
        benchmark::DoNotOptimize(out.data());
        if (result != BROTLI_DECODER_RESULT_SUCCESS) state.SkipWithError("decode failed");
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->plainSize));
    })->ComputeStatistics("min", fastest);
  }

  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), const_cast<char**>(std::begin(kDefaultFlags)),
              const_cast<char**>(std::end(kDefaultFlags)));
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RecordingReporter reporter;  // plain text: the output often goes to a log
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nserve speed as a share of the one-shot decoder's (1.00 = the physical limit):\n");
  std::printf("  %-40s %15s %15s %8s %8s\n", "file", "serve cpu ns", "one-shot cpu ns", "median", "fastest");
  for (const auto* file : subjects) {
    std::string label(file->path);
    double serve = reporter.get("serve " + label, "median");
    double oneShot = reporter.get("one-shot " + label, "median");
    double serveMin = reporter.get("serve " + label, "min");
    double oneShotMin = reporter.get("one-shot " + label, "min");
    if (serve > 0 && oneShot > 0) {
      tableRow("serve " + label + " (CPU, median)", serve / 1000.0, "us", "one-shot Brotli decode of it", oneShot / 1000.0);
      std::printf("  %-40s %15.0f %15.0f %8.3f %8.3f\n", label.c_str(), serve, oneShot, oneShot / serve,
                  serveMin > 0 ? oneShotMin / serveMin : 0.0);
    }
  }
  return 0;
}
