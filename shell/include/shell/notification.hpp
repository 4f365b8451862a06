// Desktop notifications with a title and a body, shown without waiting for their delivery.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/facility.hpp"

namespace shell {

class Notifications;
namespace detail {
class NotificationListeners;
}

class NotificationBuilder {
 public:
  explicit NotificationBuilder(const Notifications& owner) : owner_(&owner) {}
  NotificationBuilder& title(std::string title);
  NotificationBuilder& body(std::string body);
  // Returns at once; the notification is delivered in the background.
  Status show() const;

 private:
  const Notifications* owner_;
  std::string title_;
  std::string body_;
};

class Notifications final : public Facility {
 public:
  std::string_view name() const override { return "notification"; }
  Status initialize(const AppHandle& app) override;

  NotificationBuilder builder() const { return NotificationBuilder(*this); }
  Status show(std::string_view title, std::string_view body) const;

 private:
  std::weak_ptr<detail::AppState> app_;
  // Pages' listeners for what happens to the notifications they show.
  std::shared_ptr<detail::NotificationListeners> listeners_;
};

}  // namespace shell
