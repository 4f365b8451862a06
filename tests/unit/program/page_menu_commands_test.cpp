// Menus that pages build through the menu commands: what the windows show, what reaches the page
// when an item is activated, and what bad calls answer.
#include "shell/commands.hpp"
#include "shell/page_json.hpp"
#include "ziru_test_app.hpp"

namespace {

namespace commands = shell::commands;
namespace names = shell::commands::names;
using nlohmann::json;
using ziru_test::U;
using ziru_test::ZiruAppTest;

// Every command in these tests is invoked as if it came from this page address, whether it goes
// through call_in or straight to headless::invoke for the image and resources modules.
constexpr std::string_view kServicePage = "https://ziru.example/inbox";

// Finds the module by its short name and builds the key of one of its commands. An unknown module
// is only recorded as a non-fatal failure, so the test goes on with an empty key.
std::string key(std::string_view module_short_name, std::string_view command) {
  const commands::Module* module = commands::find_module_by_short_name(module_short_name);
  if (module == nullptr) ADD_FAILURE() << "no module " << module_short_name;
  return module ? commands::command_key(*module, command) : std::string();
}

// A menu in one line: top-level entries joined by " | ", a submenu as "Label{...}", a check item's
// mark as "[x]" or "[ ]", and what else an item has in parentheses.
std::string describe(const std::vector<shell::MenuEntry>& entries, std::string_view joiner) {
  std::string text;
  for (const shell::MenuEntry& entry : entries) {
    // The joiner goes only between entries, so an empty list describes as an empty string. A
    // submenu with no items therefore reads "Label{}".
    if (!text.empty()) text += joiner;
    if (std::holds_alternative<shell::Separator>(entry)) {
      text += "---";
    } else if (const auto* submenu = std::get_if<shell::Submenu>(&entry)) {
      // Submenus recurse with ", " as the joiner, so only the top level uses " | ". This is how
      // "File{Open CmdOrCtrl+O, ---, [x] Wrap}" comes out.
      text += submenu->label + (submenu->enabled ? "" : " (disabled)") + "{" +
              describe(submenu->items, ", ") + "}";
    } else {
      const auto& item = std::get<shell::MenuItem>(entry);
      // Only items whose checked is set get a mark. Plain items leave it empty, so "Save" shows no
      // box while a check item shows "[x] Wrap" or "[ ] Wrap".
      if (item.checked) text += *item.checked ? "[x] " : "[ ] ";
      text += item.label;
      if (item.accelerator) text += " " + *item.accelerator;
      // The icon shows as its pixel size. The 2-by-1 image made in the first test reads "(icon
      // 2x1)".
      if (item.icon) {
        text += " (icon " + std::to_string(item.icon->width) + "x" +
                std::to_string(item.icon->height) + ")";
      }
      // An item that carries an action is shown as "(system)". In the first test that is the
      // predefined Copy, which also shows its own accelerator CmdOrCtrl+C.
      if (item.action) text += " (system)";
      if (!item.enabled) text += " (disabled)";
    }
  }
  return text;
}
// A window or application with no menu describes as "(none)", which keeps that case apart from an
// empty menu's "".
std::string describe(const std::optional<shell::Menu>& menu) {
  return menu ? describe(menu->items(), " | ") : "(none)";
}

// Each test gets a started application and its "main" window. Both are held in optionals so they
// can be built after the base SetUp has run.
class PageMenuTest : public ZiruAppTest {
 protected:
  void SetUp() override {
    ZiruAppTest::SetUp();
    // The base SetUp has to run first, because start() depends on what it prepares.
    app_.emplace(start());
    main_.emplace(window(*app_, "main"));
  }

  // Runs a menu-module command in the given window and turns a refusal into the string "error: "
  // plus its message. A test can then compare answers and refusals with one EXPECT_EQ.
  json call_in(const shell::Window& window, std::string_view command, const json& args) {
    shell::Result<json> result =
        shell::headless::invoke(window, kServicePage, key("menu", command), args);
    return result ? result.value() : json("error: " + result.error().message);
  }
  json call(std::string_view command, const json& args) { return call_in(*main_, command, args); }

  // [rid, kind] of a new entry; the test stops when it could not be made.
  json make(std::string_view kind, const json& options, std::optional<int> handler = {},
            const shell::Window* in = nullptr) {
    json args = {{"kind", kind}, {"options", options}};
    // The handler is sent only when one is given. An item made without one can be chosen but calls
    // no page back, as the "silent" item shows.
    if (handler) args["handler"] = *handler;
    const json made = call_in(in ? *in : *main_, names::kMenuNew, args);
    if (!made.is_array()) {
      ADD_FAILURE() << "cannot make a " << kind << " from " << options << ": " << made;
      // On failure the pair [0, kind] is still returned, so the calls that follow get a pair of
      // the right shape and answer with errors of their own.
      return {0, kind};
    }
    // The answer's first element is the new rid. The kind is taken from the request, not from the
    // answer.
    return {made[0], kind};
  }
  json args_of(const json& pair, json more = json::object()) {
    // The pair's rid and kind overwrite any rid or kind already in the extra arguments.
    more["rid"] = pair[0];
    more["kind"] = pair[1];
    return more;
  }

  shell::Window second_window() {
    // The main window asks for a new window at the second page. The result is dereferenced without
    // a check.
    return *shell::headless::request_new_window(*main_, U("https://ziru.example/second")).window();
  }

  // The runCallback calls that reached the window's page.
  std::vector<std::string> callbacks(const shell::Window& window) {
    std::vector<std::string> calls;
    // Scripts are kept in the order the application evaluated them, filtered by window label and
    // by the text "runCallback".
    for (const auto& script : shell::headless::evaluated_scripts(*app_)) {
      if (script.window_label == window.label() &&
          script.script.find("runCallback") != std::string::npos) {
        calls.push_back(script.script);
      }
    }
    return calls;
  }

  std::optional<shell::AppHandle> app_;
  std::optional<shell::Window> main_;
};

std::string callback(int handler, std::string_view id) {
  // The id is written as a JSON string, so callback(7, "save") gives the call with arguments
  // (7,"save"), with the quotes included.
  return "window.__SHELL__&&window.__SHELL__.core.runCallback(" + std::to_string(handler) + "," +
         json(id).dump() + ")";
}

TEST_F(PageMenuTest, AWindowShowsItsOwnMenuAndFollowsItsChangesWhileOthersKeepTheAppMenu) {
  // Eight RGBA bytes make a 2-by-1 image: 2 × 1 pixels × 4 channels = 8.
  const json image =
      shell::headless::invoke(*main_, kServicePage, key("image", names::kImageNew),
                              {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}})
          .value();
  const json open = make("MenuItem", {{"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}});
  const json wrap = make("Check", {{"text", "Wrap"}, {"checked", true}});
  const json star = make("Icon", {{"text", "Star"}, {"icon", image}});
  // "Copy" and "Separator" are predefined items. The separator shows as "---".
  const json copy = make("Predefined", {{"item", "Copy"}});
  const json line = make("Predefined", {{"item", "Separator"}});
  const json file = make("Submenu", {{"text", "File"}, {"items", {open, line, wrap}}});
  const json edit = make("Submenu", {{"text", "Edit"}, {"items", {copy, star}}});
  const json bar = make("Menu", {{"items", {file, edit}}});
  shell::Window second = second_window();
  // The application menu is captured before any page menu is set, so later checks can show it
  // never changed.
  const std::string app_menu = describe(app_->menu());

  EXPECT_EQ(call(names::kMenuSetAsWindowMenu, args_of(bar)), nullptr);
  EXPECT_EQ(describe(shell::headless::shown_menu(*main_)),
            "File{Open CmdOrCtrl+O, ---, [x] Wrap} | "
            "Edit{Copy CmdOrCtrl+C (system), Star (icon 2x1)}");
  // A window without a page menu of its own keeps showing the application menu.
  EXPECT_EQ(describe(shell::headless::shown_menu(second)), app_menu);

  // The same item in the second window's menu: one change shows in both.
  const json other = make("Menu", {{"items", {open}}});
  EXPECT_EQ(call(names::kMenuSetAsWindowMenu, args_of(other, {{"window", second.label()}})),
            nullptr);
  // These changes go through the items alone, yet the next descriptions show them in both windows'
  // menus.
  EXPECT_EQ(call(names::kMenuSetText, args_of(open, {{"text", "Open…"}})), nullptr);
  // A null accelerator removes it rather than being refused, and a null icon below works the same
  // way.
  EXPECT_EQ(call(names::kMenuSetAccelerator, args_of(open, {{"accelerator", nullptr}})), nullptr);
  // Disabling the Edit submenu marks only the submenu. Its items keep their own enabled state.
  EXPECT_EQ(call(names::kMenuSetEnabled, args_of(edit, {{"enabled", false}})), nullptr);
  EXPECT_EQ(call(names::kMenuSetChecked, args_of(wrap, {{"checked", false}})), nullptr);
  EXPECT_EQ(call(names::kMenuSetIcon, args_of(star, {{"icon", nullptr}})), nullptr);
  EXPECT_EQ(describe(shell::headless::shown_menu(*main_)),
            "File{Open…, ---, [ ] Wrap} | Edit (disabled){Copy CmdOrCtrl+C (system), Star}");
  EXPECT_EQ(describe(shell::headless::shown_menu(second)), "Open…");

  // Items added deep down still reach the menu bar; the application menu never changed.
  const json later = make("MenuItem", {{"text", "Later"}});
  // "Later" is appended to the File submenu, not to the bar, and still shows in the main window.
  EXPECT_EQ(call(names::kMenuAppend, args_of(file, {{"items", {later}}})), nullptr);
  EXPECT_EQ(describe(shell::headless::shown_menu(*main_)),
            "File{Open…, ---, [ ] Wrap, Later} | Edit (disabled){Copy CmdOrCtrl+C (system), Star}");
  EXPECT_EQ(describe(app_->menu()), app_menu);

  // Replacing a window's menu answers the one it replaces, and stops following it.
  EXPECT_EQ(call(names::kMenuSetAsWindowMenu, args_of(other)), bar);
  // The call still succeeds, but File no longer belongs to any shown menu, so the main window
  // keeps showing "Open…".
  EXPECT_EQ(call(names::kMenuSetText, args_of(file, {{"text", "Ignored"}})), nullptr);
  EXPECT_EQ(describe(shell::headless::shown_menu(*main_)), "Open…");
}

TEST_F(PageMenuTest, ActivationCallsThePageThatMadeTheItem) {
  shell::Window second = second_window();
  // Handlers 7, 8 and 9 are the numbers passed back to the page in runCallback.
  const json plain = make("MenuItem", {{"id", "save"}, {"text", "Save"}}, 7);
  const json check = make("Check", {{"id", "wrap"}, {"text", "Wrap"}}, 8);
  // This item is made from the second window, so its callback goes to that page even though it is
  // chosen in the main window's menu.
  const json theirs = make("MenuItem", {{"id", "theirs"}, {"text", "Theirs"}}, 9, &second);
  // No handler is given: choosing this item succeeds but reaches no page.
  const json silent = make("MenuItem", {{"id", "silent"}, {"text", "No handler"}});
  const json bar = make("Menu", {{"items", {plain, check, theirs, silent}}});
  ASSERT_EQ(call(names::kMenuSetAsWindowMenu, args_of(bar)), nullptr);

  for (const char* id : {"save", "wrap", "theirs", "silent"}) {
    EXPECT_TRUE(shell::headless::choose_menu_item(*main_, id)) << id;
  }
  // Choosing an id no shown item has answers false.
  EXPECT_FALSE(shell::headless::choose_menu_item(*main_, "unknown"));
  EXPECT_EQ(callbacks(*main_),
            (std::vector<std::string>{callback(7, "save"), callback(8, "wrap")}));
  EXPECT_EQ(callbacks(second), (std::vector<std::string>{callback(9, "theirs")}));
  // The check item flipped before its page heard of it, and the menu bar shows the new mark.
  EXPECT_EQ(call(names::kMenuIsChecked, args_of(check)), true);
  EXPECT_EQ(describe(shell::headless::shown_menu(*main_)), "Save | [x] Wrap | Theirs | No handler");

  // A page that has gone misses its callbacks; the item itself still works.
  shell::headless::user_close(second);
  EXPECT_TRUE(shell::headless::choose_menu_item(*main_, "theirs"));
  // The second page's count stays at 1 because the closed page got nothing.
  EXPECT_EQ(callbacks(second).size(), 1u);
  EXPECT_TRUE(shell::headless::choose_menu_item(*main_, "wrap"));
  // The second activation flips Wrap back, so activations toggle the mark each time.
  EXPECT_EQ(call(names::kMenuIsChecked, args_of(check)), false);
}

// A page may name its items as the program names those of its Navigate menu; the ids mean
// nothing across the two: a page's item never runs the program's action, nor the program's item
// the page's callback.
TEST_F(PageMenuTest, PageItemsAndTheProgramsItemsNeverShareAnActivation) {
  // These ids match those of the program's Navigate items. Handlers 20 to 24 go with them in
  // order.
  const char* const kNavigateIds[] = {"back", "forward", "reload", "home", "browser"};
  json items = json::array();
  int handler = 20;
  for (const char* id : kNavigateIds)
    items.push_back(make("MenuItem", {{"id", id}, {"text", id}}, handler++));
  const json bar = make("Menu", {{"items", items}});
  ASSERT_EQ(call(names::kMenuSetAsWindowMenu, args_of(bar)), nullptr);

  // The scripts run in the windows since the menu was set.
  const std::size_t before = shell::headless::evaluated_scripts(*app_).size();
  auto scripts = [&] {
    std::vector<std::string> since;
    const auto all = shell::headless::evaluated_scripts(*app_);
    for (std::size_t i = before; i < all.size(); ++i) since.push_back(all[i].script);
    return since;
  };
  std::vector<std::string> expected;
  handler = 20;
  for (const char* id : kNavigateIds) {
    EXPECT_TRUE(shell::headless::choose_menu_item(*main_, id)) << id;
    expected.push_back(callback(handler++, id));
  }
  // Five activations produced exactly the five page callbacks and no "location.reload()".
  EXPECT_EQ(scripts(), expected) << "only the page's callbacks ran";
  // No URL was opened, so the page's "browser" item did not run the program's action of the same
  // id.
  EXPECT_TRUE(shell::headless::opened_urls(*app_).empty());

  // The program's own items (their shortcuts) still run the program's actions, and only those.
  shell::headless::menu_event(*app_, "reload");
  expected.push_back("location.reload()");
  EXPECT_EQ(scripts(), expected);
  shell::headless::menu_event(*app_, "browser");
  EXPECT_EQ(shell::headless::opened_urls(*app_).size(), 1u);
  // The program's events added no callbacks: the main window still has one per page item, which is
  // five.
  EXPECT_EQ(callbacks(*main_).size(), std::size(kNavigateIds));
}

// Menus are walked level by level wherever they are shown: they nest no deeper than a page's JSON.
TEST_F(PageMenuTest, ItemsAreListedInsertedAndRemovedInOrder) {
  const json a = make("MenuItem", {{"id", "a"}, {"text", "A"}});
  const json b = make("MenuItem", {{"id", "b"}, {"text", "B"}});
  const json c = make("Check", {{"id", "c"}, {"text", "C"}});
  const json d = make("Predefined", {{"id", "d"}, {"item", "Separator"}});
  const json menu = make("Submenu", {{"id", "m"}, {"text", "M"}});
  auto ids = [&] {
    std::string text;
    for (const json& item : call(names::kMenuGetItems, args_of(menu))) {
      // Each listed entry is a [rid, kind, id] triple, and only the id is collected.
      text += item[2].get<std::string>();
    }
    return text;
  };

  // A single pair is accepted where a list is expected. The menu is now "b".
  EXPECT_EQ(call(names::kMenuAppend, args_of(menu, {{"items", b}})), nullptr);  // one pair
  // Prepend puts a in front, giving "ab". Inserting [c, d] at position 1 then gives "acdb".
  EXPECT_EQ(call(names::kMenuPrepend, args_of(menu, {{"items", {a}}})), nullptr);
  EXPECT_EQ(call(names::kMenuInsert, args_of(menu, {{"items", {c, d}}, {"position", 1}})), nullptr);
  // Position 4 equals the item count, so a goes at the end. The same item may stand twice:
  // "acdba".
  EXPECT_EQ(call(names::kMenuInsert, args_of(menu, {{"items", {a}}, {"position", 4}})), nullptr);
  EXPECT_EQ(ids(), "acdba");
  EXPECT_EQ(call(names::kMenuGetItems, args_of(menu))[1], json({c[0], "Check", "c"}));
  EXPECT_EQ(call(names::kMenuGetItem, args_of(menu, {{"id", "d"}})),
            json({d[0], "Predefined", "d"}));
  EXPECT_EQ(call(names::kMenuGetItem, args_of(menu, {{"id", "zz"}})), nullptr);

  // Remove takes out only the first occurrence of a, giving "cdba".
  EXPECT_EQ(call(names::kMenuRemove, args_of(menu, {{"item", a}})), nullptr);  // the first one
  EXPECT_EQ(ids(), "cdba");
  // RemoveAt answers the pair it removed, giving "cba".
  EXPECT_EQ(call(names::kMenuRemoveAt, args_of(menu, {{"position", 1}})), d);
  // Position 3 is past the end of the three items, and the call answers null with nothing removed.
  EXPECT_EQ(call(names::kMenuRemoveAt, args_of(menu, {{"position", 3}})), nullptr);
  EXPECT_EQ(ids(), "cba");

  // An item the page closed while a menu holds it is listed under a new id, which works.
  ASSERT_EQ(shell::headless::invoke(*main_, kServicePage, key("resources", names::kResourcesClose),
                                    {{"rid", b[0]}})
                .value(),
            nullptr);
  const json listed = call(names::kMenuGetItems, args_of(menu))[1];
  // The closed rid is not reused; the menu's item gets a new one.
  EXPECT_NE(listed[0], b[0]);
  EXPECT_EQ(call(names::kMenuGetText, {{"rid", listed[0]}, {"kind", "MenuItem"}}), "B");
  // Listing twice gives the same new rid, not a fresh one each time.
  EXPECT_EQ(call(names::kMenuGetItems, args_of(menu))[1], listed) << "listed again: same id";
  // The closed rid itself no longer names any item.
  EXPECT_EQ(call(names::kMenuGetText, args_of(b)), "error: no menu item with id " + b[0].dump());
}

TEST_F(PageMenuTest, ThePageMenuAsAppMenuIsFollowedUntilReplaced) {
  shell::Window second = second_window();
  const json item = make("MenuItem", {{"text", "One"}});
  const json first = make("Menu", {{"items", {item}}});
  const json other = make("Menu", {{"items", {item, item}}});

  // The first page menu set as application menu answers null, because what it replaces is the
  // program's menu, not a page menu.
  EXPECT_EQ(call(names::kMenuSetAsAppMenu, args_of(first)), nullptr) << "the program's menu";
  EXPECT_EQ(describe(app_->menu()), "One");
  // A window without a menu of its own shows the page's application menu.
  EXPECT_EQ(describe(shell::headless::shown_menu(second)), "One");
  EXPECT_EQ(call(names::kMenuSetText, args_of(item, {{"text", "Uno"}})), nullptr);
  EXPECT_EQ(describe(app_->menu()), "Uno");

  // Replacing a page application menu answers the one it replaces.
  EXPECT_EQ(call(names::kMenuSetAsAppMenu, args_of(other)), first);
  // The same item listed twice shows twice.
  EXPECT_EQ(describe(app_->menu()), "Uno | Uno");
  // The program's own menu takes over again: the page's menu no longer reaches the menu bar.
  ASSERT_TRUE(
      app_->set_menu(shell::Menu({shell::MenuItem::with_id("p", "Program", true, {})})).ok());
  // The change is accepted, but the item is only in page menus that no longer reach the menu bar.
  EXPECT_EQ(call(names::kMenuSetText, args_of(item, {{"text", "Eins"}})), nullptr);
  EXPECT_EQ(describe(app_->menu()), "Program");
  // This answers null again, because the menu being replaced is the program's.
  EXPECT_EQ(call(names::kMenuSetAsAppMenu, args_of(first)), nullptr);

  // The application's Window and Help menus have no place here: accepted, nothing changes.
  for (std::string_view command : {names::kMenuSetAsAppWindowMenu, names::kMenuSetAsAppHelpMenu}) {
    EXPECT_EQ(call(command, args_of(item)), nullptr) << command;
  }
  // "Eins" shows that first was set again with its changed item, and that neither Window nor Help
  // call changed anything.
  EXPECT_EQ(describe(app_->menu()), "Eins");
}

TEST_F(PageMenuTest, MenusNestNoDeeperThanTheBoundWhicheverWayTheyAreBuilt) {
  // The outermost menu counts as one level, so a Menu can hold at most 63 nested submenus.
  constexpr int kBound = 64;  // menus in one chain, the outermost counted
  const auto refusal = [](std::string_view id) {
    return json("error: the submenu \"" + std::string(id) +
                "\" would nest menus more than 64 levels deep");
  };
  // Top down: each new submenu appended to the innermost one.
  const json menu = make("Menu", {});
  json innermost = menu;
  // Levels 2 to 64 add 63 submenus under the menu, reaching the 64-level bound exactly.
  for (int level = 2; level <= kBound; ++level) {
    const json next = make("Submenu", {{"text", "t" + std::to_string(level)}});
    ASSERT_EQ(call(names::kMenuAppend, args_of(innermost, {{"items", {next}}})), nullptr) << level;
    innermost = next;
  }
  // This submenu would be level 65, and the refusal names it by its id.
  const json one_more = make("Submenu", {{"id", "one-more"}, {"text", "deeper"}});
  EXPECT_EQ(call(names::kMenuAppend, args_of(innermost, {{"items", {one_more}}})),
            refusal("one-more"));
  // The deepest allowed menu is shown whole.
  EXPECT_EQ(call(names::kMenuSetAsAppMenu, args_of(menu)), nullptr);
  std::size_t depth = 0;
  // Starting at the menu's items, each non-empty list counts one level, and the walk steps into
  // the first entry's submenu. The lists of the menu and of t2 to t63 are non-empty and t64's is
  // empty, giving 63. The walk assumes each first entry is a submenu.
  for (const std::vector<shell::MenuEntry>* items = &app_->menu()->items(); !items->empty();
       items = &std::get<shell::Submenu>(items->front()).items) {
    ++depth;
  }
  EXPECT_EQ(depth, kBound - 1u) << "submenus below the menu";

  // Bottom up: each new submenu made around the last; then the chain put into a menu, and two
  // chains joined.
  json chain = make("Submenu", {{"text", "b1"}});
  // This builds a chain of 64 submenus, b1 innermost. It is allowed on its own, but inside a Menu
  // it would make 65 levels, and the refusal names the outermost, b64.
  for (int level = 2; level <= kBound; ++level) {
    chain = make("Submenu", {{"id", "b" + std::to_string(level)}, {"items", {chain}}});
  }
  EXPECT_EQ(call(names::kMenuAppend, args_of(make("Menu", {}), {{"items", {chain}}})),
            refusal("b64"));
  const json upper = make("Submenu", {{"id", "upper"}, {"text", "upper"}});
  json lower = make("Submenu", {{"id", "lower"}, {"text", "l"}});
  // The lower chain is 32 submenus, from "lower" to "lower32".
  for (int level = 2; level <= kBound / 2; ++level) {
    lower = make("Submenu", {{"id", "lower" + std::to_string(level)}, {"items", {lower}}});
  }
  json top = upper;
  // Thirty-one submenus are appended below upper, making the upper chain 32 levels.
  for (int level = 2; level <= kBound / 2; ++level) {
    const json next = make("Submenu", {{"text", "u"}});
    ASSERT_EQ(call(names::kMenuAppend, args_of(top, {{"items", {next}}})), nullptr);
    top = next;
  }
  EXPECT_EQ(call(names::kMenuAppend, args_of(top, {{"items", {lower}}})), nullptr)
      << "32 + 32 levels";
  EXPECT_EQ(call(names::kMenuAppend, args_of(make("Menu", {}), {{"items", {upper}}})),
            refusal("upper"))
      << "65 levels";
}

TEST_F(PageMenuTest, PopupsOpenAtThePointGivenOrAtThePointer) {
  // With a scale factor of 2, a logical point (10.4, 20) becomes the physical (20.8, 40), which is
  // shown as (21, 40).
  shell::headless::set_scale_factor(*app_, 2.0);
  shell::Window second = second_window();
  const json menu = make("Menu", {{"items", {make("MenuItem", {{"text", "Here"}})}}});
  const json submenu =
      make("Submenu", {{"text", "S"}, {"items", {make("Check", {{"text", "C"}})}}});

  EXPECT_EQ(call(names::kMenuPopup, args_of(menu, {{"at", {{"x", 10.4}, {"y", 20}}}})), nullptr);
  // A point typed "Physical" is taken as given: (10, 20).
  EXPECT_EQ(call(names::kMenuPopup,
                 args_of(menu, {{"at", {{"x", 10}, {"y", 20}, {"type", "Physical"}}}})),
            nullptr);
  // Without "at", the popup has no point and opens at the pointer. Here it opens in the second
  // window, so the main window lists only two popups.
  EXPECT_EQ(call(names::kMenuPopup, args_of(submenu, {{"window", second.label()}})), nullptr);

  const auto shown = shell::headless::popups(*main_);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(describe(shown[0].menu), "Here");
  EXPECT_EQ(shown[0].at, (shell::PhysicalPosition{21, 40}));
  EXPECT_EQ(shown[1].at, (shell::PhysicalPosition{10, 20}));
  const auto theirs = shell::headless::popups(second);
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(describe(theirs[0].menu), "[ ] C");
  EXPECT_EQ(theirs[0].at, std::nullopt);
}

TEST_F(PageMenuTest, TheDefaultMenuIsMadeOfPageEntries) {
  // The default menu answers a [rid, kind] pair, and only the rid is reused, paired with "Menu".
  const json made = call(names::kMenuCreateDefault, json::object());
  ASSERT_TRUE(made.is_array() && made.size() == 2) << made;
  const json menu = {made[0], "Menu"};
  const json top = call(names::kMenuGetItems, args_of(menu));
  ASSERT_EQ(top.size(), 6u);
  // The third of the six top entries is Edit. Its seven items begin with the predefined Undo.
  const json edit = {top[2][0], top[2][1]};
  EXPECT_EQ(call(names::kMenuGetText, args_of(edit)), "Edit");
  const json edit_items = call(names::kMenuGetItems, args_of(edit));
  ASSERT_EQ(edit_items.size(), 7u);
  EXPECT_EQ(edit_items[0][1], "Predefined");
  EXPECT_EQ(call(names::kMenuGetText, {{"rid", edit_items[0][0]}, {"kind", "Predefined"}}), "Undo");

  ASSERT_EQ(call(names::kMenuSetAsWindowMenu, args_of(menu)), nullptr);
  // The page-built default menu is checked against the program's own default menu, entry for
  // entry, through the same description.
  shell::Result<shell::Menu> expected = shell::Menu::default_menu(*app_);
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(describe(shell::headless::shown_menu(*main_)), describe(expected.value()));
}

TEST_F(PageMenuTest, BadCallsAreRefusedWithTheReason) {
  const json item = make("MenuItem", {{"id", "taken"}, {"text", "I"}});
  const json check = make("Check", {{"text", "C"}});
  const json menu = make("Menu", json::object());
  const json outer = make("Submenu", {{"text", "Outer"}});
  const json inner = make("Submenu", {{"id", "inner"}, {"text", "Inner"}, {"items", {outer}}});
  // The rid is written as JSON so it can go into the expected messages.
  const std::string rid = item[0].dump();
  struct Case {
    std::string_view command;
    json args;
    std::string expected;
  };
  // Each case pairs a command and its arguments with the exact answer of call. The item's id
  // "taken" sets up the duplicate-id case. Inner is made around outer, so appending inner to outer
  // would put it inside itself. The menu has no items, which makes position 1 and the removal of
  // "taken" fail.
  const Case cases[] = {
      {names::kMenuNew,
       {{"kind", "Window"}},
       "error: invalid args `kind`: expected a kind, one of Menu, Submenu, MenuItem, Check, Icon "
       "or "
       "Predefined"},
      {names::kMenuNew,
       {{"kind", "MenuItem"}, {"options", {{"id", "taken"}}}},
       "error: a menu item with the id \"taken\" already exists"},
      {names::kMenuNew,
       {{"kind", "MenuItem"}, {"options", {{"text", 5}}}},
       "error: invalid args `options.text`: expected a string"},
      {names::kMenuNew,
       {{"kind", "MenuItem"}, {"options", {{"accelerator", "Hyper+X"}}}},
       "error: invalid args `options.accelerator`: cannot read the shortcut \"Hyper+X\""},
      {names::kMenuNew,
       {{"kind", "MenuItem"}, {"handler", "f"}},
       "error: invalid args `handler`: expected an integer"},
      {names::kMenuNew,
       {{"kind", "Predefined"}, {"options", {{"item", "Explode"}}}},
       "error: invalid args `options.item`: no predefined item \"Explode\""},
      {names::kMenuNew,
       {{"kind", "Icon"}, {"options", {{"icon", 987654}}}},
       "error: no image with id 987654"},
      {names::kMenuNew,
       {{"kind", "Menu"}, {"options", {{"items", {{item[0], "Check"}}}}}},
       "error: no check menu item with id " + rid},
      {names::kMenuGetText,
       {{"rid", item[0]}, {"kind", "Submenu"}},
       "error: no submenu with id " + rid},
      {names::kMenuGetText,
       {{"rid", menu[0]}, {"kind", "Menu"}},
       "error: invalid args `kind`: expected Submenu, MenuItem, Check, Icon or Predefined, not "
       "Menu"},
      {names::kMenuIsChecked,
       {{"rid", item[0]}, {"kind", "MenuItem"}},
       "error: invalid args `kind`: expected Check, not MenuItem"},
      {names::kMenuGetItems,
       {{"kind", "Menu"}},
       "error: invalid args `rid`: expected a resource id"},
      {names::kMenuSetChecked,
       {{"rid", check[0]}, {"kind", "Check"}, {"checked", "yes"}},
       "error: invalid args `checked`: expected a boolean"},
      {names::kMenuAppend,
       {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {menu}}},
       "error: invalid args `items`: expected Submenu, MenuItem, Check, Icon or Predefined, not "
       "Menu"},
      {names::kMenuAppend,
       {{"rid", menu[0]}, {"kind", "Menu"}, {"items", "all"}},
       "error: invalid args `items`: expected [rid, kind] pairs"},
      // Null is no items given, as everywhere, and not an empty list.
      {names::kMenuAppend,
       {{"rid", menu[0]}, {"kind", "Menu"}, {"items", nullptr}},
       "error: invalid args `items`: expected [rid, kind] pairs"},
      {names::kMenuAppend,
       {{"rid", outer[0]}, {"kind", "Submenu"}, {"items", {inner}}},
       "error: the submenu \"inner\" cannot be put inside itself"},
      {names::kMenuInsert,
       {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {item}}, {"position", 1}},
       "error: cannot insert at position 1 of a menu with 0 items"},
      {names::kMenuRemove,
       {{"rid", menu[0]}, {"kind", "Menu"}, {"item", item}},
       "error: the menu item \"taken\" is not in this menu"},
      {names::kMenuRemoveAt,
       {{"rid", menu[0]}, {"kind", "Menu"}, {"position", -1}},
       "error: invalid args `position`: expected a non-negative whole number"},
      {names::kMenuPopup,
       {{"rid", menu[0]}, {"kind", "Menu"}, {"window", "nowhere"}},
       "error: no window labelled \"nowhere\""},
      {names::kMenuPopup,
       {{"rid", menu[0]}, {"kind", "Menu"}, {"at", {{"x", 1}}}},
       "error: invalid args `at`: expected {x, y, type?: \"Logical\" | \"Physical\"}"},
      {names::kMenuSetAsWindowMenu,
       {{"rid", item[0]}, {"kind", "MenuItem"}},
       "error: invalid args `kind`: expected Menu or Submenu, not MenuItem"},
  };
  for (const Case& c : cases) {
    // A failing case is reported with its command and its arguments.
    EXPECT_EQ(call(c.command, c.args), c.expected) << c.command << " " << c.args;
  }
}

}  // namespace
