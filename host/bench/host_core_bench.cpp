// Serving a file against the bare decoder: each file is served through
// serveEmbeddedFile (lookup, streamed decode into a fresh buffer, content
// type) and decoded by one BrotliDecoderDecompress call into a buffer made
// once (the most the decoder can give). The ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "embedded_files.hpp"
#include "file_server.hpp"

namespace {

constexpr std::string_view kOrigin = "kestova://app.localhost";

// Keeps each benchmark's time per iteration, besides printing as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> nsPerIteration;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration) nsPerIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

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

}  // namespace

int main(int argc, char** argv) {
  const kestova::EmbeddedFileSet set = kestova::embeddedFiles();

  std::size_t plain = 0, stored = 0;
  std::set<const std::uint8_t*> blobs;
  for (const auto& file : set.files()) {
    plain += file.plainSize;
    if (blobs.insert(file.stored.data()).second) stored += file.stored.size();
  }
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
    });
    benchmark::RegisterBenchmark(("getFile " + label).c_str(), [&set, file](benchmark::State& state) {
      for (auto _ : state) {
        auto bytes = set.getFile(file->path);
        benchmark::DoNotOptimize(bytes->data());
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->plainSize));
    });
    benchmark::RegisterBenchmark(("one-shot " + label).c_str(), [file](benchmark::State& state) {
      std::vector<std::uint8_t> out(file->plainSize);
      for (auto _ : state) {
        std::size_t size = out.size();
        auto result = BrotliDecoderDecompress(file->stored.size(), file->stored.data(), &size, out.data());
        benchmark::DoNotOptimize(out.data());
        if (result != BROTLI_DECODER_RESULT_SUCCESS) state.SkipWithError("decode failed");
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->plainSize));
    });
  }

  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;  // plain text: the output often goes to a log
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nserve speed as a share of the one-shot decoder's (1.00 = the physical limit):\n");
  for (const auto* file : subjects) {
    std::string label(file->path);
    auto serve = reporter.nsPerIteration.find("serve " + label);
    auto oneShot = reporter.nsPerIteration.find("one-shot " + label);
    if (serve != reporter.nsPerIteration.end() && oneShot != reporter.nsPerIteration.end() && serve->second > 0) {
      std::printf("  %-40s %.2f\n", label.c_str(), oneShot->second / serve->second);
    }
  }
  return 0;
}
