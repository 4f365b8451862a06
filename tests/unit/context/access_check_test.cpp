// The permission authority deciding page calls on this application's grant.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/authority.hpp"
#include "ziru/access_grant.hpp"
#include "ziru/permission_catalogue.hpp"

namespace {

using shell::CommandOrigin;
using shell::PermissionAuthority;
using shell::acl::AccessTable;
using shell::acl::GrantedCommand;
using ::testing::ElementsAreArray;
using ::testing::SizeIs;

const PermissionAuthority& authority() {
  static const PermissionAuthority built = [] {
    auto table = ziru::build_access_table("ziru.example");
    EXPECT_TRUE(table.ok()) << table.error().message;
    return PermissionAuthority(ziru::build_permission_catalogue(), std::move(table).value());
  }();
  return built;
}

// Positions of the passing entries in the key's list: 0 local, 1 the domain, 2 its subdomains.
std::vector<std::size_t> positions(const PermissionAuthority& authority, std::string_view key,
                                   const std::vector<const GrantedCommand*>& entries) {
  const auto& all = authority.table().allowed.find(key)->second;
  std::vector<std::size_t> found;
  for (const GrantedCommand* entry : entries) found.push_back(entry - all.data());
  return found;
}

constexpr std::string_view kQuery = "@window/is_focused";
constexpr std::string_view kLocalPage = "app://localhost/index.html";
constexpr std::string_view kServicePage = "https://ziru.example/home";

struct CheckCase {
  std::string_view name;
  std::string_view key;
  std::string_view window;
  std::string_view url;
  // The entries that let the call through; empty: refused with "not allowed by ACL".
  std::vector<std::size_t> passing;
  // The page's top document; none: the calling frame is the top document.
  std::string_view top = {};
};

const CheckCase kCases[] = {
    {"service page in the main window", kQuery, "main", kServicePage, {1}},
    {"service page in a child window", kQuery, "ziru-7", kServicePage, {1}},
    {"service page in a window of another label", kQuery, "settings", kServicePage, {}},
    {"labels match whole: a prefix of main", kQuery, "main-2", kServicePage, {}},
    {"labels match case-sensitively", kQuery, "Main", kServicePage, {}},
    {"the domain's root", kQuery, "main", "https://ziru.example/", {1}},
    {"the domain with query and fragment",
     kQuery,
     "main",
     "https://ziru.example/a/b?q=1#frag",
     {1}},
    {"the domain written in capitals", kQuery, "main", "HTTPS://ZIRU.EXAMPLE/", {1}},
    {"a subdomain", kQuery, "ziru-2", "https://app.ziru.example/", {2}},
    {"a deep subdomain with a query", kQuery, "main", "https://a.b.c.ziru.example/x?y#z", {2}},
    {"http on the domain", kQuery, "main", "http://ziru.example/", {}},
    {"another port on the domain", kQuery, "main", "https://ziru.example:8443/", {}},
    {"another site", kQuery, "main", "https://example.com/", {}},
    {"a look-alike domain", kQuery, "main", "https://evilziru.example/", {}},
    {"the domain as a label of another", kQuery, "main", "https://ziru.example.evil.test/", {}},
    {"about:blank in a child", kQuery, "ziru-3", "about:blank", {}},
    {"a blob: page of the service in a child",
     kQuery,
     "ziru-3",
     "blob:https://ziru.example/5f1c9a2e-0000-4000-8000-000000000000",
     {}},
    {"a data: page in a child", kQuery, "ziru-3", "data:text/html,<p>hi</p>", {}},
    {"no URL at all", kQuery, "main", "", {}},
    {"local content in the main window", kQuery, "main", kLocalPage, {0}},
    {"local content in a child", kQuery, "ziru-1", kLocalPage, {0}},
    {"local content in another window", kQuery, "settings", kLocalPage, {}},
    {"the app scheme on another host", kQuery, "main", "app://elsewhere/index.html", {}},
    // Granted beyond the plain queries.
    {"the drag region's maximize toggle",
     "@window/internal_toggle_maximize",
     "main",
     kServicePage,
     {1}},
    {"the developer tools toggle", "@webview/internal_toggle_devtools", "main", kServicePage, {1}},
    {"the dock badge count", "@window/set_badge_count", "ziru-4", kServicePage, {1}},
    {"revealing files", "@opener/reveal_items", "main", kLocalPage, {0}},
    {"a web notification", "@notification/notify", "main", "https://chat.ziru.example/", {2}},
    // Refused from the service's own page in the main window.
    {"saving window state", "@window-state/save_state", "main", kServicePage, {}},
    {"restoring window state", "@window-state/restore_state", "main", kServicePage, {}},
    {"moving a window", "@window/set_position", "main", kServicePage, {}},
    {"resizing a window", "@window/set_size", "main", kServicePage, {}},
    {"closing a window", "@window/close", "main", kServicePage, {}},
    {"creating a window", "@window/create", "main", kServicePage, {}},
    {"starting a window drag", "@window/start_dragging", "main", kServicePage, {}},
    {"the badge label", "@window/set_badge_label", "main", kServicePage, {}},
    {"printing", "@webview/print", "main", kServicePage, {}},
    {"opening a file path", "@opener/open_path", "main", kServicePage, {}},
    {"exiting the application", "@app/exit", "main", kLocalPage, {}},
    {"a module the shell does not have", "@nowhere/is_focused", "main", kServicePage, {}},
    {"an own command from a remote page", "greet", "main", kServicePage, {}},
    // Local content is local only inside a local top document.
    {"local content in a frame of local content",
     kQuery,
     "main",
     "app://localhost/frame.html",
     {0},
     kLocalPage},
    {"local content framed by another site",
     kQuery,
     "main",
     kLocalPage,
     {},
     "https://other.example/"},
    {"local content framed by the service", kQuery, "main", kLocalPage, {}, kServicePage},
    {"local content framed by the app scheme on another host",
     kQuery,
     "main",
     kLocalPage,
     {},
     "app://elsewhere/"},
    {"an own command from local content framed by another site",
     "greet",
     "main",
     kLocalPage,
     {},
     "https://other.example/"},
    {"a service frame in local content", kQuery, "main", kServicePage, {1}, kLocalPage},
};

TEST(AccessCheckTest, DecidesByOriginWindowAndKey) {
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const CommandOrigin origin{std::string(c.window), std::string(c.window), std::string(c.url),
                               std::string(c.top.empty() ? c.url : c.top)};
    auto result = authority().check(c.key, origin);
    if (c.passing.empty()) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().message, "Command " + std::string(c.key) + " not allowed by ACL");
    } else {
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_THAT(positions(authority(), c.key, *result), ElementsAreArray(c.passing));
    }
  }
}

// Every granted command, from each of the origins and windows the grant names.
TEST(AccessCheckTest, EveryGrantedCommandPassesWhereTheGrantSays) {
  struct Caller {
    std::string_view window, url;
    std::size_t entry;
  };
  const Caller callers[] = {
      {"main", kLocalPage, 0},
      {"ziru-12", kLocalPage, 0},
      {"main", kServicePage, 1},
      {"ziru-1", "https://ziru.example/", 1},
      {"ziru-3", "https://media.ziru.example/v?x#y", 2},
  };
  ASSERT_THAT(authority().table().allowed, SizeIs(111));
  for (const auto& [key, entries] : authority().table().allowed) {
    for (const Caller& caller : callers) {
      SCOPED_TRACE(key + " from " + std::string(caller.url) + " in " + std::string(caller.window));
      auto result = authority().check(key, {std::string(caller.window), std::string(caller.window),
                                            std::string(caller.url), std::string(caller.url)});
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_THAT(positions(authority(), key, *result), ElementsAreArray({caller.entry}));
    }
  }
}

// The application declares no commands of its own: from its own content they are not found.
TEST(AccessCheckTest, AnOwnCommandFromLocalContentIsNotFound) {
  auto result = authority().check(
      "greet", {"main", "main", std::string(kLocalPage), std::string(kLocalPage)});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Command greet not found");
}

TEST(AccessCheckTest, AnAuthorityWithoutAGrantRefusesEverything) {
  const PermissionAuthority nothing;
  auto result =
      nothing.check(kQuery, {"main", "main", std::string(kServicePage), std::string(kServicePage)});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Command @window/is_focused not allowed by ACL");
  EXPECT_FALSE(nothing.check_open_url("https://example.com/", std::nullopt).ok());
}

struct OpenUrlCase {
  std::string_view url;
  std::optional<std::string_view> application;
  bool opens;
};

const OpenUrlCase kOpenUrlCases[] = {
    {"mailto:someone@example.com", std::nullopt, true},
    {"tel:+15551234567", std::nullopt, true},
    {"http://example.com/", std::nullopt, true},
    {"https://example.com/a?b#c", std::nullopt, true},
    {"file:///etc/passwd", std::nullopt, false},
    {"ftp://example.com/file", std::nullopt, false},
    {"javascript:alert(1)", std::nullopt, false},
    {"whatsapp://send?text=hi", std::nullopt, false},
    // The globs match the text as written: case-sensitively, unparsed.
    {"HTTPS://example.com/", std::nullopt, false},
    {"https:example.com", std::nullopt, false},
    {"", std::nullopt, false},
    // No allowed value names an application, so a request naming one is refused.
    {"https://example.com/", "firefox", false},
    {"mailto:someone@example.com", "", false},
};

TEST(AccessCheckTest, TheOpenerOpensOnlyStandardUrlsWithoutANamedApplication) {
  for (const OpenUrlCase& c : kOpenUrlCases) {
    SCOPED_TRACE(std::string(c.url) + " with " + std::string(c.application.value_or("(none)")));
    shell::Status status = authority().check_open_url(c.url, c.application);
    EXPECT_EQ(status.ok(), c.opens) << status.error().message;
    if (!c.opens) {
      EXPECT_EQ(status.error().message, "Not allowed to open url " + std::string(c.url));
    }
  }
}

// Mechanics this grant does not exercise, on a hand-made table: denials, web-view labels and an
// application that declares its own commands.
GrantedCommand entry(shell::acl::GrantOrigin origin, std::vector<std::string_view> windows,
                     std::vector<std::string_view> webviews = {}) {
  GrantedCommand granted{std::move(origin), {}, {}, {}};
  for (std::string_view glob : windows) granted.window_globs.push_back(*shell::Glob::compile(glob));
  for (std::string_view glob : webviews) {
    granted.webview_globs.push_back(*shell::Glob::compile(glob));
  }
  return granted;
}

shell::acl::RemoteOrigin remote(std::string_view pattern) {
  auto origin = shell::acl::RemoteOrigin::compile(pattern);
  EXPECT_TRUE(origin.ok()) << origin.error().message;
  return std::move(origin).value();
}

std::vector<GrantedCommand> entries(GrantedCommand a) {
  std::vector<GrantedCommand> list;
  list.push_back(std::move(a));
  return list;
}

TEST(AccessCheckMechanicsTest, ADenialWinsWhateverTheWindow) {
  AccessTable table;
  std::vector<GrantedCommand> allowed;
  allowed.push_back(entry(shell::acl::LocalOrigin{}, {"main"}));
  allowed.push_back(entry(remote("https://ziru.example/*"), {"main"}));
  table.allowed.emplace("@window/is_focused", std::move(allowed));
  // Denied to the service in a window no one uses: labels do not matter for a denial.
  table.denied.emplace("@window/is_focused",
                       entries(entry(remote("https://ziru.example/*"), {"unused"})));
  const PermissionAuthority authority({}, std::move(table));

  auto result = authority.check("@window/is_focused",
                                {"main", "main", "https://ziru.example/", "https://ziru.example/"});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Command @window/is_focused not allowed by ACL");
  // The denial binds only its own origin.
  EXPECT_TRUE(authority
                  .check("@window/is_focused",
                         {"main", "main", std::string(kLocalPage), std::string(kLocalPage)})
                  .ok());
}

TEST(AccessCheckMechanicsTest, AWebViewGlobPassesWithoutTheWindowLabel) {
  AccessTable table;
  std::vector<GrantedCommand> list;
  list.push_back(entry(shell::acl::LocalOrigin{}, {"main"}, {"panel-*"}));
  list.push_back(entry(shell::acl::LocalOrigin{}, {"tools"}));
  table.allowed.emplace("@event/emit", std::move(list));
  const PermissionAuthority authority({}, std::move(table));

  auto in_panel = authority.check(
      "@event/emit", {"tools", "panel-1", std::string(kLocalPage), std::string(kLocalPage)});
  ASSERT_TRUE(in_panel.ok()) << in_panel.error().message;
  EXPECT_THAT(*in_panel, SizeIs(2));  // both stay, in table order
  EXPECT_EQ((*in_panel)[0], &authority.table().allowed.begin()->second[0]);

  auto elsewhere = authority.check(
      "@event/emit", {"other", "other", std::string(kLocalPage), std::string(kLocalPage)});
  EXPECT_FALSE(elsewhere.ok());
}

TEST(AccessCheckMechanicsTest, WithItsOwnManifestTheApplicationsCommandsGoThroughTheTable) {
  AccessTable table;
  table.allowed.emplace("greet", entries(entry(shell::acl::LocalOrigin{}, {"main"})));
  table.has_own_manifest = true;
  const PermissionAuthority authority({}, std::move(table));
  EXPECT_TRUE(
      authority.check("greet", {"main", "main", std::string(kLocalPage), std::string(kLocalPage)})
          .ok());
  auto other =
      authority.check("wave", {"main", "main", std::string(kLocalPage), std::string(kLocalPage)});
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().message, "Command wave not allowed by ACL");
}

TEST(AccessCheckMechanicsTest, AnOpenerDenyValueRefusesAnAllowedUrl) {
  AccessTable table;
  auto url = [](std::string_view glob) {
    return shell::acl::ScopeValue::map({{"url", shell::acl::ScopeValue::text(std::string(glob))}});
  };
  table.module_scopes["opener"].allow = {url("https://*")};
  table.module_scopes["opener"].deny = {url("https://blocked.example/*")};
  const PermissionAuthority authority({}, std::move(table));
  EXPECT_TRUE(authority.check_open_url("https://fine.example/", std::nullopt).ok());
  shell::Status blocked = authority.check_open_url("https://blocked.example/x", std::nullopt);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().message, "Not allowed to open url https://blocked.example/x");
}

}  // namespace
