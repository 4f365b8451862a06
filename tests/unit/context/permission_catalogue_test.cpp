#include "ziru/permission_catalogue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using shell::acl::ModuleManifest;
using shell::acl::PermissionCatalogue;
using shell::acl::PermissionEntry;
using shell::acl::ScopeValue;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// The catalogue is constant: build it once for every test.
class PermissionCatalogueTest : public ::testing::Test {
 protected:
  static const PermissionCatalogue& catalogue() {
    static const PermissionCatalogue built = ziru::build_permission_catalogue();
    return built;
  }

  static const ModuleManifest& module(std::string_view name) {
    auto it = catalogue().find(name);
    EXPECT_NE(it, catalogue().end()) << name;
    return it->second;
  }

  static std::vector<std::string> default_members(std::string_view name) {
    return module(name).default_set->members;
  }
};

struct ModuleShape {
  std::string_view name;
  std::size_t permissions;
  std::size_t default_members;
};

// In the byte order of the names, which is also the order of iteration.
constexpr ModuleShape kShapes[] = {
    {"base", 0, 9},           {"base:app", 32, 8},      {"base:event", 8, 4},
    {"base:image", 10, 5},    {"base:menu", 44, 22},    {"base:path", 16, 8},
    {"base:resources", 2, 1}, {"base:tray", 24, 12},    {"base:webview", 36, 4},
    {"base:window", 158, 28}, {"notification", 32, 16}, {"opener", 7, 3},
    {"window-state", 6, 3},
};

TEST_F(PermissionCatalogueTest, IteratesModulesInByteOrderWithTheirCounts) {
  std::vector<std::string_view> names;
  for (const auto& [name, manifest] : catalogue()) names.push_back(name);
  std::vector<std::string_view> expected;
  for (const ModuleShape& shape : kShapes) expected.push_back(shape.name);
  EXPECT_THAT(names, ElementsAreArray(expected));

  std::size_t shell_modules = 0, other_modules = 0;
  for (const ModuleShape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const ModuleManifest& manifest = module(shape.name);
    EXPECT_THAT(manifest.permissions, SizeIs(shape.permissions));
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_THAT(manifest.default_set->members, SizeIs(shape.default_members));
    const bool later_part = shape.name == "base:window" || !shape.name.starts_with("base");
    (later_part ? other_modules : shell_modules) += manifest.permissions.size();
  }
  EXPECT_EQ(shell_modules, 172u);
  EXPECT_EQ(other_modules, 203u);
  EXPECT_EQ(shell_modules + other_modules, 375u);
}

std::string hyphenated(std::string_view command) {
  std::string text(command);
  std::replace(text.begin(), text.end(), '_', '-');
  return text;
}

TEST_F(PermissionCatalogueTest, EveryEntryFollowsTheFormationRules) {
  for (const auto& [name, manifest] : catalogue()) {
    SCOPED_TRACE(name);
    EXPECT_THAT(manifest.permission_sets, IsEmpty());
    EXPECT_FALSE(manifest.scope_schema.has_value());
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");

    std::map<std::string, int> allowed, denied;
    bool denying_seen = false;
    for (const auto& [key, entry] : manifest.permissions) {
      SCOPED_TRACE(key);
      EXPECT_EQ(entry.identifier, key);
      EXPECT_FALSE(entry.description.has_value());
      EXPECT_FALSE(entry.platforms.has_value());
      EXPECT_FALSE(entry.version.has_value());
      EXPECT_FALSE(entry.scope_deny.has_value());

      if (key == "allow-standard-urls") {
        EXPECT_EQ(name, "opener");
        EXPECT_THAT(entry.allowed_commands, IsEmpty());
        EXPECT_THAT(entry.denied_commands, IsEmpty());
        EXPECT_TRUE(entry.scope_allow.has_value());
        EXPECT_FALSE(denying_seen);
        continue;
      }
      EXPECT_FALSE(entry.scope_allow.has_value());
      const bool allows = key.starts_with("allow-");
      const auto& named = allows ? entry.allowed_commands : entry.denied_commands;
      const auto& other = allows ? entry.denied_commands : entry.allowed_commands;
      ASSERT_THAT(named, SizeIs(1));
      EXPECT_THAT(other, IsEmpty());
      EXPECT_EQ(key, (allows ? "allow-" : "deny-") + hyphenated(named[0]));
      // Command names are lower-case words joined by underscores.
      EXPECT_TRUE(std::all_of(named[0].begin(), named[0].end(), [](char c) {
        return (c >= 'a' && c <= 'z') || c == '_';
      })) << named[0];
      ++(allows ? allowed : denied)[named[0]];
      // Every allowing identifier sorts before every denying one.
      if (allows) {
        EXPECT_FALSE(denying_seen);
      } else {
        denying_seen = true;
      }
    }
    // Each command has exactly one allowing and one denying permission.
    EXPECT_EQ(allowed, denied);
    EXPECT_TRUE(std::all_of(allowed.begin(), allowed.end(), [](auto& c) { return c.second == 1; }));
  }
}

TEST_F(PermissionCatalogueTest, DefaultSetsHoldTheirMembersInStoredOrder) {
  const std::map<std::string_view, std::vector<std::string_view>> expected = {
      {"base",
       {"base:path:default", "base:event:default", "base:window:default", "base:webview:default",
        "base:app:default", "base:image:default", "base:resources:default", "base:menu:default",
        "base:tray:default"}},
      {"base:app",
       {"allow-get-version", "allow-get-name", "allow-get-shell-version", "allow-get-identifier",
        "allow-get-bundle-type", "allow-register-listener", "allow-remove-listener",
        "allow-supports-multiple-windows"}},
      {"base:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"base:image",
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-get-rgba", "allow-get-size"}},
      {"base:menu",
       {"allow-new",
        "allow-append",
        "allow-prepend",
        "allow-insert",
        "allow-remove",
        "allow-remove-at",
        "allow-get-items",
        "allow-get-item",
        "allow-popup",
        "allow-create-default",
        "allow-set-as-app-menu",
        "allow-set-as-window-menu",
        "allow-get-text",
        "allow-set-text",
        "allow-is-enabled",
        "allow-set-enabled",
        "allow-set-accelerator",
        "allow-set-as-app-window-menu",
        "allow-set-as-app-help-menu",
        "allow-is-checked",
        "allow-set-checked",
        "allow-set-icon"}},
      {"base:path",
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
        "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"base:resources", {"allow-close"}},
      {"base:tray",
       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
        "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
        "allow-set-icon-as-template", "allow-set-icon-and-template",
        "allow-set-show-menu-on-left-click"}},
      {"base:webview",
       {"allow-get-all-webviews", "allow-get-position", "allow-get-size",
        "allow-internal-toggle-devtools"}},
      {"base:window", {"allow-get-all-windows",      "allow-get-scale-factor",
                       "allow-get-inner-position",   "allow-get-outer-position",
                       "allow-get-inner-size",       "allow-get-outer-size",
                       "allow-is-fullscreen",        "allow-is-minimized",
                       "allow-is-maximized",         "allow-is-focused",
                       "allow-is-decorated",         "allow-is-resizable",
                       "allow-is-maximizable",       "allow-is-minimizable",
                       "allow-is-closable",          "allow-is-visible",
                       "allow-is-enabled",           "allow-get-title",
                       "allow-get-current-monitor",  "allow-get-primary-monitor",
                       "allow-get-monitor-at-point", "allow-get-available-monitors",
                       "allow-get-cursor-position",  "allow-get-theme",
                       "allow-is-always-on-top",     "allow-get-activity-name",
                       "allow-get-scene-identifier", "allow-internal-toggle-maximize"}},
      {"notification",
       {"allow-is-permission-granted", "allow-request-permission", "allow-notify",
        "allow-register-action-types", "allow-register-listener", "allow-cancel",
        "allow-get-pending", "allow-remove-active", "allow-get-active", "allow-check-permissions",
        "allow-show", "allow-show-batch", "allow-list-channels", "allow-delete-channel",
        "allow-create-channel", "allow-get-permission-state"}},
      {"opener", {"allow-open-url", "allow-reveal-items", "allow-standard-urls"}},
      {"window-state", {"allow-get-state-filename", "allow-restore-state", "allow-save-state"}},
  };
  ASSERT_EQ(expected.size(), catalogue().size());
  for (const auto& [name, members] : expected) {
    SCOPED_TRACE(name);
    EXPECT_THAT(default_members(name), ElementsAreArray(members));
  }
}

// Every member names an allowing permission of its own module, or the aggregate's reference to
// another module's default set; nothing denies.
TEST_F(PermissionCatalogueTest, DefaultSetMembersResolveToAllowingEntries) {
  for (const auto& [name, manifest] : catalogue()) {
    SCOPED_TRACE(name);
    for (const std::string& member : manifest.default_set->members) {
      SCOPED_TRACE(member);
      EXPECT_THAT(member, Not(::testing::StartsWith("deny-")));
      if (name != "base") {
        auto entry = manifest.permissions.find(member);
        ASSERT_NE(entry, manifest.permissions.end());
        EXPECT_THAT(entry->second.denied_commands, IsEmpty());
        EXPECT_TRUE(!entry->second.allowed_commands.empty() || entry->second.scope_allow);
        continue;
      }
      const auto reference = shell::acl::split_reference(member);
      ASSERT_TRUE(reference.has_value());
      EXPECT_NE(reference->module, "base");
      EXPECT_TRUE(reference->module.starts_with("base:"));
      auto target = catalogue().find(reference->module);
      ASSERT_NE(target, catalogue().end());
      EXPECT_NE(target->second.find_set(reference->identifier), nullptr);
    }
  }
}

TEST_F(PermissionCatalogueTest, AggregateModuleHasNoPermissionsOfItsOwn) {
  const ModuleManifest& base = module("base");
  EXPECT_THAT(base.permissions, IsEmpty());
  EXPECT_EQ(base.permissions.find("allow-get-version"), base.permissions.end());
  EXPECT_EQ(base.permissions.find("default"), base.permissions.end());
  // Its set is found by identifier like any other module's.
  EXPECT_EQ(base.find_set("default"), &*base.default_set);
  EXPECT_EQ(base.find_set("allow-get-version"), nullptr);
}

// A default set's leaving a command out is a grant decision: pages must not get these commands.
TEST_F(PermissionCatalogueTest, DefaultSetsLeaveOutWhatChangesTheApplication) {
  struct LeftOut {
    std::string_view module;
    std::vector<std::string_view> identifiers;
  };
  const LeftOut cases[] = {
      {"base:app",
       {"allow-hide", "allow-show", "allow-exit", "allow-get-default-window-icon",
        "allow-get-data-store-identifiers", "allow-remove-data-store", "allow-set-theme",
        "allow-set-dock-visibility"}},
      {"base:webview",
       {"allow-clear-all-browsing-data", "allow-create-webview", "allow-create-webview-window",
        "allow-close", "allow-hide", "allow-show", "allow-print", "allow-reparent",
        "allow-set-auto-resize", "allow-set-background-color", "allow-set-focus",
        "allow-set-position", "allow-set-size", "allow-set-zoom"}},
      {"base:window",
       {"allow-create", "allow-close", "allow-destroy", "allow-show", "allow-hide",
        "allow-set-position", "allow-set-size", "allow-set-focus", "allow-set-title",
        "allow-toggle-maximize", "allow-start-dragging", "allow-set-badge-count",
        "allow-set-badge-label"}},
      {"opener", {"allow-open-path"}},
  };
  for (const LeftOut& left_out : cases) {
    SCOPED_TRACE(left_out.module);
    const ModuleManifest& manifest = module(left_out.module);
    const std::vector<std::string>& members = manifest.default_set->members;
    for (std::string_view identifier : left_out.identifiers) {
      SCOPED_TRACE(identifier);
      // The permission exists, so a grant could name it; the default set does not.
      EXPECT_NE(manifest.permissions.find(identifier), manifest.permissions.end());
      EXPECT_EQ(std::find(members.begin(), members.end(), identifier), members.end());
    }
  }
}

TEST_F(PermissionCatalogueTest, WindowDefaultSetChangesNothingButTheDragRegionToggle) {
  const ModuleManifest& window = module("base:window");
  std::vector<std::string> changing;
  for (const std::string& member : window.default_set->members) {
    if (!member.starts_with("allow-get-") && !member.starts_with("allow-is-")) {
      changing.push_back(member);
    }
  }
  EXPECT_THAT(changing, ElementsAre("allow-internal-toggle-maximize"));
  // Every query of the module is in the set: 27 of them, besides the toggle.
  std::size_t queries = 0;
  for (const auto& [identifier, entry] : window.permissions) {
    if (identifier.starts_with("allow-get-") || identifier.starts_with("allow-is-")) ++queries;
  }
  EXPECT_EQ(queries, 27u);
}

TEST_F(PermissionCatalogueTest, OpenerCarriesTheOnlyScopeWithFourUrlGlobs) {
  std::vector<std::string> scoped;
  for (const auto& [name, manifest] : catalogue()) {
    for (const auto& [identifier, entry] : manifest.permissions) {
      if (entry.scope_allow || entry.scope_deny) scoped.push_back(name + ":" + identifier);
    }
  }
  ASSERT_THAT(scoped, ElementsAre("opener:allow-standard-urls"));

  const PermissionEntry& standard = module("opener").permissions.at("allow-standard-urls");
  std::vector<ScopeValue> expected;
  for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    expected.push_back(ScopeValue::map({{"url", ScopeValue::text(url)}}));
  }
  EXPECT_EQ(*standard.scope_allow, expected);
  EXPECT_FALSE(standard.scope_deny.has_value());
}

// An identifier is unique only within its module; from outside, the module's name goes with it.
TEST_F(PermissionCatalogueTest, SharedIdentifiersStayApartByModule) {
  std::map<std::string, std::vector<std::string>> modules_of;
  for (const auto& [name, manifest] : catalogue()) {
    for (const auto& [identifier, entry] : manifest.permissions) {
      modules_of[identifier].push_back(name);
    }
  }
  EXPECT_THAT(modules_of["allow-new"], ElementsAre("base:image", "base:menu", "base:tray"));
  EXPECT_THAT(modules_of["deny-new"], ElementsAre("base:image", "base:menu", "base:tray"));
  EXPECT_THAT(modules_of["allow-set-icon"], ::testing::IsSupersetOf({"base:menu", "base:tray"}));

  for (std::string_view name : {"base:image", "base:menu", "base:tray"}) {
    const auto& entry = module(name).permissions.at("allow-new");
    EXPECT_THAT(entry.allowed_commands, ElementsAre("new"));
  }
}

// Each text is allocated once at its exact length; a text short enough for the string's inline
// buffer is not allocated at all.
TEST_F(PermissionCatalogueTest, TextsAreSizedExactly) {
  const std::size_t inline_capacity = std::string().capacity();
  std::size_t checked = 0;
  auto check = [&](const std::string& text) {
    ++checked;
    EXPECT_EQ(text.capacity(), std::max(text.size(), inline_capacity)) << text;
  };
  auto check_list = [&](const std::vector<std::string>& texts) {
    EXPECT_EQ(texts.capacity(), texts.size());
    for (const std::string& text : texts) check(text);
  };
  for (const auto& [name, manifest] : catalogue()) {
    check(name);
    check(manifest.default_set->identifier);
    check_list(manifest.default_set->members);
    for (const auto& [key, entry] : manifest.permissions) {
      check(key);
      check(entry.identifier);
      check_list(entry.allowed_commands);
      check_list(entry.denied_commands);
      if (entry.scope_allow) {
        EXPECT_EQ(entry.scope_allow->capacity(), entry.scope_allow->size());
      }
    }
  }
  EXPECT_GT(checked, 375u * 3);
}

}  // namespace
