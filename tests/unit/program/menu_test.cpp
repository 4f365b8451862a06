// The menu bar and the Navigate commands.
#include "ziru_test_app.hpp"

namespace {

using ziru_test::U;
using ziru_test::ZiruAppTest;

std::vector<std::string> top_labels(const shell::Menu& menu) {
  std::vector<std::string> labels;
  for (const shell::MenuEntry& entry : menu.items()) {
    labels.push_back(std::holds_alternative<shell::Submenu>(entry)
                         ? std::get<shell::Submenu>(entry).label
                         : std::string("?"));
  }
  return labels;
}

TEST_F(ZiruAppTest, TheMenuBarReadsAppFileEditViewNavigateWindowHelp) {
  shell::AppHandle app = start();
  shell::Result<shell::Menu> menu = ziru_desktop::build_menu(app);
  ASSERT_TRUE(menu.ok());
  EXPECT_EQ(top_labels(*menu), (std::vector<std::string>{"ZIRU", "File", "Edit", "View",
                                                         "Navigate", "Window", "Help"}));

  const auto& navigate = std::get<shell::Submenu>(menu->items()[4]);
  EXPECT_TRUE(navigate.enabled);
  struct Row {
    const char* id;
    const char* label;
    const char* accelerator;
  };
  const std::vector<Row> expected = {{"back", "Back", "CmdOrCtrl+["},
                                     {"forward", "Forward", "CmdOrCtrl+]"},
                                     {nullptr, nullptr, nullptr},
                                     {"reload", "Reload", "CmdOrCtrl+R"},
                                     {"home", "Home", "CmdOrCtrl+Shift+H"},
                                     {nullptr, nullptr, nullptr},
                                     {"browser", "Open This Page in Browser", "CmdOrCtrl+Shift+O"}};
  ASSERT_EQ(navigate.items.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    if (!expected[i].id) {
      EXPECT_TRUE(std::holds_alternative<shell::Separator>(navigate.items[i]));
      continue;
    }
    const auto& item = std::get<shell::MenuItem>(navigate.items[i]);
    EXPECT_EQ(item.id, expected[i].id);
    EXPECT_EQ(item.label, expected[i].label);
    EXPECT_EQ(item.accelerator, std::optional<std::string>(expected[i].accelerator));
    EXPECT_TRUE(item.enabled);
    EXPECT_FALSE(item.action.has_value());
  }
  // The installed menu is this one.
  EXPECT_EQ(top_labels(*app.menu()), top_labels(*menu));
}

TEST(NavigateMenu, GoesBeforeTheLastTwoMenusOrFirst) {
  struct Case {
    std::size_t count;
    std::size_t position;
  };
  for (Case c : {Case{6, 4}, Case{2, 0}, Case{1, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.count);
    std::vector<shell::MenuEntry> entries;
    for (std::size_t i = 0; i < c.count; ++i) {
      // Appended, not prepended: GCC 12 at -O3 takes `"m" + std::string` for an overlapping copy.
      std::string label = std::string("m") + std::to_string(i);
      entries.emplace_back(shell::Submenu::with_items(label, true, {}));
    }
    shell::Result<shell::Menu> menu = ziru_desktop::add_navigate_menu(shell::Menu(entries));
    ASSERT_TRUE(menu.ok());
    ASSERT_EQ(menu->items().size(), c.count + 1);
    EXPECT_EQ(std::get<shell::Submenu>(menu->items()[c.position]).label, "Navigate");
  }
}

class MenuCommandTest : public ZiruAppTest {
 protected:
  std::vector<shell::headless::EvaluatedScript> after(const shell::AppHandle& app,
                                                       std::string_view id) {
    shell::headless::menu_event(app, std::string(id));
    return shell::headless::evaluated_scripts(app);
  }
};

TEST_F(MenuCommandTest, EachIdRunsItsScriptAndNearMissesDoNothing) {
  struct Case {
    const char* id;
    const char* script;  // nullptr: nothing runs
  };
  const std::string home = "location.href = '" + std::string(ziru_desktop::HOME_URL) + "'";
  const std::vector<Case> cases = {
      {"back", "history.back()"},  {"forward", "history.forward()"},
      {"reload", "location.reload()"}, {"home", home.c_str()},
      {"Back", nullptr},           {"back ", nullptr},
      {"reloadx", nullptr},        {"", nullptr},
      {"HOME", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    shell::AppHandle app = start();
    std::vector<shell::headless::EvaluatedScript> scripts = after(app, c.id);
    if (!c.script) {
      EXPECT_TRUE(scripts.empty());
      continue;
    }
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].window_label, "main");
    EXPECT_EQ(scripts[0].script, c.script);
  }
}

TEST_F(MenuCommandTest, ReloadAndHomeLoadNativelyWhenThePageCannotRunScripts) {
  struct Case {
    const char* id;
    bool page_runs_scripts;
    const char* script;       // what the page is handed, or nullptr
    std::string native_load;  // what the window loads by itself, or empty
  };
  const std::string home_script = "location.href = '" + std::string(ziru_desktop::HOME_URL) + "'";
  const std::vector<Case> cases = {
      {"reload", true, "location.reload()", ""},
      {"home", true, home_script.c_str(), ""},
      {"reload", false, nullptr, "reload"},
      {"home", false, nullptr, std::string(ziru_desktop::HOME_URL)},
      // History lives in the page: without it there is nothing to go back to.
      {"back", false, "history.back()", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.page_runs_scripts ? " live" : " dead"));
    shell::AppHandle app = start();
    shell::Window main = window(app, "main");
    shell::Window child =
        *shell::headless::request_new_window(main, U("https://ziru.example/c")).window();
    shell::headless::set_focus(app, child);
    shell::headless::set_page_runs_scripts(child, c.page_runs_scripts);

    std::vector<shell::headless::EvaluatedScript> scripts = after(app, c.id);
    ASSERT_EQ(scripts.size(), c.script ? 1u : 0u);
    if (c.script) {
      EXPECT_EQ(scripts[0].script, c.script);
    }
    std::vector<shell::headless::NativeLoad> expected;
    if (!c.native_load.empty()) expected.push_back({child.label(), c.native_load});
    EXPECT_EQ(shell::headless::native_loads(app), expected) << "the focused window loads";
  }
}

TEST_F(MenuCommandTest, ScriptsFollowTheFocusThenFallBackToMain) {
  shell::AppHandle app = start();
  shell::Window main = window(app, "main");
  shell::Window child =
      *shell::headless::request_new_window(main, U("https://ziru.example/c")).window();

  shell::headless::set_focus(app, child);
  EXPECT_EQ(after(app, "back").back().window_label, child.label());

  shell::headless::set_focus(app, std::nullopt);
  EXPECT_EQ(after(app, "reload").back().window_label, "main");

  // A failing focus query counts as "no".
  shell::headless::set_focus(app, child);
  shell::headless::fail_focus_query(child, true);
  EXPECT_EQ(after(app, "home").back().window_label, "main");

  shell::headless::set_focus(app, std::nullopt);
  shell::headless::user_close(main);
  const std::size_t before = shell::headless::evaluated_scripts(app).size();
  EXPECT_EQ(after(app, "forward").size(), before) << "no focus and no main window: nothing";
}

TEST_F(MenuCommandTest, BrowserOpensTheMainWindowsPageWhateverHasTheFocus) {
  shell::AppHandle app = start();
  shell::Window main = window(app, "main");
  shell::Window child =
      *shell::headless::request_new_window(main, U("https://ziru.example/c")).window();
  shell::headless::set_current_url(main, U("https://ziru.example/inbox?tab=2#m1"));
  shell::headless::set_current_url(child, U("https://ziru.example/child"));
  shell::headless::set_focus(app, child);

  shell::headless::menu_event(app, "browser");
  EXPECT_EQ(shell::headless::opened_urls(app),
            std::vector<std::string>{"https://ziru.example/inbox?tab=2#m1"});

  shell::headless::user_close(main);
  shell::headless::menu_event(app, "browser");
  EXPECT_EQ(shell::headless::opened_urls(app).size(), 1u) << "no main window: nothing";
  EXPECT_TRUE(shell::headless::evaluated_scripts(app).empty());
}

}  // namespace

namespace {

std::vector<std::string> item_labels(const shell::Submenu& submenu) {
  std::vector<std::string> labels;
  for (const shell::MenuEntry& entry : submenu.items) {
    if (const auto* item = std::get_if<shell::MenuItem>(&entry)) {
      labels.push_back(item->label + (item->accelerator ? " " + *item->accelerator : ""));
    } else {
      labels.push_back("---");
    }
  }
  return labels;
}

TEST_F(ZiruAppTest, TheDefaultMenuHasTheStandardItemsOfEachMenu) {
  shell::AppHandle app = start();
  shell::Result<shell::Menu> menu = shell::Menu::default_menu(app);
  ASSERT_TRUE(menu.ok());
  ASSERT_EQ(menu->items().size(), 6u);
  using V = std::vector<std::string>;
  auto submenu = [&](std::size_t i) { return item_labels(std::get<shell::Submenu>(menu->items()[i])); };
  EXPECT_EQ(submenu(0), (V{"About ZIRU", "---", "Hide ZIRU CmdOrCtrl+H", "---",
                           "Quit ZIRU CmdOrCtrl+Q"}));
  EXPECT_EQ(submenu(1), (V{"Close Window CmdOrCtrl+W"}));
  EXPECT_EQ(submenu(2), (V{"Undo CmdOrCtrl+Z", "Redo CmdOrCtrl+Shift+Z", "---", "Cut CmdOrCtrl+X",
                           "Copy CmdOrCtrl+C", "Paste CmdOrCtrl+V", "Select All CmdOrCtrl+A"}));
  EXPECT_EQ(submenu(3), (V{"Toggle Full Screen F11"}));
  EXPECT_EQ(submenu(4), (V{"Minimize CmdOrCtrl+M", "Zoom", "---", "Close Window"}));
  EXPECT_TRUE(submenu(5).empty());
}

TEST_F(ZiruAppTest, QuitWritesTheStateFileAndEndsWithStatusZero) {
  shell::AppHandle app = start();
  shell::headless::user_quit(app);
  EXPECT_EQ(shell::headless::exit_status(app), 0);
  EXPECT_TRUE(std::filesystem::exists(state_file()));
}

TEST(Accelerators, ReadModifiersAndTheKey) {
  struct Case {
    const char* text;
    bool ok, ctrl, shift;
    const char* key;
  };
  for (Case c : {Case{"CmdOrCtrl+[", true, true, false, "["},
                 Case{"CmdOrCtrl+Shift+H", true, true, true, "H"},
                 Case{"F11", true, false, false, "F11"},
                 Case{"CmdOrCtrl++", true, true, false, "+"},
                 Case{"Hyper+X", false, false, false, ""},
                 Case{"CmdOrCtrl+", false, false, false, ""}}) {
    SCOPED_TRACE(c.text);
    std::optional<shell::Accelerator> accelerator = shell::parse_accelerator(c.text);
    ASSERT_EQ(accelerator.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(accelerator->ctrl, c.ctrl);
    EXPECT_EQ(accelerator->shift, c.shift);
    EXPECT_EQ(accelerator->key, c.key);
  }
}

}  // namespace
