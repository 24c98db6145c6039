#pragma once
// The shell operations a page calls by name ("window.set_title"), each with the entry of the
// access list that governs it.

#include <string_view>

#include "app/context.hpp"

namespace ortle::desktop::bridge {

enum class ShellOp {
    AppVersion,
    EventEmit,
    EventEmitTo,
    WindowExists,
    WindowSetTitle,
    WindowDestroy,
    WindowClose,
    WindowSetFocus,
    WindowShow,
    WindowSetPosition,
    WindowSetSize,
    WindowMaximize,
    WindowIsMaximized,
    WindowOuterPosition,
    WindowOuterSize,
    WindowInterceptClose,
    WebviewCreate,
    MonitorCurrent,
    MonitorPrimary,
    MonitorAll,
    DialogOpen,
    DialogSave,
    DialogMessage,
    LinkOpen,
};

struct ShellOpInfo {
    std::string_view name;   // as pages call it
    ShellOp op;
    std::string_view module;  // the access list's entry
    std::string_view access_name;
};

// The operation a page names, or nullptr for a name the shell does not offer.
const ShellOpInfo* find_shell_op(std::string_view name);

// Whether the window `label` may call the operation.
bool shell_op_allowed(const ShellOpInfo& op, std::string_view label);

// The sentence a refused operation answers with.
std::string shell_op_refusal(std::string_view name, std::string_view label);

}  // namespace ortle::desktop::bridge
