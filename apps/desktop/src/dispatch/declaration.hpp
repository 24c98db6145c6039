#pragma once
// What a command is, declared once beside its body (commands.hpp: declare()): its name, whether
// it runs on the delivering thread (sync) or on the task pool (async), the family (subsystem)
// that owns it and what its answer is. Its argument keys and types and its reply type are those
// of its handler (handler.hpp): the body's parameters and its result.
//
//     declare(commands, {"split_clip", Async, Family::Arrangement, View},
//             make_handler(&split_clip, state<Docs>("docs"), arg<std::string>("track"), …));

#include <cstddef>
#include <cstdint>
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

// What a command's answer is: a plain result, the open document's view, or (async only) a
// result whose body runs on a blocking-work thread.
enum class AnswerKind : std::uint8_t { Plain, DocumentView, Blocking };

// What a command changes, which the page's client sends its writes by: nothing it holds, the open
// document (a command whose answer is the view writes it; one whose reply carries the view as
// `update` says so), or the project around the song, replying with nothing (a parameter, the
// view state), after which the page reads the status once.
enum class Writes : std::uint8_t { Nothing, Document, Project };

// The short forms a declaration is written with.
inline constexpr CallMode Sync = CallMode::Sync;
inline constexpr CallMode Async = CallMode::Async;
inline constexpr AnswerKind Plain = AnswerKind::Plain;
inline constexpr AnswerKind View = AnswerKind::DocumentView;
inline constexpr AnswerKind Blocking = AnswerKind::Blocking;
inline constexpr Writes WritesDocument = Writes::Document;
inline constexpr Writes WritesProject = Writes::Project;

struct Declaration {
    std::string_view name;
    CallMode mode = CallMode::Sync;
    Family family{};
    AnswerKind answer = AnswerKind::Plain;
    Writes writes = Writes::Nothing;
    // The body answers before the song it changed is sent to the engine: the dispatch settles
    // the owed push (settle_owed_push) right after the answer, on the same thread, and not
    // before the body, so that edits in a row share one push. Every other command settles an
    // owed push before its body, so that it finds the engine holding every edit answered so far.
    bool pushes_after_answer = false;
};

// What a declared command writes: the document whenever its answer is the view.
Writes writes_of(const Declaration& declaration);

// Names are 4 to 30 bytes of lower-case ASCII letters and underscores; nothing shorter or
// longer is looked at.
inline constexpr std::size_t min_command_name = 4;
inline constexpr std::size_t max_command_name = 30;
bool is_command_name(std::string_view name);

// The name of a family ("Hub connection and song packages"), and the enumerator's own
// ("Hub"), as the command schema writes it.
std::string_view family_name(Family family);
std::string_view family_identifier(Family family);
// "sync" / "async"; "plain" / "view" / "blocking".
std::string_view mode_identifier(CallMode mode);
std::string_view answer_identifier(AnswerKind answer);
// "nothing" / "document" / "project".
std::string_view writes_identifier(Writes writes);

// The fifteen commands whose failures answer the Hub error object instead of a sentence.
bool answers_hub_errors(std::string_view name);

}  // namespace ortle::desktop
