// Saved geometry across launches, through the facility that run() registers.
#include "shell/window_state.hpp"
#include "shell/window_state_facility.hpp"
#include "ziru_test_app.hpp"

namespace {

using ziru_test::read_text;
using ziru_test::write_text;
using ziru_test::ZiruAppTest;
namespace ws = shell::window_state;

class WindowStateTest : public ZiruAppTest {
 protected:
  ws::Table saved() {
    std::optional<ws::Table> table = ws::parse(read_text(state_file()));
    EXPECT_TRUE(table.has_value()) << read_text(state_file());
    return table.value_or(ws::Table{});
  }
};

TEST_F(WindowStateTest, FirstLaunchRecordsTheMainWindowInPhysicalPixelsAtExit) {
  shell::AppHandle app = start();
  EXPECT_FALSE(std::filesystem::exists(state_file())) << "closing or building never writes";
  shell::headless::user_close(window(app, "main"));
  ws::Table table = saved();
  ASSERT_EQ(table.count("main"), 1u);
  EXPECT_EQ(table["main"].width, 1360u);
  EXPECT_EQ(table["main"].height, 860u);
}

TEST_F(WindowStateTest, AScaleFactorOfTwoDoublesTheRecordedSize) {
  // The scale must be known before the main window is built, so run the setup hook by hand.
  shell::AppBuilder builder = ziru_desktop::app_builder();
  builder.setup(nullptr);
  shell::Result<shell::AppHandle> app =
      shell::headless::start(std::move(builder), ziru::build_context(ziru::embedded_assets()));
  ASSERT_TRUE(app.ok());
  shell::headless::set_scale_factor(*app, 2.0);
  ASSERT_TRUE(ziru_desktop::setup_app(*app).ok());
  shell::headless::user_quit(*app);
  EXPECT_EQ(saved()["main"].width, 2720u);
  EXPECT_EQ(saved()["main"].height, 1720u);
}

TEST_F(WindowStateTest, ASavedRecordWinsOverTheSetupSizeAndKeepsOtherLabels) {
  write_text(state_file(), R"({
  "main": {"width": 1000, "height": 700, "x": 40, "y": 50, "prev_x": 0, "prev_y": 0,
           "maximized": false, "visible": true, "decorated": true, "fullscreen": false},
  "ziru-7": {"width": 300, "height": 200, "x": 1, "y": 2, "prev_x": 0, "prev_y": 0,
           "maximized": false, "visible": true, "decorated": true, "fullscreen": false}
})");
  shell::AppHandle app = start();
  shell::Window main = window(app, "main");
  EXPECT_EQ(main.inner_size().value(), (shell::PhysicalSize{1000, 700}));
  EXPECT_EQ(main.outer_position().value(), (shell::PhysicalPosition{40, 50}));

  shell::headless::user_resize(main, {1200, 800});
  shell::headless::user_quit(app);
  ws::Table table = saved();
  EXPECT_EQ(table["main"].width, 1200u);
  EXPECT_EQ(table["main"].x, 40);
  EXPECT_EQ(table.count("ziru-7"), 1u) << "records are never removed";
}

// The facility's state kinds option reaches what is restored and what is saved.
TEST_F(WindowStateTest, OnlyTheStateKindsAskedForAreRestoredAndSaved) {
  write_text(state_file(), R"({
  "main": {"width": 1000, "height": 700, "x": 40, "y": 50, "prev_x": 0, "prev_y": 0,
           "maximized": false, "visible": true, "decorated": true, "fullscreen": false}
})");
  shell::AppBuilder builder;
  builder.facility(std::make_unique<shell::WindowStateFacility>(shell::WindowStateFacility::Options{
      .state_flags = shell::WindowStateFacility::kPosition}));
  builder.setup(ziru_desktop::setup_app);
  shell::Result<shell::AppHandle> app =
      shell::headless::start(std::move(builder), ziru::build_context(ziru::embedded_assets()));
  ASSERT_TRUE(app.ok());
  shell::Window main = window(*app, "main");
  EXPECT_EQ(main.outer_position().value(), (shell::PhysicalPosition{40, 50}));
  EXPECT_EQ(main.inner_size().value(), (shell::PhysicalSize{1360, 860})) << "size not restored";

  shell::headless::user_resize(main, {1200, 800});
  shell::headless::user_move(main, {70, 80});
  shell::headless::user_quit(*app);
  const ws::WindowRecord saved_main = saved()["main"];
  EXPECT_EQ(saved_main.width, 1000u) << "size not saved";
  EXPECT_EQ(saved_main.x, 70);
  EXPECT_EQ(saved_main.y, 80);
}

TEST_F(WindowStateTest, AMalformedFileIsIgnoredAndReplacedAtExit) {
  for (std::string_view malformed :
       {std::string_view("{not json"),
        std::string_view(R"({"main": {"width": 1000, "height": 700, "x": 40, "y": 50,
            "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true}})")}) {
    SCOPED_TRACE(malformed);
    write_text(state_file(), malformed);
    shell::AppHandle app = start();
    EXPECT_EQ(window(app, "main").inner_size().value(), (shell::PhysicalSize{1360, 860}));
    shell::headless::user_quit(app);
    EXPECT_EQ(saved()["main"].width, 1360u);
  }
}

}  // namespace

namespace {

TEST_F(WindowStateTest, TheLastWindowNotTheMainOneEndsTheRunAndEveryRecordIsKept) {
  shell::AppHandle app = start();
  shell::Window main = window(app, "main");
  shell::NewWindowResponse child = shell::headless::request_new_window(
      main, ziru_test::U("https://ziru.example/child"));
  ASSERT_EQ(child.kind(), shell::NewWindowResponse::Kind::Create);
  const std::string child_label = child.window()->label();

  shell::headless::user_move(main, {30, 40});
  shell::headless::user_close(main);
  EXPECT_FALSE(shell::headless::exit_status(app).has_value()) << "a child is still open";
  EXPECT_FALSE(std::filesystem::exists(state_file())) << "closing a window never writes";

  shell::headless::user_close(*child.window());
  EXPECT_EQ(shell::headless::exit_status(app), 0);
  ws::Table table = saved();
  ASSERT_EQ(table.count("main"), 1u);
  EXPECT_EQ(table["main"].x, 30);
  EXPECT_EQ(table["main"].y, 40);
  ASSERT_EQ(table.count(child_label), 1u);
  EXPECT_EQ(table[child_label].width, 1100u);
  EXPECT_EQ(table[child_label].height, 780u);
}

}  // namespace
