// Restoring windows from saved state and keeping the state current, through a fake window that
// records every call made to it.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/window_state.hpp"

namespace shell::window_state {
namespace {

using Calls = std::vector<std::string>;

class FakeWindow : public WindowOps {
 public:
  PhysicalSize size{1360, 860};
  PhysicalPosition position{100, 50};
  bool maximized = false, minimized = false, visible = false, decorated = true;
  bool fullscreen = false, resizable = true;
  std::vector<MonitorRect> monitors{{0, 0, 1920, 1080}};
  std::string fail_on;                             // the name of the one call that fails
  std::function<void(const std::string&)> during;  // runs inside every call, as a window may
  Calls calls;

  Result<PhysicalSize> inner_size() override { return answer("inner_size", size); }
  Result<PhysicalPosition> outer_position() override { return answer("outer_position", position); }
  Result<bool> is_maximized() override { return answer("is_maximized", maximized); }
  Result<bool> is_minimized() override { return answer("is_minimized", minimized); }
  Result<bool> is_visible() override { return answer("is_visible", visible); }
  Result<bool> is_decorated() override { return answer("is_decorated", decorated); }
  Result<bool> is_fullscreen() override { return answer("is_fullscreen", fullscreen); }
  Result<bool> is_resizable() override { return answer("is_resizable", resizable); }
  Result<std::vector<MonitorRect>> available_monitors() override {
    return answer("available_monitors", monitors);
  }

  Status set_decorations(bool on) override {
    return act("set_decorations(" + flag(on) + ")", [&] { decorated = on; });
  }
  Status set_position(PhysicalPosition p) override {
    return act("set_position(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")",
               [&] { position = p; });
  }
  Status set_inner_size(PhysicalSize s) override {
    return act("set_inner_size(" + std::to_string(s.width) + "x" + std::to_string(s.height) + ")",
               [&] { size = s; });
  }
  Status maximize() override {
    return act("maximize", [&] { maximized = true; });
  }
  Status set_fullscreen(bool on) override {
    return act("set_fullscreen(" + flag(on) + ")", [&] { fullscreen = on; });
  }
  Status show() override {
    return act("show", [&] { visible = true; });
  }
  Status set_focus() override {
    return act("set_focus", [] {});
  }

  // Only the calls that change the window.
  Calls changes() const {
    Calls out;
    for (const auto& call : calls) {
      if (call.rfind("set_", 0) == 0 || call == "maximize" || call == "show") out.push_back(call);
    }
    return out;
  }

 private:
  static std::string flag(bool on) { return on ? "true" : "false"; }
  static std::string name_of(const std::string& call) { return call.substr(0, call.find('(')); }

  template <class T>
  Result<T> answer(const std::string& call, const T& value) {
    calls.push_back(call);
    if (during) during(call);
    if (fail_on == call) return make_error(call + " failed");
    return value;
  }
  template <class F>
  Status act(const std::string& call, F apply) {
    calls.push_back(call);
    if (during) during(call);
    if (fail_on == name_of(call)) return make_error(call + " failed");
    apply();
    return Status::success();
  }
};

constexpr WindowRecord kSaved{800, 600, 10, 20, 5, 6, false, true, true, false};

WindowRecord saved_with(const std::function<void(WindowRecord&)>& change) {
  WindowRecord record = kSaved;
  change(record);
  return record;
}

TEST(WindowStateRestore, AppliesSavedStateByTheRules) {
  struct Case {
    const char* name;
    WindowRecord saved;
    std::vector<MonitorRect> monitors;
    std::string fail_on;
    Calls expected;
  };
  const std::vector<MonitorRect> one{{0, 0, 1920, 1080}};
  const std::vector<MonitorRect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const Calls moved = {"set_decorations(true)",
                       "set_position(10,20)",
                       "set_inner_size(800x600)",
                       "set_fullscreen(false)",
                       "show",
                       "set_focus"};
  const Calls not_moved = {"set_decorations(true)", "set_inner_size(800x600)",
                           "set_fullscreen(false)", "show", "set_focus"};
  auto at = [](int32_t x, int32_t y, uint32_t w, uint32_t h) {
    return saved_with([=](WindowRecord& r) { r.x = x, r.y = y, r.width = w, r.height = h; });
  };
  auto place = [](int32_t x, int32_t y, uint32_t w, uint32_t h) {
    return Calls{"set_decorations(true)",
                 "set_position(" + std::to_string(x) + "," + std::to_string(y) + ")",
                 "set_inner_size(" + std::to_string(w) + "x" + std::to_string(h) + ")",
                 "set_fullscreen(false)",
                 "show",
                 "set_focus"};
  };
  auto size_only = [](uint32_t w, uint32_t h) {
    return Calls{"set_decorations(true)",
                 "set_inner_size(" + std::to_string(w) + "x" + std::to_string(h) + ")",
                 "set_fullscreen(false)", "show", "set_focus"};
  };

  const std::vector<Case> cases = {
      {"on a monitor", kSaved, one, "", moved},
      {"no corner on a monitor: size still applied", at(5000, 5000, 800, 600), one, "", not_moved},
      {"no monitors at all", kSaved, {}, "", not_moved},
      {"covers the monitor with every corner outside", at(-10, -10, 1940, 1100), one, "",
       size_only(1940, 1100)},
      {"only the bottom-right corner, on the top-left edge", at(-100, -100, 100, 100), one, "",
       place(-100, -100, 100, 100)},
      {"only the top-right corner, on the left edge", at(-100, 500, 100, 100), one, "",
       place(-100, 500, 100, 100)},
      {"top-left corner on the right edge is outside", at(1920, 0, 100, 100), one, "",
       size_only(100, 100)},
      {"top-left corner on the bottom edge is outside", at(-100, 1080, 200, 100), one, "",
       size_only(200, 100)},
      {"top-left corner at the bottom-right corner is outside", at(1920, 1080, 10, 10), one, "",
       size_only(10, 10)},
      {"on the second monitor", at(1920, 0, 100, 100), two, "", place(1920, 0, 100, 100)},
      // In 32-bit arithmetic 2000 + 4294965796 would wrap to 500, onto the monitor.
      {"right edge beyond 32 bits does not wrap", at(2000, 10, 4294965796u, 10), one, "",
       size_only(4294965796u, 10)},
      {"maximized: moved to the previous place, then maximized",
       saved_with([](WindowRecord& r) { r.maximized = true, r.prev_x = 300, r.prev_y = 200; }),
       one,
       "",
       {"set_decorations(true)", "set_position(300,200)", "set_inner_size(800x600)", "maximize",
        "set_fullscreen(false)", "show", "set_focus"}},
      {"full screen",
       saved_with([](WindowRecord& r) { r.fullscreen = true; }),
       one,
       "",
       {"set_decorations(true)", "set_position(10,20)", "set_inner_size(800x600)",
        "set_fullscreen(true)", "show", "set_focus"}},
      {"undecorated",
       saved_with([](WindowRecord& r) { r.decorated = false; }),
       one,
       "",
       {"set_decorations(false)", "set_position(10,20)", "set_inner_size(800x600)",
        "set_fullscreen(false)", "show", "set_focus"}},
      {"invisible: neither shown nor focused",
       saved_with([](WindowRecord& r) { r.visible = false; }),
       one,
       "",
       {"set_decorations(true)", "set_position(10,20)", "set_inner_size(800x600)",
        "set_fullscreen(false)"}},
      {"failing decorations end the restore",
       kSaved,
       one,
       "set_decorations",
       {"set_decorations(true)"}},
      {"failing monitor list ends the restore",
       kSaved,
       one,
       "available_monitors",
       {"set_decorations(true)"}},
      {"failing move ends the restore",
       kSaved,
       one,
       "set_position",
       {"set_decorations(true)", "set_position(10,20)"}},
      {"failing resize ends the restore",
       kSaved,
       one,
       "set_inner_size",
       {"set_decorations(true)", "set_position(10,20)", "set_inner_size(800x600)"}},
      {"failing maximize ends the restore",
       saved_with([](WindowRecord& r) { r.maximized = true; }),
       one,
       "maximize",
       {"set_decorations(true)", "set_position(5,6)", "set_inner_size(800x600)", "maximize"}},
      {"failing show: no focus",
       kSaved,
       one,
       "show",
       {"set_decorations(true)", "set_position(10,20)", "set_inner_size(800x600)",
        "set_fullscreen(false)", "show"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store({{"main", c.saved}, {"other", kSaved}});
    FakeWindow window;
    window.monitors = c.monitors;
    window.fail_on = c.fail_on;
    store.restore("main", window);
    EXPECT_EQ(window.changes(), c.expected);
    // Restoring reads the window but writes nothing back: the saved record stays as it was.
    EXPECT_EQ(store.snapshot(), (Table{{"main", c.saved}, {"other", kSaved}}));
  }
}

TEST(WindowStateRestore, RecordsTheCurrentStateWhenNothingIsSaved) {
  struct Case {
    const char* name;
    Table initial;
    std::string fail_on;
    Calls expected_calls;
    WindowRecord expected;
  };
  const Calls reads = {"inner_size", "outer_position", "is_maximized",
                       "is_visible", "is_decorated",   "is_fullscreen"};
  auto then = [](Calls calls, std::initializer_list<std::string> more) {
    calls.insert(calls.end(), more);
    return calls;
  };
  const WindowRecord current{1360, 860, 100, 50, 0, 0, false, false, true, false};
  const std::vector<Case> cases = {
      {"no record", {}, "", then(reads, {"show", "set_focus"}), current},
      {"a default record counts as none",
       {{"main", WindowRecord{}}},
       "",
       then(reads, {"show", "set_focus"}),
       current},
      {"a saved record with prev only is no default record",
       {{"main", saved_with([](WindowRecord& r) { r = WindowRecord{}, r.prev_x = 1; })}},
       "",
       {"set_decorations(true)", "available_monitors", "set_position(0,0)", "set_inner_size(0x0)",
        "set_fullscreen(false)", "show", "set_focus"},
       saved_with([](WindowRecord& r) { r = WindowRecord{}, r.prev_x = 1; })},
      {"a failing read stores the default record",
       {},
       "is_visible",
       {"inner_size", "outer_position", "is_maximized", "is_visible"},
       WindowRecord{}},
      {"a failing show leaves the record stored", {}, "show", then(reads, {"show"}), current},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store(c.initial);
    FakeWindow window;
    window.fail_on = c.fail_on;
    store.restore("main", window);
    EXPECT_EQ(window.calls, c.expected_calls);
    EXPECT_EQ(store.snapshot(), (Table{{"main", c.expected}}));
  }
}

TEST(WindowStateRestore, IgnoresUpdatesTheWindowReportsWhileRestoring) {
  Store store({{"main", kSaved}});
  FakeWindow window;
  // A window system may report the resize and the move from inside the calls that cause them.
  window.during = [&](const std::string& call) {
    if (call.rfind("set_inner_size", 0) == 0) store.on_resized("main", window, {1, 1});
    if (call.rfind("set_position", 0) == 0) store.on_moved("main", window, {1, 1});
  };
  store.restore("main", window);
  EXPECT_EQ(store.snapshot().at("main"), kSaved);

  window.during = nullptr;
  store.on_moved("main", window, {30, 40});
  EXPECT_EQ(store.snapshot().at("main").x, 30) << "updates resume after the restore";
}

TEST(WindowStateUpdates, ResizeKeepsOnlyNormalSizes) {
  struct Case {
    const char* name;
    bool minimized, maximized, decorated, resizable;
    std::string fail_on;
    bool updated;
  };
  const std::vector<Case> cases = {
      {"normal window", false, false, true, true, "", true},
      {"minimized", true, false, true, true, "", false},
      {"maximized", false, true, true, true, "", false},
      {"maximized without a frame counts as not maximized", false, true, false, true, "", true},
      {"maximized but not resizable counts as not maximized", false, true, true, false, "", true},
      {"minimized state unreadable", false, false, true, true, "is_minimized", false},
      {"maximized state unreadable", false, false, true, true, "is_maximized", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store({{"main", kSaved}});
    FakeWindow window;
    window.minimized = c.minimized;
    window.maximized = c.maximized;
    window.decorated = c.decorated;
    window.resizable = c.resizable;
    window.fail_on = c.fail_on;
    store.on_resized("main", window, {1024, 768});
    WindowRecord expected = kSaved;
    if (c.updated) expected.width = 1024, expected.height = 768;
    EXPECT_EQ(store.snapshot().at("main"), expected);
  }
}

TEST(WindowStateUpdates, MoveKeepsThePreviousPlace) {
  Store store({{"main", kSaved}});
  FakeWindow window;
  store.on_moved("main", window, {30, 40});
  store.on_moved("main", window, {-50, 60});
  WindowRecord expected = kSaved;
  expected.prev_x = 30, expected.prev_y = 40, expected.x = -50, expected.y = 60;
  EXPECT_EQ(store.snapshot().at("main"), expected);

  // A maximized window's moves count: they are how prev_* learns where it stood before.
  window.maximized = true;
  store.on_moved("main", window, {0, 0});
  EXPECT_EQ(store.snapshot().at("main").prev_x, -50);

  window.minimized = true;
  store.on_moved("main", window, {-32000, -32000});
  EXPECT_EQ(store.snapshot().at("main").x, 0) << "a minimized window's moves are ignored";
}

TEST(WindowStateUpdates, CloseRequestRefreshesTheRecord) {
  struct Case {
    const char* name;
    bool maximized, minimized;
    PhysicalSize size;
    std::string fail_on;
    WindowRecord expected;
  };
  // The window differs from kSaved in every member but prev_*.
  auto refreshed = [](std::function<void(WindowRecord&)> change) {
    WindowRecord r{1360, 860, 100, 50, 5, 6, false, false, false, true};
    change(r);
    return r;
  };
  const std::vector<Case> cases = {
      {"normal window: everything but prev",
       false,
       false,
       {1360, 860},
       "",
       refreshed([](WindowRecord&) {})},
      {"maximized: flags only", true, false, {1360, 860}, "", refreshed([](WindowRecord& r) {
         r.maximized = true, r.width = 800, r.height = 600, r.x = 10, r.y = 20;
       })},
      {"minimized: flags only", false, true, {1360, 860}, "", refreshed([](WindowRecord& r) {
         r.width = 800, r.height = 600, r.x = 10, r.y = 20;
       })},
      {"zero width: size kept, place taken",
       false,
       false,
       {0, 860},
       "",
       refreshed([](WindowRecord& r) { r.width = 800, r.height = 600; })},
      {"zero height: size kept, place taken",
       false,
       false,
       {1360, 0},
       "",
       refreshed([](WindowRecord& r) { r.width = 800, r.height = 600; })},
      {"unreadable state: record unchanged", false, false, {1360, 860}, "is_fullscreen", kSaved},
      {"unreadable position: record unchanged",
       false,
       false,
       {1360, 860},
       "outer_position",
       kSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store({{"main", kSaved}});
    FakeWindow window;
    window.maximized = c.maximized;
    window.minimized = c.minimized;
    window.size = c.size;
    window.decorated = false;
    window.fullscreen = true;
    window.fail_on = c.fail_on;
    store.on_close_requested("main", window);
    EXPECT_EQ(store.snapshot().at("main"), c.expected);
  }
}

TEST(WindowStateSave, RefreshesLiveWindowsAndKeepsEveryRecord) {
  const WindowRecord gone{640, 480, 1, 2, 3, 4, false, true, true, false};
  Store store({{"main", kSaved}, {"ziru-7", gone}});
  FakeWindow main_window;
  auto live = [&](const std::string& label) -> WindowOps* {
    return label == "main" ? &main_window : nullptr;
  };
  auto table = store.refresh_all(live);
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(*table, (Table{{"main", {1360, 860, 100, 50, 5, 6, false, false, true, false}},
                           {"ziru-7", gone}}));
  EXPECT_EQ(store.snapshot(), *table);

  main_window.fail_on = "is_visible";
  auto failed = store.refresh_all(live);
  ASSERT_FALSE(failed.ok()) << "the save stops when a window's state cannot be read";
  EXPECT_NE(failed.error().message.find("main"), std::string::npos) << failed.error().message;
}

// A saved record that differs from the default in every member but prev_*.
constexpr WindowRecord kEverything{800, 600, 10, 20, 5, 6, true, false, false, true};

TEST(WindowStateKinds, OnlyTheAskedKindsAreRestored) {
  struct Case {
    const char* name;
    std::uint32_t kinds;
    Calls expected;
  };
  const std::vector<Case> cases = {
      {"size", kSize, {"set_inner_size(800x600)", "show", "set_focus"}},
      {"position, without maximized: the place itself", kPosition,
       {"set_position(10,20)", "show", "set_focus"}},
      {"position and maximized: the place before", kPosition | kMaximized,
       {"set_position(5,6)", "maximize", "show", "set_focus"}},
      {"maximized", kMaximized, {"maximize", "show", "set_focus"}},
      {"visible: saved hidden, so neither shown nor focused", kVisible, {}},
      {"decorations", kDecorations, {"set_decorations(false)", "show", "set_focus"}},
      {"full screen", kFullscreen, {"set_fullscreen(true)", "show", "set_focus"}},
      {"all",
       kAllKinds,
       {"set_decorations(false)", "set_position(5,6)", "set_inner_size(800x600)", "maximize",
        "set_fullscreen(true)"}},
      {"none: nothing saved counts, nothing read", 0, {"show", "set_focus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store({{"main", kEverything}}, c.kinds);
    FakeWindow window;
    store.restore("main", window);
    EXPECT_EQ(window.changes(), c.expected);
    EXPECT_EQ(store.snapshot().at("main"), kEverything);
  }

  // A record whose asked kinds hold their defaults counts as nothing saved: the window's own
  // state of those kinds is recorded, and the other members stay as they were.
  Store store({{"main", saved_with([](WindowRecord& r) { r.width = 0, r.height = 0; })}}, kSize);
  FakeWindow window;
  store.restore("main", window);
  EXPECT_EQ(window.calls, (Calls{"inner_size", "show", "set_focus"})) << "only the size is read";
  EXPECT_EQ(store.snapshot().at("main"),
            saved_with([](WindowRecord& r) { r.width = 1360, r.height = 860; }));
}

TEST(WindowStateKinds, OnlyTheAskedKindsAreSaved) {
  struct Case {
    const char* name;
    std::uint32_t kinds;
    WindowRecord expected;
  };
  // The window differs from kEverything in every member.
  const std::vector<Case> cases = {
      {"size", kSize, {1000, 700, 10, 20, 5, 6, true, false, false, true}},
      {"position", kPosition, {800, 600, 300, 400, 10, 20, true, false, false, true}},
      {"maximized", kMaximized, {800, 600, 10, 20, 5, 6, false, false, false, true}},
      {"visible", kVisible, {800, 600, 10, 20, 5, 6, true, true, false, true}},
      {"decorations", kDecorations, {800, 600, 10, 20, 5, 6, true, false, true, true}},
      {"full screen", kFullscreen, {800, 600, 10, 20, 5, 6, true, false, false, false}},
      {"none", 0, kEverything},
      {"all", kAllKinds, {1000, 700, 300, 400, 10, 20, false, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store({{"main", kEverything}}, c.kinds);
    FakeWindow window;
    window.size = {1000, 700};
    window.position = {300, 400};
    window.visible = true;
    store.on_resized("main", window, window.size);
    store.on_moved("main", window, window.position);
    store.on_close_requested("main", window);
    auto table = store.refresh_all([&](const std::string&) { return &window; });
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table->at("main"), c.expected);
  }
}

TEST(WindowStateStore, UpdatesFromManyThreadsAreNotLost) {
  Store store;
  constexpr int kThreads = 4, kMoves = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&store, t] {
      FakeWindow window;
      const std::string label = "ziru-" + std::to_string(t);
      for (int i = 1; i <= kMoves; ++i) {
        store.on_moved(label, window, {i, -i});
        (void)store.snapshot();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const Table table = store.snapshot();
  ASSERT_EQ(table.size(), static_cast<size_t>(kThreads));
  for (const auto& [label, record] : table) {
    EXPECT_EQ(record.x, kMoves) << label;
    EXPECT_EQ(record.prev_x, kMoves - 1) << label;
  }
}

}  // namespace
}  // namespace shell::window_state
