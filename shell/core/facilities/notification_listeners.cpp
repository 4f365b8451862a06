#include "facilities/notification_listeners.hpp"

#include <algorithm>
#include <utility>

namespace shell::detail {

std::uint64_t NotificationListeners::add(std::string event, PageCallback page) {
  std::lock_guard lock(mutex_);
  const std::uint64_t number = next_number_++;
  listeners_.push_back({number, std::move(event), std::move(page)});
  return number;
}

void NotificationListeners::raise(std::string_view event, const nlohmann::json& payload) {
  std::vector<Listener> reached;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_,
                  [](const Listener& listener) { return !listener.page.window.is_open(); });
    for (const Listener& listener : listeners_) {
      if (listener.event == event) reached.push_back(listener);
    }
  }
  // Calls run outside the lock: a page may answer by registering another listener.
  std::weak_ptr<NotificationListeners> weak = weak_from_this();
  for (const Listener& listener : reached) {
    call_page_callback(listener.page, payload, [weak, page = listener.page] {
      if (std::shared_ptr<NotificationListeners> self = weak.lock()) self->forget(page);
    });
  }
}

void NotificationListeners::forget(const PageCallback& gone) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& listener) {
    return listener.page.belongs_to(gone.window, gone.document);
  });
}

}  // namespace shell::detail
