#pragma once
// The application context: the fixed configuration the program hands to its window shell at
// start — identity, the main window, and the access list that says which of the shell's own
// operations each window may call. The program's commands lie outside the access list: every
// window may call every one of them.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "ortle/base/result.hpp"

namespace ortle::desktop {

struct WindowConfig {
    std::string_view label;
    std::string_view page;   // the address below the app's origin
    std::string_view title;
    double width = 0;
    double height = 0;
    double min_width = 0;
    double min_height = 0;
    bool resizable = true;
    bool decorated = true;
    bool visible = true;
    bool focus = true;
};

// The windows that may call shell operations come in two groups: `main` and `plugin-browser`,
// and the studio windows `arrangement` and `mixer`.
enum class WindowGroup : std::uint8_t { Main, Studio };

// The group of a window label; none for any other label, which may call no shell operation.
std::optional<WindowGroup> window_group(std::string_view label);

// One operation of the shell, named by its module and its own name, with the groups granted it.
struct ShellOperationGrant {
    std::string_view module;
    std::string_view name;
    bool main = false;
    bool studio = false;
};

struct AppContext {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    WindowConfig main_window;
    std::span<const ShellOperationGrant> access;
};

// Every operation of the access list, module by module.
std::span<const ShellOperationGrant> shell_access_list();

// The grant of module/name, or nullptr when the list has no such operation.
const ShellOperationGrant* find_shell_operation(std::string_view module, std::string_view name);

// Whether the window `label` may call module/name.
bool shell_operation_allowed(std::string_view module, std::string_view name, std::string_view label);

// Builds the context.
AppContext build_context();

// Builds the context on a thread of its own with an 8 MiB stack and waits for it. Refused with
// "unable to create thread with 8MiB stack" when no such thread starts; a failure inside the
// build gives its text.
struct ContextFailure {
    bool thread_not_started = false;
    std::string text;
};
base::Expected<AppContext, ContextFailure> build_context_on_own_thread();

inline constexpr std::size_t kContextStackBytes = 8u * 1024u * 1024u;

}  // namespace ortle::desktop
