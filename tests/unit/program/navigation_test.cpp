// Navigations: four schemes go to the system, everything else goes ahead in the window.
#include "ziru_test_app.hpp"

namespace {

using ziru_test::U;
using ziru_test::ZiruAppTest;

struct NavigationCase {
  const char* name;
  const char* url;
  bool goes_ahead;
  const char* handed_over;  // what reaches the system, or nullptr
};

class NavigationTest : public ZiruAppTest, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(NavigationTest, DivertsOnlyTheFourSchemes) {
  shell::AppHandle app = start();
  const NavigationCase& c = GetParam();
  for (const char* label : {"main", "child"}) {
    SCOPED_TRACE(label);
    shell::Window target = window(app, "main");
    if (std::string_view(label) == "child") {
      target = *shell::headless::request_new_window(target, U("https://ziru.example/c")).window();
    }
    const std::string was_at = target.url().value().href();
    const std::size_t before = shell::headless::opened_urls(app).size();
    // Through the window's own navigation handler, as its web view asks it.
    EXPECT_EQ(shell::headless::request_navigation(target, U(c.url)), c.goes_ahead);
    EXPECT_EQ(target.url().value().href(), c.goes_ahead ? U(c.url).href() : was_at);
    std::vector<std::string> opened = shell::headless::opened_urls(app);
    if (c.handed_over) {
      ASSERT_EQ(opened.size(), before + 1);
      EXPECT_EQ(opened.back(), c.handed_over);
    } else {
      EXPECT_EQ(opened.size(), before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NavigationTest,
    ::testing::Values(
        NavigationCase{"tel", "tel:+91-98765-43210", false, "tel:+91-98765-43210"},
        NavigationCase{"tel_capitals", "TEL:12345", false, "tel:12345"},
        NavigationCase{"upi", "upi://pay?pa=shop@bank&am=10", false, "upi://pay?pa=shop@bank&am=10"},
        NavigationCase{"whatsapp", "whatsapp://send?text=hi", false, "whatsapp://send?text=hi"},
        NavigationCase{"mailto_query_fragment", "mailto:a@ziru.example?subject=Hi#x", false,
                       "mailto:a@ziru.example?subject=Hi#x"},
        NavigationCase{"sms", "sms:12345", true, nullptr},
        NavigationCase{"http_any_host", "http://other.example/", true, nullptr},
        NavigationCase{"https_any_host", "https://other.example/page", true, nullptr},
        NavigationCase{"service", "https://ziru.example/home", true, nullptr},
        NavigationCase{"about", "about:blank", true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZiruAppTest, AFailingHandOffStillCancelsTheNavigation) {
  shell::AppHandle app = start();
  shell::headless::fail_system_calls(app, true);
  EXPECT_FALSE(ziru_desktop::handle_navigation(app, U("tel:123")));
  EXPECT_TRUE(shell::headless::opened_urls(app).empty());
}

TEST_F(ZiruAppTest, EveryWindowAsksItsOwnNavigationHandler) {
  shell::AppHandle app = start();
  shell::Window main = window(app, "main");
  EXPECT_FALSE(shell::headless::request_navigation(main, U("whatsapp://send?phone=1")));
  EXPECT_EQ(main.url().value().href(), ziru_desktop::HOME_URL) << "the page stays where it was";
  EXPECT_TRUE(shell::headless::request_navigation(main, U("https://other.example/")));
  EXPECT_EQ(main.url().value().href(), "https://other.example/");
}

}  // namespace
