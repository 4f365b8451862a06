// Proposed download destinations: the folder they go to, hostile names stay inside it, existing
// files are never overwritten.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "shell/download_naming.hpp"
#include "temp_files.hpp"

namespace {

TEST(DownloadName, SuggestedNamesAreReducedToAPlainFileName) {
  struct Case {
    std::string suggested;
    std::string expected;
  };
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"a/b", "b"},
      {"..\\..\\win.ini", "win.ini"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {"dir/", "download"},
      {"na\nme\t.txt", "name.txt"},
      {std::string("bell\x07\x7f", 6), "bell"},
      {"\x01\x02", "download"},
      {"r\xC3\xA9sum\xC3\xA9 (final).pdf", "r\xC3\xA9sum\xC3\xA9 (final).pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::sanitize_download_name(c.suggested), c.expected) << c.suggested;
  }
}

TEST(DownloadPath, NumbersTheNameUntilNothingIsInTheWay) {
  std::set<std::filesystem::path> taken;
  auto exists = [&](const std::filesystem::path& p) { return taken.count(p) > 0; };
  const std::filesystem::path folder = "/home/u/Downloads";

  EXPECT_EQ(shell::unique_download_path(folder, "report.tar.gz", exists),
            folder / "report.tar.gz");
  taken.insert(folder / "report.tar.gz");
  EXPECT_EQ(shell::unique_download_path(folder, "report.tar.gz", exists),
            folder / "report (1).tar.gz");
  taken.insert(folder / "report (1).tar.gz");
  EXPECT_EQ(shell::unique_download_path(folder, "report.tar.gz", exists),
            folder / "report (2).tar.gz");

  taken.insert(folder / "README");
  EXPECT_EQ(shell::unique_download_path(folder, "README", exists), folder / "README (1)");
  taken.insert(folder / ".bashrc");
  EXPECT_EQ(shell::unique_download_path(folder, ".bashrc", exists), folder / " (1).bashrc");
}

TEST(DownloadFolder, IsTheSessionsFolderElseDownloadsInTheHomeFolder) {
  ziru_test::TempDir scratch;
  const std::filesystem::path t = scratch.path();
  std::filesystem::create_directories(t / "home");
  std::filesystem::create_directories(t / "Fetched");
  ziru_test::write_text(t / "a-file", "not a folder");

  struct Case {
    const char* name;
    std::optional<std::filesystem::path> session, home;
    std::optional<std::filesystem::path> expected;  // nullopt: no folder, an error
  };
  const Case cases[] = {
      {"the session's folder", t / "Fetched", t / "home", t / "Fetched"},
      {"the session's folder, made when missing", t / "new/Fetched", t / "home",
       t / "new/Fetched"},
      {"no session folder: Downloads in the home folder, made", std::nullopt, t / "home",
       t / "home/Downloads"},
      {"the home folder itself switches the session's folder off", t / "home/", t / "home",
       t / "home/Downloads"},
      {"a session folder that cannot be made", t / "a-file/Fetched", t / "home",
       t / "home/Downloads"},
      {"a relative session folder", std::filesystem::path("Fetched"), t / "home",
       t / "home/Downloads"},
      {"neither can be made", t / "a-file/Fetched", t / "a-file", std::nullopt},
      {"a session folder that is a file, and no home", t / "a-file", std::nullopt, std::nullopt},
      {"nothing known", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(t / "new");
    std::filesystem::remove_all(t / "home/Downloads");
    shell::Result<std::filesystem::path> folder = shell::choose_download_folder(c.session, c.home);
    if (!c.expected) {
      ASSERT_FALSE(folder.ok()) << folder.value();
      EXPECT_NE(folder.error().message.find("Downloads folder"), std::string::npos)
          << folder.error().message;
      continue;
    }
    ASSERT_TRUE(folder.ok()) << folder.error().message;
    EXPECT_EQ(folder.value(), *c.expected);
    EXPECT_TRUE(std::filesystem::is_directory(*c.expected));
  }
}

}  // namespace
