// What the shell keeps for pages under numeric ids (images now; menus and tray icons use the same
// table). Ids are unique within a run and never handed out twice, so a stale id held by a page can
// only ever miss, never reach a newer object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace shell::detail {

using ResourceId = std::uint64_t;

// The base of everything the table owns; the concrete kind is found again with get<T>().
class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);

  // The resource under `id` when it is a T; nullptr when there is none or it is of another kind.
  template <class T>
  std::shared_ptr<T> get(ResourceId id) const {
    return std::dynamic_pointer_cast<T>(find(id));
  }

  // Drops the table's hold on the resource; false when there was none under `id`.
  bool close(ResourceId id);

 private:
  std::shared_ptr<Resource> find(ResourceId id) const;

  mutable std::mutex mutex_;
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
  // Starts at 1: pages treat 0 as "no resource".
  ResourceId next_id_ = 1;
};

}  // namespace shell::detail
