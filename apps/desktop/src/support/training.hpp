#pragma once
// Training exercises and kept training takes. Exercises (the built-in list, or an exercise
// file) open as songs written to "Training/exercises/{id}.kve"; a take recorded on an audio track
// linked to the exercise's tab track is kept in "Training data/{profile}/{take id}-{digits of its
// creation time}" as "audio.wav" (a copy of the take's file), "notes.json" (the exercise's notes
// the take covers, relative to its start) and "provenance.json" (who recorded it, where, with
// which consent), and the provenance again beside the take's file as "{file}.provenance.json".
// Every file is written through the safe file writer.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answers/support_payloads.hpp"
#include "app/document_names.hpp"
#include "app/environment.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/training/exercises.hpp"
#include "ortle/project/training/provenance.hpp"

namespace ortle::desktop {

class Audio;

inline constexpr std::string_view kTrainingDataFolder = "Training data";
inline constexpr std::string_view kTrainingConsentText =
    "Training needs your consent: confirm that this recording may be used to train AI DI.";
inline constexpr std::string_view kTrainingProfileText = "Choose a profile name using letters, digits, - or _.";
inline constexpr std::string_view kTrainingTakeKindText =
    "Only takes recorded live in Tunvale can train AI DI (not imported, bounced or AI takes).";
inline constexpr std::string_view kTrainingLinkText =
    "Record the exercise on an audio track linked to its tab track, so the notes are known.";
inline constexpr std::string_view kTrainingNoNotesText = "The take doesn't cover any of the exercise's notes.";

// The answer of training_keep_take.
struct KeptTake {
    std::string dir;
    std::string take;
    std::string profile;
    std::uint64_t notes = 0;
    double seconds = 0.0;
    friend bool operator==(const KeptTake&, const KeptTake&) = default;
};

inline auto describe_json(json::Tag<KeptTake>) {
    return json::record<KeptTake>("KeptTake", json::field("dir", &KeptTake::dir), json::field("take", &KeptTake::take),
                                  json::field("profile", &KeptTake::profile), json::field("notes", &KeptTake::notes),
                                  json::field("seconds", &KeptTake::seconds));
}

// The built-in list without a file; else the file ("Could not read {}: {}") read as an exercise
// list ("bad exercise JSON: {}").
base::Result<std::vector<project::Exercise>> load_exercise_list(const std::optional<std::string>& file);
// "Training data" in the application data folder (not created), or the shell's sentence.
base::Result<std::filesystem::path> training_data_folder(const Environment& environment);

// One summary per exercise, in list order.
base::Result<std::vector<ExerciseInfo>> training_exercises(const std::optional<std::string>& file);
// Writes the exercise's song file and answers its path. An id of other than 1–64 ASCII letters,
// digits, "-" and "_" is refused before the list is read: "No exercise {}." (the id quoted).
base::Result<std::string> training_open_exercise(const Environment& environment, const std::string& id,
                                                 const std::optional<std::string>& file);
// The provenance of every kept take (of one profile when given), newest "recorded_at" first.
base::Result<std::vector<project::Provenance>> training_examples(const Environment& environment,
                                                                 const std::optional<std::string>& profile);
// The provenance records of the take folders of `folder`'s profile folders (only the one named
// `profile` exactly, when given), sorted by "recorded_at" as bytes, greatest first, stably.
std::vector<project::Provenance> list_training_examples(const std::filesystem::path& folder,
                                                        const std::optional<std::string>& profile);

// Keeps the open document's take `take` as training material of `profile`.
base::Result<KeptTake> training_keep_take(const Environment& environment, Docs& docs, Audio& audio,
                                          const std::string& take, const std::string& profile,
                                          project::Sharing sharing, bool consent_confirmed);

}  // namespace ortle::desktop
