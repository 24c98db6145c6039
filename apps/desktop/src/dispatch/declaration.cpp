/*
 * Answers questions about a command's declaration: whether its name is well formed, what it
 * writes, whether its failures take the Hub error form, and which texts stand for its enum values.
 * The functions keep no state, and the texts are views of string literals, valid for the whole
 * run. The switches have no default and fall through to an empty view, so a new enumerator needs
 * its own case in each switch over its type.
 */
#include "dispatch/declaration.hpp"

#include <algorithm>
#include <iterator>

namespace ortle::desktop {

namespace {

// Searched from end to end, so the order is free. A command counts by its exact name: the hub_
// prefix alone does not make answers_hub_errors true.
constexpr std::string_view kHubErrorCommands[] = {
    "hub_artist", "hub_artists", "hub_call", "hub_download", "hub_forums", "hub_live_ticket", "hub_login",
    "hub_logout", "hub_preview", "hub_set_url", "hub_song", "hub_songs", "hub_thread", "hub_threads",
    "hub_upload"};

}  // namespace

// Both length limits are inclusive and count bytes. hub_song passes with 8; hub fails on length,
// and Hub_song and hub_song2 on a character, since capitals and digits are refused.
bool is_command_name(std::string_view name) {
    if (name.size() < min_command_name || name.size() > max_command_name) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

std::string_view family_name(Family family) {
    switch (family) {
        case Family::ProjectDocument: return "Project document and container";
        case Family::Shell: return "Application shell and command dispatch";
        case Family::OpenDocument: return "Open document lifecycle, history and song files";
        case Family::SongEditing: return "Song and tab editing commands";
        case Family::EngineCore: return "Audio engine core";
        case Family::Playback: return "Playback, recording spool and audio processing";
        case Family::AudioControl: return "Audio control, transport and recording";
        case Family::Tracks: return "Tracks, buses, routing, cue and effect commands";
        case Family::Automation: return "Automation commands";
        case Family::Arrangement: return "Arrangement and clip operations";
        case Family::MidiTracks: return "MIDI tracks and clips";
        case Family::ClipLauncher: return "Clip-launcher session commands";
        case Family::Analysis: return "Audio analysis, transcription and sampled instruments";
        case Family::Effects: return "Built-in effects catalogue and presets";
        case Family::PluginLink: return "Plug-in link (desktop side)";
        case Family::MidiInput: return "MIDI input, controllers and play-along";
        case Family::Export: return "Export, lead sheets and AI DI rendering";
        case Family::Hub: return "Hub connection and song packages";
        case Family::Collaboration: return "Collaboration sessions";
        case Family::Support: return "Support services for crash reports, recovery, updates, feedback and training";
        case Family::PluginPacks: return "Plug-in packs and shipped plug-ins";
        case Family::AddIns: return "Add-ins, themes and assistant";
        case Family::Libraries: return "Song libraries and TabArea tabs";
    }
    // Reached by a value with no enumerator, such as the 0 that Family{} gives, since the
    // numbering starts at 4.
    return {};
}

// Gives the enumerator's own spelling where family_name gives a phrase; when an enumerator is
// renamed, its string here has to be changed by hand.
std::string_view family_identifier(Family family) {
    switch (family) {
        case Family::ProjectDocument: return "ProjectDocument";
        case Family::Shell: return "Shell";
        case Family::OpenDocument: return "OpenDocument";
        case Family::SongEditing: return "SongEditing";
        case Family::EngineCore: return "EngineCore";
        case Family::Playback: return "Playback";
        case Family::AudioControl: return "AudioControl";
        case Family::Tracks: return "Tracks";
        case Family::Automation: return "Automation";
        case Family::Arrangement: return "Arrangement";
        case Family::MidiTracks: return "MidiTracks";
        case Family::ClipLauncher: return "ClipLauncher";
        case Family::Analysis: return "Analysis";
        case Family::Effects: return "Effects";
        case Family::PluginLink: return "PluginLink";
        case Family::MidiInput: return "MidiInput";
        case Family::Export: return "Export";
        case Family::Hub: return "Hub";
        case Family::Collaboration: return "Collaboration";
        case Family::Support: return "Support";
        case Family::PluginPacks: return "PluginPacks";
        case Family::AddIns: return "AddIns";
        case Family::Libraries: return "Libraries";
    }
    return {};
}

std::string_view mode_identifier(CallMode mode) { return mode == CallMode::Sync ? "sync" : "async"; }

// The words are not always the enumerator's: DocumentView gives view.
std::string_view answer_identifier(AnswerKind answer) {
    switch (answer) {
        case AnswerKind::Plain: return "plain";
        case AnswerKind::DocumentView: return "view";
        case AnswerKind::Blocking: return "blocking";
    }
    return {};
}

// An answer that is the document's view counts as writing the document, whatever the writes field
// holds: DocumentView with Writes::Nothing gives Writes::Document. For Plain and Blocking the
// field decides.
Writes writes_of(const Declaration& declaration) {
    return declaration.answer == AnswerKind::DocumentView ? Writes::Document : declaration.writes;
}

// Names the value it is given; for what a command counts as writing, pass the result of writes_of,
// not the raw field.
std::string_view writes_identifier(Writes writes) {
    switch (writes) {
        case Writes::Nothing: return "nothing";
        case Writes::Document: return "document";
        case Writes::Project: return "project";
    }
    return {};
}

bool answers_hub_errors(std::string_view name) {
    return std::find(std::begin(kHubErrorCommands), std::end(kHubErrorCommands), name) != std::end(kHubErrorCommands);
}

}  // namespace ortle::desktop
