// Every page call gets an answer: refused by the grant, not found, or its handler's result.
#include "ziru_test_app.hpp"

namespace {

using ziru_test::ZiruAppTest;

TEST_F(ZiruAppTest, PageCallsAreCheckedThenRoutedToTheirHandler) {
  shell::AppHandle app = start();
  shell::Window main = window(app, "main");
  app.commands().add("@app/get_name", [](const shell::Invocation& call) -> shell::Result<nlohmann::json> {
    return nlohmann::json(call.app.context().package_info.name + " from " + std::string(call.url));
  });

  struct Case {
    const char* url;
    const char* key;
    const char* expected;  // the result's text, or the error's
    bool ok;
  };
  const Case cases[] = {
      {"https://ziru.example/inbox", "@app/get_name", "ZIRU from https://ziru.example/inbox", true},
      {"https://other.example/", "@app/get_name", "Command @app/get_name not allowed by ACL", false},
      {"https://ziru.example/", "@window/set_size", "Command @window/set_size not allowed by ACL",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " " + c.key);
    shell::Result<nlohmann::json> answer = shell::headless::invoke(main, c.url, c.key, {});
    ASSERT_EQ(answer.ok(), c.ok);
    EXPECT_EQ(c.ok ? answer->get<std::string>() : answer.error().message, c.expected);
  }

  // The application handles every command it grants; a router that lacks one says so.
  const shell::CommandRouter empty;
  shell::Result<nlohmann::json> unhandled =
      empty.invoke(app, main, "https://ziru.example/", "https://ziru.example/", 1, "@app/get_name",
                   nlohmann::json::object());
  ASSERT_FALSE(unhandled.ok());
  EXPECT_EQ(unhandled.error().message, "Command @app/get_name not found");
}

}  // namespace
