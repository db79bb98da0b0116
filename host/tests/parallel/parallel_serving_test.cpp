// Many threads serving at once: every answer is the one the same request
// gets alone. The set is shared read-only tables and the file server keeps
// no state, so nothing here needs a lock; under ThreadSanitizer this shows
// that nothing takes one by accident either (a shared decoder, a lazily
// built table, a cache).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "embedded_files.hpp"
#include "file_server.hpp"
#include "test_support.hpp"

namespace kestova {
namespace {

constexpr std::string_view kOrigin = "kestova://app.localhost";

struct Expected {
  std::string url;
  HttpResponse response;
};

// Every file of the set by its path, the root, and requests that take the
// fallbacks (missing names, "..", percent-escapes, a foreign origin).
std::vector<Expected> answersAlone(const EmbeddedFileSet& set) {
  std::vector<std::string> urls = {std::string(kOrigin), std::string(kOrigin) + "/",
                                   std::string(kOrigin) + "/missing/page", std::string(kOrigin) + "/../../etc/passwd",
                                   std::string(kOrigin) + "/%2e%2e/%E4%BD%A0", "https://elsewhere.example/index.html"};
  for (const auto& file : set.files()) urls.push_back(std::string(kOrigin) + std::string(file.path) + "?v=1");
  std::vector<Expected> expected;
  for (auto& url : urls) {
    HttpResponse response = serveEmbeddedFile(set, kOrigin, {"GET", url, {}, {}});
    expected.push_back({std::move(url), std::move(response)});
  }
  return expected;
}

// `threads` threads, released together, each serving every request
// `rounds` times in an order of its own; the count of wrong answers.
int wrongAnswersInParallel(const EmbeddedFileSet& set, int threads, int rounds) {
  const std::vector<Expected> expected = answersAlone(set);
  std::atomic<int> wrong = 0;
  std::latch start(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937 order(static_cast<unsigned>(t));
      std::vector<std::size_t> picks(expected.size());
      for (std::size_t i = 0; i < picks.size(); ++i) picks[i] = i;
      start.arrive_and_wait();
      for (int round = 0; round < rounds; ++round) {
        std::shuffle(picks.begin(), picks.end(), order);
        for (std::size_t i : picks) {
          const Expected& e = expected[i];
          HttpResponse got = serveEmbeddedFile(set, kOrigin, {"GET", e.url, {}, {}});
          if (got.status != e.response.status || got.contentType != e.response.contentType ||
              got.headers != e.response.headers || got.body != e.response.body) {
            ++wrong;
          }
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  return wrong;
}

TEST(ServingInParallel, EveryAnswerIsTheOneTheRequestGetsAlone) {
  const unsigned threads = std::max(8u, std::thread::hardware_concurrency());
  struct Case {
    const char* name;
    EmbeddedFileSet set;
    int rounds;
  };
  const Case cases[] = {{"fixture", test::fixtureFiles(), 20}, {"page build", embeddedFiles(), 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.set.files().empty());
    EXPECT_EQ(wrongAnswersInParallel(c.set, static_cast<int>(threads), c.rounds), 0);
  }
}

}  // namespace
}  // namespace kestova
