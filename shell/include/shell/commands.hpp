// The native commands that page scripts can call, module by module.
//
// This table is the one place where command names are written. The permission catalogue, the
// access grant, the command dispatcher and the page-side scripts all take their names from it, so
// a command renamed here is renamed everywhere, and a name typed anywhere else is a bug.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace shell::commands {

// How permissions, sets and command keys are spelt.
inline constexpr std::string_view kDefaultSetName = "default";
inline constexpr std::string_view kAllowPrefix = "allow-";
inline constexpr std::string_view kDenyPrefix = "deny-";
// A set or permission named from outside its module: module name, ':', identifier.
inline constexpr char kReferenceSeparator = ':';
// A module command's key: '@', module short name, '/', command name ("@window/is_focused").
inline constexpr char kKeyPrefix = '@';
inline constexpr char kKeySeparator = '/';
// The member of a scope value that holds a URL glob.
inline constexpr std::string_view kScopeUrlKey = "url";

inline constexpr bool kDefault = true;  // granted by the module's default set
inline constexpr bool kOptIn = false;   // granted only by its own allowing permission

struct Command {
  // Lower-case words joined by '_'; carries no module name.
  std::string_view name;
  bool in_default_set;
};

// A permission that names no command and only carries URL globs for its module's scope.
struct ScopePermission {
  std::string_view identifier;
  std::span<const std::string_view> allowed_urls;
};

struct DefaultSetMember {
  enum class Kind {
    kCommand,           // the allowing permission of a command of the same module
    kScopePermission,   // a scope-only permission of the same module
    kModuleDefaultSet,  // the default set of another module, named by that module's name
  };
  Kind kind;
  std::string_view name;
};

struct Module {
  // The catalogue's module name ("base:window").
  std::string_view name;
  // The module part of a command key ("window"); empty for a module without commands.
  std::string_view short_name;
  // In byte order of the names.
  std::span<const Command> commands;
  // In byte order of the identifiers.
  std::span<const ScopePermission> scope_permissions;
  // In the order in which the default set stores its members.
  std::span<const DefaultSetMember> default_set;
};

// Commands that code outside this table names one by one: the application's grant picks the badge
// count beside whole default sets, and the shell and its facilities register handlers for the
// rest. Each is spelt here once and used by the table below.
namespace names {
inline constexpr std::string_view kWindowSetBadgeCount = "set_badge_count";
inline constexpr std::string_view kAppGetBundleType = "get_bundle_type";
inline constexpr std::string_view kAppGetIdentifier = "get_identifier";
inline constexpr std::string_view kAppGetName = "get_name";
inline constexpr std::string_view kAppGetShellVersion = "get_shell_version";
inline constexpr std::string_view kAppGetVersion = "get_version";
inline constexpr std::string_view kAppSupportsMultipleWindows = "supports_multiple_windows";
inline constexpr std::string_view kPathBasename = "basename";
inline constexpr std::string_view kPathDirname = "dirname";
inline constexpr std::string_view kPathExtname = "extname";
inline constexpr std::string_view kPathIsAbsolute = "is_absolute";
inline constexpr std::string_view kPathJoin = "join";
inline constexpr std::string_view kPathNormalize = "normalize";
inline constexpr std::string_view kWindowGetInnerSize = "get_inner_size";
inline constexpr std::string_view kWindowGetOuterPosition = "get_outer_position";
inline constexpr std::string_view kWindowGetScaleFactor = "get_scale_factor";
inline constexpr std::string_view kWindowGetTitle = "get_title";
inline constexpr std::string_view kWindowIsDecorated = "is_decorated";
inline constexpr std::string_view kWindowIsFocused = "is_focused";
inline constexpr std::string_view kWindowIsFullscreen = "is_fullscreen";
inline constexpr std::string_view kWindowIsMaximized = "is_maximized";
inline constexpr std::string_view kWindowIsMinimized = "is_minimized";
inline constexpr std::string_view kWindowIsResizable = "is_resizable";
inline constexpr std::string_view kWindowIsVisible = "is_visible";
inline constexpr std::string_view kNotificationCancel = "cancel";
inline constexpr std::string_view kNotificationCheckPermissions = "check_permissions";
inline constexpr std::string_view kNotificationCreateChannel = "create_channel";
inline constexpr std::string_view kNotificationDeleteChannel = "delete_channel";
inline constexpr std::string_view kNotificationGetActive = "get_active";
inline constexpr std::string_view kNotificationGetPending = "get_pending";
inline constexpr std::string_view kNotificationGetPermissionState = "get_permission_state";
inline constexpr std::string_view kNotificationIsPermissionGranted = "is_permission_granted";
inline constexpr std::string_view kNotificationListChannels = "list_channels";
inline constexpr std::string_view kNotificationNotify = "notify";
inline constexpr std::string_view kNotificationRegisterActionTypes = "register_action_types";
inline constexpr std::string_view kNotificationRegisterListener = "register_listener";
inline constexpr std::string_view kNotificationRemoveActive = "remove_active";
inline constexpr std::string_view kNotificationRequestPermission = "request_permission";
inline constexpr std::string_view kNotificationShow = "show";
inline constexpr std::string_view kNotificationShowBatch = "show_batch";
inline constexpr std::string_view kOpenerOpenUrl = "open_url";
inline constexpr std::string_view kOpenerRevealItems = "reveal_items";
inline constexpr std::string_view kAppRegisterListener = "register_listener";
inline constexpr std::string_view kAppRemoveListener = "remove_listener";
inline constexpr std::string_view kEventEmit = "emit";
inline constexpr std::string_view kEventEmitTo = "emit_to";
inline constexpr std::string_view kEventListen = "listen";
inline constexpr std::string_view kEventUnlisten = "unlisten";
inline constexpr std::string_view kPathResolve = "resolve";
inline constexpr std::string_view kPathResolveDirectory = "resolve_directory";
inline constexpr std::string_view kWebviewGetAllWebviews = "get_all_webviews";
inline constexpr std::string_view kWebviewGetPosition = "get_position";
inline constexpr std::string_view kWebviewGetSize = "get_size";
inline constexpr std::string_view kWebviewInternalToggleDevtools = "internal_toggle_devtools";
inline constexpr std::string_view kWindowGetInnerPosition = "get_inner_position";
inline constexpr std::string_view kWindowGetOuterSize = "get_outer_size";
inline constexpr std::string_view kWindowIsAlwaysOnTop = "is_always_on_top";
inline constexpr std::string_view kWindowIsClosable = "is_closable";
inline constexpr std::string_view kWindowIsEnabled = "is_enabled";
inline constexpr std::string_view kWindowIsMaximizable = "is_maximizable";
inline constexpr std::string_view kWindowIsMinimizable = "is_minimizable";
inline constexpr std::string_view kWindowGetTheme = "get_theme";
inline constexpr std::string_view kWindowGetAllWindows = "get_all_windows";
inline constexpr std::string_view kWindowGetAvailableMonitors = "get_available_monitors";
inline constexpr std::string_view kWindowGetCurrentMonitor = "get_current_monitor";
inline constexpr std::string_view kWindowGetPrimaryMonitor = "get_primary_monitor";
inline constexpr std::string_view kWindowGetMonitorAtPoint = "get_monitor_at_point";
inline constexpr std::string_view kWindowGetCursorPosition = "get_cursor_position";
inline constexpr std::string_view kWindowInternalToggleMaximize = "internal_toggle_maximize";
inline constexpr std::string_view kWindowGetActivityName = "get_activity_name";
inline constexpr std::string_view kWindowGetSceneIdentifier = "get_scene_identifier";
inline constexpr std::string_view kImageFromBytes = "from_bytes";
inline constexpr std::string_view kImageFromPath = "from_path";
inline constexpr std::string_view kImageGetRgba = "get_rgba";
inline constexpr std::string_view kImageGetSize = "get_size";
inline constexpr std::string_view kImageNew = "new";
inline constexpr std::string_view kMenuAppend = "append";
inline constexpr std::string_view kMenuCreateDefault = "create_default";
inline constexpr std::string_view kMenuGetItem = "get_item";
inline constexpr std::string_view kMenuGetItems = "get_items";
inline constexpr std::string_view kMenuGetText = "get_text";
inline constexpr std::string_view kMenuInsert = "insert";
inline constexpr std::string_view kMenuIsChecked = "is_checked";
inline constexpr std::string_view kMenuIsEnabled = "is_enabled";
inline constexpr std::string_view kMenuNew = "new";
inline constexpr std::string_view kMenuPopup = "popup";
inline constexpr std::string_view kMenuPrepend = "prepend";
inline constexpr std::string_view kMenuRemove = "remove";
inline constexpr std::string_view kMenuRemoveAt = "remove_at";
inline constexpr std::string_view kMenuSetAccelerator = "set_accelerator";
inline constexpr std::string_view kMenuSetAsAppHelpMenu = "set_as_app_help_menu";
inline constexpr std::string_view kMenuSetAsAppMenu = "set_as_app_menu";
inline constexpr std::string_view kMenuSetAsAppWindowMenu = "set_as_app_window_menu";
inline constexpr std::string_view kMenuSetAsWindowMenu = "set_as_window_menu";
inline constexpr std::string_view kMenuSetChecked = "set_checked";
inline constexpr std::string_view kMenuSetEnabled = "set_enabled";
inline constexpr std::string_view kMenuSetIcon = "set_icon";
inline constexpr std::string_view kMenuSetText = "set_text";
inline constexpr std::string_view kResourcesClose = "close";
inline constexpr std::string_view kTrayGetById = "get_by_id";
inline constexpr std::string_view kTrayNew = "new";
inline constexpr std::string_view kTrayRemoveById = "remove_by_id";
inline constexpr std::string_view kTraySetIcon = "set_icon";
inline constexpr std::string_view kTraySetIconAndTemplate = "set_icon_and_template";
inline constexpr std::string_view kTraySetIconAsTemplate = "set_icon_as_template";
inline constexpr std::string_view kTraySetMenu = "set_menu";
inline constexpr std::string_view kTraySetShowMenuOnLeftClick = "set_show_menu_on_left_click";
inline constexpr std::string_view kTraySetTempDirPath = "set_temp_dir_path";
inline constexpr std::string_view kTraySetTitle = "set_title";
inline constexpr std::string_view kTraySetTooltip = "set_tooltip";
inline constexpr std::string_view kTraySetVisible = "set_visible";
}  // namespace names

namespace detail {

constexpr DefaultSetMember command(std::string_view name) {
  return {DefaultSetMember::Kind::kCommand, name};
}
constexpr DefaultSetMember scope_permission(std::string_view identifier) {
  return {DefaultSetMember::Kind::kScopePermission, identifier};
}
constexpr DefaultSetMember default_set_of(std::string_view module) {
  return {DefaultSetMember::Kind::kModuleDefaultSet, module};
}

// One entry a line, so that a change to the table reads as a change to one name.
// clang-format off
// The aggregate module grants the default sets of the shell's other modules.
inline constexpr std::array<DefaultSetMember, 9> kBaseDefault{{
    default_set_of("base:path"),
    default_set_of("base:event"),
    default_set_of("base:window"),
    default_set_of("base:webview"),
    default_set_of("base:app"),
    default_set_of("base:image"),
    default_set_of("base:resources"),
    default_set_of("base:menu"),
    default_set_of("base:tray"),
}};

inline constexpr std::array<Command, 16> kAppCommands{{
    {"exit", kOptIn},
    {names::kAppGetBundleType, kDefault},  // the package format the application was built as
    {"get_data_store_identifiers", kOptIn},
    {"get_default_window_icon", kOptIn},
    {names::kAppGetIdentifier, kDefault},
    {names::kAppGetName, kDefault},
    {names::kAppGetShellVersion, kDefault},
    {names::kAppGetVersion, kDefault},
    {"hide", kOptIn},
    {names::kAppRegisterListener, kDefault},  // application events, such as a back-button press
    {"remove_data_store", kOptIn},
    {names::kAppRemoveListener, kDefault},
    {"set_dock_visibility", kOptIn},
    {"set_theme", kOptIn},
    {"show", kOptIn},
    {names::kAppSupportsMultipleWindows, kDefault},
}};
inline constexpr std::array<DefaultSetMember, 8> kAppDefault{{
    command(names::kAppGetVersion),
    command(names::kAppGetName),
    command(names::kAppGetShellVersion),
    command(names::kAppGetIdentifier),
    command(names::kAppGetBundleType),
    command(names::kAppRegisterListener),
    command(names::kAppRemoveListener),
    command(names::kAppSupportsMultipleWindows),
}};

inline constexpr std::array<Command, 4> kEventCommands{{
    {names::kEventEmit, kDefault},
    {names::kEventEmitTo, kDefault},  // to one window or web view, by label
    {names::kEventListen, kDefault},
    {names::kEventUnlisten, kDefault},
}};
inline constexpr std::array<DefaultSetMember, 4> kEventDefault{{
    command(names::kEventListen),
    command(names::kEventUnlisten),
    command(names::kEventEmit),
    command(names::kEventEmitTo),
}};

inline constexpr std::array<Command, 5> kImageCommands{{
    {names::kImageFromBytes, kDefault},  // encoded image bytes
    {names::kImageFromPath, kDefault},
    {names::kImageGetRgba, kDefault},
    {names::kImageGetSize, kDefault},
    {names::kImageNew, kDefault},  // from RGBA pixels, width and height
}};
inline constexpr std::array<DefaultSetMember, 5> kImageDefault{{
    command(names::kImageNew),
    command(names::kImageFromBytes),
    command(names::kImageFromPath),
    command(names::kImageGetRgba),
    command(names::kImageGetSize),
}};

inline constexpr std::array<Command, 22> kMenuCommands{{
    {names::kMenuAppend, kDefault},
    {names::kMenuCreateDefault, kDefault},  // the shell's default application menu
    {names::kMenuGetItem, kDefault},        // by id
    {names::kMenuGetItems, kDefault},
    {names::kMenuGetText, kDefault},
    {names::kMenuInsert, kDefault},
    {names::kMenuIsChecked, kDefault},
    {names::kMenuIsEnabled, kDefault},
    {names::kMenuNew, kDefault},  // a menu, submenu or item
    {names::kMenuPopup, kDefault},
    {names::kMenuPrepend, kDefault},
    {names::kMenuRemove, kDefault},
    {names::kMenuRemoveAt, kDefault},
    {names::kMenuSetAccelerator, kDefault},
    {names::kMenuSetAsAppHelpMenu, kDefault},    // macOS
    {names::kMenuSetAsAppMenu, kDefault},
    {names::kMenuSetAsAppWindowMenu, kDefault},  // macOS: the application's Window menu
    {names::kMenuSetAsWindowMenu, kDefault},      // the menu bar of one window
    {names::kMenuSetChecked, kDefault},
    {names::kMenuSetEnabled, kDefault},
    {names::kMenuSetIcon, kDefault},
    {names::kMenuSetText, kDefault},
}};
inline constexpr std::array<DefaultSetMember, 22> kMenuDefault{{
    command(names::kMenuNew),
    command(names::kMenuAppend),
    command(names::kMenuPrepend),
    command(names::kMenuInsert),
    command(names::kMenuRemove),
    command(names::kMenuRemoveAt),
    command(names::kMenuGetItems),
    command(names::kMenuGetItem),
    command(names::kMenuPopup),
    command(names::kMenuCreateDefault),
    command(names::kMenuSetAsAppMenu),
    command(names::kMenuSetAsWindowMenu),
    command(names::kMenuGetText),
    command(names::kMenuSetText),
    command(names::kMenuIsEnabled),
    command(names::kMenuSetEnabled),
    command(names::kMenuSetAccelerator),
    command(names::kMenuSetAsAppWindowMenu),
    command(names::kMenuSetAsAppHelpMenu),
    command(names::kMenuIsChecked),
    command(names::kMenuSetChecked),
    command(names::kMenuSetIcon),
}};

inline constexpr std::array<Command, 8> kPathCommands{{
    {names::kPathBasename, kDefault},
    {names::kPathDirname, kDefault},
    {names::kPathExtname, kDefault},
    {names::kPathIsAbsolute, kDefault},
    {names::kPathJoin, kDefault},
    {names::kPathNormalize, kDefault},
    {names::kPathResolve, kDefault},
    {names::kPathResolveDirectory, kDefault},  // a well-known base folder: home, downloads, ...
}};
inline constexpr std::array<DefaultSetMember, 8> kPathDefault{{
    command(names::kPathResolveDirectory),
    command(names::kPathResolve),
    command(names::kPathNormalize),
    command(names::kPathJoin),
    command(names::kPathDirname),
    command(names::kPathExtname),
    command(names::kPathBasename),
    command(names::kPathIsAbsolute),
}};

inline constexpr std::array<Command, 1> kResourcesCommands{{
    {names::kResourcesClose, kDefault},  // releases what the shell keeps for a page under an id
}};
inline constexpr std::array<DefaultSetMember, 1> kResourcesDefault{{
    command(names::kResourcesClose),
}};

inline constexpr std::array<Command, 12> kTrayCommands{{
    {names::kTrayGetById, kDefault},
    {names::kTrayNew, kDefault},
    {names::kTrayRemoveById, kDefault},
    {names::kTraySetIcon, kDefault},
    {names::kTraySetIconAndTemplate, kDefault},  // the icon and its template flag in one call
    {names::kTraySetIconAsTemplate, kDefault},
    {names::kTraySetMenu, kDefault},
    {names::kTraySetShowMenuOnLeftClick, kDefault},
    {names::kTraySetTempDirPath, kDefault},
    {names::kTraySetTitle, kDefault},
    {names::kTraySetTooltip, kDefault},
    {names::kTraySetVisible, kDefault},
}};
inline constexpr std::array<DefaultSetMember, 12> kTrayDefault{{
    command(names::kTrayNew),
    command(names::kTrayGetById),
    command(names::kTrayRemoveById),
    command(names::kTraySetIcon),
    command(names::kTraySetMenu),
    command(names::kTraySetTooltip),
    command(names::kTraySetTitle),
    command(names::kTraySetVisible),
    command(names::kTraySetTempDirPath),
    command(names::kTraySetIconAsTemplate),
    command(names::kTraySetIconAndTemplate),
    command(names::kTraySetShowMenuOnLeftClick),
}};

inline constexpr std::array<Command, 18> kWebviewCommands{{
    {"clear_all_browsing_data", kOptIn},
    {"close", kOptIn},
    {"create_webview", kOptIn},
    {"create_webview_window", kOptIn},  // a new window holding a new web view
    {names::kWebviewGetAllWebviews, kDefault},
    {names::kWebviewGetPosition, kDefault},
    {names::kWebviewGetSize, kDefault},
    {"hide", kOptIn},
    {names::kWebviewInternalToggleDevtools, kDefault},
    {"print", kOptIn},
    {"reparent", kOptIn},  // moves the web view into another window
    {"set_auto_resize", kOptIn},
    {"set_background_color", kOptIn},
    {"set_focus", kOptIn},
    {"set_position", kOptIn},
    {"set_size", kOptIn},
    {"set_zoom", kOptIn},
    {"show", kOptIn},
}};
inline constexpr std::array<DefaultSetMember, 4> kWebviewDefault{{
    command(names::kWebviewGetAllWebviews),
    command(names::kWebviewGetPosition),
    command(names::kWebviewGetSize),
    command(names::kWebviewInternalToggleDevtools),
}};

inline constexpr std::array<Command, 79> kWindowCommands{{
    {"center", kOptIn},
    {"close", kOptIn},
    {"create", kOptIn},
    {"destroy", kOptIn},
    {names::kWindowGetActivityName, kDefault},
    {names::kWindowGetAllWindows, kDefault},
    {names::kWindowGetAvailableMonitors, kDefault},
    {names::kWindowGetCurrentMonitor, kDefault},
    {names::kWindowGetCursorPosition, kDefault},
    {names::kWindowGetInnerPosition, kDefault},  // of the content area
    {names::kWindowGetInnerSize, kDefault},
    {names::kWindowGetMonitorAtPoint, kDefault},
    {names::kWindowGetOuterPosition, kDefault},  // of the whole window, frame included
    {names::kWindowGetOuterSize, kDefault},
    {names::kWindowGetPrimaryMonitor, kDefault},
    {names::kWindowGetScaleFactor, kDefault},
    {names::kWindowGetSceneIdentifier, kDefault},
    {names::kWindowGetTheme, kDefault},
    {names::kWindowGetTitle, kDefault},
    {"hide", kOptIn},
    // What the shell's drag-region script sends on a double click; pages get toggle_maximize.
    {names::kWindowInternalToggleMaximize, kDefault},
    {names::kWindowIsAlwaysOnTop, kDefault},
    {names::kWindowIsClosable, kDefault},
    {names::kWindowIsDecorated, kDefault},
    {names::kWindowIsEnabled, kDefault},
    {names::kWindowIsFocused, kDefault},
    {names::kWindowIsFullscreen, kDefault},
    {names::kWindowIsMaximizable, kDefault},
    {names::kWindowIsMaximized, kDefault},
    {names::kWindowIsMinimizable, kDefault},
    {names::kWindowIsMinimized, kDefault},
    {names::kWindowIsResizable, kDefault},
    {names::kWindowIsVisible, kDefault},
    {"maximize", kOptIn},
    {"minimize", kOptIn},
    {"request_user_attention", kOptIn},
    {"set_always_on_bottom", kOptIn},
    {"set_always_on_top", kOptIn},
    {"set_background_color", kOptIn},
    {names::kWindowSetBadgeCount, kOptIn},  // on the application's launcher (dock) icon
    {"set_badge_label", kOptIn},
    {"set_closable", kOptIn},
    {"set_content_protected", kOptIn},  // keeps the content out of screen captures
    {"set_cursor_grab", kOptIn},
    {"set_cursor_icon", kOptIn},
    {"set_cursor_position", kOptIn},
    {"set_cursor_visible", kOptIn},
    {"set_decorations", kOptIn},
    {"set_effects", kOptIn},
    {"set_enabled", kOptIn},
    {"set_focus", kOptIn},
    {"set_focusable", kOptIn},
    {"set_fullscreen", kOptIn},
    {"set_fullscreen_on_monitor", kOptIn},
    {"set_icon", kOptIn},
    {"set_ignore_cursor_events", kOptIn},  // lets clicks pass through the window
    {"set_max_size", kOptIn},
    {"set_maximizable", kOptIn},
    {"set_min_size", kOptIn},
    {"set_minimizable", kOptIn},
    {"set_overlay_icon", kOptIn},
    {"set_position", kOptIn},
    {"set_progress_bar", kOptIn},
    {"set_resizable", kOptIn},
    {"set_shadow", kOptIn},
    {"set_simple_fullscreen", kOptIn},
    {"set_size", kOptIn},
    {"set_size_constraints", kOptIn},
    {"set_skip_taskbar", kOptIn},
    {"set_theme", kOptIn},
    {"set_title", kOptIn},
    {"set_title_bar_style", kOptIn},
    {"set_visible_on_all_workspaces", kOptIn},
    {"show", kOptIn},
    {"start_dragging", kOptIn},
    {"start_resize_dragging", kOptIn},
    {"toggle_maximize", kOptIn},
    {"unmaximize", kOptIn},
    {"unminimize", kOptIn},
}};
// Queries only, apart from the drag-region maximize toggle.
inline constexpr std::array<DefaultSetMember, 28> kWindowDefault{{
    command(names::kWindowGetAllWindows),
    command(names::kWindowGetScaleFactor),
    command(names::kWindowGetInnerPosition),
    command(names::kWindowGetOuterPosition),
    command(names::kWindowGetInnerSize),
    command(names::kWindowGetOuterSize),
    command(names::kWindowIsFullscreen),
    command(names::kWindowIsMinimized),
    command(names::kWindowIsMaximized),
    command(names::kWindowIsFocused),
    command(names::kWindowIsDecorated),
    command(names::kWindowIsResizable),
    command(names::kWindowIsMaximizable),
    command(names::kWindowIsMinimizable),
    command(names::kWindowIsClosable),
    command(names::kWindowIsVisible),
    command(names::kWindowIsEnabled),
    command(names::kWindowGetTitle),
    command(names::kWindowGetCurrentMonitor),
    command(names::kWindowGetPrimaryMonitor),
    command(names::kWindowGetMonitorAtPoint),
    command(names::kWindowGetAvailableMonitors),
    command(names::kWindowGetCursorPosition),
    command(names::kWindowGetTheme),
    command(names::kWindowIsAlwaysOnTop),
    command(names::kWindowGetActivityName),
    command(names::kWindowGetSceneIdentifier),
    command(names::kWindowInternalToggleMaximize),
}};

inline constexpr std::array<Command, 16> kNotificationCommands{{
    {names::kNotificationCancel, kDefault},  // scheduled notifications: the given ones, or all
    {names::kNotificationCheckPermissions, kDefault},
    {names::kNotificationCreateChannel, kDefault},
    {names::kNotificationDeleteChannel, kDefault},
    {names::kNotificationGetActive, kDefault},   // delivered and still shown
    {names::kNotificationGetPending, kDefault},  // scheduled, not yet shown
    {names::kNotificationGetPermissionState, kDefault},
    {names::kNotificationIsPermissionGranted, kDefault},  // behind the web Notification.permission
    {names::kNotificationListChannels, kDefault},
    {names::kNotificationNotify, kDefault},  // behind the web Notification constructor
    {names::kNotificationRegisterActionTypes, kDefault},
    {names::kNotificationRegisterListener, kDefault},
    {names::kNotificationRemoveActive, kDefault},
    {names::kNotificationRequestPermission, kDefault},  // behind Notification.requestPermission()
    {names::kNotificationShow, kDefault},
    {names::kNotificationShowBatch, kDefault},
}};
inline constexpr std::array<DefaultSetMember, 16> kNotificationDefault{{
    command(names::kNotificationIsPermissionGranted),
    command(names::kNotificationRequestPermission),
    command(names::kNotificationNotify),
    command(names::kNotificationRegisterActionTypes),
    command(names::kNotificationRegisterListener),
    command(names::kNotificationCancel),
    command(names::kNotificationGetPending),
    command(names::kNotificationRemoveActive),
    command(names::kNotificationGetActive),
    command(names::kNotificationCheckPermissions),
    command(names::kNotificationShow),
    command(names::kNotificationShowBatch),
    command(names::kNotificationListChannels),
    command(names::kNotificationDeleteChannel),
    command(names::kNotificationCreateChannel),
    command(names::kNotificationGetPermissionState),
}};

inline constexpr std::array<Command, 3> kOpenerCommands{{
    {"open_path", kOptIn},  // with the default application, or a named one
    {names::kOpenerOpenUrl, kDefault},
    {names::kOpenerRevealItems, kDefault},  // in the file manager
}};
// Globs over the whole URL text, matched unparsed and case-sensitively.
inline constexpr std::array<std::string_view, 4> kStandardUrls{{
    "mailto:*",
    "tel:*",
    "http://*",
    "https://*",
}};
inline constexpr std::array<ScopePermission, 1> kOpenerScopePermissions{{
    {"allow-standard-urls", kStandardUrls},
}};
inline constexpr std::array<DefaultSetMember, 3> kOpenerDefault{{
    command(names::kOpenerOpenUrl),
    command(names::kOpenerRevealItems),
    scope_permission("allow-standard-urls"),
}};

inline constexpr std::array<Command, 3> kWindowStateCommands{{
    {"get_state_filename", kDefault},
    {"restore_state", kDefault},  // of one window, for the state kinds given as flags
    {"save_state", kDefault},     // of every window, for the state kinds given as flags
}};
inline constexpr std::array<DefaultSetMember, 3> kWindowStateDefault{{
    command("get_state_filename"),
    command("restore_state"),
    command("save_state"),
}};

// clang-format on

}  // namespace detail

// Every module, in byte order of the names.
inline constexpr std::array<Module, 13> kModules{{
    {"base", "", {}, {}, detail::kBaseDefault},
    {"base:app", "app", detail::kAppCommands, {}, detail::kAppDefault},
    {"base:event", "event", detail::kEventCommands, {}, detail::kEventDefault},
    {"base:image", "image", detail::kImageCommands, {}, detail::kImageDefault},
    {"base:menu", "menu", detail::kMenuCommands, {}, detail::kMenuDefault},
    {"base:path", "path", detail::kPathCommands, {}, detail::kPathDefault},
    {"base:resources", "resources", detail::kResourcesCommands, {}, detail::kResourcesDefault},
    {"base:tray", "tray", detail::kTrayCommands, {}, detail::kTrayDefault},
    {"base:webview", "webview", detail::kWebviewCommands, {}, detail::kWebviewDefault},
    {"base:window", "window", detail::kWindowCommands, {}, detail::kWindowDefault},
    {"notification",
     "notification",
     detail::kNotificationCommands,
     {},
     detail::kNotificationDefault},
    {"opener", "opener", detail::kOpenerCommands, detail::kOpenerScopePermissions,
     detail::kOpenerDefault},
    {"window-state", "window-state", detail::kWindowStateCommands, {}, detail::kWindowStateDefault},
}};

// By catalogue name ("base:window"); nullptr when there is none.
constexpr const Module* find_module(std::string_view name) {
  auto it = std::lower_bound(kModules.begin(), kModules.end(), name,
                             [](const Module& m, std::string_view n) { return m.name < n; });
  return it != kModules.end() && it->name == name ? &*it : nullptr;
}

// By the module part of a command key ("window"); nullptr when there is none.
constexpr const Module* find_module_by_short_name(std::string_view short_name) {
  if (short_name.empty()) return nullptr;
  auto it = std::find_if(kModules.begin(), kModules.end(),
                         [&](const Module& m) { return m.short_name == short_name; });
  return it != kModules.end() ? &*it : nullptr;
}

// nullptr when the module has no command of that name.
constexpr const Command* find_command(const Module& module, std::string_view name) {
  auto it = std::lower_bound(module.commands.begin(), module.commands.end(), name,
                             [](const Command& c, std::string_view n) { return c.name < n; });
  return it != module.commands.end() && it->name == name ? &*it : nullptr;
}

enum class Effect { kAllow, kDeny };

// The texts below are allocated once, at their exact length: they are built at start-up by the
// hundreds, and their sizes are known before a byte is written.

// "allow-" or "deny-", then the command name with every '_' written as '-' ("allow-is-focused").
std::string permission_identifier(Effect effect, std::string_view command_name);

// A module command's key ("@window/is_focused").
std::string command_key(const Module& module, std::string_view command_name);

// A set or permission named from outside its module ("base:path:default").
std::string entry_reference(std::string_view module_name, std::string_view identifier);

}  // namespace shell::commands
