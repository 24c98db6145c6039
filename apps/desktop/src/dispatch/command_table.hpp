#pragma once
// The table of the front end's commands: one row per command, fixed when the program is built.
// A row gives the command's name, whether it runs on the delivering thread (sync) or on the
// task pool (async), the family (subsystem) that owns it, what its answer is, and the keys of
// its arguments in the order of the body's parameters. Handlers are registered apart
// (commands.hpp), each family when its bodies exist.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ortle::desktop {

enum class CallMode : std::uint8_t { Sync, Async };

// The subsystem that owns a command, numbered as the list of commands numbers it; family_name
// gives its name.
enum class Family : std::uint8_t {
    ProjectDocument = 4,
    Shell = 7,
    OpenDocument = 8,
    SongEditing = 10,
    EngineCore = 11,
    Playback = 12,
    AudioControl = 13,
    Tracks = 14,
    Automation = 15,
    Arrangement = 16,
    MidiTracks = 17,
    ClipLauncher = 18,
    Analysis = 20,
    Effects = 21,
    PluginLink = 22,
    MidiInput = 26,
    Export = 27,
    Hub = 29,
    Collaboration = 30,
    Support = 31,
    PluginPacks = 32,
    AddIns = 33,
    Libraries = 34,
};

// What a row's answer is: a plain result, the open document's view, or (async only) a result
// whose body runs on a blocking-work thread.
enum class AnswerKind : std::uint8_t { Plain, DocumentView, Blocking };

struct CommandRow {
    std::string_view name;
    CallMode mode = CallMode::Sync;
    Family family{};
    AnswerKind answer = AnswerKind::Plain;
    std::span<const std::string_view> keys;
};

// Names are 4 to 30 bytes long; nothing shorter or longer is looked at.
inline constexpr std::size_t min_command_name = 4;
inline constexpr std::size_t max_command_name = 30;

// Every row, family by family.
std::span<const CommandRow> command_table();

// The index of the row whose name equals `name` byte for byte, or none. Allocates nothing.
std::optional<std::size_t> find_command(std::string_view name) noexcept;

// The name of a family ("Hub connection and song packages").
std::string_view family_name(Family family);

// The fifteen commands whose failures answer the Hub error object instead of a sentence.
bool answers_hub_errors(std::string_view name);

}  // namespace ortle::desktop
