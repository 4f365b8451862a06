// URLs per second for the URL parser over a corpus: every input of web-platform-tests'
// urltestdata.json (with its base) and 5000 typical web URLs generated here, deterministically.
//
//   bench_url_bench [benchmark flags]          run the benchmarks
//   bench_url_bench --dump-corpus=PATH         write the corpus as JSON ([{input, base}], base may
//                                              be null) for bench/url/node_url_bench.mjs, and exit
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/url.hpp"

namespace {

namespace url = shell::url;

struct Entry {
  std::string input;
  std::optional<std::string> base;
};

// A small deterministic generator (xorshift32), so every run and Node see the same corpus.
class Random {
 public:
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  template <size_t N>
  std::string_view pick(const std::string_view (&items)[N]) {
    return items[next() % N];
  }
  bool chance(uint32_t percent) { return next() % 100 < percent; }

 private:
  uint32_t state_ = 0x2545F491u;
};

constexpr std::string_view kHosts[] = {"ziru.example",
                                       "app.ziru.example",
                                       "cdn.ziru.example",
                                       "www.example.com",
                                       "example.org",
                                       "docs.example.net",
                                       "API.Example.COM",
                                       "news.example.co.uk",
                                       "static.example.io",
                                       "127.0.0.1",
                                       "[::1]",
                                       "bücher.example",
                                       "shop.example.de",
                                       "mail.example.com",
                                       "login.example.com"};
constexpr std::string_view kSegments[] = {
    "index.html", "api",      "v2",       "users",    "12345",       "settings", "static",
    "js",         "app.js",   "images",   "logo.png", "search",      "docs",     "getting-started",
    "..",         ".",        "%7Euser",  "a%20b",    "Über",        "assets",   "2024",
    "article",    "comments", "feed.xml", "watch",    "product-9876"};
constexpr std::string_view kKeys[] = {"q",   "page", "utm_source", "id", "lang",
                                      "ref", "sort", "filter",     "v",  "session"};
constexpr std::string_view kValues[] = {
    "1",           "en-US", "newsletter", "rust+url",         "a%2Fb",
    "hello world", "true",  "desc",       "9f86d081884c7d65", "ü"};
constexpr std::string_view kFragments[] = {"top", "section-2", "comments", "L10-L20", ""};

std::string generate_url(Random& random) {
  std::string out;
  out += random.chance(85) ? "https://" : "http://";
  if (random.chance(3)) out += "user:secret@";
  out += random.pick(kHosts);
  if (random.chance(8)) out += random.chance(50) ? ":8080" : ":443";
  const uint32_t depth = random.next() % 5;
  for (uint32_t i = 0; i < depth; ++i) {
    out.push_back('/');
    out += random.pick(kSegments);
  }
  if (depth == 0 || random.chance(30)) out.push_back('/');
  if (random.chance(45)) {
    const uint32_t pairs = 1 + random.next() % 4;
    for (uint32_t i = 0; i < pairs; ++i) {
      out.push_back(i == 0 ? '?' : '&');
      out += random.pick(kKeys);
      out.push_back('=');
      out += random.pick(kValues);
    }
  }
  if (random.chance(15)) {
    out.push_back('#');
    out += random.pick(kFragments);
  }
  return out;
}

std::vector<Entry> build_corpus() {
  std::vector<Entry> corpus;
  std::ifstream in(std::string(ZIRU_TESTDATA_DIR) + "/wpt/urltestdata.json");
  const auto data = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (data.is_array()) {
    for (const auto& item : data) {
      if (!item.is_object()) continue;
      Entry entry{item.value("input", ""), std::nullopt};
      if (item.contains("base") && item["base"].is_string()) entry.base = item["base"];
      corpus.push_back(std::move(entry));
    }
  }
  Random random;
  for (int i = 0; i < 5000; ++i) {
    // One in five is a link relative to a page, as hrefs in documents are.
    if (random.chance(20)) {
      std::string relative = random.chance(50) ? "../" : "/";
      relative += random.pick(kSegments);
      corpus.push_back({std::move(relative), generate_url(random)});
    } else {
      corpus.push_back({generate_url(random), std::nullopt});
    }
  }
  return corpus;
}

const std::vector<Entry>& corpus() {
  static const std::vector<Entry> entries = build_corpus();
  return entries;
}

// Like `new URL(input, base)`: the base string is parsed each time, and the href is produced.
void BM_ParseCorpusWithHref(benchmark::State& state) {
  const auto& entries = corpus();
  size_t bytes = 0;
  for (auto _ : state) {
    for (const Entry& entry : entries) {
      std::optional<url::Url> base;
      if (entry.base) {
        base = url::parse(*entry.base);
        if (!base) continue;
      }
      const auto parsed = url::parse(entry.input, base ? &*base : nullptr);
      if (parsed) {
        std::string href = parsed->href();
        benchmark::DoNotOptimize(href);
      }
      bytes += entry.input.size();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries.size()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ParseCorpusWithHref)->Unit(benchmark::kMillisecond);

// The parser alone: absolute URLs of the generated part, no base, no serialization.
void BM_ParseTypicalUrls(benchmark::State& state) {
  std::vector<std::string> inputs;
  for (const Entry& entry : corpus()) {
    if (!entry.base && entry.input.starts_with("http")) inputs.push_back(entry.input);
  }
  for (auto _ : state) {
    for (const std::string& input : inputs) {
      auto parsed = url::parse(input);
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inputs.size()));
}
BENCHMARK(BM_ParseTypicalUrls)->Unit(benchmark::kMillisecond);

int dump_corpus(const std::string& path) {
  nlohmann::json out = nlohmann::json::array();
  for (const Entry& entry : corpus()) {
    out.push_back({{"input", entry.input},
                   {"base", entry.base ? nlohmann::json(*entry.base) : nlohmann::json(nullptr)}});
  }
  std::ofstream file(path);
  file << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%zu URLs written to %s\n", corpus().size(), path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kDump = "--dump-corpus=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kDump)) return dump_corpus(std::string(arg.substr(kDump.size())));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::fprintf(stderr, "corpus: %zu URLs\n", corpus().size());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
