#include "shell/page_grant.hpp"

#include <algorithm>
#include <variant>

#include "acl/page_origin.hpp"

namespace shell::acl {
namespace {

using nlohmann::json;
using Entries = std::map<std::string, std::vector<GrantedCommand>, std::less<>>;

json origins_of(const Entries& entries, std::span<const std::string> keys) {
  json described = json::object();
  for (const std::string& key : keys) {
    auto found = entries.find(key);
    if (found == entries.end()) continue;
    json origins = json::array();
    for (const GrantedCommand& entry : found->second) {
      if (std::holds_alternative<LocalOrigin>(entry.origin)) {
        origins.push_back(nullptr);
      } else {
        origins.push_back(std::get<RemoteOrigin>(entry.origin).source);
      }
    }
    described[key] = std::move(origins);
  }
  return described;
}

template <class Origins>
Status read_origins(const json& description, const char* member, Origins& into) {
  auto found = description.find(member);
  if (found == description.end() || !found->is_object()) {
    return make_error(std::string("the page grant has no `") + member + "` object");
  }
  for (const auto& [key, origins] : found->items()) {
    if (!origins.is_array())
      return make_error("the page grant's origins of " + key + " are not a list");
    std::vector<GrantOrigin>& compiled = into[key];
    for (const json& origin : origins) {
      if (origin.is_null()) {
        compiled.emplace_back(LocalOrigin{});
        continue;
      }
      if (!origin.is_string()) return make_error("the page grant's origin is not a text");
      Result<RemoteOrigin> remote = RemoteOrigin::compile(origin.get<std::string>());
      if (!remote) return remote.error();
      compiled.emplace_back(std::move(remote.value()));
    }
  }
  return {};
}

}  // namespace

json PageGrant::describe(const AccessTable& table, std::span<const std::string> keys) {
  return {{"allowed", origins_of(table.allowed, keys)}, {"denied", origins_of(table.denied, keys)}};
}

Result<PageGrant> PageGrant::parse(const json& description) {
  if (!description.is_object()) return make_error("the page grant is not an object");
  PageGrant grant;
  if (Status read = read_origins(description, "allowed", grant.allowed_); !read)
    return read.error();
  if (Status read = read_origins(description, "denied", grant.denied_); !read) return read.error();
  return grant;
}

bool PageGrant::allows(std::string_view key, std::string_view url) const {
  const PageOrigin page = page_origin(url);
  const auto any_matches = [&](const Origins& origins) {
    auto found = origins.find(key);
    return found != origins.end() &&
           std::any_of(found->second.begin(), found->second.end(),
                       [&](const GrantOrigin& origin) { return origin_matches(origin, page); });
  };
  return !any_matches(denied_) && any_matches(allowed_);
}

}  // namespace shell::acl
