// The window-state file on disk: its place, reading it, and replacing it without ever leaving a
// truncated file behind.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/window_state.hpp"

namespace shell::window_state {
namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "window-state-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const Table kTable = {{"main", {2720, 1720, 10, 20, 0, 0, false, true, true, false}},
                      {"ziru-1", {800, 600, -5, 7, 1, 2, true, true, false, false}}};

TEST(WindowStateFilePath, FollowsTheXdgStateFolder) {
  struct Case {
    const char* name;
    const char* xdg_state_home;
    const char* home;
    std::optional<fs::path> expected;
  };
  const std::vector<Case> cases = {
      {"XDG_STATE_HOME set", "/xdg/state", "/home/user",
       "/xdg/state/example.ziru.desktop/.window-state.json"},
      {"XDG_STATE_HOME unset", nullptr, "/home/user",
       "/home/user/.local/state/example.ziru.desktop/.window-state.json"},
      {"XDG_STATE_HOME empty", "", "/home/user",
       "/home/user/.local/state/example.ziru.desktop/.window-state.json"},
      {"XDG_STATE_HOME relative is ignored", "state", "/home/user",
       "/home/user/.local/state/example.ziru.desktop/.window-state.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv xdg("XDG_STATE_HOME", c.xdg_state_home);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(file_path("example.ziru.desktop"), c.expected);
  }
}

TEST(WindowStateFilePath, FallsBackToThePasswordDatabaseForHome) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  const fs::path expected =
      fs::path(entry->pw_dir) / ".local/state/example.ziru.desktop/.window-state.json";
  ScopedEnv xdg("XDG_STATE_HOME", nullptr);
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    SCOPED_TRACE(home == nullptr ? "HOME unset" : home);
    ScopedEnv scoped_home("HOME", home);
    EXPECT_EQ(file_path("example.ziru.desktop"), expected);
  }
}

TEST(WindowStateFilePath, RejectsIdentifiersThatAreNotOneFolderName) {
  ScopedEnv xdg("XDG_STATE_HOME", "/xdg/state");
  for (const char* id : {"", ".", "..", "a/b", "/abs"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(file_path(id), std::nullopt);
  }
}

TEST(WindowStateReadFile, EmptyTableUnlessTheFileIsWellFormed) {
  TempDir dir;
  const fs::path file = dir.path() / ".window-state.json";
  EXPECT_TRUE(read_file(file).empty()) << "missing";
  EXPECT_TRUE(read_file(dir.path()).empty()) << "a folder";
  put(file, "{\"main\": {\"width\": 1}}");
  EXPECT_TRUE(read_file(file).empty()) << "malformed";
  put(file, serialize(kTable));
  EXPECT_EQ(read_file(file), kTable);
}

TEST(WindowStateReadFile, ReadsOnlyRegularFilesWithinTheBoundAndNeverBlocks) {
  TempDir dir;
  const fs::path file = dir.path() / ".window-state.json";
  const fs::path regular = dir.path() / "elsewhere.json";
  put(regular, serialize(kTable));
  struct Case {
    const char* what;
    std::function<void()> make;
    bool read;  // false: refused, an empty table
  };
  const std::vector<Case> cases = {
      {"a link to a regular file", [&] { fs::create_symlink(regular, file); }, true},
      // Opening it for reading would wait for a writer that never comes.
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, false},
      // Reading it would never end.
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, false},
      {"one byte over the bound",
       [&] {
         put(file, serialize(kTable));
         fs::resize_file(file, kMaxFileSize + 1);  // sparse: no real megabytes written
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file);
    c.make();
    EXPECT_EQ(read_file(file).empty(), !c.read);
  }
}

TEST(WindowStateStaleTemporaries, RemovesOnlyOursOfProcessesThatEnded) {
  TempDir dir;
  const fs::path file = dir.path() / ".window-state.json";
  // A process id that no process has now: a child that has been waited for.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const std::string gone = std::to_string(ended);
  const std::string running = std::to_string(::getpid());

  put(file, serialize(kTable));
  put(dir.path() / (".window-state.json.tmp-" + gone + "-0-17"), "{");
  const std::vector<std::string> kept = {
      ".window-state.json.tmp-" + running + "-3-17",  // this process may be saving now
      ".window-state.json.tmp-" + gone + "-0",         // not a name a save makes
      ".window-state.json.tmp-" + gone + "-0-17-x",
      ".window-state.json.tmp-notours",
      "other.json.tmp-" + gone + "-0-17",
      "notes.tmp",
  };
  for (const std::string& name : kept) put(dir.path() / name, "{");
  // A folder with a save's name is not a file a save left.
  const std::string folder = ".window-state.json.tmp-" + gone + "-1-17";
  fs::create_directory(dir.path() / folder);

  remove_stale_temporaries(file);
  std::vector<std::string> expected = kept;
  expected.push_back(folder);
  expected.push_back(".window-state.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected);
  EXPECT_EQ(read_file(file), kTable);
}

TEST(WindowStateWriteFile, CreatesTheFolderAndLeavesOnlyTheFile) {
  TempDir dir;
  const fs::path folder = dir.path() / "state" / "example.ziru.desktop";
  const fs::path file = folder / ".window-state.json";
  const mode_t old_mask = ::umask(022);
  Status written = write_file(file, kTable);
  ::umask(old_mask);
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(contents(file), serialize(kTable));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{".window-state.json"});
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "the umask applies, as for any new file";

  ASSERT_TRUE(write_file(file, {}).ok());
  EXPECT_EQ(contents(file), "{}");
}

TEST(WindowStateWriteFile, ReplacesTheOldFileInsteadOfRewritingIt) {
  TempDir dir;
  const fs::path file = dir.path() / ".window-state.json";
  put(file, "old");
  // A second name for the old file: rewriting in place would change what it shows too.
  fs::create_hard_link(file, dir.path() / "old-link");
  ASSERT_TRUE(write_file(file, kTable).ok());
  EXPECT_EQ(contents(file), serialize(kTable));
  EXPECT_EQ(contents(dir.path() / "old-link"), "old");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".window-state.json", "old-link"}));
}

TEST(WindowStateWriteFile, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  const fs::path file = dir.path() / ".window-state.json";
  const std::string old_text = serialize({{"main", {1, 2, 3, 4, 5, 6, false, true, true, false}}});
  put(file, old_text);

  // A file size limit stands in for a full disk: the write stops part way with EFBIG.
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Status written = write_file(file, kTable);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().message.find("cannot write"), std::string::npos)
      << written.error().message;
  EXPECT_EQ(contents(file), old_text);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{".window-state.json"})
      << "the temporary file is removed";
}

TEST(WindowStateWriteFile, ReportsFoldersThatCannotBeMadeOrReplaced) {
  TempDir dir;
  // The folder's place is taken by a file.
  put(dir.path() / "blocker", "not a folder");
  Status under_file = write_file(dir.path() / "blocker" / "app" / ".window-state.json", kTable);
  EXPECT_FALSE(under_file.ok());
  EXPECT_EQ(contents(dir.path() / "blocker"), "not a folder");

  // The file's place is taken by a non-empty folder: the rename fails after the temporary file
  // was written, and the temporary file is removed.
  fs::create_directories(dir.path() / "app" / ".window-state.json" / "inside");
  Status over_folder = write_file(dir.path() / "app" / ".window-state.json", kTable);
  EXPECT_FALSE(over_folder.ok());
  EXPECT_NE(over_folder.error().message.find("cannot replace"), std::string::npos)
      << over_folder.error().message;
  EXPECT_EQ(names_in(dir.path() / "app"), std::vector<std::string>{".window-state.json"});
}

}  // namespace
}  // namespace shell::window_state
