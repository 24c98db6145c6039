#pragma once
// The front door of an audio export: the request the front end sends, what is copied of the open
// document (export_snapshot, under the Docs lock only), and the job built from both and the
// captured set-up (prepare_export), with every check made before anything is rendered. The job
// then goes to render_export (export/export_render.hpp) on a blocking worker.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "export/offline_setup.hpp"
#include "ortle/audio/render/wav_writer.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

struct NormalizeRequest {
    double target_lufs = 0.0;
    double ceiling_db = 0.0;
    friend bool operator==(const NormalizeRequest&, const NormalizeRequest&) = default;
};

// `export_audio`'s `request`: an object, or an array of exactly these nine values in order.
struct ExportRequest {
    std::optional<std::string> folder;
    std::string what;  // "mix", "stems" or "both"
    std::optional<double> from_space;
    std::optional<double> to_space;
    std::optional<std::uint16_t> bit_depth;
    std::optional<std::string> format;  // "wav", "flac" or "mp3"
    std::optional<std::uint32_t> sample_rate;
    std::optional<std::uint32_t> mp3_kbps;
    std::optional<NormalizeRequest> normalize;
};

inline auto describe_json(json::Tag<NormalizeRequest>) {
    return json::record<NormalizeRequest>("NormalizeRequest", json::field("targetLufs", &NormalizeRequest::target_lufs),
                                          json::field("ceilingDb", &NormalizeRequest::ceiling_db));
}
inline auto describe_json(json::Tag<ExportRequest>) {
    return json::record<ExportRequest>(
        "ExportRequest", json::field("folder", &ExportRequest::folder), json::field("what", &ExportRequest::what),
        json::field("fromSpace", &ExportRequest::from_space), json::field("toSpace", &ExportRequest::to_space),
        json::field("bitDepth", &ExportRequest::bit_depth), json::field("format", &ExportRequest::format),
        json::field("sampleRate", &ExportRequest::sample_rate), json::field("mp3Kbps", &ExportRequest::mp3_kbps),
        json::field("normalize", &ExportRequest::normalize));
}

struct SnapshotTrack {
    std::string name;
    bool muted = false;
    friend bool operator==(const SnapshotTrack&, const SnapshotTrack&) = default;
};

// What an export copies of the open document.
struct ExportSnapshot {
    std::string title;                    // trimmed; else the saved file's stem; else "Untitled"
    std::vector<SnapshotTrack> tracks;    // engine order: tab tracks, then MIDI tracks
    std::vector<SnapshotTrack> audio_tracks;
    std::optional<std::filesystem::path> folder;  // of the saved file
};

struct ExportPart {
    enum class Kind : std::uint8_t { Mix, Track, AudioTrack };
    Kind kind = Kind::Mix;
    std::size_t index = 0;  // the engine track, or the audio track
    std::string name;
    friend bool operator==(const ExportPart&, const ExportPart&) = default;
};

struct ExportFormat {
    enum class Kind : std::uint8_t { Wav, Flac, Mp3 };
    Kind kind = Kind::Wav;
    audio::WavFormat wav = audio::WavFormat::pcm24;
    std::uint32_t flac_bits = 24;
    std::uint32_t mp3_kbps = 320;
    friend bool operator==(const ExportFormat&, const ExportFormat&) = default;
};

struct ExportJob {
    std::optional<double> from_space;
    std::optional<double> to_space;
    std::optional<NormalizeRequest> normalize;
    OfflineRenderSetup setup;
    std::filesystem::path folder;
    std::string title;
    std::vector<ExportPart> parts;
    std::vector<std::string> skipped;
    ExportFormat format;
    std::uint32_t sample_rate = 0;
    // The memory the export may take, in bytes; none: what the machine has room for when it starts.
    std::optional<std::uint64_t> memory_room;
};

inline constexpr std::string_view kChooseFolder = "Choose a folder: the song hasn't been saved yet.";
inline constexpr std::string_view kRateNotOffered = "{} Hz isn't offered: choose 44.1, 48, 88.2 or 96 kHz.";
inline constexpr std::string_view kLoudnessRange =
    "Loudness targets run from \u221230 to \u22125 LUFS, ceilings from \u22126 to 0 dBTP.";
inline constexpr std::string_view kWavDepthNotOffered = "{}-bit isn't offered: choose 16, 24 or 32.";
inline constexpr std::string_view kFlacDepth = "FLAC is 16- or 24-bit, not {}.";
inline constexpr std::string_view kMp3Rate = "MP3 is written at 44.1 or 48 kHz.";
inline constexpr std::string_view kMp3Kbps = "MP3 at {} kbps isn't offered: choose 128, 192, 256 or 320.";
inline constexpr std::string_view kUnknownFileType = "Unknown file type \"{}\": choose WAV, FLAC or MP3.";
inline constexpr std::string_view kUnknownExport = "Unknown export \"{}\".";

// Copies the title, the tracks and the saved folder under the Docs lock; kNoSongOpen without a song.
base::Result<ExportSnapshot> export_snapshot(Docs& docs);

// The snapshot, then the set-up (after the document lock is released), then the checks in
// order, the first failure giving its sentence: the folder, the rate, the loudness, the file
// type, what to export. Stems: the tab and MIDI tracks, then the audio tracks, muted ones (in
// the document or the live mixer) skipped as "{} (muted)" and audio tracks without clips as
// "{} (no clips)".
base::Result<ExportJob> prepare_export(Docs& docs, Audio& audio, const ExportRequest& request);

// The checks and parts of prepare_export over a snapshot and a set-up already taken.
base::Result<ExportJob> export_job(const ExportSnapshot& snapshot, OfflineRenderSetup setup,
                                   const ExportRequest& request);

}  // namespace ortle::desktop
