/*
 * Resolves the operation names pages call and decides whether a window may use them. find_shell_op
 * turns a name into a row of a constant table, and shell_op_allowed hands that row's module and
 * access name to the access check with the window's label. The lookup comes first and its nullptr
 * must be handled before the check, which takes a row by reference.
 */
#include "bridge/operations.hpp"

#include <string>

namespace ortle::desktop::bridge {

namespace {

// clang-format off
constexpr ShellOpInfo kOps[] = {
    {"app.version", ShellOp::AppVersion, "app", "version"},
    {"event.emit", ShellOp::EventEmit, "event", "emit"},
    {"event.emit_to", ShellOp::EventEmitTo, "event", "emit_to"},
    {"window.exists", ShellOp::WindowExists, "window", "get_all_windows"},
    {"window.set_title", ShellOp::WindowSetTitle, "window", "set_title"},
    {"window.destroy", ShellOp::WindowDestroy, "window", "destroy"},
    {"window.close", ShellOp::WindowClose, "window", "close"},
    {"window.set_focus", ShellOp::WindowSetFocus, "window", "set_focus"},
    {"window.show", ShellOp::WindowShow, "window", "show"},
    {"window.set_position", ShellOp::WindowSetPosition, "window", "set_position"},
    {"window.set_size", ShellOp::WindowSetSize, "window", "set_size"},
    {"window.maximize", ShellOp::WindowMaximize, "window", "maximize"},
    {"window.is_maximized", ShellOp::WindowIsMaximized, "window", "is_maximized"},
    {"window.outer_position", ShellOp::WindowOuterPosition, "window", "outer_position"},
    {"window.outer_size", ShellOp::WindowOuterSize, "window", "outer_size"},
    // Intercepting close requests is listening to the window's close-requested event.
    {"window.intercept_close", ShellOp::WindowInterceptClose, "event", "listen"},
    {"webview.create", ShellOp::WebviewCreate, "webview", "create_webview_window"},
    {"monitor.current", ShellOp::MonitorCurrent, "window", "current_monitor"},
    {"monitor.primary", ShellOp::MonitorPrimary, "window", "primary_monitor"},
    {"monitor.all", ShellOp::MonitorAll, "window", "available_monitors"},
    {"dialog.open", ShellOp::DialogOpen, "dialog", "open"},
    {"dialog.save", ShellOp::DialogSave, "dialog", "save"},
    {"dialog.message", ShellOp::DialogMessage, "dialog", "message"},
    {"link.open", ShellOp::LinkOpen, "link", "open"},
};
// clang-format on

}  // namespace

// Names must match exactly, case included. The row returned lives as long as the program, so
// callers may keep the pointer.
const ShellOpInfo* find_shell_op(std::string_view name) {
    for (const auto& op : kOps)
        if (op.name == name) return &op;
    return nullptr;
}

// The check uses the row's access names, not the page's name, because the two differ:
// "monitor.current" is governed by "window" and "current_monitor", and "window.intercept_close" by
// "event" and "listen".
bool shell_op_allowed(const ShellOpInfo& op, std::string_view label) {
    return shell_operation_allowed(op.module, op.access_name, label);
}

// Takes the name as text, so it needs no row from the table.
std::string shell_op_refusal(std::string_view name, std::string_view label) {
    return "The window " + std::string(label) + " may not use " + std::string(name) + ".";
}

}  // namespace ortle::desktop::bridge
