/*
 * Decides whether a slot can record, makes the buffer the engine fills, and queues the recording;
 * later calls collect what finished. record_slot_engine holds one Audio lock from its first check
 * to the queued command, so the armed tracks, speed and MIDI target it tested still hold when the
 * command goes out. Refusals come before the buffer is made, so a refused recording reserves
 * nothing. The buffer then belongs to the command.
 */
#include "audio/slot_recording.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include <fmt/format.h>

#include "audio/audio_state.hpp"
#include "audio/session_player.hpp"
#include "ortle/audio/session/session.hpp"
#include "ortle/project/root/project.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/session/slot_edits.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::desktop {

namespace {

using audio::cmd::TrackRef;

// Reserves `count` elements without throwing: false when memory cannot hold them.
template <class T>
bool reserve_room(std::vector<T>& list, std::uint64_t count) noexcept {
    // Testing max_size first also keeps the cast to size_t below from cutting off high bits.
    if (count > list.max_size()) return false;
    try {
        list.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

}  // namespace

std::uint64_t latency_frames(double latency, std::uint32_t sample_rate) {
    const double frames = latency * double(sample_rate);
    // Written as a negated comparison so that NaN, which compares false with everything, gives 0
    // too.
    if (!(frames > 0)) return 0;
    // 2^64 as a double: anything at or past it is clamped.
    if (frames >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    const double rounded = std::floor(frames + 0.5);  // half away from zero for a positive number
    // Casting a double of 2^64 or more to 64 bits is undefined, so the range is tested again after
    // the rounding.
    if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

base::Result<std::unique_ptr<audio::RecordingBuffer>> recording_buffers(bool audio_track, double latency,
                                                                        std::uint32_t sample_rate) {
    // The nothrow form returns null instead of throwing, which turns lack of memory into an
    // ordinary refusal.
    std::unique_ptr<audio::RecordingBuffer> buffers(new (std::nothrow) audio::RecordingBuffer);
    if (!buffers) return base::fail(std::string(kRecordingNoMemory));
    if (!audio_track) {
        if (!reserve_room(buffers->notes, kSlotRecordingEvents)) return base::fail(std::string(kRecordingNoMemory));
        return buffers;
    }
    // NaN would pass through clamp unchanged, so finiteness is tested first; an infinite latency
    // counts as 0, not as the 2 s limit.
    const double trusted = std::isfinite(latency) ? std::clamp(latency, 0.0, kMaxRecordingLatency) : 0.0;
    buffers->latency_frames = latency_frames(trusted, sample_rate);
    // At 48000 Hz a saved latency of 5 s is cut to 2 s: 96000 latency frames plus 5760000 for the
    // 120 s make room for 5856000 samples.
    const std::uint64_t room =
        buffers->latency_frames + static_cast<std::uint64_t>(kSlotRecordingSeconds * double(sample_rate));
    if (!reserve_room(buffers->samples, room)) return base::fail(std::string(kRecordingNoMemory));
    return buffers;
}

std::string speed_percent(double speed) { return fmt::format("{}", std::llround(speed * 100.0)); }

base::Result<void> record_slot_engine(Audio& audio, const SessionDocument& document, std::string_view track,
                                      std::uint32_t row) {
    auto core = audio.core.lock();
    if (core.poisoned()) return base::fail(std::string(kAudioBroken));
    const SessionPlayerContext context = session_player_context(*core);
    const project::Project& project = document.project;
    if (project::session_slot(project.arrangement.session, track, row) != nullptr)
        return base::fail(std::string(kSlotOccupied));
    const SessionTrackIds ids = session_track_ids(project.arrangement, project::track_setup_ids(project));
    const std::optional<TrackRef> ref = find_session_track(ids, track);
    if (!ref) return base::fail(std::string(kNoSuchTrack));
    const std::optional<project::TrackKindIndex> kind = project::track_kind_index(project, track);
    // A track without a kind is refused with the tab sentence as well.
    if (!kind || kind->kind == project::SessionTrackKind::Tab) return base::fail(std::string(kTabSlotRecording));

    audio::cmd::RecordSlot command;
    command.value = row;
    command.track = *ref;
    // Starts as a failure only because a result needs a value; both branches below replace it.
    base::Result<std::unique_ptr<audio::RecordingBuffer>> buffers = base::fail(std::string());
    if (kind->kind == project::SessionTrackKind::Midi) {
        // The target is compared in the engine's numbering, where MIDI tracks follow the tab
        // tracks: after 3 tab tracks, the MIDI track at place 1 has index 4.
        if (!context.midi_input_target || *context.midi_input_target != ref->index())
            return base::fail(std::string(kMidiSlotNotArmed));
        buffers = recording_buffers(false, 0, context.sample_rate);
        command.first = 0;
        command.second = ref->index();
    } else {
        const project::AudioTrack& audio_track = project.arrangement.audio_tracks[kind->index];
        if (std::find(context.armed.begin(), context.armed.end(), audio_track.id) == context.armed.end())
            return base::fail(fmt::format("Arm \"{}\" to record into its slots.", audio_track.name));
        // The small tolerance lets a speed of 1.0000005 count as 100%, while 0.99 is refused and
        // shown as 99%.
        if (std::fabs(context.practice_speed - 1.0) > 0.000001)
            return base::fail(fmt::format(
                "Recording runs at 100% speed only (the practice speed is {}%): set the speed back to 100% to record.",
                speed_percent(context.practice_speed)));
        if (!audio_track.input) return base::fail(fmt::format("Choose an input for \"{}\" first.", audio_track.name));
        buffers = recording_buffers(true, context.latency, context.sample_rate);
        command.first = 1;  // a hardware input channel
        command.second = audio_track.input->channel;
    }
    if (!buffers) return base::fail(std::move(buffers).error());
    command.notes = audio::Owned<audio::RecordingBuffer>(std::move(*buffers));
    // A recording carries no launches, so the list to keep alive is empty.
    return send_to_session_players(*core, std::move(command), {});
}

std::vector<FinishedSlotRecording> take_slot_recordings(Audio& audio) {
    auto core = audio.core.lock();
    if (core.poisoned()) return {};
    SessionPlayerContext context = session_player_context(*core);
    return drain_session_events(context.players);
}

std::uint32_t engine_sample_rate(Audio& audio) {
    auto core = audio.core.lock();
    return session_player_context(*core).sample_rate;
}

}  // namespace ortle::desktop
