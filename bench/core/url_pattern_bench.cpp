// Cost of the access check's pattern work: one URL Pattern test() for the two remote-origin
// patterns of the grant against realistic page URLs, pattern compilation, and glob matching of
// window labels and opener scopes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "shell/glob.hpp"
#include "shell/url.hpp"
#include "shell/url_pattern.hpp"

namespace {

using shell::urlpattern::Options;
using shell::urlpattern::UrlPattern;

// Page URLs as the access check sees them: the service's pages, its subdomains, and others.
const std::vector<std::string>& page_urls() {
  static const std::vector<std::string> kUrls = {
      "https://ziru.example/",
      "https://ziru.example/app/inbox?folder=2&page=3#message-1832",
      "https://ziru.example/settings/notifications",
      "https://ziru.example/files/report%202024.pdf?download=1",
      "https://mail.ziru.example/u/0/#inbox",
      "https://cdn.ziru.example/assets/app.3f9c1a.js",
      "https://eu.api.ziru.example/v2/threads/82731?fields=subject,from",
      "https://ziru.example:8443/admin",
      "http://ziru.example/login",
      "https://accounts.example.com/o/oauth2/"
      "auth?client_id=ziru&redirect_uri=https%3A%2F%2Fziru.example%2Fcb",
      "https://ziru.example.evil.test/phish",
      "about:blank",
  };
  return kUrls;
}

UrlPattern compile(const std::string& text, Options options = {}) {
  return std::move(UrlPattern::create(text, std::nullopt, options).value());
}

void run_test(benchmark::State& state, const UrlPattern& pattern) {
  const std::vector<std::string>& urls = page_urls();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pattern.test(urls[i]).value());
    if (++i == urls.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// For reference: parsing the URL alone, which every test() of a URL string starts with.
void BM_ParseUrlOnly(benchmark::State& state) {
  const std::vector<std::string>& urls = page_urls();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shell::url::parse(urls[i]).has_value());
    if (++i == urls.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseUrlOnly);

void BM_TestServiceOrigin(benchmark::State& state) {
  static const UrlPattern kPattern = compile("https://ziru.example/*");
  run_test(state, kPattern);
}
BENCHMARK(BM_TestServiceOrigin);

void BM_TestSubdomainOrigin(benchmark::State& state) {
  static const UrlPattern kPattern = compile("https://*.ziru.example/*");
  run_test(state, kPattern);
}
BENCHMARK(BM_TestSubdomainOrigin);

// The same pattern with ignoreCase runs every component through the regular expression engine:
// the cost the literal-and-wildcard shortcut avoids.
void BM_TestSubdomainOriginRegexPath(benchmark::State& state) {
  static const UrlPattern kPattern = compile("https://*.ziru.example/*", Options{true});
  run_test(state, kPattern);
}
BENCHMARK(BM_TestSubdomainOriginRegexPath);

void BM_ExecSubdomainOrigin(benchmark::State& state) {
  static const UrlPattern kPattern = compile("https://*.ziru.example/*");
  const std::vector<std::string>& urls = page_urls();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kPattern.exec(urls[i]).value());
    if (++i == urls.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExecSubdomainOrigin);

void BM_CreateOriginPatterns(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(UrlPattern::create(std::string("https://ziru.example/*")).ok());
    benchmark::DoNotOptimize(UrlPattern::create(std::string("https://*.ziru.example/*")).ok());
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_CreateOriginPatterns);

// The grant compiles "ziru-*" and "main" for each of its 333 entries at start-up.
void BM_GlobCompileGrant(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < 333; ++i) {
      benchmark::DoNotOptimize(shell::Glob::compile("ziru-*").ok());
      benchmark::DoNotOptimize(shell::Glob::compile("main").ok());
    }
  }
  state.SetItemsProcessed(666 * state.iterations());
}
BENCHMARK(BM_GlobCompileGrant);

void BM_GlobMatchWindowLabel(benchmark::State& state) {
  static const shell::Glob kChild = shell::Glob::compile("ziru-*").value();
  static const shell::Glob kMain = shell::Glob::compile("main").value();
  const std::string labels[] = {"main", "ziru-1", "ziru-27", "settings"};
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& label = labels[i++ & 3];
    benchmark::DoNotOptimize(kChild.matches(label) || kMain.matches(label));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlobMatchWindowLabel);

void BM_GlobMatchOpenerScope(benchmark::State& state) {
  static const std::vector<shell::Glob> kScope = {
      shell::Glob::compile("mailto:*").value(), shell::Glob::compile("tel:*").value(),
      shell::Glob::compile("http://*").value(), shell::Glob::compile("https://*").value()};
  const std::vector<std::string>& urls = page_urls();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& url = urls[i];
    bool allowed = false;
    for (const shell::Glob& glob : kScope) allowed = allowed || glob.matches(url);
    benchmark::DoNotOptimize(allowed);
    if (++i == urls.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlobMatchOpenerScope);

}  // namespace

BENCHMARK_MAIN();
