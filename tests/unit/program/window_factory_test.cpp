// Every window gets the same title, user agent, page global and handlers.
#include "ziru_test_app.hpp"

namespace {

using ziru_test::U;
using ziru_test::ZiruAppTest;

constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/18.0 Safari/605.1.15 ZIRUDesktop/0.2.0";
constexpr std::string_view kPageGlobal =
    "window.__ZIRU_DESKTOP__ = Object.freeze({ version: '0.2.0', platform: 'macos' });";

TEST(WindowIdentity, UserAgentAndPageGlobalAreExactly) {
  EXPECT_EQ(ziru_desktop::user_agent(), kUserAgent);
  EXPECT_EQ(ziru_desktop::user_agent().size(), 135u);
  EXPECT_EQ(ziru_desktop::page_global_script(), kPageGlobal);
  EXPECT_EQ(ziru_desktop::page_global_script().size(), 81u);
}

TEST_F(ZiruAppTest, MainAndChildWindowsShareTitleUserAgentAndOneMainFrameScript) {
  shell::AppHandle app = start();
  shell::Window main = window(app, "main");
  shell::NewWindowResponse response =
      shell::headless::request_new_window(main, U("https://ziru.example/popup"));
  ASSERT_EQ(response.kind(), shell::NewWindowResponse::Kind::Create);

  for (const shell::Window& each : app.windows()) {
    SCOPED_TRACE(each.label());
    const shell::WindowSettings& settings = shell::headless::settings_of(each);
    EXPECT_EQ(settings.title, "ZIRU");
    EXPECT_EQ(settings.user_agent, std::optional<std::string>(kUserAgent));
    ASSERT_EQ(settings.init_scripts.size(), 1u);
    EXPECT_EQ(settings.init_scripts[0].source, kPageGlobal);
    EXPECT_TRUE(settings.init_scripts[0].main_frame_only);
    shell::headless::InstalledHandlers handlers = shell::headless::handlers_of(each);
    EXPECT_TRUE(handlers.new_window);
    EXPECT_TRUE(handlers.navigation);
    EXPECT_TRUE(handlers.download);
  }
}

TEST_F(ZiruAppTest, TheFactoryReturnsAnUnbuiltBuilderThatCanBeDropped) {
  shell::AppHandle app = start();
  {
    shell::WindowBuilder builder =
        ziru_desktop::ziru_window(app, "ziru-dropped", shell::WebviewUrl::remote(U("about:blank")));
    EXPECT_EQ(builder.settings().label, "ziru-dropped");
  }
  EXPECT_FALSE(app.get_window("ziru-dropped").has_value());
}

TEST_F(ZiruAppTest, ALabelInUseCannotBeBuiltTwice) {
  shell::AppHandle app = start();
  shell::Result<shell::Window> duplicate =
      ziru_desktop::ziru_window(app, "main", shell::WebviewUrl::remote(U("about:blank"))).build();
  ASSERT_FALSE(duplicate.ok());
  EXPECT_NE(duplicate.error().message.find("main"), std::string::npos);
}

}  // namespace
