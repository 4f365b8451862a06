#include "facilities/notification_listeners.hpp"

#include <algorithm>
#include <utility>

#include "commands/shell_commands.hpp"

namespace shell::detail {

std::uint64_t NotificationListeners::add(std::string event, const Window& window,
                                         std::int64_t callback) {
  std::lock_guard lock(mutex_);
  drop_gone();
  const std::uint64_t number = next_number_++;
  listeners_.push_back({number, std::move(event), PageRef::current(window), callback});
  return number;
}

void NotificationListeners::raise(std::string_view event, const nlohmann::json& payload) {
  std::vector<Listener> reached;
  {
    std::lock_guard lock(mutex_);
    drop_gone();
    for (const Listener& listener : listeners_) {
      if (listener.event == event) reached.push_back(listener);
    }
  }
  // Calls run outside the lock: a page may answer by registering another listener.
  for (const Listener& listener : reached)
    run_page_callback(listener.page.window, listener.callback, payload);
}

void NotificationListeners::drop_gone() {
  std::erase_if(listeners_, [](const Listener& listener) { return listener.page.gone(); });
}

}  // namespace shell::detail
