// Where the window-state file lives, and reading and replacing it.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "shell/window_state.hpp"

namespace shell::window_state {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = ".window-state.json";

std::optional<fs::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  // XDG base directories given as relative paths are invalid and must be ignored.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<fs::path> home_folder() {
  if (auto home = absolute_from_env("HOME")) return home;

  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    if (buffer.size() >= (1u << 20)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return fs::path(found->pw_dir);
}

Error system_error(std::string what, const fs::path& path, int code) {
  return make_error(std::move(what) + " " + path.string() + ": " +
                    std::system_category().message(code));
}

// Owns a file descriptor.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // close(2) can report a failed write-back, so its result counts where data was written.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Closes a descriptor and removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!kept_) ::unlink(path_.c_str());
  }

  UniqueFd& fd() { return fd_; }
  const fs::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  UniqueFd fd_;
  fs::path path_;
  bool kept_ = false;
};

// A new file beside `target`, with a name no other writer (thread or process) picks.
Result<int> create_beside(const fs::path& target, fs::path& created) {
  static std::atomic<unsigned> counter{0};
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  int error = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    created = folder / (target.filename().string() + ".tmp-" + std::to_string(getpid()) + "-" +
                        std::to_string(counter.fetch_add(1)) + "-" + std::to_string(stamp));
    // 0666 before the umask, as for any file the user creates.
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    error = errno;
    if (error != EEXIST) break;
  }
  return system_error("cannot create a temporary file for", target, error);
}

void refuse(const fs::path& path, const std::string& reason) {
  std::fprintf(stderr, "not reading the window state from %s: %s\n", path.c_str(), reason.c_str());
  std::fflush(stderr);
}

// The process id in a temporary file's name after its "tmp-" (pid-counter-stamp, as
// create_beside makes it); nullopt for a name we did not make.
std::optional<pid_t> temporary_writer(std::string_view suffix) {
  pid_t pid = 0;
  int parts = 0;
  std::size_t digits = 0;
  for (std::size_t i = 0; i <= suffix.size(); ++i) {
    if (i == suffix.size() || suffix[i] == '-') {
      if (digits == 0) return std::nullopt;
      ++parts;
      digits = 0;
      continue;
    }
    if (suffix[i] < '0' || suffix[i] > '9') return std::nullopt;
    if (parts == 0) {
      if (pid > 100000000) return std::nullopt;
      pid = pid * 10 + (suffix[i] - '0');
    }
    ++digits;
  }
  if (parts != 3 || pid <= 0) return std::nullopt;
  return pid;
}

Status write_all(int fd, std::string_view text, const fs::path& path) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error("cannot write", path, errno);
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return Status::success();
}

// Makes the rename itself durable. Some file systems cannot sync a folder; the file is in place
// by then, so a failure here is not worth reporting.
void sync_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

std::optional<fs::path> file_path(std::string_view app_identifier) {
  if (app_identifier.empty() || app_identifier == "." || app_identifier == ".." ||
      app_identifier.find('/') != std::string_view::npos ||
      app_identifier.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<fs::path> state_home = absolute_from_env("XDG_STATE_HOME");
  if (!state_home) {
    auto home = home_folder();
    if (!home) return std::nullopt;
    state_home = *home / ".local" / "state";
  }
  return *state_home / std::string(app_identifier) / kFileName;
}

Table read_file(const fs::path& path) {
  // POSIX calls rather than a stream: libstdc++ streams throw when the path is a folder. Without
  // O_NONBLOCK, opening a named pipe would wait for a writer that never comes.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return {};
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return {};
  if (S_ISDIR(status.st_mode)) return {};
  if (!S_ISREG(status.st_mode)) {
    refuse(path, "it is not a regular file");
    return {};
  }
  if (static_cast<std::uintmax_t>(status.st_size) > kMaxFileSize) {
    refuse(path, "it is larger than " + std::to_string(kMaxFileSize) + " bytes");
    return {};
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    // A file that grows while it is read is held to the same bound.
    if (text.size() + static_cast<std::size_t>(n) > kMaxFileSize) {
      refuse(path, "it is larger than " + std::to_string(kMaxFileSize) + " bytes");
      return {};
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return parse(text).value_or(Table{});
}

void remove_stale_temporaries(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string prefix = path.filename().string() + ".tmp-";
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::optional<pid_t> writer = temporary_writer(std::string_view(name).substr(prefix.size()));
    if (!writer) continue;
    // A save in progress, in this process or in another instance.
    if (*writer == getpid() || ::kill(*writer, 0) == 0 || errno == EPERM) continue;
    struct stat status {};
    if (::lstat(entry.path().c_str(), &status) != 0) continue;
    if (!S_ISREG(status.st_mode) || status.st_uid != getuid()) continue;
    ::unlink(entry.path().c_str());
  }
}

Status write_file(const fs::path& path, const Table& table) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return make_error("cannot create the folder " + folder.string() + ": " + ec.message());

  fs::path temporary_path;
  auto fd = create_beside(path, temporary_path);
  if (!fd.ok()) return fd.error();
  TemporaryFile temporary(*fd, temporary_path);

  if (Status written = write_all(temporary.fd().get(), serialize(table), temporary.path());
      !written) {
    return written;
  }
  if (::fsync(temporary.fd().get()) != 0)
    return system_error("cannot sync", temporary.path(), errno);
  if (temporary.fd().close() != 0) return system_error("cannot close", temporary.path(), errno);
  if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
    return system_error("cannot replace", path, errno);
  }
  temporary.keep();
  sync_folder(folder);
  return Status::success();
}

}  // namespace shell::window_state
