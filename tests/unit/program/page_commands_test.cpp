// The native commands behind the page-side API: what each answers, what the URL opener lets out,
// who may call them, and the scripts that reach them.
#include <regex>
#include <set>

#include "shell/commands.hpp"
#include "shell/opener.hpp"
#include "shell/page_scripts.hpp"
#include "ziru_test_app.hpp"

namespace {

namespace commands = shell::commands;
namespace names = shell::commands::names;
using nlohmann::json;
using ziru_test::ZiruAppTest;

constexpr std::string_view kServicePage = "https://ziru.example/inbox";

std::string key(std::string_view module_short_name, std::string_view command) {
  const commands::Module* module = commands::find_module_by_short_name(module_short_name);
  if (module == nullptr) ADD_FAILURE() << "no module " << module_short_name;
  return module ? commands::command_key(*module, command) : std::string();
}

// The answer's JSON, or the error text as a JSON string marked "error: ".
json answer(const shell::Window& window, std::string_view frame_url, const std::string& key,
            const json& args) {
  shell::Result<json> result = shell::headless::invoke(window, frame_url, key, args);
  return result ? result.value() : json("error: " + result.error().message);
}

class PageCommandsTest : public ZiruAppTest {
 protected:
  void SetUp() override {
    ZiruAppTest::SetUp();
    app_.emplace(start());
    main_.emplace(window(*app_, "main"));
  }
  json call(const std::string& key, const json& args = json::object()) {
    return answer(*main_, kServicePage, key, args);
  }

  std::optional<shell::AppHandle> app_;
  std::optional<shell::Window> main_;
};

TEST_F(PageCommandsTest, OpenUrlLetsOutOnlyTheStandardSchemesWithNoApplicationNamed) {
  struct Case {
    json args;
    json expected;
  };
  const Case cases[] = {
      {{{"url", "mailto:someone@ziru.example"}}, nullptr},
      {{{"url", "tel:+15550100"}}, nullptr},
      {{{"url", "http://ziru.example/x"}}, nullptr},
      {{{"url", "https://other.example/x"}}, nullptr},
      {{{"url", "file:///etc/passwd"}}, "error: Not allowed to open url file:///etc/passwd"},
      {{{"url", "ftp://ziru.example/x"}}, "error: Not allowed to open url ftp://ziru.example/x"},
      // The globs match the text as given: an upper-case scheme is not "https:".
      {{{"url", "HTTPS://ziru.example/"}}, "error: Not allowed to open url HTTPS://ziru.example/"},
      {{{"url", "https://ziru.example/x"}, {"with", "firefox"}},
       "error: Not allowed to open url https://ziru.example/x"},
      {{{"url", 42}}, "error: invalid args `url`: expected a string"},
      {json::object(), "error: invalid args `url`: expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(call(key("opener", names::kOpenerOpenUrl), c.args), c.expected);
  }
  EXPECT_EQ(shell::headless::opened_urls(*app_),
            (std::vector<std::string>{"mailto:someone@ziru.example", "tel:+15550100",
                                      "http://ziru.example/x", "https://other.example/x"}));
}

TEST_F(PageCommandsTest, RevealItemsOpensEachFolderOnce) {
  const std::string reveal = key("opener", names::kOpenerRevealItems);
  EXPECT_EQ(
      call(reveal,
           {{"paths",
             {"/home/u/my files/a.txt", "/home/u/my files/b", "/tmp/x", "/home/u/é/c", "/top"}}}),
      nullptr);
  EXPECT_EQ(shell::headless::opened_urls(*app_),
            (std::vector<std::string>{"file:///", "file:///home/u/my%20files",
                                      "file:///home/u/%C3%A9", "file:///tmp"}));

  EXPECT_EQ(call(reveal, {{"paths", {"relative/a.txt"}}}),
            "error: path is not absolute: relative/a.txt");
  EXPECT_EQ(call(reveal, {{"paths", json::array()}}),
            "error: invalid args `paths`: expected a non-empty array of strings");
  shell::headless::fail_system_calls(*app_, true);
  EXPECT_EQ(call(reveal, {{"paths", {"/tmp/x"}}}), "error: no application handles this URL");
}

TEST_F(PageCommandsTest, NotificationsAreShownAndThePermissionIsAlwaysGranted) {
  EXPECT_EQ(call(key("notification", names::kNotificationNotify), {{"title", "t"}, {"body", "b"}}),
            nullptr);
  EXPECT_EQ(call(key("notification", names::kNotificationShow), {{"title", "only a title"}}),
            nullptr);
  EXPECT_EQ(call(key("notification", names::kNotificationShowBatch),
                 {{"notifications", {{{"title", "one"}}, {{"body", "two"}}}}}),
            nullptr);
  EXPECT_EQ(call(key("notification", names::kNotificationNotify), {{"title", 1}}),
            "error: invalid args `title`: expected a string");
  const std::vector<shell::headless::ShownNotification> shown =
      shell::headless::notifications(*app_);
  ASSERT_EQ(shown.size(), 4u);
  const std::pair<std::string, std::string> expected[] = {
      {"t", "b"}, {"only a title", ""}, {"one", ""}, {"", "two"}};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].app_name, "ZIRU");
    EXPECT_EQ(std::make_pair(shown[i].title, shown[i].body), expected[i]);
  }

  const std::pair<std::string_view, json> fixed[] = {
      {names::kNotificationIsPermissionGranted, true},
      {names::kNotificationRequestPermission, "granted"},
      {names::kNotificationGetPermissionState, "granted"},
      {names::kNotificationCheckPermissions, "granted"},
      {names::kNotificationGetPending, json::array()},
      {names::kNotificationGetActive, json::array()},
      {names::kNotificationListChannels, json::array()},
      {names::kNotificationCancel, nullptr},
      {names::kNotificationRemoveActive, nullptr},
      {names::kNotificationCreateChannel, nullptr},
      {names::kNotificationDeleteChannel, nullptr},
      {names::kNotificationRegisterActionTypes, nullptr},
  };
  for (const auto& [command, expected_answer] : fixed) {
    SCOPED_TRACE(command);
    EXPECT_EQ(call(key("notification", command)), expected_answer);
  }

  shell::headless::fail_system_calls(*app_, true);
  EXPECT_EQ(call(key("notification", names::kNotificationNotify), {{"title", "t"}}),
            "error: the notification service is not reachable");
}

TEST_F(PageCommandsTest, WindowQueriesAnswerForTheCallingOrTheNamedWindow) {
  shell::headless::user_resize(*main_, {1000, 700});
  shell::headless::user_move(*main_, {40, -20});
  shell::headless::set_scale_factor(*app_, 2.0);
  shell::NewWindowResponse popup =
      shell::headless::request_new_window(*main_, ziru_test::U("https://ziru.example/pop"));
  ASSERT_TRUE(popup.window().has_value());
  const shell::Window child = *popup.window();
  shell::headless::set_focus(*app_, *main_);

  struct Case {
    std::string_view command;
    json args;
    json expected;
  };
  const Case cases[] = {
      {names::kWindowIsFocused, json::object(), true},
      {names::kWindowIsFocused, {{"label", child.label()}}, false},
      {names::kWindowIsMaximized, json::object(), false},
      {names::kWindowIsMinimized, json::object(), false},
      {names::kWindowIsVisible, json::object(), true},
      {names::kWindowIsDecorated, json::object(), true},
      {names::kWindowIsFullscreen, json::object(), false},
      {names::kWindowIsResizable, json::object(), true},
      {names::kWindowGetInnerSize, json::object(), {{"width", 1000}, {"height", 700}}},
      {names::kWindowGetOuterPosition, json::object(), {{"x", 40}, {"y", -20}}},
      {names::kWindowGetScaleFactor, json::object(), 2.0},
      {names::kWindowGetTitle, json::object(), "ZIRU"},
      {names::kWindowGetTitle, {{"label", child.label()}}, "ZIRU"},
      {names::kWindowIsVisible, {{"label", "nowhere"}}, "error: window not found"},
      {names::kWindowIsVisible, {{"label", 3}}, "error: invalid args `label`: expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(call(key("window", c.command), c.args), c.expected);
  }
  // A child window's page asks about its own window.
  EXPECT_EQ(answer(child, kServicePage, key("window", names::kWindowIsFocused), json::object()),
            false);
  // A closed window reports that it is closed.
  shell::headless::user_close(child);
  EXPECT_EQ(answer(child, kServicePage, key("window", names::kWindowGetTitle), json::object()),
            "error: the window \"" + child.label() + "\" is closed");
}

TEST_F(PageCommandsTest, BadgeCountGoesToTheLauncherAndZeroOrNullTakesItAway) {
  const std::string badge = key("window", names::kWindowSetBadgeCount);
  EXPECT_EQ(call(badge, {{"count", 5}}), nullptr);
  EXPECT_EQ(call(badge, {{"count", 0}}), nullptr);
  EXPECT_EQ(call(badge, {{"count", 12}}), nullptr);
  EXPECT_EQ(call(badge, {{"count", nullptr}}), nullptr);
  EXPECT_EQ(call(badge, {{"count", -1}}),
            "error: invalid args `count`: expected a non-negative whole number");
  EXPECT_EQ(call(badge, {{"count", "7"}}),
            "error: invalid args `count`: expected a non-negative whole number");
  EXPECT_EQ(call(badge, {{"count", 1.5}}),
            "error: invalid args `count`: expected a non-negative whole number");
  EXPECT_EQ(shell::headless::badge_counts(*app_),
            (std::vector<std::optional<std::int64_t>>{5, std::nullopt, 12, std::nullopt}));
}

TEST_F(PageCommandsTest, AppQueriesReportTheApplicationsIdentity) {
  const std::pair<std::string_view, json> cases[] = {
      {names::kAppGetName, "ZIRU"},
      {names::kAppGetVersion, ZIRU_APP_VERSION},
      {names::kAppGetIdentifier, "example.ziru.desktop"},
      {names::kAppGetShellVersion, ZIRU_APP_VERSION},
      {names::kAppGetBundleType, nullptr},
      {names::kAppSupportsMultipleWindows, true},
  };
  for (const auto& [command, expected] : cases) {
    SCOPED_TRACE(command);
    EXPECT_EQ(call(key("app", command)), expected);
  }
}

TEST_F(PageCommandsTest, PathFunctionsFollowPosixRulesOnTheTextAlone) {
  struct Case {
    std::string_view command;
    json args;
    json expected;
  };
  const Case cases[] = {
      {names::kPathBasename, {{"path", "/a/b/c.txt"}}, "c.txt"},
      {names::kPathBasename, {{"path", "/a/b/"}}, "b"},
      {names::kPathBasename, {{"path", "/"}}, ""},
      {names::kPathBasename, {{"path", "c.txt"}, {"ext", ".txt"}}, "c"},
      {names::kPathBasename, {{"path", ".txt"}, {"ext", ".txt"}}, ".txt"},
      {names::kPathDirname, {{"path", "/a/b/c.txt"}}, "/a/b"},
      {names::kPathDirname, {{"path", "/a//b/"}}, "/a"},
      {names::kPathDirname, {{"path", "/a"}}, "/"},
      {names::kPathDirname, {{"path", "/"}}, "/"},
      {names::kPathDirname, {{"path", "a"}}, "."},
      {names::kPathExtname, {{"path", "/a/b.tar.gz"}}, "gz"},
      {names::kPathExtname, {{"path", "/a/.bashrc"}}, "error: path has no extension"},
      {names::kPathExtname, {{"path", "/a.d/b"}}, "error: path has no extension"},
      {names::kPathIsAbsolute, {{"path", "/a"}}, true},
      {names::kPathIsAbsolute, {{"path", "a/b"}}, false},
      {names::kPathNormalize, {{"path", "/a/./b/../../c//d/"}}, "/c/d/"},
      {names::kPathNormalize, {{"path", "/../a"}}, "/a"},
      {names::kPathNormalize, {{"path", "../a/../../b"}}, "../../b"},
      {names::kPathNormalize, {{"path", "a/.."}}, "."},
      {names::kPathNormalize, {{"path", ""}}, "."},
      {names::kPathJoin, {{"paths", {"/a", "b/", "../c", "", "d"}}}, "/a/c/d"},
      {names::kPathJoin, {{"paths", {"a", "/b"}}}, "a/b"},
      {names::kPathJoin, {{"paths", json::array()}}, "."},
      {names::kPathJoin,
       {{"paths", {"a", 1}}},
       "error: invalid args `paths`: expected an array of strings"},
      {names::kPathBasename, json::object(), "error: invalid args `path`: expected a string"},
      // An optional member of the wrong type is refused like any other, not passed over.
      {names::kPathBasename,
       {{"path", "c.txt"}, {"ext", 5}},
       "error: invalid args `ext`: expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(call(key("path", c.command), c.args), c.expected);
  }
}

TEST_F(PageCommandsTest, OtherOriginsAreRefusedBeforeAnyHandlerRuns) {
  const std::pair<std::string, json> calls[] = {
      {key("opener", names::kOpenerOpenUrl), {{"url", "https://ziru.example/"}}},
      {key("notification", names::kNotificationNotify), {{"title", "t"}}},
      {key("window", names::kWindowSetBadgeCount), {{"count", 3}}},
      {key("app", names::kAppGetName), json::object()},
  };
  for (std::string_view url :
       {"https://other.example/", "http://ziru.example/", "https://ziru.example.other.example/"}) {
    for (const auto& [command_key, args] : calls) {
      SCOPED_TRACE(std::string(url) + " " + command_key);
      EXPECT_EQ(answer(*main_, url, command_key, args),
                "error: Command " + command_key + " not allowed by ACL");
    }
  }
  EXPECT_TRUE(shell::headless::opened_urls(*app_).empty());
  EXPECT_TRUE(shell::headless::notifications(*app_).empty());
  EXPECT_TRUE(shell::headless::badge_counts(*app_).empty());
  // Subdomains and the application's own content are the service's too.
  EXPECT_EQ(answer(*main_, "https://a.ziru.example/", key("app", names::kAppGetName), {}), "ZIRU");
  EXPECT_EQ(answer(*main_, "app://localhost/index.html", key("app", names::kAppGetName), {}),
            "ZIRU");
}

TEST_F(PageCommandsTest, WindowCapabilityFrameAndThemeQueries) {
  shell::headless::user_resize(*main_, {1000, 700});
  shell::headless::user_move(*main_, {40, -20});
  shell::NewWindowResponse popup =
      shell::headless::request_new_window(*main_, ziru_test::U("https://ziru.example/pop"));
  ASSERT_TRUE(popup.window().has_value());
  const shell::Window child = *popup.window();
  shell::headless::set_theme(child, "dark");

  struct Case {
    std::string_view command;
    json args;
    json expected;
  };
  const Case cases[] = {
      {names::kWindowGetInnerPosition, json::object(), {{"x", 40}, {"y", -20}}},
      {names::kWindowGetOuterSize, json::object(), {{"width", 1000}, {"height", 700}}},
      {names::kWindowIsAlwaysOnTop, json::object(), false},
      {names::kWindowIsClosable, json::object(), true},
      {names::kWindowIsEnabled, json::object(), true},
      {names::kWindowIsMaximizable, json::object(), true},
      {names::kWindowIsMinimizable, json::object(), true},
      {names::kWindowGetTheme, json::object(), "light"},
      {names::kWindowGetTheme, {{"label", child.label()}}, "dark"},
      {names::kWindowGetActivityName, json::object(), nullptr},
      {names::kWindowGetSceneIdentifier, json::object(), nullptr},
      {names::kWindowGetAllWindows, json::object(), {"main", child.label()}},
      {names::kWindowIsClosable, {{"label", "nowhere"}}, "error: window not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(call(key("window", c.command), c.args), c.expected);
  }

  shell::headless::user_close(child);
  EXPECT_EQ(answer(child, kServicePage, key("window", names::kWindowIsEnabled), json::object()),
            "error: the window \"" + child.label() + "\" is closed");
  EXPECT_EQ(call(key("window", names::kWindowGetAllWindows)), json({"main"}));
}

TEST_F(PageCommandsTest, MonitorsAreFoundByTheWindowsCentreOrAPoint) {
  // The first monitor is the primary one; the second is to its left and taller.
  shell::headless::set_monitors(*app_, {{0, 0, 1920, 1080}, {-1280, -200, 1280, 1400}});
  shell::headless::set_scale_factor(*app_, 1.5);
  shell::headless::user_resize(*main_, {800, 600});
  // Mostly on the left monitor: the centre (-300 + 400, 100 + 300) is on the primary one still.
  shell::headless::user_move(*main_, {-300, 100});

  const json primary = {
      {"name", nullptr},
      {"position", {{"x", 0}, {"y", 0}}},
      {"size", {{"width", 1920}, {"height", 1080}}},
      {"workArea",
       {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1080}}}}},
      {"scaleFactor", 1.5}};
  json left = primary;
  left["position"] = {{"x", -1280}, {"y", -200}};
  left["size"] = {{"width", 1280}, {"height", 1400}};
  left["workArea"] = {{"position", left["position"]}, {"size", left["size"]}};

  EXPECT_EQ(call(key("window", names::kWindowGetAvailableMonitors)), json({primary, left}));
  EXPECT_EQ(call(key("window", names::kWindowGetPrimaryMonitor)), primary);
  EXPECT_EQ(call(key("window", names::kWindowGetCurrentMonitor)), primary);
  shell::headless::user_move(*main_, {-500, 100});
  EXPECT_EQ(call(key("window", names::kWindowGetCurrentMonitor)), left);
  // Off every monitor, a window counts as on the primary one.
  shell::headless::user_move(*main_, {5000, 5000});
  EXPECT_EQ(call(key("window", names::kWindowGetCurrentMonitor)), primary);

  struct Case {
    json args;
    json expected;
  };
  const Case points[] = {
      {{{"x", 0}, {"y", 0}}, primary},
      {{{"x", 1919.5}, {"y", 1079}}, primary},
      {{{"x", 1920}, {"y", 0}}, nullptr},  // right edges belong to no monitor
      {{{"x", -1}, {"y", 1199}}, left},
      {{{"x", -0.5}, {"y", 0}}, left},
      {{{"x", -1}, {"y", 1200}}, nullptr},
      {{{"x", "1"}, {"y", 0}}, "error: invalid args `x`: expected a number"},
      {{{"x", 1}}, "error: invalid args `y`: expected a number"},
  };
  for (const Case& c : points) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(call(key("window", names::kWindowGetMonitorAtPoint), c.args), c.expected);
  }

  shell::headless::set_monitors(*app_, {});
  EXPECT_EQ(call(key("window", names::kWindowGetPrimaryMonitor)), nullptr);
  EXPECT_EQ(call(key("window", names::kWindowGetCurrentMonitor)), nullptr);
  EXPECT_EQ(call(key("window", names::kWindowGetAvailableMonitors)), json::array());

  shell::headless::set_cursor_position(*app_, {-12, 345});
  EXPECT_EQ(call(key("window", names::kWindowGetCursorPosition)), json({{"x", -12}, {"y", 345}}));
}

TEST_F(PageCommandsTest, TogglesMaximizeTheWindowAndOpenTheDeveloperTools) {
  const std::string toggle = key("window", names::kWindowInternalToggleMaximize);
  const std::string maximized = key("window", names::kWindowIsMaximized);
  EXPECT_EQ(call(toggle), nullptr);
  EXPECT_EQ(call(maximized), true);
  EXPECT_EQ(call(toggle), nullptr);
  EXPECT_EQ(call(maximized), false);

  const std::string devtools = key("webview", names::kWebviewInternalToggleDevtools);
  EXPECT_EQ(call(devtools), nullptr);
  EXPECT_TRUE(shell::headless::devtools_open(*main_));
  EXPECT_EQ(call(devtools), nullptr);
  EXPECT_FALSE(shell::headless::devtools_open(*main_));
}

TEST_F(PageCommandsTest, EachWindowHasOneWebViewFillingItsContentArea) {
  shell::headless::user_resize(*main_, {1000, 700});
  shell::NewWindowResponse popup =
      shell::headless::request_new_window(*main_, ziru_test::U("https://ziru.example/pop"));
  ASSERT_TRUE(popup.window().has_value());
  const shell::Window child = *popup.window();

  EXPECT_EQ(call(key("webview", names::kWebviewGetAllWebviews)),
            json({{{"label", "main"}, {"windowLabel", "main"}},
                  {{"label", child.label()}, {"windowLabel", child.label()}}}));
  EXPECT_EQ(call(key("webview", names::kWebviewGetPosition)), json({{"x", 0}, {"y", 0}}));
  EXPECT_EQ(call(key("webview", names::kWebviewGetSize)), json({{"width", 1000}, {"height", 700}}));
  EXPECT_EQ(call(key("webview", names::kWebviewGetSize), {{"label", child.label()}}),
            call(key("window", names::kWindowGetInnerSize), {{"label", child.label()}}));
  EXPECT_EQ(call(key("webview", names::kWebviewGetSize), {{"label", "nowhere"}}),
            "error: window not found");
}

TEST_F(PageCommandsTest, ResolveStartsFromTheCurrentFolderOrTheLastAbsoluteSegment) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    json paths;
    json expected;
  };
  const Case cases[] = {
      {{"a", "b/../c/"}, cwd + "/a/c"},
      {json::array(), cwd},
      {{"/x", "y", "/z", "w/"}, "/z/w"},
      {{"/x", "", "../.."}, "/"},
      {{"a", 2}, "error: invalid args `paths`: expected an array of strings"},
      {"a", "error: invalid args `paths`: expected an array of strings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths.dump());
    EXPECT_EQ(call(key("path", names::kPathResolve), {{"paths", c.paths}}), c.expected);
  }
}

// Sets an environment variable (or, with nullptr, removes it) until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(PageCommandsTest, ResolveDirectoryFindsTheSessionsFolders) {
  ziru_test::TempDir home;
  const std::string h = home.path().string();
  const std::string data = h + "/data", config = h + "/config";
  const ScopedEnv env[] = {
      {"HOME", h.c_str()},
      {"XDG_DATA_HOME", data.c_str()},
      {"XDG_CONFIG_HOME", config.c_str()},
      {"XDG_CACHE_HOME", "relative/is/ignored"},
      {"TMPDIR", "/var/tmp"},
      {"XDG_RUNTIME_DIR", nullptr},
  };
  ziru_test::write_text(home.path() / "config/user-dirs.dirs",
                        "# written by xdg-user-dirs-update\n"
                        "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"
                        "XDG_PICTURES_DIR=\"/srv/pictures\"\n"
                        "XDG_MUSIC_DIR=\"$HOME/\"\n"
                        "XDG_VIDEOS_DIR=\"relative\"\n");

  struct Case {
    json args;
    json expected;
  };
  const Case cases[] = {
      {{{"directory", "home"}}, h},
      {{{"directory", "Download"}}, h + "/Fetched"},
      {{{"directory", "picture"}}, "/srv/pictures"},
      {{{"directory", "desktop"}}, h + "/Desktop"},
      {{{"directory", "appData"}}, h + "/data/example.ziru.desktop"},
      {{{"directory", "appConfig"}}, h + "/config/example.ziru.desktop"},
      {{{"directory", "appCache"}}, h + "/.cache/example.ziru.desktop"},
      {{{"directory", "appLog"}}, h + "/data/example.ziru.desktop/logs"},
      {{{"directory", "temp"}}, "/var/tmp"},
      {{{"directory", "appData"}, {"path", "a/./b/"}}, h + "/data/example.ziru.desktop/a/b"},
      {{{"directory", "document"}}, "error: the session defines no XDG_DOCUMENTS_DIR"},
      // The music folder set to the home folder is switched off; a relative one is ignored.
      {{{"directory", "audio"}}, "error: the session defines no XDG_MUSIC_DIR"},
      {{{"directory", "video"}}, "error: the session defines no XDG_VIDEOS_DIR"},
      {{{"directory", "runtime"}}, "error: the session defines no XDG_RUNTIME_DIR"},
      {{{"directory", "attic"}}, "error: unknown base directory: attic"},
      {{{"directory", "home"}, {"path", "/etc"}},
       "error: invalid args `path`: expected a relative path"},
      {json::object(), "error: invalid args `directory`: expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(call(key("path", names::kPathResolveDirectory), c.args), c.expected);
  }
}

// The path module's Downloads folder is the one downloads go to, by the same rules.
TEST_F(PageCommandsTest, ResolveDirectoryGivesTheFolderDownloadsGoTo) {
  ziru_test::TempDir home;
  const std::string h = home.path().string();
  const std::string config = h + "/config";
  const ScopedEnv env[] = {{"HOME", h.c_str()}, {"XDG_CONFIG_HOME", config.c_str()}};
  const std::string resolve = key("path", names::kPathResolveDirectory);
  const json download = {{"directory", "download"}};

  // No user-dirs.dirs: Downloads in the home folder, made when missing.
  EXPECT_EQ(call(resolve, download), h + "/Downloads");
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / "Downloads"));

  // A session folder that cannot be made gives way to it too.
  ziru_test::write_text(home.path() / "a-file", "not a folder");
  ziru_test::write_text(home.path() / "config/user-dirs.dirs",
                        "XDG_DOWNLOAD_DIR=\"$HOME/a-file/Fetched\"\n");
  EXPECT_EQ(call(resolve, download), h + "/Downloads");

  // Nothing that can be written: no folder at all, never another one.
  std::filesystem::remove_all(home.path() / "Downloads");
  ziru_test::write_text(home.path() / "Downloads", "not a folder either");
  const json answer = call(resolve, download);
  EXPECT_TRUE(answer.get<std::string>().starts_with("error: no Downloads folder can be written"))
      << answer;
}

TEST_F(PageCommandsTest, EveryGrantedCommandHasAHandler) {
  const shell::acl::AccessTable& table = app_->context().access.table();
  ASSERT_FALSE(table.allowed.empty());
  for (const auto& [command_key, grants] : table.allowed) {
    EXPECT_TRUE(app_->commands().has(command_key)) << command_key << " is granted but unhandled";
  }
}

// Every "@module/command" the scripts send, which must be a command of the table.
std::set<std::string> keys_in(std::string_view script) {
  static const std::regex kKey("\"(@[a-z-]+/[a-z_]+)\"");
  std::set<std::string> keys;
  const std::string text(script);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kKey); it != std::sregex_iterator();
       ++it) {
    keys.insert((*it)[1]);
  }
  return keys;
}

bool in_table(const std::string& command_key) {
  const std::size_t slash = command_key.find('/');
  const commands::Module* module =
      commands::find_module_by_short_name(command_key.substr(1, slash - 1));
  return module != nullptr && commands::find_command(*module, command_key.substr(slash + 1));
}

TEST(PageScripts, SendOnlyKeysOfTheCommandTable) {
  std::vector<std::string_view> scripts(shell::js::page_api_scripts().begin(),
                                        shell::js::page_api_scripts().end());
  scripts.push_back(shell::js::opener_link_script());
  std::set<std::string> sent;
  for (std::string_view script : scripts) {
    EXPECT_EQ(script.find("__KEY"), std::string_view::npos) << "a placeholder was left";
    for (const std::string& k : keys_in(script)) {
      EXPECT_TRUE(in_table(k)) << k;
      sent.insert(k);
    }
  }
  // What the page-side Notification, the opener namespace and the link clicks depend on.
  for (const std::string& needed :
       {key("notification", names::kNotificationNotify), key("opener", names::kOpenerOpenUrl),
        key("window", names::kWindowSetBadgeCount), key("window", names::kWindowIsFocused)}) {
    EXPECT_TRUE(sent.contains(needed)) << needed;
  }
  EXPECT_EQ(keys_in(shell::js::opener_link_script()),
            std::set<std::string>{key("opener", names::kOpenerOpenUrl)});
}

TEST_F(ZiruAppTest, PagesGetTheCoreApiFirstThenTheFacilitiesScripts) {
  const std::span<const std::string_view> api = shell::js::page_api_scripts();
  // The core defines the global object; the other three attach to it and do nothing without it
  // (run in a JavaScript engine by tests/unit/core/page_scripts_test.cpp).
  ASSERT_EQ(api.size(), 4u);

  shell::AppHandle app = start();
  ASSERT_TRUE(app.context().page_api_scripts.has_value());
  const std::vector<shell::InitScript> scripts = shell::headless::scripts_of(window(app, "main"));
  ASSERT_GE(scripts.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(scripts[i].source, api[i]) << "script " << i;
    EXPECT_FALSE(scripts[i].main_frame_only);
  }
  // The link-click script comes from the URL opener, in every frame, and only when switched on.
  EXPECT_EQ(scripts[4].source, shell::js::opener_link_script());
  EXPECT_FALSE(scripts[4].main_frame_only);
  EXPECT_TRUE(shell::Opener({.open_links_on_click = false}).page_scripts().empty());
}

}  // namespace
