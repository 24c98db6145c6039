#include "app/context.hpp"

#include <exception>
#include <string>

#include "app/identity.hpp"
#include "ortle/base/thread.hpp"

namespace ortle::desktop {

namespace {

constexpr bool Y = true;
constexpr bool N = false;

// clang-format off
constexpr ShellOperationGrant kAccess[] = {
    // the application
    {"app", "name", Y, Y}, {"app", "version", Y, Y}, {"app", "identifier", Y, Y}, {"app", "bundle_type", Y, Y},
    {"app", "shell_version", Y, Y}, {"app", "supports_multiple_windows", Y, Y},
    {"app", "register_listener", Y, Y}, {"app", "remove_listener", Y, Y},
    // events
    {"event", "listen", Y, Y}, {"event", "unlisten", Y, Y}, {"event", "emit", Y, Y}, {"event", "emit_to", Y, Y},
    // images
    {"image", "new", Y, Y}, {"image", "from_bytes", Y, Y}, {"image", "from_path", Y, Y}, {"image", "size", Y, Y},
    {"image", "rgba", Y, Y},
    // menus
    {"menu", "new", Y, Y}, {"menu", "create_default", Y, Y}, {"menu", "append", Y, Y}, {"menu", "prepend", Y, Y},
    {"menu", "insert", Y, Y}, {"menu", "remove", Y, Y}, {"menu", "remove_at", Y, Y}, {"menu", "items", Y, Y},
    {"menu", "get", Y, Y}, {"menu", "popup", Y, Y}, {"menu", "text", Y, Y}, {"menu", "set_text", Y, Y},
    {"menu", "is_enabled", Y, Y}, {"menu", "set_enabled", Y, Y}, {"menu", "is_checked", Y, Y},
    {"menu", "set_checked", Y, Y}, {"menu", "set_icon", Y, Y}, {"menu", "set_accelerator", Y, Y},
    {"menu", "set_as_app_menu", Y, Y}, {"menu", "set_as_window_menu", Y, Y}, {"menu", "set_as_help_menu", Y, Y},
    {"menu", "set_as_windows_menu_for_nsapp", Y, Y}, {"menu", "set_as_help_menu_for_nsapp", Y, Y},
    // paths
    {"path", "resolve_directory", Y, Y}, {"path", "resolve", Y, Y}, {"path", "join", Y, Y},
    {"path", "normalize", Y, Y}, {"path", "dirname", Y, Y}, {"path", "basename", Y, Y},
    {"path", "extname", Y, Y}, {"path", "is_absolute", Y, Y},
    // resources
    {"resources", "close", Y, Y},
    // the tray
    {"tray", "new", Y, Y}, {"tray", "get_by_id", Y, Y}, {"tray", "remove_by_id", Y, Y}, {"tray", "set_icon", Y, Y},
    {"tray", "set_icon_as_template", Y, Y}, {"tray", "set_menu", Y, Y}, {"tray", "set_tooltip", Y, Y},
    {"tray", "set_title", Y, Y}, {"tray", "set_visible", Y, Y}, {"tray", "set_temp_dir_path", Y, Y},
    {"tray", "set_show_menu_on_left_click", Y, Y},
    // web views
    {"webview", "get_all_webviews", Y, Y}, {"webview", "webview_position", Y, Y},
    {"webview", "webview_size", Y, Y}, {"webview", "toggle_devtools", Y, Y},
    {"webview", "create_webview_window", Y, N},
    // window queries
    {"window", "get_all_windows", Y, Y}, {"window", "title", Y, Y}, {"window", "theme", Y, Y},
    {"window", "scale_factor", Y, Y}, {"window", "inner_position", Y, Y}, {"window", "outer_position", Y, Y},
    {"window", "inner_size", Y, Y}, {"window", "outer_size", Y, Y}, {"window", "is_fullscreen", Y, Y},
    {"window", "is_minimized", Y, Y}, {"window", "is_maximized", Y, Y}, {"window", "is_focused", Y, Y},
    {"window", "is_decorated", Y, Y}, {"window", "is_resizable", Y, Y}, {"window", "is_maximizable", Y, Y},
    {"window", "is_minimizable", Y, Y}, {"window", "is_closable", Y, Y}, {"window", "is_visible", Y, Y},
    {"window", "is_enabled", Y, Y}, {"window", "is_always_on_top", Y, Y}, {"window", "current_monitor", Y, Y},
    {"window", "primary_monitor", Y, Y}, {"window", "available_monitors", Y, Y},
    {"window", "monitor_from_point", Y, Y}, {"window", "cursor_position", Y, Y},
    {"window", "activity_name", Y, Y}, {"window", "scene_identifier", Y, Y},
    {"window", "toggle_maximize", Y, Y},
    // windows
    {"window", "destroy", Y, Y}, {"window", "set_title", Y, Y},
    {"window", "close", Y, N}, {"window", "set_focus", Y, N},
    {"window", "show", N, Y}, {"window", "set_position", N, Y}, {"window", "set_size", N, Y},
    {"window", "maximize", N, Y},
    // native dialogs
    {"dialog", "open", Y, Y}, {"dialog", "save", Y, Y}, {"dialog", "message", Y, Y},
    // outside web pages in the system's browser
    {"link", "open", Y, N},
};
// clang-format on

}  // namespace

std::optional<WindowGroup> window_group(std::string_view label) {
    if (label == "main" || label == "plugin-browser") return WindowGroup::Main;
    if (label == "arrangement" || label == "mixer") return WindowGroup::Studio;
    return std::nullopt;
}

std::span<const ShellOperationGrant> shell_access_list() { return kAccess; }

const ShellOperationGrant* find_shell_operation(std::string_view module, std::string_view name) {
    for (const auto& grant : kAccess)
        if (grant.module == module && grant.name == name) return &grant;
    return nullptr;
}

bool shell_operation_allowed(std::string_view module, std::string_view name, std::string_view label) {
    const auto* grant = find_shell_operation(module, name);
    const auto group = window_group(label);
    if (!grant || !group) return false;
    return *group == WindowGroup::Main ? grant->main : grant->studio;
}

AppContext build_context() {
    AppContext context;
    context.product_name = kProductName;
    context.version = kVersion;
    context.identifier = kAppIdentifier;
    context.main_window = WindowConfig{"main", "index.html", kProductName, 1400, 860, 720, 420};
    context.access = kAccess;
    return context;
}

base::Expected<AppContext, ContextFailure> build_context_on_own_thread() {
    std::optional<AppContext> built;
    std::string failure;
    auto thread = base::start_thread(
        "ortle-context",
        [&] {
            try {
                built = build_context();
            } catch (const std::exception& e) {
                failure = e.what();
            }
        },
        kContextStackBytes);
    if (!thread) return base::unexpected(ContextFailure{true, "unable to create thread with 8MiB stack"});
    auto joined = thread->join();
    if (!joined) return base::unexpected(ContextFailure{false, joined.error()});
    if (!built) return base::unexpected(ContextFailure{false, failure});
    return std::move(*built);
}

}  // namespace ortle::desktop
