// Tray icons that pages make, change and remove by id, what the desktop is shown of them, and
// the user's clicks and menu choices coming back to the page and the program.
#include <map>

#include "detail/app_state.hpp"
#include "detail/handles.hpp"
#include "detail/page_menu.hpp"
#include "shell/commands.hpp"
#include "ziru_test_app.hpp"

namespace {

namespace commands = shell::commands;
namespace names = shell::commands::names;
namespace headless = shell::headless;
using nlohmann::json;
using ziru_test::ZiruAppTest;

constexpr std::string_view kServicePage = "https://ziru.example/inbox";

std::string key(std::string_view module_short_name, std::string_view command) {
  const commands::Module* module = commands::find_module_by_short_name(module_short_name);
  if (module == nullptr) ADD_FAILURE() << "no module " << module_short_name;
  return module ? commands::command_key(*module, command) : std::string();
}

// A page's menu as the menu module hands it out: a snapshot, and listeners told of changes.
class FakeMenu final : public shell::detail::PageMenuSource {
 public:
  explicit FakeMenu(shell::Menu menu) : menu_(std::move(menu)) {}
  shell::Menu snapshot() const override { return menu_; }
  std::uint64_t add_change_listener(ChangeListener listener) override {
    listeners_.emplace(next_, std::move(listener));
    return next_++;
  }
  void remove_change_listener(std::uint64_t number) override { listeners_.erase(number); }

  void change(shell::Menu menu) {
    menu_ = std::move(menu);
    for (const auto& [number, listener] : listeners_) listener();
  }
  std::size_t listeners() const { return listeners_.size(); }

 private:
  shell::Menu menu_;
  std::map<std::uint64_t, ChangeListener> listeners_;
  std::uint64_t next_ = 1;
};

shell::Menu menu_of(std::vector<std::string> ids, bool from_page = false) {
  std::vector<shell::MenuEntry> items;
  for (const std::string& id : ids) {
    shell::MenuItem item = shell::MenuItem::with_id(id, id, true, {});
    item.from_page = from_page;
    items.emplace_back(std::move(item));
  }
  return shell::Menu(std::move(items));
}

// What the desktop shows of an icon, as JSON, so that a failure prints all of it.
json shown(const headless::ShownTrayIcon& icon) {
  json menu = nullptr;
  if (icon.menu) {
    menu = json::array();
    for (const shell::MenuEntry& entry : icon.menu->items()) {
      if (const auto* item = std::get_if<shell::MenuItem>(&entry)) menu.push_back(item->id);
    }
  }
  return {{"id", icon.id},
          {"icon", icon.icon_size ? json{icon.icon_size->width, icon.icon_size->height} : json()},
          {"template", icon.icon_as_template},
          {"tooltip", icon.tooltip ? json(*icon.tooltip) : json()},
          {"title", icon.title ? json(*icon.title) : json()},
          {"visible", icon.visible},
          {"menu", menu},
          {"menuOnLeftClick", icon.menu_on_left_click},
          {"popups", icon.menu_popups}};
}

class TrayCommandsTest : public ZiruAppTest {
 protected:
  void SetUp() override {
    ZiruAppTest::SetUp();
    app_.emplace(start());
    main_.emplace(window(*app_, "main"));
  }

  json call(std::string_view command, const json& args) {
    shell::Result<json> result = headless::invoke(*main_, kServicePage, key("tray", command), args);
    return result ? result.value() : json("error: " + result.error().message);
  }

  json make_image(std::uint32_t width, std::uint32_t height) {
    shell::Result<json> rid =
        headless::invoke(*main_, kServicePage, key("image", names::kImageNew),
                         {{"rgba", std::vector<std::uint8_t>(width * height * 4, 200)},
                          {"width", width},
                          {"height", height}});
    EXPECT_TRUE(rid.ok());
    return rid ? rid.value() : json();
  }

  std::shared_ptr<FakeMenu> make_menu(std::vector<std::string> ids, json& rid) {
    auto menu = std::make_shared<FakeMenu>(menu_of(std::move(ids)));
    rid = shell::detail::state_of(*app_)->resources().add(menu);
    return menu;
  }

  // Everything on the desktop, by id.
  std::map<std::string, json> desktop() {
    std::map<std::string, json> icons;
    for (const headless::ShownTrayIcon& icon : headless::tray_icons(*app_)) {
      icons[icon.id] = shown(icon);
    }
    return icons;
  }

  std::vector<std::string> scripts() {
    std::vector<std::string> texts;
    for (const headless::EvaluatedScript& s : headless::evaluated_scripts(*app_)) {
      texts.push_back(s.window_label + ": " + s.script);
    }
    return texts;
  }

  // The calls into one document of a page, as "label #document: callback(payload)".
  std::vector<std::string> page_calls() {
    std::vector<std::string> texts;
    for (const headless::PageCall& c : headless::page_calls(*app_)) {
      texts.push_back(c.window_label + " #" + std::to_string(c.document) + ": " +
                      std::to_string(c.callback) + "(" + c.payload + ")");
    }
    return texts;
  }

  std::optional<shell::AppHandle> app_;
  std::optional<shell::Window> main_;
};

TEST_F(TrayCommandsTest, NewShowsTheIconAsTheOptionsSayAndFindsItAgainById) {
  json menu_rid;
  auto menu = make_menu({"open", "quit"}, menu_rid);
  const json image = make_image(32, 16);

  const json full = call(names::kTrayNew, {{"options",
                                            {{"id", "mail"},
                                             {"icon", image},
                                             {"menu", menu_rid},
                                             {"tooltip", "3 unread"},
                                             {"title", "ZIRU Mail"},
                                             {"tempDirPath", "/tmp/icons"},
                                             {"iconAsTemplate", true},
                                             {"menuOnLeftClick", false},
                                             {"visible", false}}},
                                           {"handler", 7}});
  ASSERT_TRUE(full.is_array() && full.size() == 2) << full;
  EXPECT_EQ(full[1], "mail");
  // Nothing but defaults: an id is made up, and the icon shows with no picture, text or menu.
  const json plain = call(names::kTrayNew, json::object());
  ASSERT_TRUE(plain.is_array() && plain.size() == 2) << plain;
  EXPECT_EQ(plain[1], "tray-icon-1");
  EXPECT_NE(plain[0], full[0]);

  EXPECT_EQ(desktop(), (std::map<std::string, json>{
                           {"mail",
                            {{"id", "mail"},
                             {"icon", {32, 16}},
                             {"template", true},
                             {"tooltip", "3 unread"},
                             {"title", "ZIRU Mail"},
                             {"visible", false},
                             {"menu", {"open", "quit"}},
                             {"menuOnLeftClick", false},
                             {"popups", 0}}},
                           {"tray-icon-1",
                            {{"id", "tray-icon-1"},
                             {"icon", nullptr},
                             {"template", false},
                             {"tooltip", nullptr},
                             {"title", nullptr},
                             {"visible", true},
                             {"menu", nullptr},
                             {"menuOnLeftClick", true},
                             {"popups", 0}}},
                       }));

  EXPECT_EQ(call(names::kTrayGetById, {{"id", "mail"}}), full);
  EXPECT_EQ(call(names::kTrayGetById, {{"id", "tray-icon-1"}}), plain);
  EXPECT_EQ(call(names::kTrayGetById, {{"id", "calendar"}}), nullptr);
  // A made-up id never takes one a page chose.
  EXPECT_EQ(call(names::kTrayNew, {{"options", {{"id", "tray-icon-2"}}}})[1], "tray-icon-2");
  EXPECT_EQ(call(names::kTrayNew, json::object())[1], "tray-icon-3");
}

TEST_F(TrayCommandsTest, EachSetterChangesWhatTheDesktopShows) {
  json menu_rid;
  auto menu = make_menu({"open"}, menu_rid);
  const json small = make_image(16, 16);
  const json large = make_image(64, 48);
  const json rid = call(names::kTrayNew, {{"options", {{"id", "t"}}}})[0];

  struct Step {
    std::string_view command;
    json args;      // besides the rid
    json expected;  // the members of the shown icon that the step sets
  };
  const Step steps[] = {
      {names::kTraySetIcon, {{"icon", small}}, {{"icon", {16, 16}}}},
      {names::kTraySetIconAndTemplate,
       {{"icon", large}, {"asTemplate", true}},
       {{"icon", {64, 48}}, {"template", true}}},
      {names::kTraySetIconAsTemplate, {{"value", false}}, {{"template", false}}},
      {names::kTraySetIcon, {{"icon", nullptr}}, {{"icon", nullptr}, {"template", false}}},
      {names::kTraySetTooltip, {{"value", "tip"}}, {{"tooltip", "tip"}}},
      {names::kTraySetTooltip, {{"value", nullptr}}, {{"tooltip", nullptr}}},
      {names::kTraySetTitle, {{"value", "Title"}}, {{"title", "Title"}}},
      {names::kTraySetTitle, json::object(), {{"title", nullptr}}},
      {names::kTraySetVisible, {{"value", false}}, {{"visible", false}}},
      {names::kTraySetVisible, {{"value", true}}, {{"visible", true}}},
      {names::kTraySetMenu, {{"menu", menu_rid}}, {{"menu", {"open"}}}},
      {names::kTraySetShowMenuOnLeftClick, {{"value", false}}, {{"menuOnLeftClick", false}}},
      {names::kTraySetMenu, {{"menu", nullptr}}, {{"menu", nullptr}}},
      // Kept for the page; the desktop is shown nothing of it.
      {names::kTraySetTempDirPath, {{"path", "/tmp/x"}}, json::object()},
      {names::kTraySetTempDirPath, {{"path", nullptr}}, json::object()},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.command) + " " + step.args.dump());
    json args = step.args;
    args["rid"] = rid;
    ASSERT_EQ(call(step.command, args), nullptr);
    const json now = desktop().at("t");
    for (const auto& [member, value] : step.expected.items()) EXPECT_EQ(now[member], value) << now;
  }
  // The page's images may go; the icon keeps its pixels.
  call(names::kTraySetIcon, {{"rid", rid}, {"icon", small}});
  ASSERT_TRUE(headless::invoke(*main_, kServicePage, key("resources", names::kResourcesClose),
                               {{"rid", small}})
                  .ok());
  EXPECT_EQ(desktop().at("t")["icon"], json({16, 16}));
}

TEST_F(TrayCommandsTest, RemovingAnIconTakesItOffTheDesktopAndFreesItsId) {
  const json first = call(names::kTrayNew, {{"options", {{"id", "one"}}}});
  const json second = call(names::kTrayNew, {{"options", {{"id", "two"}}}});
  EXPECT_EQ(call(names::kTrayNew, {{"options", {{"id", "one"}}}}),
            "error: a tray icon with id \"one\" already exists");
  ASSERT_EQ(desktop().size(), 2u);

  // By id, and by closing its resource: either way it is gone from the desktop and the table.
  EXPECT_EQ(call(names::kTrayRemoveById, {{"id", "one"}}), nullptr);
  ASSERT_TRUE(headless::invoke(*main_, kServicePage, key("resources", names::kResourcesClose),
                               {{"rid", second[0]}})
                  .ok());
  EXPECT_TRUE(desktop().empty());
  for (const json& gone : {first, second}) {
    SCOPED_TRACE(gone.dump());
    EXPECT_EQ(call(names::kTrayGetById, {{"id", gone[1]}}), nullptr);
    EXPECT_EQ(call(names::kTraySetTitle, {{"rid", gone[0]}, {"value", "x"}}),
              "error: no tray icon with id " + gone[0].dump());
    EXPECT_EQ(call(names::kTrayRemoveById, {{"id", gone[1]}}),
              "error: no tray icon with id " + gone[1].dump());
  }
  // The ids are free again, under new resource ids.
  const json again = call(names::kTrayNew, {{"options", {{"id", "one"}}}});
  ASSERT_TRUE(again.is_array()) << again;
  EXPECT_NE(again[0], first[0]);
  EXPECT_EQ(call(names::kTrayNew, {{"options", {{"id", "two"}}}})[1], "two");
}

TEST_F(TrayCommandsTest, BadArgumentsAreRefusedWithTheReasonAndChangeNothing) {
  const json image = make_image(2, 2);
  const json rid = call(names::kTrayNew, {{"options", {{"id", "t"}, {"title", "kept"}}}})[0];
  const std::string unknown_rid = std::to_string(rid.get<std::uint64_t>() + 100);
  struct Case {
    std::string_view command;
    json args;
    std::string expected;
  };
  const Case cases[] = {
      {names::kTrayNew, {{"options", "t"}}, "invalid args `options`: expected an object"},
      {names::kTrayNew,
       {{"options", {{"id", ""}}}},
       "invalid args `options.id`: expected a non-empty string"},
      {names::kTrayNew,
       {{"options", {{"id", 5}}}},
       "invalid args `options.id`: expected a non-empty string"},
      {names::kTrayNew, {{"options", {{"icon", rid}}}}, "no image with id " + rid.dump()},
      {names::kTrayNew, {{"options", {{"menu", image}}}}, "no menu with id " + image.dump()},
      {names::kTrayNew,
       {{"options", {{"icon", "a.png"}}}},
       "invalid args `options.icon`: expected a resource id"},
      {names::kTrayNew,
       {{"options", {{"icon", -1}}}},
       "invalid args `options.icon`: expected a resource id"},
      {names::kTrayNew,
       {{"options", {{"tooltip", 3}}}},
       "invalid args `options.tooltip`: expected a string"},
      {names::kTrayNew,
       {{"options", {{"visible", "yes"}}}},
       "invalid args `options.visible`: expected a boolean"},
      {names::kTrayNew, {{"handler", "f"}}, "invalid args `handler`: expected an integer"},
      {names::kTrayGetById, json::object(), "invalid args `id`: expected a non-empty string"},
      {names::kTrayRemoveById, {{"id", 1}}, "invalid args `id`: expected a non-empty string"},
      {names::kTraySetTitle, {{"value", "x"}}, "invalid args `rid`: expected a resource id"},
      {names::kTraySetTitle,
       {{"rid", "t"}, {"value", "x"}},
       "invalid args `rid`: expected a resource id"},
      {names::kTraySetTitle,
       {{"rid", image}, {"value", "x"}},
       "no tray icon with id " + image.dump()},
      {names::kTraySetTitle,
       {{"rid", std::stoull(unknown_rid)}, {"value", "x"}},
       "no tray icon with id " + unknown_rid},
      {names::kTraySetTitle,
       {{"rid", rid}, {"value", false}},
       "invalid args `value`: expected a string"},
      {names::kTraySetTempDirPath,
       {{"rid", rid}, {"path", 1}},
       "invalid args `path`: expected a string"},
      {names::kTraySetVisible, {{"rid", rid}}, "invalid args `value`: expected a boolean"},
      {names::kTraySetIconAsTemplate,
       {{"rid", rid}, {"value", 1}},
       "invalid args `value`: expected a boolean"},
      {names::kTraySetIconAndTemplate,
       {{"rid", rid}, {"icon", image}},
       "invalid args `asTemplate`: expected a boolean"},
      {names::kTraySetIcon, {{"rid", rid}, {"icon", rid}}, "no image with id " + rid.dump()},
      {names::kTraySetMenu, {{"rid", rid}, {"menu", image}}, "no menu with id " + image.dump()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(call(c.command, c.args), "error: " + c.expected);
  }
  const std::map<std::string, json> icons = desktop();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons.at("t")["title"], "kept");
  EXPECT_EQ(icons.at("t")["icon"], nullptr);

  // A desktop that cannot take the icon: the page is told, and the id stays free.
  headless::fail_system_calls(*app_, true);
  EXPECT_EQ(call(names::kTrayNew, {{"options", {{"id", "u"}}}}),
            "error: failed to create the tray icon: the session bus is not reachable");
  headless::fail_system_calls(*app_, false);
  EXPECT_EQ(call(names::kTrayGetById, {{"id", "u"}}), nullptr);
  EXPECT_EQ(call(names::kTrayNew, {{"options", {{"id", "u"}}}})[1], "u");
}

TEST_F(TrayCommandsTest, ClicksReachThePageHandlerUnlessTheyOpenTheMenu) {
  json menu_rid;
  auto menu = make_menu({"open"}, menu_rid);
  const shell::PhysicalPosition at{120, 7};
  const std::string left_click =
      R"(main #1: 42({"button":"Left",)"
      R"("buttonState":"Up","id":"t","position":{"x":120,"y":7},)"
      R"("rect":{"position":{"x":120,"y":7},"size":{"height":0,"width":0}},"type":"Click"}))";
  auto with_button = [&](std::string_view button) {
    std::string script = left_click;
    script.replace(script.find("Left"), 4, button);
    return script;
  };
  struct Case {
    const char* name;
    json options;  // besides the id
    headless::TrayAction action;
    std::vector<std::string> reported;
    int popups;
  };
  const Case cases[] = {
      {"primary, no menu", json::object(), headless::TrayAction::Primary, {left_click}, 0},
      {"primary, menu opens on it", {{"menu", menu_rid}}, headless::TrayAction::Primary, {}, 1},
      {"primary, menu only on the context click",
       {{"menu", menu_rid}, {"menuOnLeftClick", false}},
       headless::TrayAction::Primary,
       {left_click},
       0},
      {"secondary",
       {{"menu", menu_rid}},
       headless::TrayAction::Secondary,
       {with_button("Middle")},
       0},
      {"context, menu",
       {{"menu", menu_rid}},
       headless::TrayAction::Context,
       {with_button("Right")},
       1},
      {"context, no menu",
       json::object(),
       headless::TrayAction::Context,
       {with_button("Right")},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json options = c.options;
    options["id"] = "t";
    const json made = call(names::kTrayNew, {{"options", options}, {"handler", 42}});
    ASSERT_TRUE(made.is_array()) << made;
    const std::size_t before = page_calls().size();
    ASSERT_TRUE(headless::tray_click(*app_, "t", c.action, at));
    const std::vector<std::string> all = page_calls();
    EXPECT_EQ(
        std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
        c.reported);
    EXPECT_EQ(desktop().at("t")["popups"], c.popups);
    ASSERT_EQ(call(names::kTrayRemoveById, {{"id", "t"}}), nullptr);
  }

  // Without a handler the click goes nowhere.
  call(names::kTrayNew, {{"options", {{"id", "quiet"}}}});
  const std::size_t before = page_calls().size();
  EXPECT_TRUE(headless::tray_click(*app_, "quiet", headless::TrayAction::Primary, at));
  EXPECT_EQ(page_calls().size(), before);
  EXPECT_FALSE(headless::tray_click(*app_, "nobody", headless::TrayAction::Primary, at));
}

TEST_F(TrayCommandsTest, TheIconFollowsItsMenuAndItsChoicesReachTheProgram) {
  json first_rid, second_rid;
  auto first = make_menu({"reload", "other"}, first_rid);
  auto second = make_menu({"b"}, second_rid);
  const json rid = call(names::kTrayNew, {{"options", {{"id", "t"}, {"menu", first_rid}}}})[0];
  EXPECT_EQ(first->listeners(), 1u);

  // A change the page makes to its menu shows at once.
  first->change(menu_of({"reload", "added"}));
  EXPECT_EQ(desktop().at("t")["menu"], json({"reload", "added"}));

  // An item that is not a page's reaches the program ("reload" reloads the page it is about).
  const std::size_t before = scripts().size();
  EXPECT_TRUE(headless::tray_choose(*app_, "t", "reload"));
  const std::vector<std::string> after = scripts();
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back(), "main: location.reload()");
  EXPECT_FALSE(headless::tray_choose(*app_, "t", "missing"));
  // A page's item of the same id is the page's alone: the program's Navigate action stays put.
  first->change(menu_of({"reload"}, /*from_page=*/true));
  EXPECT_TRUE(headless::tray_choose(*app_, "t", "reload"));
  EXPECT_EQ(scripts().size(), before + 1);
  first->change(menu_of({"reload", "added"}));

  // Another menu: the first one is let go, and its changes no longer reach the icon.
  ASSERT_EQ(call(names::kTraySetMenu, {{"rid", rid}, {"menu", second_rid}}), nullptr);
  EXPECT_EQ(first->listeners(), 0u);
  EXPECT_EQ(second->listeners(), 1u);
  first->change(menu_of({"stale"}));
  EXPECT_EQ(desktop().at("t")["menu"], json({"b"}));

  // A removed icon lets go of its menu too.
  ASSERT_EQ(call(names::kTrayRemoveById, {{"id", "t"}}), nullptr);
  EXPECT_EQ(second->listeners(), 0u);
}

TEST_F(TrayCommandsTest, QuitInATrayMenuEndsTheProgram) {
  // Items the page gave a system meaning, under ids of their own.
  shell::MenuItem quit = shell::MenuItem::predefined(shell::PredefinedAction::Quit, "Quit");
  quit.id = "quit-item";
  shell::MenuItem copy = shell::MenuItem::predefined(shell::PredefinedAction::Copy, "Copy");
  copy.id = "copy-item";
  auto menu = std::make_shared<FakeMenu>(shell::Menu({quit, copy}));
  const json menu_rid = shell::detail::state_of(*app_)->resources().add(menu);
  call(names::kTrayNew, {{"options", {{"id", "t"}, {"menu", menu_rid}}}});
  const std::size_t before = scripts().size();
  // Copying belongs to a window, which a tray menu has none of.
  EXPECT_TRUE(headless::tray_choose(*app_, "t", "copy-item"));
  EXPECT_EQ(headless::exit_status(*app_), std::nullopt);
  EXPECT_EQ(scripts().size(), before);
  EXPECT_TRUE(headless::tray_choose(*app_, "t", "quit-item"));
  EXPECT_EQ(headless::exit_status(*app_), 0);
}

}  // namespace
