#include "shell/commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

namespace commands = shell::commands;
using commands::Effect;

// The key of every module command is '@', the short name, '/', the command name.
TEST(CommandTableTest, ShortNamesMapToModulesAndKeys) {
  struct Case {
    std::string_view short_name;
    std::string_view module;
    std::string_view command;
    std::string_view key;
  };
  const Case cases[] = {
      {"app", "base:app", "get_version", "@app/get_version"},
      {"event", "base:event", "emit_to", "@event/emit_to"},
      {"image", "base:image", "new", "@image/new"},
      {"menu", "base:menu", "set_as_app_help_menu", "@menu/set_as_app_help_menu"},
      {"path", "base:path", "resolve_directory", "@path/resolve_directory"},
      {"resources", "base:resources", "close", "@resources/close"},
      {"tray", "base:tray", "set_icon", "@tray/set_icon"},
      {"webview", "base:webview", "internal_toggle_devtools", "@webview/internal_toggle_devtools"},
      {"window", "base:window", "is_focused", "@window/is_focused"},
      {"notification", "notification", "notify", "@notification/notify"},
      {"opener", "opener", "open_url", "@opener/open_url"},
      {"window-state", "window-state", "save_state", "@window-state/save_state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const commands::Module* module = commands::find_module_by_short_name(c.short_name);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module, commands::find_module(c.module));
    ASSERT_NE(commands::find_command(*module, c.command), nullptr);
    const std::string key = commands::command_key(*module, c.command);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(key.capacity(), std::max(key.size(), std::string().capacity()));
  }
  // The aggregate module has no commands, hence no short name to key them by.
  EXPECT_EQ(commands::find_module_by_short_name(""), nullptr);
  EXPECT_NE(commands::find_module("base"), nullptr);
  EXPECT_EQ(commands::find_module("base:"), nullptr);
  EXPECT_EQ(commands::find_module("window"), nullptr);
}

TEST(CommandTableTest, LooksUpCommandsWithinTheirModuleOnly) {
  const commands::Module& window = *commands::find_module("base:window");
  const commands::Module& webview = *commands::find_module("base:webview");
  EXPECT_NE(commands::find_command(window, "set_badge_count"), nullptr);
  EXPECT_EQ(commands::find_command(webview, "set_badge_count"), nullptr);
  EXPECT_EQ(commands::find_command(window, "set-badge-count"), nullptr);
  EXPECT_EQ(commands::find_command(window, "set_badge"), nullptr);
  EXPECT_EQ(commands::find_command(window, ""), nullptr);
  EXPECT_FALSE(commands::find_command(window, "set_badge_count")->in_default_set);
  EXPECT_TRUE(commands::find_command(window, "internal_toggle_maximize")->in_default_set);
  EXPECT_FALSE(commands::find_command(window, "toggle_maximize")->in_default_set);
}

TEST(CommandTableTest, SpellsIdentifiersAndReferences) {
  struct Case {
    std::string actual;
    std::string_view expected;
  };
  const Case cases[] = {
      {commands::permission_identifier(Effect::kAllow, "is_focused"), "allow-is-focused"},
      {commands::permission_identifier(Effect::kDeny, "set_visible_on_all_workspaces"),
       "deny-set-visible-on-all-workspaces"},
      {commands::permission_identifier(Effect::kAllow, "new"), "allow-new"},
      {commands::entry_reference("base:path", commands::kDefaultSetName), "base:path:default"},
      {commands::entry_reference("opener", "allow-standard-urls"), "opener:allow-standard-urls"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
    // Sized once up front: no slack left from growing.
    EXPECT_EQ(c.actual.capacity(), std::max(c.actual.size(), std::string().capacity()));
  }
}

}  // namespace
