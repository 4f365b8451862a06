#include "detail/window_impl.hpp"

namespace shell::detail {

WindowImpl::~WindowImpl() {
  if (page_menu_) page_menu_->remove_change_listener(page_menu_listener_);
}

Result<std::shared_ptr<PageMenuSource>> WindowImpl::set_page_menu(
    std::shared_ptr<PageMenuSource> menu) {
  std::optional<Menu> shown;
  if (menu) shown = menu->snapshot();
  if (Status status = show_own_menu_impl(shown); !status) return status.error();
  std::shared_ptr<PageMenuSource> previous = std::move(page_menu_);
  if (previous) previous->remove_change_listener(page_menu_listener_);
  page_menu_ = std::move(menu);
  if (page_menu_) {
    const std::weak_ptr<WindowImpl> weak = weak_from_this();
    const PageMenuSource* source = page_menu_.get();
    page_menu_listener_ = page_menu_->add_change_listener([weak, source] {
      std::shared_ptr<WindowImpl> self = weak.lock();
      if (!self || !self->is_open() || self->page_menu_.get() != source) return;
      // A menu bar that cannot be rebuilt keeps showing what it showed.
      (void)self->show_own_menu_impl(self->page_menu_->snapshot());
    });
  }
  return previous;
}

}  // namespace shell::detail
