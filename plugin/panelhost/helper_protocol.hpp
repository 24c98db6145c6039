#pragma once
// The panel helper's side of its line protocol with the editor (one JSON object per line; the
// editor's side is plugin/src/panel_view.hpp with panel_helper.cpp), and the reader of the page's
// messages.
//
// Editor to helper:  {"t":"init","script":S}  the editor's first script of every document
//                    {"t":"load","path":P}    navigate to P under the helper's scheme
//                    {"t":"eval","script":S}  evaluate S in the current page
// Helper to editor:  {"t":"ready","plug":N,"webkit":V}  the page's plug window and WebKitGTK's version
//                    {"t":"fail","step":S,"code":N,"text":T}  the helper could not start
//                    {"t":"event","id":I,"payload":P}  a page event (P as the page sent it)
//                    {"t":"refused","what":W,"uri":U}  a navigation, window or message refused

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fernhollow::panelhost {

inline constexpr std::string_view scheme = "fernhollow";
inline constexpr std::string_view page_origin = "fernhollow://panel";
inline constexpr std::string_view handler_name = "fernhollow";
// Lines longer than this are dropped whole (a dropped file travels in pieces well below it).
inline constexpr std::size_t max_line_bytes = 16u << 20;

struct HostCommand {
    enum class Kind { init, load, eval };
    Kind kind;
    std::string text;
};

// One editor line; none for anything that is not one of the three commands.
std::optional<HostCommand> readHostCommand(std::string_view line);

struct PageMessage {
    std::string id;
    std::string payloadJson;  // compact JSON
};

// A page message, JSON text {"token","id","payload"}; none unless the token is this document's.
std::optional<PageMessage> readPageMessage(std::string_view text, std::string_view token);

// The script that defines window.__JUCE__.backend.emitEvent(id, payload) for the top document,
// carrying the token in its closure.
std::string bridgeScript(std::string_view token);

// The helper's output lines, each ending in "\n".
std::string readyLine(std::uint64_t plug, std::string_view webkitVersion);
std::string failLine(std::string_view step, int code, std::string_view text);
std::string eventLine(const PageMessage& message);
std::string refusedLine(std::string_view what, std::string_view uri);

// True for an address of the helper's own pages ("fernhollow://panel/…").
bool isPageAddress(std::string_view uri);

}  // namespace fernhollow::panelhost
