// What a page's own scripts report about a permission: the grant's answer for the asking page,
// decided by the web process from the part of the grant the window hands it.
#include "shell/page_grant.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/authority.hpp"
#include "ziru/access_grant.hpp"
#include "ziru/permission_catalogue.hpp"

namespace {

using shell::acl::PageGrant;

TEST(PageGrantTest, AnswersAsTheAccessCheckForEveryKindOfPage) {
  auto table = ziru::build_access_table("ziru.example");
  ASSERT_TRUE(table.ok()) << table.error().message;
  const shell::PermissionAuthority authority(ziru::build_permission_catalogue(),
                                             std::move(table).value());
  const std::vector<std::string> keys = {"@notification/notify", "@window/set_size"};
  // Handed over as text, as the window gives it to the web processes.
  shell::Result<PageGrant> grant =
      PageGrant::parse(nlohmann::json::parse(PageGrant::describe(authority.table(), keys).dump()));
  ASSERT_TRUE(grant.ok()) << grant.error().message;

  const char* const urls[] = {
      "https://ziru.example/",
      "https://ziru.example/inbox?x=1#y",
      "https://a.b.ziru.example/",
      "http://ziru.example/",
      "https://other.example/",
      "https://ziru.example.other.example/",
      "https://notziru.example/",
      "app://localhost/index.html",
      "app://elsewhere/index.html",
      "about:blank",
      "about:srcdoc",
      "blob:https://ziru.example/0b1c",
      "data:text/html,x",
      "",
  };
  for (const std::string& key : keys) {
    for (const char* url : urls) {
      SCOPED_TRACE(key + " from " + url);
      const bool checked = authority.check(key, shell::CommandOrigin{"main", "main", url, url}).ok();
      EXPECT_EQ(grant->allows(key, url), checked);
    }
  }
  // The granted key does pass somewhere, the refused one nowhere: the table above means both.
  EXPECT_TRUE(grant->allows("@notification/notify", "https://ziru.example/"));
  EXPECT_FALSE(grant->allows("@window/set_size", "https://ziru.example/"));
  // A key that was not handed over is never allowed.
  EXPECT_FALSE(grant->allows("@app/get_name", "https://ziru.example/"));
}

TEST(PageGrantTest, RefusesADescriptionItCannotRead) {
  const char* const texts[] = {
      R"([])",
      R"({"allowed": {}})",
      R"({"allowed": [], "denied": {}})",
      R"({"allowed": {"k": "https://x.example"}, "denied": {}})",
      R"({"allowed": {"k": [3]}, "denied": {}})",
      R"({"allowed": {"k": ["https://[broken"]}, "denied": {}})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(PageGrant::parse(nlohmann::json::parse(text)).ok());
  }
}

}  // namespace
