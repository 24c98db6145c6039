/*
 * Checks an export request and builds the job that the renderer works from. The document is copied
 * first and the audio set-up captured next; the last step works on those two alone, and its first
 * failed check ends it. Tracks are known by position throughout: a place in the snapshot's list is
 * matched against the mixer's track numbers and stored in the part, so the lists must keep the
 * engine's order.
 */
#include "export/export_job.hpp"

#include <utility>

#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kMixName = "Mix";

bool offered_rate(std::uint32_t rate) { return rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000; }

base::Result<ExportFormat> file_type(const ExportRequest& request, std::uint32_t rate) {
    const std::string format = request.format.value_or("wav");
    ExportFormat out;
    if (format == "wav") {
        out.kind = ExportFormat::Kind::Wav;
        // The default case can read the depth because a missing one became 24 and matched above.
        switch (request.bit_depth.value_or(24)) {
            case 16: out.wav = audio::WavFormat::pcm16; break;
            case 24: out.wav = audio::WavFormat::pcm24; break;
            case 32: out.wav = audio::WavFormat::float32; break;
            default: return base::fail(base::fill(kWavDepthNotOffered, *request.bit_depth));
        }
    } else if (format == "flac") {
        out.kind = ExportFormat::Kind::Flac;
        out.flac_bits = request.bit_depth.value_or(24);
        if (out.flac_bits != 16 && out.flac_bits != 24) return base::fail(base::fill(kFlacDepth, out.flac_bits));
    } else if (format == "mp3") {
        out.kind = ExportFormat::Kind::Mp3;
        // Applies to the set-up's own rate as well: with a set-up at 96000 and no rate requested,
        // an MP3 export is refused here.
        if (rate != 44100 && rate != 48000) return base::fail(std::string(kMp3Rate));
        out.mp3_kbps = request.mp3_kbps.value_or(320);
        if (out.mp3_kbps != 128 && out.mp3_kbps != 192 && out.mp3_kbps != 256 && out.mp3_kbps != 320)
            return base::fail(base::fill(kMp3Kbps, out.mp3_kbps));
    } else {
        return base::fail(base::fill(kUnknownFileType, format));
    }
    return out;
}

// A track without a mixer entry counts as unmuted, and solos aren't considered.
bool live_muted(const OfflineRenderSetup& setup, std::size_t track) {
    for (const MixEntry& entry : setup.practice_mix)
        if (entry.track == track && entry.mute) return true;
    return false;
}

void add_stems(const ExportSnapshot& snapshot, const OfflineRenderSetup& setup, ExportJob& job) {
    // The index counts skipped tracks too: if track 0 is muted, the first part still carries index
    // 1.
    for (std::size_t n = 0; n < snapshot.tracks.size(); ++n) {
        const SnapshotTrack& track = snapshot.tracks[n];
        if (track.muted || live_muted(setup, n)) job.skipped.push_back(track.name + " (muted)");
        else job.parts.push_back(ExportPart{ExportPart::Kind::Track, n, track.name});
    }
    const audio::AudioTrackSet* lanes = setup.audio_lanes.get();
    for (std::size_t k = 0; k < snapshot.audio_tracks.size(); ++k) {
        const SnapshotTrack& track = snapshot.audio_tracks[k];
        // The track settings and the clip lists are separate vectors, so each gets its own bounds
        // check. A track that is both muted and empty is reported as muted.
        const bool has_lane = lanes && k < lanes->tracks.size();
        if (track.muted || (has_lane && lanes->tracks[k].muted)) job.skipped.push_back(track.name + " (muted)");
        else if (!lanes || k >= lanes->lanes.size() || lanes->lanes[k].empty())
            job.skipped.push_back(track.name + " (no clips)");
        else job.parts.push_back(ExportPart{ExportPart::Kind::AudioTrack, k, track.name});
    }
}

}  // namespace

base::Result<ExportSnapshot> export_snapshot(Docs& docs) {
    return with_open_document(docs, [](OpenDocument& document) {
        ExportSnapshot snapshot;
        snapshot.title = std::string(base::trim_white_space(document.song().title));
        if (snapshot.title.empty() && document.path) {
            const std::filesystem::path saved(*document.path);
            // Only the last extension goes: "song.v2.gp" gives "song.v2".
            snapshot.title = saved.filename().stem().string();
        }
        if (snapshot.title.empty()) snapshot.title = "Untitled";
        const project::Project& project = document.project;
        const std::size_t tabs = document.song().tracks.size();
        for (std::size_t i = 0; i < tabs; ++i) {
            SnapshotTrack track{base::fill("Track {}", i + 1), false};
            // The project may hold fewer set-ups than the song has tracks. Those beyond it, and
            // those with a blank name, keep the numbered name, which starts at "Track 1".
            if (i < project.tracks.size()) {
                const project::TrackSetup& setup = project.tracks[i];
                if (setup.name) {
                    const std::string_view name = base::trim_white_space(*setup.name);
                    if (!name.empty()) track.name = std::string(name);
                }
                track.muted = setup.mix.mute;
            }
            snapshot.tracks.push_back(std::move(track));
        }
        // MIDI tracks continue the numbering: after three tab tracks, the first one has index 3.
        for (const project::MidiTrack& midi : project.arrangement.midi_tracks)
            snapshot.tracks.push_back(SnapshotTrack{midi.name, midi.mix.mute});
        for (const project::AudioTrack& audio : project.arrangement.audio_tracks)
            snapshot.audio_tracks.push_back(SnapshotTrack{audio.name, audio.mix.mute});
        if (document.path) snapshot.folder = std::filesystem::path(*document.path).parent_path();
        return snapshot;
    });
}

base::Result<ExportJob> export_job(const ExportSnapshot& snapshot, OfflineRenderSetup setup,
                                   const ExportRequest& request) {
    ExportJob job;
    // 3. The folder.
    if (request.folder) job.folder = *request.folder;
    else if (snapshot.folder) job.folder = *snapshot.folder;
    else return base::fail(std::string(kChooseFolder));
    // 4. The rate: the set-up's own is always allowed.
    const std::uint32_t rate = request.sample_rate.value_or(setup.sample_rate);
    // With a set-up at 192000, leaving the rate out passes, but asking for 192000 from a set-up at
    // 48000 fails.
    if (rate != setup.sample_rate && !offered_rate(rate)) return base::fail(base::fill(kRateNotOffered, rate));
    // 5. The loudness.
    if (request.normalize) {
        const NormalizeRequest& n = *request.normalize;
        // Written as negated ranges so that NaN, which fails every comparison, is refused too.
        if (!(n.target_lufs >= -30.0 && n.target_lufs <= -5.0) || !(n.ceiling_db >= -6.0 && n.ceiling_db <= 0.0))
            return base::fail(std::string(kLoudnessRange));
    }
    // 6. The file type.
    ORTLE_TAKE(format, file_type(request, rate));
    // 7. The parts.
    if (request.what == "mix" || request.what == "both") {
        // The mix must stay in front: the renderer looks at the first part to decide how stems are
        // numbered, and with the mix at 0 the first stem becomes 01.
        job.parts.push_back(ExportPart{ExportPart::Kind::Mix, 0, std::string(kMixName)});
        if (request.what == "both") add_stems(snapshot, setup, job);
    } else if (request.what == "stems") {
        // If every track is skipped, the job has no parts and is still returned as a success.
        add_stems(snapshot, setup, job);
    } else {
        return base::fail(base::fill(kUnknownExport, request.what));
    }
    // 8.
    job.from_space = request.from_space;
    job.to_space = request.to_space;
    job.normalize = request.normalize;
    // The set-up is moved only now, since the rate check and the stems read it.
    job.setup = std::move(setup);
    job.title = snapshot.title;
    job.format = format;
    job.sample_rate = rate;
    return job;
}

base::Result<ExportJob> prepare_export(Docs& docs, Audio& audio, const ExportRequest& request) {
    // A failure here returns before any audio set-up is captured.
    ORTLE_TAKE(snapshot, export_snapshot(docs));
    ORTLE_TAKE(setup, render_offline(audio));
    return export_job(snapshot, std::move(setup), request);
}

}  // namespace ortle::desktop
