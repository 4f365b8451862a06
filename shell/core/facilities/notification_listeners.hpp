// The pages' listeners of the notification module: a page's document registers a callback for an
// event by name and the facility calls it back in that document, and only there, when the event
// happens.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "commands/shell_commands.hpp"
#include "shell/window.hpp"

namespace shell::detail {

class NotificationListeners : public std::enable_shared_from_this<NotificationListeners> {
 public:
  // A notification that a page showed has been handed to the desktop.
  static constexpr std::string_view kReceived = "notification";
  // The user chose one of a notification's actions. Desktop notifications are shown without
  // actions here, so nothing raises it; pages may still listen for it.
  static constexpr std::string_view kActionPerformed = "actionPerformed";

  // Returns the listener's number, unique within the run.
  std::uint64_t add(std::string event, PageCallback page);

  // Calls every listener of `event` in its own document with `payload`; listeners whose window
  // has closed, or whose document is gone, are dropped.
  void raise(std::string_view event, const nlohmann::json& payload);

 private:
  struct Listener {
    std::uint64_t number;
    std::string event;
    PageCallback page;
  };
  void forget(const PageCallback& gone);

  std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_number_ = 1;
};

}  // namespace shell::detail
