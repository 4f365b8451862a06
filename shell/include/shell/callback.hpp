// A move-only callable: handlers own what they capture (a download map, an application handle),
// which std::function cannot hold because it demands copyable targets.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace shell {

template <class Signature>
class Callback;

template <class R, class... Args>
class Callback<R(Args...)> {
 public:
  Callback() = default;
  Callback(std::nullptr_t) {}  // NOLINT: implicit like std::function

  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Callback> &&
                                              std::is_invocable_r_v<R, F&, Args...>>>
  Callback(F&& f)  // NOLINT: implicit like std::function
      : target_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}

  Callback(Callback&&) noexcept = default;
  Callback& operator=(Callback&&) noexcept = default;

  explicit operator bool() const { return target_ != nullptr; }

  // Callable through a const reference: handlers are called from the shell's const records, and
  // whatever state they mutate is theirs to guard (atomics, a mutex).
  R operator()(Args... args) const { return target_->call(std::forward<Args>(args)...); }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual R call(Args... args) = 0;
  };
  template <class F>
  struct Model final : Concept {
    explicit Model(F f) : fn(std::move(f)) {}
    R call(Args... args) override { return fn(std::forward<Args>(args)...); }
    F fn;
  };
  std::unique_ptr<Concept> target_;
};

}  // namespace shell
