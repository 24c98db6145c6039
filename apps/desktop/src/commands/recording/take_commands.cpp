// Recording takes on the armed audio tracks. The start checks the request, starts the spool that
// captures the armed inputs and plays the song; the stop stops both, has the spool cut the
// capture into passes lined up with the song (latency compensated), and places one take with a
// clip per pass and armed track as one undo step.
//
// Locks: Audio and Docs are taken one at a time, except where the stop's commit pushes the song
// (Docs, then Audio inside it). The passes are written into "Recording/incoming" with a manifest
// beside them; they stay there when the stop fails after writing them, so that the list of
// unfinished takes offers them.

#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "args/key_maps.hpp"
#include "arrange/track_lookup.hpp"
#include "audio/audio_state.hpp"
#include "audio/engine_queries.hpp"
#include "audio/pass_manifest.hpp"
#include "commands/recording/recording_commands.hpp"
#include "dispatch/handler.hpp"
#include "ortle/audio/record/take_recording.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_copy.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/document/arrangement_commit.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/project/clips/recorded_takes.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoRecordFolder = "No folder to record into.";

// L: the graph latency the engine publishes over its rate, plus the round trip of the running
// set-up: the measured one when there is a record of it, else the device's own figures for its
// capture and output (JACK's port latencies, ALSA's period and buffer), so that takes recorded
// before a measurement do not land late by the whole round trip.
struct Latency {
    double seconds = 0.0;
    const char* source = "none";  // "measured", "reported" or "none": where the round trip came from
    bool measured = false;
};

Latency take_latency(const AudioCore& core) {
    const audio::Engine& engine = *core.engine;
    const double rate = engine.sample_rate == 0 ? 1.0 : static_cast<double>(engine.sample_rate);
    Latency l;
    l.seconds = static_cast<double>(engine.player_status->total_latency.load(std::memory_order_relaxed)) / rate;
    if (const auto record = find_latency_record(core.config, &engine)) {
        l.seconds += record->seconds;
        l.source = "measured";
        l.measured = true;
    } else if (engine.device_status) {
        const audio::DeviceStatus& device = *engine.device_status;
        const std::uint64_t reported_us =
            std::uint64_t{device.input_latency_us.load(std::memory_order_relaxed)} +
            device.output_latency_us.load(std::memory_order_relaxed);
        if (reported_us > 0) {
            l.seconds += static_cast<double>(reported_us) / 1e6;
            l.source = "reported";
        }
    }
    return l;
}

base::Result<void> start_take_recording(Audio& audio, const std::vector<std::uint16_t>& channels, double from_space,
                                        const std::optional<PunchRange>& punch) {
    auto core = audio.core.lock();
    if (punch && !(punch->first >= 0 && punch->second - punch->first >= 0.01))
        return base::fail("The punch-out must come after the punch-in.");
    const double speed = core->transport.speed;
    // Within 1e-6 of 100 %: 0.999999 records, though its distance from 1 is a hair above 1e-6
    // in binary.
    if (std::abs(speed - 1.0) > 1e-6 + 1e-12) {
        return base::fail(base::fill(
            "Recording runs at 100% speed only (the practice speed is {}%): set the speed back to 100% to record.",
            std::to_string(std::llround(speed * 100.0))));
    }
    if (!core->engine) return base::fail(kAudioNotRunning);
    if (!core->recording_dir) return base::fail(kNoRecordFolder);
    audio::Engine& engine = *core->engine;
    ORTLE_TRY(audio::start_take_spool(engine, channels, *core->recording_dir));
    core->take_marker = punch;
    core->play_tracks.reset();
    auto played = send_to_engine(*core, audio::cmd::Play{std::max(from_space, 0.0) * 240.0, std::nullopt});
    if (!played) {
        audio::cancel_take_recording(engine);
        core->take_marker.reset();
        return base::fail(std::move(played).error());
    }
    return {};
}

base::Result<void> record_start(Docs& docs, Audio& audio, double from_space, const std::optional<PunchRange>& punch) {
    const std::vector<std::string> armed = audio.core.lock()->armed;
    auto channels = with_open_document(docs, [&](OpenDocument& d) -> base::Result<std::vector<std::uint16_t>> {
        std::vector<std::uint16_t> out;
        for (const auto& id : armed) {
            const project::AudioTrack* track = find_audio_track(d.project.arrangement, id);
            if (track == nullptr) continue;
            if (!track->input) return base::fail(base::fill("Choose an input for \"{}\" first.", track->name));
            out.push_back(track->input->channel);
        }
        return out;
    });
    if (!channels) return base::fail(std::move(channels).error());
    if (channels->empty()) return base::fail("Arm an audio track to record.");
    ORTLE_TRY(start_take_recording(audio, *channels, from_space, punch));
    record_launches_engine(audio);
    return {};
}

// What the spool gave back at the stop.
struct CollectedTakes {
    std::vector<audio::RecordedTake> passes;
    std::optional<std::string> warning;
    std::optional<PunchRange> punch;
    Latency latency;
    fs::path incoming;
};

base::Result<CollectedTakes> collect_takes(Audio& audio) {
    std::shared_ptr<audio::Engine> engine;
    CollectedTakes out;
    Latency latency;
    {
        auto core = audio.core.lock();
        (void)send_to_engine(*core, audio::cmd::Stop{});
        if (!core->engine) return base::fail(kAudioNotRunning);
        latency = take_latency(*core);
        out.punch = std::exchange(core->take_marker, std::nullopt);
        if (!core->recording_dir) return base::fail(kNoRecordFolder);
        engine = core->engine;
        out.incoming = *core->recording_dir / "incoming";
    }
    ORTLE_TAKE(finished, audio::finish_take_recording(*engine, latency.seconds, out.incoming));
    out.passes = std::move(finished.takes);
    out.warning = std::move(finished.warning);
    out.latency = latency;
    return out;
}

// The spool's id from a pass file's name "{id} pass {n} input {c}.wav".
std::string spool_id_of(const audio::RecordedTake& pass) {
    if (pass.files.empty()) return "take";
    const std::string name = base::decode_utf8_lossy(pass.files.front().filename().native());
    const auto at = name.rfind(" pass ");
    return at == std::string::npos ? name : name.substr(0, at);
}

PassManifest manifest_of(const std::vector<audio::RecordedTake>& passes) {
    PassManifest manifest;
    manifest.id = spool_id_of(passes.front());
    manifest.started = spool_started_seconds(manifest.id);
    for (const auto& pass : passes) {
        ManifestPass p;
        p.start = pass.position;
        p.frames = pass.frames;
        p.sample_rate = pass.sample_rate;
        p.channels = pass.channels;
        for (const auto& file : pass.files) p.files.push_back(base::decode_utf8_lossy(file.filename().native()));
        manifest.passes.push_back(std::move(p));
    }
    return manifest;
}

// One placement: a pass's file for one armed track.
struct Placement {
    std::size_t pass = 0;
    std::string track;
    fs::path file;
};

// The files placing moved or made, so that a failure puts everything back as it was.
struct PlacementUndo {
    std::vector<std::pair<fs::path, fs::path>> moved;  // from incoming, to the media folder
    std::vector<fs::path> copies;                      // made for a second track on a channel

    void roll_back() {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) (void)project::move_file(it->second, it->first);
        std::error_code ignored;
        for (const auto& copy : copies) fs::remove(copy, ignored);
    }
};

// The placements in pass order and, within a pass, in armed order. A track after the first on
// the same channel of a pass gets a copy of the pass file of its own.
base::Result<std::vector<Placement>> plan_placements(const project::Arrangement& arrangement,
                                                     const std::vector<std::string>& armed,
                                                     const std::vector<audio::RecordedTake>& passes,
                                                     PlacementUndo& undo) {
    std::vector<Placement> out;
    for (std::size_t p = 0; p < passes.size(); ++p) {
        const audio::RecordedTake& pass = passes[p];
        std::vector<std::size_t> uses(pass.channels.size(), 0);
        for (const auto& id : armed) {
            const project::AudioTrack* track = find_audio_track(arrangement, id);
            if (track == nullptr || !track->input) continue;
            std::size_t c = 0;
            while (c < pass.channels.size() && pass.channels[c] != track->input->channel) ++c;
            if (c == pass.channels.size() || c >= pass.files.size()) continue;
            fs::path file = pass.files[c];
            if (uses[c]++ > 0) {
                fs::path copy = file;
                copy.replace_filename(file.stem().native() + " copy " + std::to_string(uses[c]) + ".wav");
                // A full disk leaves no partial copy and is named as such.
                if (auto copied = base::copy_file_safely(file, copy, true); !copied) {
                    return base::fail(base::fill("Could not write {}: {}", base::decode_utf8_lossy(copy.filename().native()),
                                                 copied.error().text));
                }
                undo.copies.push_back(copy);
                file = std::move(copy);
            }
            out.push_back({p, id, std::move(file)});
        }
    }
    return out;
}

struct RecordStopResult {
    DocumentView update;
    std::uint32_t takes = 0;
    std::uint32_t passes = 0;
    double round_trip_ms = 0.0;
    bool latency_measured = false;
    std::string latency_source;  // "measured", "reported" (the device's figures) or "none"
    std::uint32_t dropouts = 0;
    std::optional<std::string> warning;  // a disk error during the capture
};

inline auto describe_json(json::Tag<RecordStopResult>) {
    using R = RecordStopResult;
    return json::record<R>("RecordStopResult", json::field("update", &R::update), json::field("takes", &R::takes),
                           json::field("passes", &R::passes), json::field("roundTripMs", &R::round_trip_ms),
                           json::field("latencyMeasured", &R::latency_measured),
                           json::field("latencySource", &R::latency_source), json::field("dropouts", &R::dropouts),
                           json::field("warning", &R::warning));
}

struct Placed {
    DocumentView view;
    std::uint32_t takes = 0;
    std::vector<fs::path> copies;
};

base::Result<Placed> place_takes(Docs& docs, Audio& audio, const std::vector<std::string>& armed,
                                 const CollectedTakes& collected, std::optional<TakenLaunchLog> log) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<Placed> {
        const fs::path media = docs.engine().media_folder(d);
        ArrangementDraft draft = begin_arrangement_change(d);
        PlacementUndo undo;
        auto plan = plan_placements(draft.working, armed, collected.passes, undo);
        if (!plan) {
            undo.roll_back();
            return base::fail(std::move(plan).error());
        }
        Placed placed;
        for (const Placement& p : *plan) {
            const audio::RecordedTake& pass = collected.passes[p.pass];
            auto done = project::place_recorded_take(draft.working, p.track, p.file, pass.frames, pass.sample_rate,
                                                     std::max(pass.position, 0.0), media, collected.punch);
            if (!done) {
                undo.roll_back();
                return base::fail(std::move(done).error());
            }
            if (!*done) continue;
            ++placed.takes;
            // The new take is the track's last; its file is where the pass went.
            for (const auto& track : draft.working.audio_tracks)
                if (track.id == p.track) undo.moved.emplace_back(p.file, media / track.takes.back().file);
        }
        SessionHooks* session = audio.services().session;
        if (log && session != nullptr)
            session->record_into_slots(draft.working, log->entries, log->position, *log->timeline);
        placed.view = commit_arrangement(d, docs.engine(), std::move(draft));
        placed.copies = std::move(undo.copies);
        return placed;
    });
}

base::Result<RecordStopResult> record_stop(Docs& docs, Audio& audio) {
    const std::vector<std::string> armed = audio.core.lock()->armed;
    std::optional<TakenLaunchLog> log = take_launch_log(audio);
    ORTLE_TAKE(collected, collect_takes(audio));
    if (collected.passes.empty()) return base::fail("The song didn't play while recording, so there's nothing to keep.");
    // Should the rest fail, the manifest lets the list of unfinished takes offer the passes with
    // their starts; without it they are still offered, from 0.
    const PassManifest manifest = manifest_of(collected.passes);
    (void)write_pass_manifest(collected.incoming, manifest);

    ORTLE_TAKE(placed, place_takes(docs, audio, armed, collected, std::move(log)));

    std::error_code ignored;
    for (const auto& pass : collected.passes)
        for (const auto& file : pass.files) fs::remove(file, ignored);
    for (const auto& copy : placed.copies) fs::remove(copy, ignored);
    fs::remove(pass_manifest_path(collected.incoming, manifest.id), ignored);

    const audio::RecordedTake& first = collected.passes.front();
    RecordStopResult out;
    out.update = std::move(placed.view);
    out.takes = placed.takes;
    out.passes = static_cast<std::uint32_t>(collected.passes.size());
    out.round_trip_ms = first.latency * 1000.0;
    out.latency_measured = collected.latency.measured;
    out.latency_source = collected.latency.source;
    out.dropouts = first.dropouts;
    out.warning = std::move(collected.warning);
    return out;
}

}  // namespace

void register_take_commands(CommandSet& commands) {
    declare(commands, {"record_start", Async, Family::AudioControl, Plain},
            make_handler(
                [](Docs& docs, Audio& audio, double from_space, std::optional<PunchRange> punch) {
                    return record_start(docs, audio, from_space, punch);
                },
                state<Docs>("docs"), state<Audio>("audio"), arg<double>("fromSpace"),
                opt<PunchRange>("punch")));
    declare(commands, {"record_stop", Async, Family::AudioControl, Plain, WritesDocument},
            make_handler([](Docs& docs, Audio& audio) { return record_stop(docs, audio); },
                         state<Docs>("docs"), state<Audio>("audio")));
}

}  // namespace ortle::desktop
