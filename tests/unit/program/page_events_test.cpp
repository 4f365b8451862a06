// Events between pages: who hears what, how it reaches the page, and when listeners go away.
#include "shell/commands.hpp"
#include "ziru_test_app.hpp"

namespace {

namespace commands = shell::commands;
namespace names = shell::commands::names;
using nlohmann::json;

constexpr std::string_view kServicePage = "https://ziru.example/inbox";

// The short name must name a registered module, since the lookup result is dereferenced without a
// check; the module and command together form the key that `invoke` dispatches on.
std::string key(std::string_view module_short_name, std::string_view command) {
  return commands::command_key(*commands::find_module_by_short_name(module_short_name), command);
}

// Folds both outcomes into one json so a test can compare either with a single `EXPECT_EQ`: a
// success gives the command's value, and a failure gives the string "error: " plus the message.
// For example, the event name "a b" comes back as "error: invalid args `event`: only alphanumeric
// characters, ...".
json answer(const shell::Window& window, const std::string& key, const json& args) {
  // Every command in these tests is invoked as if it came from `kServicePage`, whichever window it
  // targets.
  shell::Result<json> result = shell::headless::invoke(window, kServicePage, key, args);
  return result ? result.value() : json("error: " + result.error().message);
}

class PageEventsTest : public ziru_test::ZiruAppTest {
 protected:
  // The base setup runs first, then the app starts, and the main window opens a popup that becomes
  // `child_`. If no window comes back, the assert ends setup early with `child_` left empty.
  void SetUp() override {
    ZiruAppTest::SetUp();
    app_.emplace(start());
    main_.emplace(window(*app_, "main"));
    shell::NewWindowResponse popup =
        shell::headless::request_new_window(*main_, ziru_test::U("https://ziru.example/pop"));
    ASSERT_TRUE(popup.window().has_value());
    child_.emplace(*popup.window());
  }

  json listen(const shell::Window& in, std::string_view event, int handler,
              const json& target = nullptr) {
    // A target is added only when one is given, so a plain `listen` call carries just the event
    // and the handler. A successful call answers with an integer listener id.
    json args = {{"event", event}, {"handler", handler}};
    if (!target.is_null()) args["target"] = target;
    return answer(in, key("event", names::kEventListen), args);
  }

  // The event deliveries evaluated since the last call, as "label: script".
  std::vector<std::string> deliveries() {
    std::vector<std::string> found;
    const std::vector<shell::headless::EvaluatedScript> all =
        shell::headless::evaluated_scripts(*app_);
    // The scan starts at `seen_`, so scripts already returned by an earlier call are skipped. Only
    // scripts containing `runCallback` count as deliveries.
    for (std::size_t i = seen_; i < all.size(); ++i) {
      if (all[i].script.find("runCallback") != std::string::npos) {
        found.push_back(all[i].window_label + ": " + all[i].script);
      }
    }
    // The mark moves past every script, delivery or not, so a call whose result is discarded just
    // sets a fresh baseline before the step under test.
    seen_ = all.size();
    return found;
  }

  std::string delivery(const std::string& label, int handler, const json& message) {
    return label + ": window.__SHELL__&&window.__SHELL__.core.runCallback(" +
           std::to_string(handler) + "," + message.dump(-1, ' ', true) + ")";
  }

  // These are optionals because they can only be filled in `SetUp`, after the base fixture has
  // run.
  std::optional<shell::AppHandle> app_;
  std::optional<shell::Window> main_;
  std::optional<shell::Window> child_;
  // Index into the app's evaluated scripts of the first one that `deliveries` has not yet
  // returned.
  std::size_t seen_ = 0;
};

// Listener ids are checked to be integers and to differ between windows. The delivered message is
// the object {event, payload, id}, where id is the listen call's own result.
TEST_F(PageEventsTest, EmitReachesEveryListenerAndEmitToOnlyTheTarget) {
  const json in_main = listen(*main_, "mail:new", 7);
  const json in_child = listen(*child_, "mail:new", 3);
  const json for_main = listen(*child_, "mail:new", 4, {{"kind", "Window"}, {"label", "main"}});
  const json other_event = listen(*main_, "mail:read", 8);
  ASSERT_TRUE(in_main.is_number_integer() && in_child.is_number_integer() &&
              for_main.is_number_integer() && other_event.is_number_integer());
  EXPECT_NE(in_main, in_child);
  // Discards the scripts evaluated during setup and listening, so the next check sees only the
  // emit.
  deliveries();

  const json payload = {{"subject", "héllo </script>"}, {"count", 2}};
  EXPECT_EQ(answer(*child_, key("event", names::kEventEmit),
                   {{"event", "mail:new"}, {"payload", payload}}),
            nullptr);
  // A plain emit from the child reaches main's 7, the child's untargeted 3 and its main-targeted
  // 4, in that order. Handler 8 listens for "mail:read" and is not called.
  EXPECT_EQ(deliveries(),
            (std::vector<std::string>{
                delivery("main", 7, {{"event", "mail:new"}, {"payload", payload}, {"id", in_main}}),
                delivery(child_->label(), 3,
                         {{"event", "mail:new"}, {"payload", payload}, {"id", in_child}}),
                delivery(child_->label(), 4,
                         {{"event", "mail:new"}, {"payload", payload}, {"id", for_main}})}));
  // Non-ASCII text travels escaped, so the script is ASCII whatever the payload holds.
  EXPECT_EQ(delivery("main", 1, {{"p", "é"}}).find("é"), std::string::npos);

  // To "main": its own listener, and the child's listener for main's events.
  EXPECT_EQ(answer(*child_, key("event", names::kEventEmitTo),
                   {{"target", "main"}, {"event", "mail:new"}}),
            nullptr);
  // With no payload given, `payload` arrives as null. The child's untargeted listener 3 is
  // skipped, because only listeners on main or targeting main hear this event.
  EXPECT_EQ(deliveries(),
            (std::vector<std::string>{
                delivery("main", 7, {{"event", "mail:new"}, {"payload", nullptr}, {"id", in_main}}),
                delivery(child_->label(), 4,
                         {{"event", "mail:new"}, {"payload", nullptr}, {"id", for_main}})}));
  // Target kind "Any" reaches the single "mail:read" listener, handler 8, so exactly one delivery
  // results.
  EXPECT_EQ(answer(*main_, key("event", names::kEventEmitTo),
                   {{"target", {{"kind", "Any"}}}, {"event", "mail:read"}}),
            nullptr);
  EXPECT_EQ(deliveries().size(), 1u);
  // An unknown label is not an error: the call answers null and nothing is delivered.
  EXPECT_EQ(answer(*main_, key("event", names::kEventEmitTo),
                   {{"target", "nowhere"}, {"event", "mail:new"}}),
            nullptr);
  EXPECT_TRUE(deliveries().empty());
}

// Three "tick" listeners are set up: handlers 1 and 2 in main and 3 in the child.
TEST_F(PageEventsTest, UnlistenAndClosingTheWindowRemoveListeners) {
  const json first = listen(*main_, "tick", 1);
  listen(*main_, "tick", 2);
  listen(*child_, "tick", 3);
  // The wrong event name leaves the listener in place.
  EXPECT_EQ(
      answer(*main_, key("event", names::kEventUnlisten), {{"event", "tock"}, {"eventId", first}}),
      nullptr);
  const std::string emit = key("event", names::kEventEmit);
  answer(*main_, emit, {{"event", "tick"}});
  // All three hear an emit from main, including the child's, which shows the unlisten with "tock"
  // removed nothing.
  EXPECT_EQ(deliveries().size(), 3u);

  EXPECT_EQ(
      answer(*main_, key("event", names::kEventUnlisten), {{"event", "tick"}, {"eventId", first}}),
      nullptr);
  // After unlistening id `first` and closing the child, only handler 2 is left. The check looks
  // for the handler number right after the opening parenthesis.
  shell::headless::user_close(*child_);
  answer(*main_, emit, {{"event", "tick"}});
  const std::vector<std::string> left = deliveries();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].find("runCallback(2,"), std::string::npos);
}

// `commit_document` stands for main loading a new document. Listeners registered before it, of any
// kind, should stop hearing events, while those added afterwards work.
TEST_F(PageEventsTest, APagesListenersGoWhenItsWindowShowsAnotherDocument) {
  listen(*main_, "tick", 1);
  listen(*child_, "tick", 3);
  const std::string register_key = key("notification", names::kNotificationRegisterListener);
  answer(*main_, register_key, {{"event", "notification"}, {"handler", 5}});
  answer(*main_, key("app", names::kAppRegisterListener),
         {{"event", "back-button"}, {"handler", 6}});

  shell::headless::commit_document(*main_);
  listen(*main_, "tick", 2);  // the new page's own
  deliveries();
  answer(*child_, key("event", names::kEventEmit), {{"event", "tick"}});
  std::vector<std::string> heard = deliveries();
  // The child's handler 3 is heard first, then the new page's handler 2. Main's earlier handler 1
  // is not heard.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_NE(heard[0].find(child_->label() + ": "), std::string::npos) << heard[0];
  EXPECT_NE(heard[0].find("runCallback(3,"), std::string::npos) << heard[0];
  EXPECT_NE(heard[1].find("main: "), std::string::npos) << heard[1];
  EXPECT_NE(heard[1].find("runCallback(2,"), std::string::npos) << heard[1];

  // The earlier page's notification listener is not called in the new page either.
  answer(*main_, key("notification", names::kNotificationNotify), {{"title", "New mail"}});
  // Handler 5 was registered for notifications before the commit, so showing one now produces no
  // delivery.
  EXPECT_TRUE(deliveries().empty());
  // Removing the earlier page's application listener is harmless.
  EXPECT_EQ(answer(*main_, key("app", names::kAppRemoveListener),
                   {{"event", "back-button"}, {"handler", 6}}),
            nullptr);
}

// Each case pairs a command and its arguments with the exact refusal text that `answer` produces.
TEST_F(PageEventsTest, MalformedCallsAreRefused) {
  struct Case {
    std::string_view command;
    json args;
    json expected;
  };
  // The same text covers spaces, quotes, script fragments and the empty name, since each contains
  // a character outside the allowed set or none at all.
  const std::string bad_name =
      "error: invalid args `event`: only alphanumeric characters, `-`, `/`, `:` and `_` are "
      "allowed";
  const Case cases[] = {
      {names::kEventListen, {{"event", "a b"}, {"handler", 1}}, bad_name},
      {names::kEventListen, {{"event", "x');alert(1);//"}, {"handler", 1}}, bad_name},
      {names::kEventListen, {{"event", ""}, {"handler", 1}}, bad_name},
      {names::kEventListen, {{"handler", 1}}, "error: invalid args `event`: expected a string"},
      {names::kEventListen, {{"event", "a"}}, "error: invalid args `handler`: expected an integer"},
      {names::kEventListen,
       {{"event", "a"}, {"handler", 1}, {"target", 5}},
       "error: invalid args `target`: expected a label or {kind, label}"},
      {names::kEventUnlisten,
       {{"event", "a"}},
       "error: invalid args `eventId`: expected an integer"},
      {names::kEventEmit, {{"event", "a\"b"}}, bad_name},
      {names::kEventEmitTo,
       {{"event", "a"}, {"target", json::array()}},
       "error: invalid args `target`: expected a label or {kind, label}"},
  };
  for (const Case& c : cases) {
    // Adds the command and arguments to any failure message, so a failing row can be found in the
    // table.
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(answer(*main_, key("event", c.command), c.args), c.expected);
  }
}

TEST_F(PageEventsTest, ApplicationEventListenersComeAndGo) {
  const std::string add = key("app", names::kAppRegisterListener);
  const std::string remove = key("app", names::kAppRemoveListener);
  // Adding and removing an application listener both answer null on success.
  EXPECT_EQ(answer(*main_, add, {{"event", "back-button"}, {"handler", 5}}), nullptr);
  EXPECT_EQ(answer(*main_, remove, {{"event", "back-button"}, {"handler", 5}}), nullptr);
  EXPECT_EQ(answer(*main_, add, {{"event", "back button"}, {"handler", 5}}),
            "error: invalid args `event`: only alphanumeric characters, `-`, `/`, `:` and `_` are "
            "allowed");
  // Removing a listener needs the handler as well as the event name.
  EXPECT_EQ(answer(*main_, remove, {{"event", "back-button"}}),
            "error: invalid args `handler`: expected an integer");
}

}  // namespace

TEST_F(PageEventsTest, NotificationListenersHearWhatPagesShow) {
  const std::string register_key = key("notification", names::kNotificationRegisterListener);
  const std::string notify_key = key("notification", names::kNotificationNotify);
  // Main listens for "notification" with handler 5. The child listens for "actionPerformed" with 6
  // and for "notification" with 9.
  const json received = answer(*main_, register_key, {{"event", "notification"}, {"handler", 5}});
  const json action = answer(*child_, register_key, {{"event", "actionPerformed"}, {"handler", 6}});
  const json in_child = answer(*child_, register_key, {{"event", "notification"}, {"handler", 9}});
  ASSERT_TRUE(received.is_number_integer() && action.is_number_integer()) << received << action;
  EXPECT_NE(received, action);
  deliveries();

  // Shown by the child, heard in both pages that listen for it; nobody chose an action.
  EXPECT_EQ(answer(*child_, notify_key, {{"title", "New mail"}, {"body", "from </script>"}}),
            nullptr);
  // The delivered message is exactly the shown title and body, with no event name or id around it.
  // Nothing reaches handler 6, because no action was chosen.
  const json shown = {{"title", "New mail"}, {"body", "from </script>"}};
  EXPECT_EQ(deliveries(), (std::vector<std::string>{delivery("main", 5, shown),
                                                    delivery(child_->label(), 9, shown)}));

  // A notification the desktop did not take is not heard; a closed page's listener is gone.
  shell::headless::fail_system_calls(*app_, true);
  EXPECT_NE(answer(*main_, notify_key, {{"title", "lost"}}), nullptr);
  EXPECT_TRUE(deliveries().empty());
  shell::headless::fail_system_calls(*app_, false);
  shell::headless::user_close(*child_);
  // The batch entry has no body, yet the delivery carries body "". With the child closed, only
  // main's handler 5 hears it.
  EXPECT_EQ(answer(*main_, key("notification", names::kNotificationShowBatch),
                   {{"notifications", {{{"title", "one"}}}}}),
            nullptr);
  EXPECT_EQ(deliveries(),
            (std::vector<std::string>{delivery("main", 5, {{"title", "one"}, {"body", ""}})}));

  // Unlike the event commands, every bad `event` here gets the same "non-empty string" message,
  // whether it is missing, empty or a number. A handler given as the string "5" is refused as not
  // an integer.
  const std::pair<json, std::string> refused[] = {
      {json::object(), "error: invalid args `event`: expected a non-empty string"},
      {{{"event", ""}, {"handler", 1}}, "error: invalid args `event`: expected a non-empty string"},
      {{{"event", 3}, {"handler", 1}}, "error: invalid args `event`: expected a non-empty string"},
      {{{"event", "notification"}}, "error: invalid args `handler`: expected an integer"},
      {{{"event", "notification"}, {"handler", "5"}},
       "error: invalid args `handler`: expected an integer"},
  };
  for (const auto& [args, expected] : refused) {
    SCOPED_TRACE(args.dump());
    EXPECT_EQ(answer(*main_, register_key, args), expected);
  }
}
