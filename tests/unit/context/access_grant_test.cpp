#include "ziru/access_grant.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/commands.hpp"
#include "ziru/permission_catalogue.hpp"

namespace {

using shell::acl::AccessTable;
using shell::acl::GrantedCommand;
using shell::acl::LocalOrigin;
using shell::acl::RemoteOrigin;
using shell::acl::ScopeValue;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The table is constant: build it once for every test.
class AccessGrantTest : public ::testing::Test {
 protected:
  static const AccessTable& table() {
    static const AccessTable built = [] {
      auto result = ziru::build_access_table("ziru.example");
      EXPECT_TRUE(result.ok()) << result.error().message;
      return std::move(result).value();
    }();
    return built;
  }

  static bool granted(std::string_view key) { return table().allowed.contains(key); }
};

// "@window/set_size" names a command of the command table; keeps a misspelt key in a test from
// passing as "not granted".
bool is_command_key(std::string_view key) {
  if (!key.starts_with('@')) return false;
  const std::size_t slash = key.find('/');
  if (slash == std::string_view::npos) return false;
  const auto* module = shell::commands::find_module_by_short_name(key.substr(1, slash - 1));
  return module != nullptr && shell::commands::find_command(*module, key.substr(slash + 1));
}

std::vector<std::string> globs_of(const std::vector<shell::Glob>& globs) {
  std::vector<std::string> patterns;
  for (const shell::Glob& glob : globs) patterns.push_back(glob.pattern());
  return patterns;
}

TEST_F(AccessGrantTest, GrantsOneHundredElevenCommandsByModuleInKeyOrder) {
  ASSERT_THAT(table().allowed, SizeIs(111));
  std::vector<std::pair<std::string, int>> per_module;
  for (const auto& [key, entries] : table().allowed) {
    EXPECT_TRUE(is_command_key(key)) << key;
    const std::string module = key.substr(1, key.find('/') - 1);
    if (per_module.empty() || per_module.back().first != module) per_module.emplace_back(module, 0);
    ++per_module.back().second;
  }
  // The map's byte order groups the keys by module in this order.
  const std::vector<std::pair<std::string, int>> expected = {
      {"app", 8},           {"event", 4},   {"image", 5},   {"menu", 22},
      {"notification", 16}, {"opener", 2},  {"path", 8},    {"resources", 1},
      {"tray", 12},         {"webview", 4}, {"window", 29},
  };
  EXPECT_EQ(per_module, expected);
}

// Resolved independently of the table's own code: the catalogue's default sets, read member by
// member, plus the one extra permission.
TEST_F(AccessGrantTest, KeysAreTheGrantResolvedThroughTheCatalogue) {
  const auto catalogue = ziru::build_permission_catalogue();
  std::set<std::string> expected;
  auto add_default_set = [&](const std::string& module_name) {
    const auto& manifest = catalogue.at(module_name);
    const std::string short_name = module_name.substr(module_name.find(':') + 1);
    for (const std::string& member : manifest.default_set->members) {
      for (const std::string& command : manifest.permissions.at(member).allowed_commands) {
        expected.insert("@" + short_name + "/" + command);
      }
    }
  };
  for (const std::string& reference : catalogue.at("base").default_set->members) {
    add_default_set(reference.substr(0, reference.rfind(':')));
  }
  add_default_set("notification");
  add_default_set("opener");
  expected.insert("@window/set_badge_count");

  std::set<std::string> keys;
  for (const auto& [key, entries] : table().allowed) keys.insert(key);
  EXPECT_EQ(keys, expected);
}

TEST_F(AccessGrantTest, EveryKeyHasLocalThenDomainThenSubdomainEntries) {
  for (const auto& [key, entries] : table().allowed) {
    SCOPED_TRACE(key);
    ASSERT_THAT(entries, SizeIs(3));
    EXPECT_TRUE(std::holds_alternative<LocalOrigin>(entries[0].origin));
    const auto* domain = std::get_if<RemoteOrigin>(&entries[1].origin);
    const auto* subdomains = std::get_if<RemoteOrigin>(&entries[2].origin);
    ASSERT_NE(domain, nullptr);
    ASSERT_NE(subdomains, nullptr);
    EXPECT_EQ(domain->source, "https://ziru.example/*");
    EXPECT_EQ(subdomains->source, "https://*.ziru.example/*");
    EXPECT_EQ(domain->pattern.hostname(), "ziru.example");
    EXPECT_EQ(subdomains->pattern.hostname(), "*.ziru.example");
    for (const GrantedCommand& entry : entries) {
      EXPECT_THAT(globs_of(entry.window_globs), ElementsAre("ziru-*", "main"));
      EXPECT_THAT(entry.webview_globs, IsEmpty());
      EXPECT_FALSE(entry.scope_ref.has_value());
    }
  }
}

TEST_F(AccessGrantTest, OnlyTheOpenerHasAScopeAndNothingIsDenied) {
  EXPECT_THAT(table().denied, IsEmpty());
  EXPECT_THAT(table().scopes_by_ref, IsEmpty());
  EXPECT_FALSE(table().has_own_manifest);

  ASSERT_THAT(table().module_scopes, SizeIs(1));
  const auto& [module, scope] = *table().module_scopes.begin();
  EXPECT_EQ(module, "opener");
  std::vector<ScopeValue> expected;
  for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    expected.push_back(ScopeValue::map({{"url", ScopeValue::text(url)}}));
  }
  EXPECT_THAT(scope.allow, ElementsAreArray(expected));
  EXPECT_THAT(scope.deny, IsEmpty());
}

TEST_F(AccessGrantTest, GrantsTheQueriesAndInternalTogglesButNothingThatChangesAWindow) {
  const std::string_view granted_keys[] = {
      "@window/internal_toggle_maximize",  // a double click in a drag region
      "@webview/internal_toggle_devtools",
      "@window/set_badge_count",
      "@window/is_focused",
      "@opener/open_url",
      "@opener/reveal_items",  // without a scope: any path passes the table
      "@notification/notify",
      "@notification/request_permission",
  };
  for (std::string_view key : granted_keys) {
    EXPECT_TRUE(is_command_key(key)) << key;
    EXPECT_TRUE(granted(key)) << key;
  }

  const std::string_view refused_keys[] = {
      "@window-state/save_state",
      "@window-state/restore_state",
      "@window-state/get_state_filename",
      "@window/set_size",
      "@window/set_position",
      "@window/close",
      "@window/create",
      "@window/set_title",
      "@window/toggle_maximize",  // the page-script form of the toggle
      "@window/start_dragging",   // a press in a drag region
      "@window/set_badge_label",
      "@app/exit",
      "@app/hide",
      "@app/get_default_window_icon",
      "@webview/print",
      "@webview/create_webview_window",
      "@webview/set_zoom",
      "@opener/open_path",
  };
  for (std::string_view key : refused_keys) {
    EXPECT_TRUE(is_command_key(key)) << key;
    EXPECT_FALSE(granted(key)) << key;
  }
}

TEST(AccessGrantDomainTest, RemoteOriginsFollowTheServiceDomain) {
  auto table = ziru::build_access_table("service.test");
  ASSERT_TRUE(table.ok()) << table.error().message;
  const auto& entries = table->allowed.begin()->second;
  ASSERT_THAT(entries, SizeIs(3));
  EXPECT_EQ(std::get<RemoteOrigin>(entries[1].origin).source, "https://service.test/*");
  EXPECT_EQ(std::get<RemoteOrigin>(entries[2].origin).source, "https://*.service.test/*");
}

// A pattern that does not compile fails the whole table, naming the text and the parser's error.
TEST(AccessGrantDomainTest, AnOriginThatDoesNotCompileIsAnError) {
  auto table = ziru::build_access_table("bad{domain");
  ASSERT_FALSE(table.ok());
  EXPECT_THAT(table.error().message, HasSubstr("https://bad{domain/*"));
}

}  // namespace
