// Start-up: the context thread, the fatal paths and the assembled application.
#include <gmock/gmock.h>

#include <new>
#include <stdexcept>

#include "shell/notification.hpp"
#include "shell/opener.hpp"
#include "shell/window_state_facility.hpp"
#include "ziru/startup.hpp"
#include "ziru_test_app.hpp"

namespace {

using ::testing::HasSubstr;
using ziru_test::ZiruAppTest;

TEST(StartupThread, BuildsTheContextOnAThreadWithAnEightMebibyteStack) {
  // 8 MiB is 8 × 1024 × 1024 = 8,388,608 bytes. The thread name may be at most 15 characters.
  EXPECT_EQ(ziru_desktop::kStartupStackSize, 8'388'608u);
  EXPECT_LE(std::string_view(ziru_desktop::kStartupThreadName).size(), 15u);

  // The context built on the thread comes back through the outcome variant, which holds either the
  // context or a failure.
  ziru_desktop::StartupOutcome outcome = ziru_desktop::build_context_on_startup_thread(
      ziru::embedded_assets(), ziru_desktop::kStartupStackSize);
  ASSERT_TRUE(std::holds_alternative<shell::AppContext>(outcome));
  const auto& context = std::get<shell::AppContext>(outcome);
  EXPECT_EQ(context.package_info.version.to_string(), "0.2.0");
  EXPECT_EQ(context.config.identity.identifier, "example.ziru.desktop");
}

TEST(StartupThread, ReportsTheSystemErrorWhenTheThreadCannotStart) {
  // No system can map a stack of an exbibyte.
  ziru_desktop::StartupOutcome outcome =
      ziru_desktop::build_context_on_startup_thread(ziru::embedded_assets(), std::size_t{1} << 60);
  ASSERT_TRUE(std::holds_alternative<ziru_desktop::ThreadSpawnFailed>(outcome));
  // The failure keeps the system's text, which includes the OS error number.
  EXPECT_THAT(std::get<ziru_desktop::ThreadSpawnFailed>(outcome).description,
              HasSubstr("(os error "));
}

TEST(StartupDeathTest, FatalMessagesEndTheProcessWithStatus101) {
  // The threadsafe style runs each death test in a freshly started process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is anchored at both ends, so stderr must hold this one line and nothing else.
  EXPECT_EXIT(ziru_desktop::fatal("unable to create thread with 8MiB stack: out of memory"),
              ::testing::ExitedWithCode(101),
              "^unable to create thread with 8MiB stack: out of memory\n$");
}

// Every way the start-up thread can fail, through the calls run() makes: the thread's own report,
// then the fixed line, then status 101.
TEST(StartupDeathTest, EveryFailureOfTheStartupThreadEndsWithTheFixedLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    // The builder replaces the one run normally, so each case can throw from inside the start-up
    // thread.
    ziru_desktop::ContextBuilder build;
    const char* report;  // the thread's line, a regular expression
  };
  const Case cases[] = {
      {"a constant fails its check",
       [](shell::AssetTable) -> shell::AppContext {
         throw ziru::ContextCheckFailed("invalid version \"0.2\"");
       },
       "a result check failed: invalid version \"0\\.2\""},
      {"any standard exception",
       [](shell::AssetTable) -> shell::AppContext { throw std::out_of_range("no such asset"); },
       "no such asset"},
      {"memory runs out",
       [](shell::AssetTable) -> shell::AppContext { throw std::bad_alloc(); },
       "std::bad_alloc"},
      {"something that is no exception class",
       [](shell::AssetTable) -> shell::AppContext { throw 42; },
       "an exception of unknown type"},
  };
  for (const Case& c : cases) {
    // The trace names the case when one of the four fails.
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(ziru_desktop::context_or_stop(ziru_desktop::build_context_on_startup_thread(
                    ziru::embedded_assets(), ziru_desktop::kStartupStackSize, c.build)),
                ::testing::ExitedWithCode(101),
                std::string("^thread 'gen-ctx-create' failed: ") + c.report +
                    "\nthe generated application context ended abnormally during its creation\n$");
  }
}

TEST(StartupDeathTest, AThreadThatCannotStartStopsWithTheSystemError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ziru_desktop::context_or_stop(ziru_desktop::build_context_on_startup_thread(
                  ziru::embedded_assets(), std::size_t{1} << 60)),
              ::testing::ExitedWithCode(101),
              "^unable to create thread with 8MiB stack: [^\n]+ \\(os error [0-9]+\\)\n$");
}

TEST(StartupDeathTest, AFailedApplicationBuildStopsWithErrorWhileRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        shell::headless::fail_next_app_build(shell::Error{"cannot open display :99"});
        ziru_desktop::run();
      },
      ::testing::ExitedWithCode(101), "^error while running ZIRU: cannot open display :99\n$");
}

TEST(StartupDeathTest, AFailingMainWindowEndsTheProcessBeforeAnyMenuIsInstalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        shell::headless::fail_first_window_build(shell::Error{"no web view"});
        ziru_desktop::run();
      },
      ::testing::ExitedWithCode(101),
      "^Failed to setup app: error encountered during setup hook: no web view\n$");
}

TEST(StartupDeathTest, ARunThatStartsEndsWithStatusZeroWhenTheLastWindowCloses) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern accepts any output; only the exit status is checked.
  EXPECT_EXIT(ziru_desktop::run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ZiruAppTest, RegistersTheThreeFacilitiesInOrder) {
  shell::AppHandle app = start();
  std::vector<shell::Facility*> facilities = app.facilities();
  ASSERT_EQ(facilities.size(), 3u);
  // The casts check the type of each facility in turn: window state first, then the opener, then
  // notifications.
  auto* state = dynamic_cast<shell::WindowStateFacility*>(facilities[0]);
  auto* opener = dynamic_cast<shell::Opener*>(facilities[1]);
  ASSERT_NE(state, nullptr);
  ASSERT_NE(opener, nullptr);
  EXPECT_NE(dynamic_cast<shell::Notifications*>(facilities[2]), nullptr);
  EXPECT_EQ(state->options().filename, ".window-state.json");
  // kAll is the whole set of state flags the window-state facility can keep.
  EXPECT_EQ(state->options().state_flags, shell::WindowStateFacility::kAll);
  EXPECT_TRUE(opener->options().open_links_on_click);
}

TEST_F(ZiruAppTest, SetupOpensOnlyTheMainWindowAndInstallsTheNavigateMenu) {
  shell::AppHandle app = start();
  std::vector<shell::Window> windows = app.windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].label(), "main");
  const shell::WindowSettings& settings = shell::headless::settings_of(windows[0]);
  EXPECT_EQ(settings.url.external.href(), ziru_desktop::HOME_URL);
  ASSERT_TRUE(settings.inner_size.has_value());
  EXPECT_EQ(*settings.inner_size, (shell::LogicalSize{1360, 860}));
  ASSERT_TRUE(settings.min_inner_size.has_value());
  EXPECT_EQ(*settings.min_inner_size, (shell::LogicalSize{960, 600}));

  ASSERT_TRUE(app.menu().has_value());
  const auto& top = app.menu()->items();
  ASSERT_EQ(top.size(), 7u);
  // Navigate is the fifth of the seven top-level menus.
  EXPECT_EQ(std::get<shell::Submenu>(top[4]).label, "Navigate");
}

TEST_F(ZiruAppTest, ClosingTheLastWindowExitsWithStatusZero) {
  shell::AppHandle app = start();
  shell::headless::user_close(window(app, "main"));
  EXPECT_EQ(shell::headless::exit_status(app), 0);
  EXPECT_TRUE(app.windows().empty());
}

}  // namespace

namespace {

TEST(Context, CarriesIdentityVersionAndTheWholeCatalogue) {
  shell::AppContext context = ziru::build_context(ziru::embedded_assets());
  EXPECT_EQ(context.config.identity.product_name, "ZIRU");
  EXPECT_EQ(context.config.identity.version, "0.2.0");
  EXPECT_EQ(context.config.identity.identifier, "example.ziru.desktop");
  EXPECT_TRUE(context.config.app.windows.empty());
  const shell::Version& version = context.package_info.version;
  EXPECT_EQ(version.major, 0u);
  EXPECT_EQ(version.minor, 2u);
  EXPECT_EQ(version.patch, 0u);
  EXPECT_TRUE(version.pre.empty());
  EXPECT_TRUE(version.build.empty());
  EXPECT_EQ(context.package_info.name, "ZIRU");
  EXPECT_EQ(context.package_info.authors, "ZIRU");
  EXPECT_EQ(context.package_info.description, "ZIRU Desktop");
  EXPECT_EQ(context.package_info.package_name, "ziru-desktop");
  EXPECT_FALSE(context.app_icon.has_value());
  // The catalogue has 13 entries, and the access table allows 111.
  EXPECT_EQ(context.access.catalogue().size(), 13u);
  EXPECT_EQ(context.access.table().allowed.size(), 111u);
}

TEST(Context, TheIdentifierReversesTheServiceDomain) {
  // The domain's labels are reversed and ".desktop" is added: "app.ziru.co.in" becomes
  // "in.co.ziru.app.desktop". A single label such as "localhost" only gains the suffix.
  EXPECT_EQ(ziru::application_identifier("ziru.example"), "example.ziru.desktop");
  EXPECT_EQ(ziru::application_identifier("app.ziru.co.in"), "in.co.ziru.app.desktop");
  EXPECT_EQ(ziru::application_identifier("localhost"), "localhost.desktop");
}

}  // namespace
