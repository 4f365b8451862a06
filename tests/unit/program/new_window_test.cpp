// Pop-ups: which open in the application, how children are numbered and sized.
#include "shell/opener.hpp"
#include "ziru_test_app.hpp"

namespace {

using Kind = shell::NewWindowResponse::Kind;
using ziru_test::U;
using ziru_test::ZiruAppTest;

struct InAppCase {
  const char* name;
  const char* url;
  bool in_app;
};

class OpensInApp : public ::testing::TestWithParam<InAppCase> {};

TEST_P(OpensInApp, FollowsTheParsedSchemeAndHost) {
  EXPECT_EQ(ziru_desktop::opens_in_app(U(GetParam().url)), GetParam().in_app) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpensInApp,
    ::testing::Values(
        InAppCase{"service_domain", "https://ziru.example/any/path?q#f", true},
        InAppCase{"subdomain", "https://app.ziru.example/", true},
        InAppCase{"deep_subdomain", "https://a.b.ziru.example/x", true},
        InAppCase{"explicit_port", "https://ziru.example:8443/", true},
        InAppCase{"credentials", "https://user:pass@ziru.example/", true},
        InAppCase{"capitals", "HTTPS://ZIRU.EXAMPLE/", true},
        InAppCase{"http", "http://ziru.example/", false},
        InAppCase{"suffix_without_dot", "https://evilziru.example/", false},
        InAppCase{"final_dot", "https://ziru.example./", false},
        InAppCase{"about_blank", "about:blank", true},
        InAppCase{"about_srcdoc", "about:srcdoc", true},
        InAppCase{"blob", "blob:https://other.example/1234", true},
        InAppCase{"data", "data:text/html,<p>hi</p>", true},
        InAppCase{"mailto", "mailto:someone@ziru.example", false},
        InAppCase{"tel", "tel:+911234567890", false},
        InAppCase{"other_domain", "https://other.example/", false},
        InAppCase{"service_as_path", "https://other.example/ziru.example", false},
        InAppCase{"wss", "wss://ziru.example/", false},
        InAppCase{"file", "file:///ziru.example", false},
        InAppCase{"javascript", "javascript:alert(1)", false}),
    [](const auto& info) { return std::string(info.param.name); });

class NewWindowTest : public ZiruAppTest {};

TEST_F(NewWindowTest, ChildrenAreNumberedAcrossWindowsAndFailuresUseUpTheirNumber) {
  shell::AppHandle app = start();
  const std::uint32_t base = ziru_desktop::WINDOWS.load();
  auto label = [&](std::uint32_t offset) { return "ziru-" + std::to_string(base + offset); };

  shell::NewWindowResponse first =
      shell::headless::request_new_window(window(app, "main"), U("https://ziru.example/a"));
  ASSERT_EQ(first.kind(), Kind::Create);
  EXPECT_EQ(first.window()->label(), label(1));

  // A child's own pop-up takes the next number.
  shell::NewWindowResponse second =
      shell::headless::request_new_window(*first.window(), U("https://b.ziru.example/"));
  ASSERT_EQ(second.kind(), Kind::Create);
  EXPECT_EQ(second.window()->label(), label(2));

  shell::headless::fail_next_window_build(app, shell::Error{"no web view"});
  EXPECT_EQ(shell::headless::request_new_window(window(app, "main"), U("about:blank")).kind(),
            Kind::Deny);
  shell::NewWindowResponse after =
      shell::headless::request_new_window(window(app, "main"), U("about:blank"));
  ASSERT_EQ(after.kind(), Kind::Create);
  EXPECT_EQ(after.window()->label(), label(4));
  EXPECT_TRUE(shell::headless::opened_urls(app).empty());
}

TEST_F(NewWindowTest, ARequestedSizeNeverSurvivesButARequestedPositionDoes) {
  shell::AppHandle app = start();
  shell::NewWindowFeatures features;
  features.size = shell::LogicalSize{400, 300};
  features.position = shell::LogicalPosition{120, 80};
  shell::NewWindowResponse response = shell::headless::request_new_window(
      window(app, "main"), U("https://ziru.example/popup"), features);
  ASSERT_EQ(response.kind(), Kind::Create);
  const shell::WindowSettings& settings = shell::headless::settings_of(*response.window());
  EXPECT_EQ(settings.inner_size, (shell::LogicalSize{1100, 780}));
  EXPECT_EQ(settings.position, (shell::LogicalPosition{120, 80}));
  EXPECT_FALSE(settings.min_inner_size.has_value());
  EXPECT_EQ(settings.url.external.href(), "about:blank");
  EXPECT_EQ(response.window()->inner_size().value(), (shell::PhysicalSize{1100, 780}));
}

TEST_F(NewWindowTest, OtherURLsGoWholeToTheSystemAndNothingOpens) {
  shell::AppHandle app = start();
  const std::uint32_t before = ziru_desktop::WINDOWS.load();
  for (const char* url : {"https://other.example/page?x=1#top", "http://ziru.example/",
                          "mailto:help@ziru.example?subject=Hi"}) {
    EXPECT_EQ(shell::headless::request_new_window(window(app, "main"), U(url)).kind(), Kind::Deny);
  }
  EXPECT_EQ(shell::headless::opened_urls(app),
            (std::vector<std::string>{"https://other.example/page?x=1#top", "http://ziru.example/",
                                      "mailto:help@ziru.example?subject=Hi"}));
  EXPECT_EQ(ziru_desktop::WINDOWS.load(), before) << "refused requests take no number";
  EXPECT_EQ(app.windows().size(), 1u);

  shell::headless::fail_system_calls(app, true);
  EXPECT_EQ(shell::headless::request_new_window(window(app, "main"), U("https://x.example/")).kind(),
            Kind::Deny);
}

TEST_F(NewWindowTest, ScriptURLsNeverReachTheSystem) {
  shell::AppHandle app = start();
  // However a page writes it, the parser reads the same scheme.
  for (const char* url : {"javascript:alert(1)", "JavaScript:alert(1)", "  javascript:void(0)",
                          "\x01java\tscript:alert(1)", "JAVASCRIPT://%0Aalert(1)"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(shell::headless::request_new_window(window(app, "main"), U(url)).kind(), Kind::Deny);
  }
  // The URL opener refuses them too, also as text that the parser gives up on.
  const auto* opener = app.facility<shell::Opener>();
  ASSERT_NE(opener, nullptr);
  for (const char* text :
       {"JavaScript:alert(1)", "\x01 java\nscript:alert(1)", "javascript://[::1/alert(1)"}) {
    SCOPED_TRACE(text);
    const shell::Status opened = opener->open_url(text);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message, std::string("Not allowed to open url ") + text);
  }
  // The same request with another scheme still goes to the system.
  EXPECT_EQ(
      shell::headless::request_new_window(window(app, "main"), U("mailto:a@ziru.example")).kind(),
      Kind::Deny);
  EXPECT_EQ(shell::headless::opened_urls(app), (std::vector<std::string>{"mailto:a@ziru.example"}));
  EXPECT_EQ(app.windows().size(), 1u);
}

TEST_F(NewWindowTest, TheChildCounterWrapsAfterTheLargestUnsignedThirtyTwoBitNumber) {
  shell::AppHandle app = start();
  const std::uint32_t saved = ziru_desktop::WINDOWS.load();
  ziru_desktop::WINDOWS.store(4'294'967'294u);
  std::vector<std::string> labels;
  for (int i = 0; i < 3; ++i) {
    shell::NewWindowResponse child =
        shell::headless::request_new_window(window(app, "main"), U("https://ziru.example/w"));
    ASSERT_EQ(child.kind(), Kind::Create);
    labels.push_back(child.window()->label());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"ziru-4294967295", "ziru-0", "ziru-1"}));
  ziru_desktop::WINDOWS.store(saved);
  static_assert(std::is_same_v<decltype(ziru_desktop::WINDOWS)::value_type, std::uint32_t>);
}

}  // namespace
