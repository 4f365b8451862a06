// Download notifications: the name of the file as saved, the two texts, one map per window.
#include "ziru_test_app.hpp"

namespace {

using ziru_test::U;
using ziru_test::ZiruAppTest;
using Shown = shell::headless::ShownNotification;

struct NameCase {
  const char* name;
  std::string path;  // bytes
  std::optional<std::string> expected;  // nullopt: no path at all
};

class DownloadName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DownloadName, IsTheLastComponentDecodedLossily) {
  const NameCase& c = GetParam();
  std::optional<std::filesystem::path> path;
  if (c.expected || !c.path.empty()) path = std::filesystem::path(c.path);
  EXPECT_EQ(ziru_desktop::download_display_name(path), c.expected.value_or("File"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadName,
    ::testing::Values(
        NameCase{"plain", "/home/u/Downloads/report.pdf", "report.pdf"},
        NameCase{"numbered", "/home/u/Downloads/report (1).tar.gz", "report (1).tar.gz"},
        NameCase{"no_extension", "/home/u/Downloads/README (2)", "README (2)"},
        NameCase{"invalid_utf8", "/d/bad\xff\xfe.txt", "bad\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
        NameCase{"truncated_sequence", "/d/caf\xC3", "caf\xEF\xBF\xBD"},
        NameCase{"valid_utf8", "/d/r\xC3\xA9sum\xC3\xA9.pdf", "r\xC3\xA9sum\xC3\xA9.pdf"},
        NameCase{"trailing_slash", "/d/folder/", "folder"},
        NameCase{"empty_path", "", "File"},
        NameCase{"root", "/", "File"},
        NameCase{"dot_dot", "/home/u/..", "File"},
        NameCase{"no_path", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class DownloadTest : public ZiruAppTest {
 protected:
  static bool requested(const shell::Window& window, std::string_view url,
                        std::filesystem::path destination) {
    std::filesystem::path proposed = destination;
    const bool go = shell::headless::download_requested(window, U(url), proposed);
    EXPECT_EQ(proposed, destination) << "the destination is never changed";
    return go;
  }
};

TEST_F(DownloadTest, SuccessAndFailureNameTheFileAsSaved) {
  shell::AppHandle app = start();
  shell::Window main = window(app, "main");
  EXPECT_TRUE(requested(main, "https://ziru.example/r.tgz", "/dl/report (1).tar.gz"));
  shell::headless::download_finished(main, U("https://ziru.example/r.tgz"), std::nullopt, true);
  EXPECT_TRUE(requested(main, "https://ziru.example/p", "/dl/report.pdf"));
  shell::headless::download_finished(main, U("https://ziru.example/p"), std::nullopt, false);

  std::vector<Shown> shown = shell::headless::notifications(app);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Download complete");
  EXPECT_EQ(shown[0].body, "report (1).tar.gz is in your Downloads folder.");
  EXPECT_EQ(shown[1].title, "Download failed");
  EXPECT_EQ(shown[1].body, "report.pdf could not be saved.");
}

TEST_F(DownloadTest, TheSecondDownloadOfOneURLReplacesTheFirstsEntry) {
  shell::AppHandle app = start();
  shell::Window main = window(app, "main");
  const char* url = "https://ziru.example/file.zip";
  requested(main, url, "/dl/file.zip");
  requested(main, url, "/dl/file (1).zip");
  shell::headless::download_finished(main, U(url), std::nullopt, true);
  shell::headless::download_finished(main, U(url), std::nullopt, true);
  std::vector<Shown> shown = shell::headless::notifications(app);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].body, "file (1).zip is in your Downloads folder.");
  EXPECT_EQ(shown[1].body, "File is in your Downloads folder.");
}

TEST_F(DownloadTest, EachWindowKeepsItsOwnMap) {
  shell::AppHandle app = start();
  shell::Window main = window(app, "main");
  shell::Window child =
      *shell::headless::request_new_window(main, U("https://ziru.example/c")).window();
  const char* url = "https://ziru.example/same";
  requested(child, url, "/dl/child.bin");
  // The main window never recorded this URL.
  shell::headless::download_finished(main, U(url), std::nullopt, true);
  requested(main, url, "/dl/main.bin");
  shell::headless::download_finished(child, U(url), std::nullopt, true);
  shell::headless::download_finished(main, U(url), std::nullopt, false);
  std::vector<Shown> shown = shell::headless::notifications(app);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].body, "File is in your Downloads folder.");
  EXPECT_EQ(shown[1].body, "child.bin is in your Downloads folder.");
  EXPECT_EQ(shown[2].body, "main.bin could not be saved.");
}

TEST_F(DownloadTest, AFailureBeforeADestinationWasChosenSaysFile) {
  shell::AppHandle app = start();
  shell::headless::download_finished(window(app, "main"), U("https://ziru.example/x"),
                                     std::nullopt, false);
  std::vector<Shown> shown = shell::headless::notifications(app);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].body, "File could not be saved.");
}

TEST_F(DownloadTest, APathInTheFinishedEventIsUsedAndTheMapLeftAlone) {
  shell::AppHandle app = start();
  shell::Window main = window(app, "main");
  requested(main, "https://ziru.example/a", "/dl/recorded.txt");
  shell::headless::download_finished(main, U("https://ziru.example/a"),
                                     std::filesystem::path("/dl/reported.txt"), true);
  shell::headless::download_finished(main, U("https://ziru.example/a"), std::nullopt, true);
  std::vector<Shown> shown = shell::headless::notifications(app);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].body, "reported.txt is in your Downloads folder.");
  EXPECT_EQ(shown[1].body, "recorded.txt is in your Downloads folder.");
}

TEST_F(DownloadTest, AFailingNotificationIsDropped) {
  shell::AppHandle app = start();
  shell::headless::fail_system_calls(app, true);
  std::filesystem::path destination = "/dl/x";
  EXPECT_TRUE(shell::headless::download_requested(window(app, "main"), U("https://ziru.example/x"),
                                                  destination));
  shell::headless::download_finished(window(app, "main"), U("https://ziru.example/x"),
                                     std::nullopt, true);
  EXPECT_TRUE(shell::headless::notifications(app).empty());
}

}  // namespace
