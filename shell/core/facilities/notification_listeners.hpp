// The pages' listeners of the notification module: a page registers a callback for an event by
// name and the facility calls it back in that page when the event happens.
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "detail/page_ref.hpp"
#include "shell/window.hpp"

namespace shell::detail {

class NotificationListeners {
 public:
  // A notification that a page showed has been handed to the desktop.
  static constexpr std::string_view kReceived = "notification";
  // The user chose one of a notification's actions. Desktop notifications are shown without
  // actions here, so nothing raises it; pages may still listen for it.
  static constexpr std::string_view kActionPerformed = "actionPerformed";

  // Returns the listener's number, unique within the run.
  std::uint64_t add(std::string event, const Window& window, std::int64_t callback);

  // Calls every listener of `event` in its page with `payload`; listeners whose page has gone
  // (its window closed or shows another document) are dropped.
  void raise(std::string_view event, const nlohmann::json& payload);

 private:
  void drop_gone();  // with the mutex held

  struct Listener {
    std::uint64_t number;
    std::string event;
    PageRef page;
    std::int64_t callback;
  };

  std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_number_ = 1;
};

}  // namespace shell::detail
