// Proposed download destinations: hostile names stay inside the folder, existing files are never
// overwritten.
#include <gtest/gtest.h>

#include <set>

#include "shell/download_naming.hpp"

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

}  // namespace
