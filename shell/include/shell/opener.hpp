// The URL opener: hands a URL to the system's default handler for its scheme, without waiting.
#pragma once

#include <string_view>

#include "shell/facility.hpp"

namespace shell {

class Opener final : public Facility {
 public:
  struct Options {
    // The page script that sends qualifying link clicks to the system's default handler.
    bool open_links_on_click = true;
  };

  explicit Opener(Options options) : options_(options) {}

  std::string_view name() const override { return "opener"; }
  // Registers the page commands of the URL opener.
  Status initialize(const AppHandle& app) override;
  // The link-click script, when open_links_on_click is set.
  std::vector<std::string> page_scripts() const override;

  // Opens `url` with the system's default handler, no particular application named. Returns once
  // the request is handed over; the handler's own outcome is not waited for. A javascript: URL,
  // however written, is refused with "Not allowed to open url <url>" and never handed over.
  Status open_url(std::string_view url) const;

  const Options& options() const { return options_; }

 private:
  Options options_;
  std::weak_ptr<detail::AppState> app_;
};

}  // namespace shell
