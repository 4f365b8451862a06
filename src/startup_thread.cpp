#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "ziru/context.hpp"
#include "ziru/startup.hpp"

namespace ziru_desktop {
namespace {

struct Payload {
  shell::AssetTable assets;
  ContextBuilder build;
  std::optional<shell::AppContext> context;
};

// The thread's own report; the main thread adds its line and ends the process.
void report_failure(const std::string& what) {
  std::fprintf(stderr, "thread '%s' failed: %s\n", kStartupThreadName, what.c_str());
  std::fflush(stderr);
}

void* startup_thread_main(void* raw) {
  auto* payload = static_cast<Payload*>(raw);
  pthread_setname_np(pthread_self(), kStartupThreadName);
  // Nothing may leave the thread's function: an exception there would abort the whole process
  // instead of ending it with the start-up failure's line and status.
  try {
    payload->context.emplace(payload->build(std::move(payload->assets)));
  } catch (const ziru::ContextCheckFailed& failure) {
    report_failure(std::string("a result check failed: ") + failure.what());
  } catch (const std::exception& failure) {
    report_failure(failure.what());
  } catch (...) {
    report_failure("an exception of unknown type");
  }
  return nullptr;
}

std::string describe_os_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

StartupOutcome build_context_on_startup_thread(shell::AssetTable assets, std::size_t stack_size,
                                               ContextBuilder build) {
  Payload payload{std::move(assets), build, std::nullopt};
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

shell::AppContext context_or_stop(StartupOutcome outcome) {
  if (auto* failed = std::get_if<ThreadSpawnFailed>(&outcome)) {
    fatal("unable to create thread with 8MiB stack: " + failed->description);
  }
  if (std::holds_alternative<ContextCreationAborted>(outcome)) {
    fatal("the generated application context ended abnormally during its creation");
  }
  return std::move(std::get<shell::AppContext>(outcome));
}

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace ziru_desktop
