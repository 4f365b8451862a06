#include "detail/resource_table.hpp"

#include <utility>

namespace shell::detail {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  const ResourceId id = next_id_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

bool ResourceTable::close(ResourceId id) {
  std::shared_ptr<Resource> dropped;
  {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(id);
    if (it == resources_.end()) return false;
    dropped = std::move(it->second);
    resources_.erase(it);
  }
  // `dropped` goes out of scope here, outside the lock: a resource's destructor may call back
  // into the table.
  return true;
}

std::shared_ptr<Resource> ResourceTable::find(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto it = resources_.find(id);
  return it == resources_.end() ? nullptr : it->second;
}

}  // namespace shell::detail
