#pragma once
// The render of an audio export: each part of the job (the mix, a tab or MIDI track, an audio
// track) played through a private offline engine, silent stems skipped, the mix brought to its
// loudness target, watermarked (when AI material is in it) at the render rate, resampled to the
// export rate, encoded and written under a name no other file has, with its credentials beside
// it; then the WAV files brought to one length and the notes added. Runs on a blocking worker and
// takes no lock. The parts are rendered and finished one after another, each part's instruments
// dropped once it has rendered and the next part's built beside the finishing: one part's audio
// (with the copies its finishing makes) and one part's instruments are held at a time, and what
// the audio takes is worked out, and refused when the machine has no room for it, before the
// first part's instruments are built.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_state.hpp"
#include "export/export_job.hpp"
#include "export/offline_instruments.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::desktop {

struct ExportedFile {
    std::string path;
    std::string label;
    double seconds = 0.0;
    double peak_db = 0.0;  // written as null when not finite
    std::optional<double> lufs;
    std::optional<double> true_peak_db;
    friend bool operator==(const ExportedFile&, const ExportedFile&) = default;
};

struct ExportResult {
    std::vector<ExportedFile> files;
    std::vector<std::string> skipped;
    std::vector<std::string> notes;
    bool cancelled = false;
};

struct ExportProgress {
    std::uint64_t part = 0;
    std::uint64_t parts = 0;
    std::string label;
    double fraction = 0.0;
    friend bool operator==(const ExportProgress&, const ExportProgress&) = default;
};

inline auto describe_json(json::Tag<ExportedFile>) {
    return json::record<ExportedFile>(
               "ExportedFile", json::field("path", &ExportedFile::path), json::field("label", &ExportedFile::label),
               json::field("seconds", &ExportedFile::seconds), json::field("peakDb", &ExportedFile::peak_db),
               json::field("lufs", &ExportedFile::lufs), json::field("truePeakDb", &ExportedFile::true_peak_db))
        .null_floats();
}
inline auto describe_json(json::Tag<ExportResult>) {
    return json::record<ExportResult>("ExportResult", json::field("files", &ExportResult::files),
                                      json::field("skipped", &ExportResult::skipped),
                                      json::field("notes", &ExportResult::notes),
                                      json::field("cancelled", &ExportResult::cancelled));
}
inline auto describe_json(json::Tag<ExportProgress>) {
    return json::record<ExportProgress>("ExportProgress", json::field("part", &ExportProgress::part),
                                        json::field("parts", &ExportProgress::parts),
                                        json::field("label", &ExportProgress::label),
                                        json::field("fraction", &ExportProgress::fraction));
}

using ExportProgressSink = std::function<void(const ExportProgress&)>;

inline constexpr std::string_view kHardwareInsertNote =
    "Hardware inserts can't run in an export: their tracks are exported dry (still in time).";
inline constexpr std::string_view kHardwareOutputNote =
    "Tracks or buses sent to other hardware outputs aren't in the export.";
inline constexpr std::string_view kLimiterNote =
    "To reach {} LUFS the mix's peaks were limited at {} dBTP ({:+.1f} dB of gain).";
// The written mix (as it measures once decoded) missed the loudness target by more than 0.2 LU:
// what it reached, the target, the ceiling.
inline constexpr std::string_view kTargetMissedNote =
    "The mix reached {:.1f} LUFS, not the {} LUFS asked: louder would take its true peaks past {} dBTP.";
inline constexpr std::string_view kAiFilesNote =
    "{} file(s) contain AI DI audio: a .credentials.json beside each says what is AI{}.";
inline constexpr std::string_view kAiWatermarked = " and the audio is watermarked";
inline constexpr std::string_view kAiNotWatermarked = " (watermarking comes in a later version)";
inline constexpr std::string_view kClippedNote =
    "Some files peak above 0 dBFS and were clipped: lower the track or master levels, or export 32-bit float.";
inline constexpr std::string_view kExportTooLarge = audio::kRenderNoRoom;
inline constexpr double kExportTailSeconds = 10.0;
inline constexpr double kSilentStemDb = -90.0;
// How far from the loudness target a written mix may measure, LU.
inline constexpr double kTargetTolerance = 0.2;

// Forwards a part's reports: the first always, then only one that grew by at least 0.02 since the
// last forwarded, or reached 1.0. Fractions are clamped to 0..1.
class ProgressThrottle {
public:
    std::optional<double> pass(double fraction);

private:
    double last_ = -1.0;
};

// Letters and digits of any script and " -_.,()&'" stay, every other character becomes "_";
// then white space is trimmed at both ends and trailing periods removed (the result may be empty).
std::string safe_file_name(std::string_view text);

// The most bytes one name of a folder may hold: the folder's file system's own limit (255 on ext4).
std::uint64_t folder_name_max(const std::filesystem::path& folder);

// The stem of a part's file, "{title} - {label}", cut so that the whole name with the number a
// taken name adds and the extension (" (n).ext", the longest n there can be) fits in `name_max`
// bytes: the label keeps at least half of the room, the title what is left; each is cut on a
// UTF-8 character boundary and loses the white space the cut leaves at its end.
std::string export_file_stem(std::string_view safe_title, std::string_view label, std::string_view extension,
                             std::uint64_t name_max);

// The bytes the export holds at the most while one of its parts renders and is finished: the
// render's samples (`offline_render_frames`) with the copies loudness normalisation makes, the
// converted copy at the export rate and the encoded file. None when the render would pass a day.
std::optional<std::uint64_t> export_part_bytes(const ExportJob& job);

// Whether any effect of kind "hw.insert" stands in any of the chains.
bool has_hardware_insert(const std::vector<std::vector<project::EffectChain>>& chain_lists);

// One part of the job played through a private engine at the set-up's rate, with the notes of
// its instruments: the mix plays everything, a tab or MIDI track plays alone with every audio
// track muted, an audio track alone without the engine tracks.
struct PartRender {
    base::Result<audio::OfflineRender> samples;
    std::vector<std::string> notes;
};
PartRender render_export_part(const ExportJob& job, const ExportPart& part, Audio& audio,
                              const std::atomic<bool>& cancel, const audio::RenderProgress& progress);
// The same with the instruments already built from the job's set-up, and a reader of the samples
// while they render (none: no one reads them before the end).
PartRender render_export_part(const ExportJob& job, const ExportPart& part, OfflineInstruments instruments,
                              const std::atomic<bool>& cancel, const audio::RenderProgress& progress,
                              audio::OfflineRenderFeed* feed = nullptr);

// The export; an error sentence stops it (the files written before it stay). A raised `cancel`
// ends it with the files so far and `cancelled` true.
base::Result<ExportResult> render_export(const ExportProgressSink& progress, Audio& audio, ExportJob job,
                                         const std::atomic<bool>& cancel);

}  // namespace ortle::desktop
