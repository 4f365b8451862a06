#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "ziru/context.hpp"
#include "ziru/startup.hpp"

namespace ziru_desktop {
namespace {

struct Payload {
  shell::AssetTable assets;
  std::optional<shell::AppContext> context;
};

void* startup_thread_main(void* raw) {
  auto* payload = static_cast<Payload*>(raw);
  pthread_setname_np(pthread_self(), kStartupThreadName);
  try {
    payload->context.emplace(ziru::build_context(std::move(payload->assets)));
  } catch (const ziru::ContextCheckFailed& failure) {
    // The thread's own report; the main thread adds its line and ends the process.
    std::fprintf(stderr, "thread '%s' failed: a result check failed: %s\n", kStartupThreadName,
                 failure.what());
    std::fflush(stderr);
  }
  return nullptr;
}

std::string describe_os_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

StartupOutcome build_context_on_startup_thread(shell::AssetTable assets, std::size_t stack_size) {
  Payload payload{assets, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Set explicitly, so that no environment default applies.
  if (int error = pthread_attr_setstacksize(&attributes, stack_size); error != 0) {
    pthread_attr_destroy(&attributes);
    return ThreadSpawnFailed{describe_os_error(error)};
  }
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, startup_thread_main, &payload);
  pthread_attr_destroy(&attributes);
  if (error != 0) return ThreadSpawnFailed{describe_os_error(error)};
  pthread_join(thread, nullptr);
  if (!payload.context) return ContextCreationAborted{};
  return std::move(*payload.context);
}

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace ziru_desktop
