#pragma once
// The entries the song library, preset import, crash recovery and training commands answer
// with: one song file a library scan found and the scan's answer, the TabArea status, the AI DI
// server check, the local assistant's messages, install progress and model status, the preset an import stored, one autosaved
// snapshot, one training exercise. Written compactly, every key in the order given, an absent
// value as null and an empty list as []. (A training take's provenance is
// project::Provenance, ortle/project/training/provenance.hpp.)

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// One song file found by library_scan (an element of its "items").
struct LibraryEntry {
    std::string path;  // the file's full path
    std::string name;  // its file name without the last extension
    std::string ext;   // the last extension, lower-cased, without the dot
    std::string kind;  // the kind of song file as the scan classifies it
    std::string title;
    std::string artist;
    std::string instrument;
    std::uint64_t modified = 0;  // milliseconds since 1970-01-01 UTC; 0 when unreadable
    std::uint64_t size = 0;      // bytes; 0 when unreadable
    std::string folder;          // the library folder it was found under
    friend bool operator==(const LibraryEntry&, const LibraryEntry&) = default;
};

inline auto describe_json(json::Tag<LibraryEntry>) {
    using E = LibraryEntry;
    return json::record<E>("LibraryEntry", json::field("path", &E::path), json::field("name", &E::name),
                           json::field("ext", &E::ext), json::field("kind", &E::kind), json::field("title", &E::title),
                           json::field("artist", &E::artist), json::field("instrument", &E::instrument),
                           json::field("modified", &E::modified), json::field("size", &E::size),
                           json::field("folder", &E::folder));
}

// library_scan's answer: the stored folders, the files found, the folders that are gone and
// those whose walk was cut off at the entry limit.
struct LibraryScan {
    std::vector<std::string> folders;
    std::vector<LibraryEntry> items;
    std::vector<std::string> missing;
    std::vector<std::string> truncated;
    friend bool operator==(const LibraryScan&, const LibraryScan&) = default;
};

inline auto describe_json(json::Tag<LibraryScan>) {
    return json::record<LibraryScan>("LibraryScan", json::field("folders", &LibraryScan::folders),
                                     json::field("items", &LibraryScan::items),
                                     json::field("missing", &LibraryScan::missing),
                                     json::field("truncated", &LibraryScan::truncated));
}

// tabarea_status's answer: whether the collection loaded, its size, its credit and the failure.
struct TabAreaStatus {
    bool available = false;
    std::uint64_t count = 0;
    std::string credit;
    std::string problem;
    friend bool operator==(const TabAreaStatus&, const TabAreaStatus&) = default;
};

inline auto describe_json(json::Tag<TabAreaStatus>) {
    return json::record<TabAreaStatus>("TabAreaStatus", json::field("available", &TabAreaStatus::available),
                                       json::field("count", &TabAreaStatus::count),
                                       json::field("credit", &TabAreaStatus::credit),
                                       json::field("problem", &TabAreaStatus::problem));
}

// aidi_check_server's answer: whether the AI DI server answered a health check this program
// understands, the sentence for the user, the server's graphics processor (none when its answer
// names none as text), each render bundle as [name, version], and the render profiles.
struct AidiCheckReply {
    bool ok = false;
    std::string message;
    std::optional<std::string> gpu;
    std::vector<std::pair<std::string, std::string>> bundles;
    std::vector<std::string> profiles;
    friend bool operator==(const AidiCheckReply&, const AidiCheckReply&) = default;
};

inline auto describe_json(json::Tag<AidiCheckReply>) {
    return json::record<AidiCheckReply>("AidiCheckReply", json::field("ok", &AidiCheckReply::ok),
                                        json::field("message", &AidiCheckReply::message),
                                        json::field("gpu", &AidiCheckReply::gpu),
                                        json::field("bundles", &AidiCheckReply::bundles),
                                        json::field("profiles", &AidiCheckReply::profiles));
}

// One message of a chat with the local assistant: the speaker's role word as the
// chat-completions protocol uses it, and the text.
struct AskMessage {
    std::string role;
    std::string content;
    friend bool operator==(const AskMessage&, const AskMessage&) = default;
};

inline auto describe_json(json::Tag<AskMessage>) {
    return json::record<AskMessage>("AskMessage", json::field("role", &AskMessage::role),
                                    json::field("content", &AskMessage::content));
}

// The payload of ask-install-progress: the phase ("download", "check" or "unpack") and its work
// done and in all, in one unit.
struct AskProgress {
    std::string phase;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    friend bool operator==(const AskProgress&, const AskProgress&) = default;
};

inline auto describe_json(json::Tag<AskProgress>) {
    return json::record<AskProgress>("AskProgress", json::field("phase", &AskProgress::phase),
                                     json::field("done", &AskProgress::done),
                                     json::field("total", &AskProgress::total));
}

// ask_status's answer: the model and its server installed, a download offered (always), the
// download's size in bytes, an installation under way.
struct AskModelStatus {
    bool installed = false;
    bool downloadable = true;
    std::uint64_t size = 0;
    bool busy = false;
    friend bool operator==(const AskModelStatus&, const AskModelStatus&) = default;
};

inline auto describe_json(json::Tag<AskModelStatus>) {
    return json::record<AskModelStatus>("AskModelStatus", json::field("installed", &AskModelStatus::installed),
                                        json::field("downloadable", &AskModelStatus::downloadable),
                                        json::field("size", &AskModelStatus::size),
                                        json::field("busy", &AskModelStatus::busy));
}

// The answer of import_preset and startup_preset, and the payload of preset-imported.
struct ImportedPreset {
    std::string kind;                  // "chain" for a chain preset
    std::string name;                  // the name it was stored under
    std::string of;                    // the effect it is a preset for
    std::vector<std::string> missing;  // the plug-ins it needs that are not available
    friend bool operator==(const ImportedPreset&, const ImportedPreset&) = default;
};

inline auto describe_json(json::Tag<ImportedPreset>) {
    return json::record<ImportedPreset>("ImportedPreset", json::field("kind", &ImportedPreset::kind),
                                        json::field("name", &ImportedPreset::name),
                                        json::field("of", &ImportedPreset::of),
                                        json::field("missing", &ImportedPreset::missing));
}

// One autosaved snapshot of recovery_list.
struct RecoveryEntry {
    std::string id;
    std::string title;
    std::optional<std::string> original_path;  // none: a song never saved
    std::uint64_t saved_at = 0;                 // whole seconds since 1970-01-01 UTC
    std::string app;                            // the program that wrote it ("Tunvale 0.1.0")
    friend bool operator==(const RecoveryEntry&, const RecoveryEntry&) = default;
};

inline auto describe_json(json::Tag<RecoveryEntry>) {
    return json::record<RecoveryEntry>("RecoveryEntry", json::field("id", &RecoveryEntry::id),
                                       json::field("title", &RecoveryEntry::title),
                                       json::field("originalPath", &RecoveryEntry::original_path),
                                       json::field("savedAt", &RecoveryEntry::saved_at),
                                       json::field("app", &RecoveryEntry::app));
}

// One training exercise of training_exercises.
struct ExerciseInfo {
    std::string id;
    std::string title;
    std::string instrument;
    std::uint16_t tempo = 0;  // beats per minute
    std::uint32_t bars = 0;
    std::uint64_t notes = 0;
    friend bool operator==(const ExerciseInfo&, const ExerciseInfo&) = default;
};

inline auto describe_json(json::Tag<ExerciseInfo>) {
    return json::record<ExerciseInfo>("ExerciseInfo", json::field("id", &ExerciseInfo::id),
                                      json::field("title", &ExerciseInfo::title),
                                      json::field("instrument", &ExerciseInfo::instrument),
                                      json::field("tempo", &ExerciseInfo::tempo),
                                      json::field("bars", &ExerciseInfo::bars),
                                      json::field("notes", &ExerciseInfo::notes));
}

}  // namespace ortle::desktop
