/*
 * Runs launched clips and recordings on a fixed set of tracks, one audio segment at a time.
 * schedule stores one pending action per track with a due tick. before_segment takes the actions
 * that are due, limit_segment then shortens the segment to the next boundary, and play_voices
 * moves the voices on by the ticks gone by. Input reaches a take through record_live_input or
 * capture_audio, and finish_recording hands its buffer out in an event. Tracks from kTabSlots up
 * are audio tracks, the lower ones play events. Discarded clips and buffers leave through release.
 */
#include "ortle/audio/session/session.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ortle/audio/engine/channel_setup.hpp"
#include "ortle/audio/player/metronome.hpp"
#include "ortle/audio/player/transport.hpp"
#include "ortle/audio/timeline/bar_starts.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::audio {

namespace {

// Tolerance in ticks for comparing positions that were summed up in floating point.
constexpr double kEpsilon = 0.000001;
constexpr double kNegativeInfinity = -std::numeric_limits<double>::infinity();

// NaN needs its own test because std::max would return it unchanged. The floor of one tick lets
// callers divide by the length or wrap at it, and makes the loop in play_voices end.
double launch_length(double length) { return std::isnan(length) ? 1.0 : std::max(length, 1.0); }

// The first event at or after `position` (with the usual tolerance).
std::size_t cursor_at(const EventClipContent& content, double position) {
    const auto& events = content.events;
    // The binary search needs the events sorted by time.
    const auto it = std::lower_bound(events.begin(), events.end(), position - kEpsilon,
                                     [](const ClipEvent& event, double t) { return event.time < t; });
    return static_cast<std::size_t>(it - events.begin());
}

// Fixes an audio recording's nominal length in frames once its length in ticks is known,
// `elapsed` ticks after its start: from the frames it has run for over those ticks (the pace
// the transport really went), else from the ticks per frame.
void fix_audio_length(RecordingBuffer& buffer, double length, double elapsed, double ticks_per_frame) noexcept {
    double frames = 0;
    if (elapsed > kEpsilon && buffer.frames > 0) {
        // For example, 95000 frames over 3800 ticks is 25 frames per tick, so a length of 3840
        // ticks becomes 96000 frames.
        frames = double(buffer.frames) * length / elapsed;
    } else if (ticks_per_frame > 0) {
        frames = length / ticks_per_frame;
    }
    buffer.length_frames = std::isfinite(frames) && frames > 0 ? static_cast<std::uint64_t>(std::llround(frames)) : 0;
    buffer.length_fixed = true;
}

}  // namespace

Session::Session(double sample_rate) : sample_rate_(sample_rate) {
    // The audio placeholders share this one empty take, so they play as silence.
    static const auto empty_take = std::make_shared<const std::vector<float>>();
    placeholders_.reserve(2 * kSessionTracks);
    // Each track gets one event placeholder and one audio placeholder, built here so that
    // placeholder() can hand out a clip later without allocating.
    for (std::size_t i = 0; i < kSessionTracks; ++i) {
        placeholders_.push_back(build_midi_clip(0, {}, {}, 1));
        placeholders_.back()->content = EventClipContent{};
        placeholders_.push_back(build_audio_clip(empty_take, 1, 0, 0, 1));
    }
}

// Passes the reference to the releaser if there is one, otherwise drops it here, which may free
// the clip on the calling thread. The caller's pointer is null afterwards either way.
void Session::release(std::shared_ptr<const SessionClip>& clip) noexcept {
    if (!clip) return;
    if (releaser != nullptr) {
        releaser->release_clip(std::move(clip));
    }
    clip.reset();
}

void Session::release(std::unique_ptr<RecordingBuffer>& buffer) noexcept {
    if (!buffer) return;
    if (releaser != nullptr) releaser->release_buffer(std::move(buffer));
    buffer.reset();
}

// Empties the action and lets go of what it owns. The due tick, mode and quantise value stay as
// they were, so kind is what tells whether an action is pending.
void Session::clear_action(SessionAction& action) noexcept {
    release(action.clip);
    release(action.buffer);
    action.kind = ActionKind::None;
    action.clip_id = -1;
    action.repeat = false;
    action.count_in_bars = 0;
}

std::shared_ptr<const SessionClip> Session::placeholder(bool audio, double length) noexcept {
    for (std::shared_ptr<SessionClip>& clip : placeholders_) {
        // A use count of one means that only the pool holds the clip, so it can be edited although
        // others receive it as const. If no clip of the wanted sort is free the result is null,
        // and launch then leaves the track idle.
        if (clip.use_count() != 1 || clip->is_audio() != audio) continue;
        clip->length = launch_length(length);
        clip->looping = 1;
        clip->quantise = kUseDefaultQuantise;
        return clip;
    }
    return nullptr;
}

// Returns false when there is no ring or the push fails. finish_recording and before_segment go on
// using the event after a false result, so they rely on a failed push leaving it intact.
bool Session::push_event(SessionEvent& event) noexcept {
    if (!events) return false;
    return events->push(std::move(event));
}

// Takes two ticks: second_tick is converted to seconds on the main timeline, while tick is
// reported as it is. second_known is 0 when the conversion gives nothing.
void Session::report(const SongPlayer& player, SessionEventKind kind, std::uint16_t track, double second_tick,
                     double tick, std::uint32_t value) noexcept {
    SessionEvent event;
    event.kind = kind;
    const std::optional<double> second = main_seconds_at(player.transport, second_tick);
    event.second_known = second ? 1 : 0;
    event.second = second.value_or(0.0);
    event.tick = tick;
    event.audio = track >= kTabSlots ? 1 : 0;
    // Audio tracks are numbered from 0 again, so track kTabSlots + 2 is reported as audio index 2.
    event.index = static_cast<std::uint16_t>(track >= kTabSlots ? track - kTabSlots : track);
    event.value = value;
    (void)push_event(event);  // a full ring drops a report that owns nothing
}

// Gives the bar length in ticks that recordings are rounded to. It is at least one tick in the
// grid and timeline cases, because callers divide by it.
double Session::bar_unit(const SongPlayer& player, double start_tick) const {
    const Transport& transport = player.transport;
    // A bar grid set by a scene counts only from its anchor on. A take that began earlier is still
    // measured in the timeline's bars.
    if (transport.bar_grid && start_tick >= transport.bar_grid->anchor - kEpsilon) {
        return std::max(transport.bar_grid->bar_length, 1.0);
    }
    const Timeline* timeline = active_timeline(transport);
    if (timeline == nullptr) return 3840.0;
    // The bar that holds the start tick, up to the next bar start (past the song the bars repeat
    // the length of the last one).
    const BarPosition bar = bar_at(*timeline, start_tick);
    // Stays on the same index at the maximum, where adding one would wrap to bar 0.
    const std::uint64_t next = bar.index == std::numeric_limits<std::uint64_t>::max() ? bar.index : bar.index + 1;
    return std::max(bar_start_of(*timeline, next) - bar.start, 1.0);
}

// Works out when the action is due and puts it in the track's single pending slot, replacing what
// waited there.
void Session::schedule(SongPlayer& player, std::uint16_t track, std::uint8_t quantise, SessionAction action,
                       std::uint32_t count_in_bars) {
    const Transport& transport = player.transport;
    const Timeline* timeline = active_timeline(transport);
    const double from = std::max(transport.position, transport.start_tick);
    // With the transport stopped the due tick stays at minus infinity. before_segment raises it to
    // the start tick, so the action is taken as soon as playback starts.
    double due = kNegativeInfinity;
    if (transport.playing) due = timeline != nullptr ? next_launch_tick(*timeline, transport.bar_grid, from, quantise) : from;
    // A count-in that is already running before the start tick serves this launch too, so no
    // further bars are added.
    const bool counting_in = transport.playing && transport.position < transport.start_tick;
    const std::uint32_t bars = counting_in ? 0 : count_in_bars;
    if (std::isfinite(due) && bars > 0) {
        due = queue_launch_count_in(player.count_in, player.launch_count_in, timeline, due, bars);
    }
    SessionTrack& t = tracks[track];
    // The replaced action is cleared first so that its clip and buffer go through release; the
    // plain move below would drop them on the spot.
    clear_action(t.pending);
    t.pending = std::move(action);
    t.pending.due = due;
    t.pending.count_in_bars = bars;
    // Kept so that after_locate and repeated launches can find a new due tick on the same grid.
    t.pending.quantise = quantise;
}

// A running take is ended by a follow-up action, so that it gets its length and is delivered. A
// take that has not begun is simply cancelled. A sounding voice, or the arrangement if asked for,
// gets a quantised stop; otherwise only the pending action is dropped.
void Session::stop_track(SongPlayer& player, std::uint16_t track, bool also_arrangement) {
    SessionTrack& t = tracks[track];
    if (t.recording.active() && t.recording.finished == 0) {
        SessionAction action;
        action.kind = ActionKind::FollowUp;
        action.mode = FollowUpMode::Stop;
        schedule(player, track, default_quantise, std::move(action), 0);
    } else if (t.pending.kind == ActionKind::Record) {
        clear_action(t.pending);
    } else if (t.voice.state != VoiceState::Idle || (also_arrangement && t.arrangement == 1)) {
        SessionAction action;
        action.kind = ActionKind::Stop;
        schedule(player, track, default_quantise, std::move(action), 0);
    } else {
        clear_action(t.pending);
    }
}

// Silences the track at once, without quantising and without a report. A recording in progress is
// left alone. The channels must be released before the clip, because the clip says which channels
// it used.
void Session::silence_track(const SongPlayer& player, std::uint16_t track, RackOps& rack) {
    SessionTrack& t = tracks[track];
    release_channels(player, track, t.voice.clip.get(), rack);
    t.voice.state = VoiceState::Idle;
    release(t.voice.clip);
    clear_action(t.pending);
}

void Session::release_channels(const SongPlayer& player, std::uint16_t track, const SessionClip* clip,
                               RackOps& rack) const {
    if (track >= kTabSlots) return;
    auto release_on = [&](std::uint8_t channel) {
        // Controller 64 at 0 lifts the sustain pedal and 123 ends the sounding notes. Without the
        // first, notes held by the pedal could ring on.
        rack.rack_midi(track, channel, kControlStatus, 64, 0);
        rack.rack_midi(track, channel, kControlStatus, 123, 0);
    };
    // An event clip names the channels it plays on. With an audio clip or none, the track's own
    // channels are released instead.
    if (clip != nullptr && clip->events() != nullptr) {
        for (const std::uint8_t channel : clip->events()->channels) release_on(channel);
        return;
    }
    for (const std::uint8_t channel : track_channels(player, track)) release_on(channel);
}

// Sends the settings that hold at the clip's start, so that the clip does not begin with those
// left by whatever played before.
void Session::send_initial_state(const SongPlayer& player, RackOps& rack, std::uint16_t track,
                                 const SessionClip& clip) const {
    const EventClipContent* content = clip.events();
    if (content == nullptr || track >= kTabSlots) return;
    for (const ChaseEntry& entry : content->initial) {
        std::uint8_t data1 = entry[5];
        // A pan set in the mixer takes precedence over the clip's own, here as in deliver.
        if (entry[4] == kEventPan && player.mixer.pan_override[track]) data1 = *player.mixer.pan_override[track];
        send_timeline_setting(rack, track, entry[2], entry[4], data1, entry[6], entry[7]);
    }
}

// Replaces the track's voice with the clip, starting `offset` ticks into it. A null clip just
// leaves the track idle. The old voice's channels are released while its clip is still held, and
// the new clip's settings go out after that.
void Session::launch(SongPlayer& player, std::uint16_t track, std::shared_ptr<const SessionClip> clip,
                     std::int32_t id, double offset, double ticks_per_frame, RackOps& rack) {
    SessionTrack& t = tracks[track];
    ClipVoice& voice = t.voice;
    voice.state = VoiceState::Idle;
    release_channels(player, track, voice.clip.get(), rack);
    release(voice.clip);
    if (!clip) return;
    send_initial_state(player, rack, track, *clip);

    const double length = launch_length(clip->length);
    const double x = std::isfinite(offset) ? std::max(offset, 0.0) : 0.0;
    // An offset past the end wraps in a looping clip and stops at the end otherwise. In a clip of
    // 3840 ticks an offset of 4000 starts at 160 when looping, and at 3840, ready to end, when
    // not.
    const double position = clip->looping != 0 ? std::fmod(x, length) : std::min(x, length);
    std::size_t cursor = 0;
    double b = ticks_per_frame;
    if (const EventClipContent* content = clip->events()) {
        cursor = cursor_at(*content, position);
    } else if (clip->own_tempo && *clip->own_tempo > 0 && sample_rate_ > 0) {
        // An audio clip with its own tempo keeps its own ticks per frame. play_voices compares
        // this with the song's pace to get the playback rate.
        b = *clip->own_tempo / sample_rate_;
    }
    // Written as a negation so that NaN is replaced too; the value is a divisor below and in
    // play_voices.
    if (!(b > 0)) b = 1;
    // A rising number per launch, by which update_session_mode finds the voice launched last.
    ++generation;
    t.arrangement = 0;
    voice.position = position;
    voice.cursor = cursor;
    voice.length = length;
    voice.frame_position = position / b;
    voice.previous_frame_position = voice.frame_position;
    voice.rate = 1.0;
    voice.mix_frames = 0;
    voice.loop_frames = std::numeric_limits<double>::infinity();
    voice.ticks_per_frame = b;
    voice.generation = generation;
    voice.looping = clip->looping;
    // Moved only now, because the length, the looping flag and the event content above are read
    // through clip.
    voice.clip = std::move(clip);
    voice.clip_id = id;
    voice.passes = 0;
    voice.state = VoiceState::Playing;
}

// Ends the take and sends its buffer out in an event. The state is set to 2 first, so a second
// call returns early. A take without a buffer ends without a report.
void Session::finish_recording(const SongPlayer& player, std::uint16_t track) {
    SessionRecording& recording = tracks[track].recording;
    if (!recording.active()) return;
    const std::uint64_t state = recording.state;
    recording.state = 2;
    if (!recording.buffer) return;
    double length = recording.length;
    // The take was cut off before a follow-up fixed its length, so it is rounded here to whole
    // bars, at least one. With bars of 3840 ticks, a take stopped after 1000 ticks still gets
    // 3840.
    if (recording.finished == 0) {
        const Transport& transport = player.transport;
        const double unit = bar_unit(player, recording.start_tick);
        const double at = std::max(transport.position, transport.start_tick);
        length = std::max(std::round(std::max(at - recording.start_tick, 0.0) / unit), 1.0) * unit;
        recording.buffer->span = length;
        // No ticks per frame are known here, so a take that has captured nothing gets a length of
        // 0 frames.
        if (track >= kTabSlots) fix_audio_length(*recording.buffer, length, at - recording.start_tick, 0);
    }
    SessionEvent event;
    event.kind = state == 1 ? SessionEventKind::RecordingEndedSecond : SessionEventKind::RecordingEnded;
    event.second_known = state == 1 ? 1 : 0;
    event.second = recording.start_second;
    event.buffer = std::move(recording.buffer);
    event.tick = length;
    event.audio = track >= kTabSlots ? 1 : 0;
    event.index = static_cast<std::uint16_t>(track >= kTabSlots ? track - kTabSlots : track);
    event.value = static_cast<std::uint32_t>(recording.clip_id);
    recording.clip_id = -1;
    if (push_event(event)) return;
    // The ring is full: the report waits on its track and goes with a later segment. A report
    // already waiting there is tried first; only when both find no room does the older one go.
    std::optional<SessionEvent>& waiting = tracks[track].waiting;
    if (waiting && push_event(*waiting)) waiting.reset();
    // This report is about to be overwritten, so its buffer is let go through the releaser first.
    if (waiting) release(waiting->buffer);
    waiting = std::move(event);
}

// Carries out the track's pending action. `p` is the segment's start and `d` the due tick, which
// may lie a little after p or well before it.
void Session::take_action(SongPlayer& player, RackOps& rack, std::uint16_t track, double p, double d,
                          double ticks_per_frame) {
    SessionTrack& t = tracks[track];
    // The action is moved out and the slot emptied before anything runs, so that a repeating
    // launch can put its next action there.
    SessionAction action = std::move(t.pending);
    t.pending.kind = ActionKind::None;
    t.pending.clip.reset();
    t.pending.buffer.reset();
    const double second_tick = std::max(p, d);
    switch (action.kind) {
        case ActionKind::Play: {
            // A launch taken late starts p - d ticks into the clip and so stays in time with the
            // grid. The clip is copied, not moved, because a repeat needs it again.
            launch(player, track, action.clip, action.clip_id, std::max(p - d, 0.0), ticks_per_frame, rack);
            report(player, SessionEventKind::Launched, track, second_tick, d, static_cast<std::uint32_t>(action.clip_id));
            const Timeline* timeline = active_timeline(player.transport);
            if (action.repeat && action.quantise != 0 && timeline != nullptr) {
                // Searching from one tick after d keeps the grid point just used from being found
                // again. The count-in applies to the first launch only.
                action.due = next_launch_tick(*timeline, player.transport.bar_grid, d + 1, action.quantise);
                action.count_in_bars = 0;
                t.pending = std::move(action);
                return;
            }
            break;
        }
        case ActionKind::Stop:
            release_channels(player, track, t.voice.clip.get(), rack);
            t.arrangement = 0;
            report(player, SessionEventKind::Stopped, track, second_tick, d, 0);
            t.voice.state = VoiceState::Idle;
            release(t.voice.clip);
            break;
        case ActionKind::Record: {
            release_channels(player, track, t.voice.clip.get(), rack);
            t.arrangement = 0;
            // The track holds one take at a time, so a buffer still there from an earlier take is
            // let go before the new one moves in.
            release(t.recording.buffer);
            const std::optional<double> second = main_seconds_at(player.transport, second_tick);
            SessionRecording& r = t.recording;
            // 1 if the start could be placed in seconds, else 0. Both count as recording, and
            // finish_recording picks the kind of its event by this value.
            r.state = second ? 1 : 0;
            r.start_second = second.value_or(0.0);
            r.finished = 0;
            r.start_tick = d;
            r.buffer = std::move(action.buffer);
            r.length = 0;
            r.data_word = action.data_word;
            r.clip_id = action.clip_id;
            t.voice.state = VoiceState::Idle;
            release(t.voice.clip);
            report(player, SessionEventKind::RecordingStarted, track, second_tick, d,
                   static_cast<std::uint32_t>(action.clip_id));
            break;
        }
        case ActionKind::FollowUp: {
            SessionRecording& r = t.recording;
            if (!r.active()) break;
            const double unit = bar_unit(player, r.start_tick);
            // Rounds to the nearest whole number of bars, at least one. With bars of 3840 ticks, a
            // take of 8600 ticks is 2.24 bars and becomes 7680.
            const double length = std::max(std::round(std::max(d - r.start_tick, 0.0) / unit), 1.0) * unit;
            r.length = length;
            r.finished = 1;
            if (track >= kTabSlots && r.buffer) fix_audio_length(*r.buffer, length, d - r.start_tick, ticks_per_frame);
            switch (action.mode) {
                case FollowUpMode::Stop:
                    t.voice.state = VoiceState::Idle;
                    release(t.voice.clip);
                    // The clip is gone by now, so null is passed and the track's own channels are
                    // released.
                    release_channels(player, track, nullptr, rack);
                    break;
                case FollowUpMode::Switch:
                    launch(player, track, action.clip, action.clip_id, 0, ticks_per_frame, rack);
                    break;
                case FollowUpMode::KeepPlaying:
                    launch(player, track, placeholder(track >= kTabSlots, length), r.clip_id,
                           std::fmod(std::max(d - r.start_tick, 0.0), length), ticks_per_frame, rack);
                    break;
            }
            // Event takes are complete at this point. Audio takes go on until capture_audio has
            // gathered the fixed number of frames, and are finished there.
            if (track < kTabSlots) finish_recording(player, track);
            break;
        }
        case ActionKind::None:
            break;
    }
    // Whatever the action still owns goes through release. A repeating launch has returned before
    // this, since its action is pending again.
    clear_action(action);
}

// Does the work that belongs at a segment's start, in a set order: waiting reports, ended voices,
// the scene, the pending actions, then the session mode.
void Session::before_segment(SongPlayer& player, RackOps& rack, double ticks_per_frame) {
    const double p = player.transport.position;
    const double s = player.transport.start_tick;
    const double x = ticks_per_frame;
    for (SessionTrack& t : tracks) {
        if (t.waiting && push_event(*t.waiting)) t.waiting.reset();
    }
    for (std::uint16_t track = 0; track < kSessionTracks; ++track) {
        ClipVoice& voice = tracks[track].voice;
        // play_voices only marks a voice as ended. Its clip is released and the stop reported
        // here, one segment later.
        if (voice.state != VoiceState::Ended) continue;
        release(voice.clip);
        voice.state = VoiceState::Idle;
        report(player, SessionEventKind::Stopped, track, std::max(p, s), std::max(p, s), 0);
    }
    // A due tick is taken at the frame nearest to it. At tick 100 with 0.04 ticks per frame,
    // 100.01 is taken now and 100.03 waits for the next frame. Before the start tick nothing is
    // taken. The scene goes before the tracks so that their launches already see its new bar grid.
    if (scene.kind != 2 && s < p + x && std::max(scene.due, s) < p + x / 2) {
        if (scene.kind == 1) player.transport.tempo_override = scene.tempo;
        if (scene.meter_change) {
            const Timeline* timeline = active_timeline(player.transport);
            const double tpb = timeline != nullptr ? ticks_per_beat(*timeline) : 960.0;
            // The bar length is ticks per beat times numerator times 4 over denominator. With 960
            // ticks per beat, 7/8 gives 3360.
            player.transport.bar_grid =
                BarGrid{std::max(scene.due, s), tpb * scene.numerator * 4.0 / std::max<std::uint8_t>(scene.denominator, 1)};
        }
        scene.kind = 2;
    }
    for (std::uint16_t track = 0; track < kSessionTracks; ++track) {
        const SessionAction& pending = tracks[track].pending;
        if (pending.kind == ActionKind::None) continue;
        const double d = std::max(pending.due, s);
        if (s < p + x && d < p + x / 2) take_action(player, rack, track, p, d, x);
    }
    // Runs after the actions, so that a clip launched just now already decides the playback rate
    // of this segment.
    status_step(player);
}

// Returns how many of `frames` may run before something must happen. Due ticks, clip ends and clip
// events each may shorten the segment, and the nearest one wins. It expects before_segment to have
// run for the same position.
std::uint32_t Session::limit_segment(const SongPlayer& player, double ticks_per_frame, std::uint32_t frames) {
    const double p = player.transport.position;
    const double s = player.transport.start_tick;
    const double x = ticks_per_frame;
    std::uint32_t h = frames;
    auto reach = [&](double frames_to) {
        // The negated test also ignores NaN and infinite distances. A shortened segment keeps at
        // least one frame, so playback moves on.
        if (!(frames_to < double(h))) return;
        h = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(frames_to, 1.0)), 1);
    };
    auto reach_due = [&](double due) {
        const double d = std::max(due, s);
        // Anything nearer than half a frame belongs to the start of this segment and was taken by
        // before_segment.
        if (d > p + x / 2) reach(std::round((d - p) / x));
    };
    if (scene.kind != 2) reach_due(scene.due);
    for (const SessionTrack& t : tracks) {
        if (t.pending.kind != ActionKind::None) reach_due(t.pending.due);
    }
    // play_voices counts a voice's progress from the start tick, so before it these distances
    // would not fit the transport's position.
    if (p >= s) {
        for (std::uint16_t track = 0; track < kSessionTracks; ++track) {
            const ClipVoice& voice = tracks[track].voice;
            if (voice.state == VoiceState::Playing && voice.position < voice.length) {
                // A distance within a billionth of a frame of a whole number counts as that number,
                // as in the song player's own segments, so rounding never adds a frame.
                reach(std::ceil((voice.length - voice.position) / x - 1e-9));
                // The segment also ends at the frame the clip's next event lies in, as the
                // arrangement's do, so that a launched note sounds at the same sample as the
                // same note in the arrangement rather than at an earlier segment's start.
                const EventClipContent* content = voice.clip ? voice.clip->events() : nullptr;
                if (content != nullptr && track < kTabSlots && voice.cursor < content->events.size()) {
                    const double ahead = content->events[voice.cursor].time - voice.position;
                    // An event 10.01 ticks ahead at 0.04 ticks per frame is 250.25 frames away, so
                    // this segment ends after 250. The next one is held to a single frame, in
                    // which the event is delivered.
                    if (ahead > kEpsilon) reach(std::floor(ahead / x + 1e-9));
                }
            }
        }
    }
    return h;
}

// Note-offs and settings go out whether or not the track is audible, so a note begun earlier still
// ends. Only note-ons are held back.
void Session::deliver(SongPlayer& player, RackOps& rack, std::uint16_t track, const ClipEvent& event) const {
    if (event.kind == kClipNoteOff) {
        rack.rack_midi(track, event.channel, kNoteOffStatus, event.data1, 0);
    } else if (event.kind < kClipNoteOff) {
        std::uint8_t data1 = event.data1;
        if (event.kind == kEventPan && player.mixer.pan_override[track]) data1 = *player.mixer.pan_override[track];
        send_timeline_setting(rack, track, event.channel, event.kind, data1, event.data2, event.data3);
    } else if (event.kind >= kClipNoteOn) {
        if (slot_audible(player, track)) rack.rack_note(track, event.channel, event.data1, event.data2, event.data3);
    }
}

// Moves each playing voice on to new_position. Event voices deliver what they pass, while audio
// voices only update the figures that describe the stretch to be mixed.
void Session::play_voices(SongPlayer& player, RackOps& rack, double new_position, std::uint32_t frames,
                          double ticks_per_frame) {
    // Ticks before the start tick do not count: from 3800 to 3850 with a start tick of 3840, the
    // voices advance by 10.
    const double d = new_position - std::max(player.transport.position, player.transport.start_tick);
    if (!(d > 0)) return;
    for (std::uint16_t track = 0; track < kSessionTracks; ++track) {
        ClipVoice& voice = tracks[track].voice;
        if (voice.state != VoiceState::Playing || !voice.clip) continue;
        const SessionClip& clip = *voice.clip;
        bool limit_reached = false;
        const EventClipContent* content = clip.events();
        if (content != nullptr && track < kTabSlots) {
            const auto& events = content->events;
            double target = voice.position + d;
            // Each turn plays to the target or to the clip's end, so a clip shorter than the
            // segment can go round several times.
            for (;;) {
                const bool at_end = target >= voice.length - kEpsilon;
                // At the clip's end events up to and including the length are sent, so note-offs
                // there go out before the wrap. Elsewhere an event right at the target is left for
                // the next segment, which keeps it from being sent twice.
                while (voice.cursor < events.size() &&
                       (at_end ? events[voice.cursor].time <= voice.length + kEpsilon
                               : events[voice.cursor].time < target - kEpsilon)) {
                    deliver(player, rack, track, events[voice.cursor++]);
                }
                if (!at_end) {
                    voice.position = target;
                    break;
                }
                if (voice.looping == 0) {
                    voice.position = voice.length;
                    voice.state = VoiceState::Ended;
                    break;
                }
                ++voice.passes;
                // The pass just completed is already counted, so a limit of 2 ends after the
                // second pass. A limit of 0 loops without end.
                if (clip.loop_limit != 0 && voice.passes >= clip.loop_limit) {
                    voice.position = voice.length;
                    voice.state = VoiceState::Ended;
                    limit_reached = true;
                    break;
                }
                // The ticks beyond the end carry over. In a clip of 3840 ticks, a voice at 3830
                // that advances by 20 plays to the end and then up to tick 10.
                target = std::max(target - voice.length, 0.0);
                voice.cursor = 0;
                voice.position = 0;
                if (target <= kEpsilon) {
                    voice.position = target;
                    break;
                }
            }
        } else {
            const double b = voice.ticks_per_frame;
            // The song's ticks per frame over the clip's own: 0.05 against 0.04 reads the clip
            // 1.25 times as fast.
            voice.rate = ticks_per_frame / b;
            voice.loop_frames = voice.looping != 0 ? voice.length / b : std::numeric_limits<double>::infinity();
            // Holds where this segment's stretch starts. frame_position has already moved past it,
            // and may have wrapped, by the time this function returns.
            voice.previous_frame_position = voice.frame_position;
            voice.frame_position += voice.rate * frames;
            voice.mix_frames = frames;
            voice.position += d;
            if (voice.position >= voice.length - kEpsilon) {
                if (voice.looping != 0) {
                    ++voice.passes;
                    if (clip.loop_limit != 0 && voice.passes >= clip.loop_limit) {
                        voice.position = voice.length;
                        voice.state = VoiceState::Ended;
                        limit_reached = true;
                    } else {
                        voice.position = std::fmod(std::max(voice.position - voice.length, 0.0), voice.length);
                        // Derived from the tick position again at each wrap, so that rounding in
                        // the summed frame steps does not build up from loop to loop.
                        voice.frame_position = voice.position / b;
                    }
                } else {
                    voice.position = voice.length;
                    voice.state = VoiceState::Ended;
                }
            }
        }
        if (limit_reached && clip.follow_up) {
            // Copied before the launch, because launch releases voice.clip and the reference
            // `clip` may then be dangling. The follow-up itself is passed as a copy for the same
            // reason.
            const std::int32_t id = clip.follow_up_id;
            launch(player, track, clip.follow_up, id, 0, ticks_per_frame, rack);
            report(player, SessionEventKind::Launched, track, new_position, new_position, static_cast<std::uint32_t>(id));
        }
    }
}

// Adds live notes to an event take that is still running, timed from the take's start. Audio
// tracks and takes whose length is fixed are passed over.
void Session::record_live_input(std::uint16_t track, double position, const LiveMidiList& input) noexcept {
    if (track >= kTabSlots || input.count == 0) return;
    SessionRecording& recording = tracks[track].recording;
    if (!recording.active() || recording.finished != 0 || !recording.buffer) return;
    if (!(position >= recording.start_tick - kEpsilon)) return;
    RecordingBuffer& buffer = *recording.buffer;
    for (std::size_t i = 0; i < input.count; ++i) {
        // Notes go only into space reserved beforehand, so push_back does not allocate here. When
        // it is used up the rest is dropped and the buffer marked full.
        if (buffer.notes.size() >= buffer.notes.capacity()) {
            buffer.full = true;
            return;
        }
        const auto& entry = input.entries[i];
        buffer.notes.push_back(RecordedNote{position - recording.start_tick, entry[0], entry[1], entry[2]});
    }
}

// Appends one segment of input to the running audio takes and finishes those that have reached
// their length.
void Session::capture_audio(const SongPlayer& player, double position, std::span<const float> input,
                            std::size_t channels, std::size_t input_frames, std::size_t offset,
                            std::size_t frames) noexcept {
    for (std::size_t track = kTabSlots; track < kSessionTracks; ++track) {
        SessionRecording& recording = tracks[track].recording;
        if (!recording.active() || !recording.buffer) continue;
        RecordingBuffer& buffer = *recording.buffer;
        // Input kind 1 (a hardware input channel) in the low word, the channel in the high one.
        if ((recording.data_word & 0xFFFFu) != 1) continue;
        const std::size_t channel = recording.data_word >> 16;
        // The take runs on past its nominal length by the latency: 96000 frames with a latency of
        // 256 make 96256.
        const std::uint64_t wanted = buffer.latency_frames + buffer.length_frames;
        std::size_t n = frames;
        if (buffer.length_fixed) {
            // Once the length is fixed only the missing frames are taken, so the take ends exactly
            // at the wanted count even inside a segment.
            n = buffer.frames >= wanted ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(n, wanted - buffer.frames));
        } else if (!(position >= recording.start_tick - kEpsilon)) {
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (buffer.samples.size() >= buffer.samples.capacity()) {
                buffer.full = true;
                break;
            }
            const std::size_t frame = offset + i;
            // Stays silent where the input lacks this channel or frame, so that the take keeps its
            // timing.
            float sample = 0.0f;
            if (channel < channels && frame < input_frames && (frame + 1) * channels <= input.size())
                sample = input[frame * channels + channel];
            buffer.samples.push_back(sample);
        }
        // Counts the frames even when the samples no longer fit, so that a full take still reaches
        // its end.
        buffer.frames += n;
        if (buffer.length_fixed && buffer.frames >= wanted) finish_recording(player, static_cast<std::uint16_t>(track));
    }
}

bool Session::busy() const {
    if (scene.kind != 2) return true;
    return std::any_of(tracks.begin(), tracks.end(), [](const SessionTrack& t) { return t.busy(); });
}

// Finds new due ticks after the transport has moved to `tick`. Voices that are playing go on from
// where they are.
void Session::after_locate(SongPlayer& player, RackOps& rack, double tick) {
    const Timeline* timeline = active_timeline(player.transport);
    const auto& grid = player.transport.bar_grid;
    bool count_in = false;
    for (SessionTrack& t : tracks) {
        SessionAction& pending = t.pending;
        // Actions with an infinite due tick were scheduled while stopped and are taken at the
        // start tick anyway, so they need no new one.
        if (pending.kind == ActionKind::None || !std::isfinite(pending.due)) continue;
        pending.due = timeline != nullptr ? next_launch_tick(*timeline, grid, tick, pending.quantise) : tick;
        count_in = count_in || pending.count_in_bars > 0;
    }
    player.launch_count_in = {};
    if (count_in) {
        // What remains of the old count-in is cut once, before the launches that need one queue
        // theirs again from their new due ticks.
        player.count_in.cut(player.count_in.cursor);
        for (SessionTrack& t : tracks) {
            SessionAction& pending = t.pending;
            if (pending.kind == ActionKind::None || !std::isfinite(pending.due) || pending.count_in_bars == 0) continue;
            pending.due = queue_launch_count_in(player.count_in, player.launch_count_in, timeline, pending.due,
                                                pending.count_in_bars);
        }
    }
    if (scene.kind != 2 && std::isfinite(scene.due)) {
        scene.due = timeline != nullptr ? next_launch_tick(*timeline, grid, tick, default_quantise) : tick;
    }
    for (std::uint16_t track = 0; track < kTabSlots; ++track) {
        const ClipVoice& voice = tracks[track].voice;
        if (voice.state == VoiceState::Playing && voice.clip) send_initial_state(player, rack, track, *voice.clip);
    }
}

// Refreshes the session mode and passes the chosen clip's rate to the transport. The rate is empty
// when no playing clip has one.
void Session::status_step(SongPlayer& player) {
    const SessionMode m = update_session_mode(mode, tracks, scene.kind != 2);
    active_ = m.active;
    value = m.value;
    player.transport.fixed_rate = m.value;
}

void Session::publish(SessionStatusTable& table, double start_tick) const noexcept {
    for (std::size_t i = 0; i < kSessionTracks; ++i) {
        const SessionTrack& t = tracks[i];
        const bool idle = t.voice.state == VoiceState::Idle;
        // -1 means no launch or stop is pending, -2 a stop, and other values are the id of the
        // clip to come. A pending recording has a column of its own below.
        std::int32_t pending = -1;
        if (t.pending.kind == ActionKind::Stop ||
            (t.pending.kind == ActionKind::FollowUp && t.pending.mode == FollowUpMode::Stop)) {
            pending = -2;
        } else if (t.pending.kind == ActionKind::Play ||
                   (t.pending.kind == ActionKind::FollowUp && t.pending.mode == FollowUpMode::Switch)) {
            pending = t.pending.clip_id;
        }
        // An action that waits for playback to start has no finite due tick, so the start tick is
        // shown.
        const double due = std::isfinite(t.pending.due) ? t.pending.due : start_tick;
        std::uint32_t flags = 0;
        if (t.needs_reset) flags |= kStatusNeedsReset;
        if (t.recording.active()) flags |= kStatusRecording;
        const bool record_pending = t.pending.kind == ActionKind::Record;
        if (record_pending) flags |= kStatusRecordPending;
        if (t.arrangement == 0) flags |= kStatusOffArrangement;
        write_session_track(table, i, idle ? -1 : t.voice.clip_id, pending, due, idle ? 0.0 : t.voice.position,
                            idle ? 0.0 : t.voice.length, flags, t.recording.active() ? t.recording.clip_id : -1,
                            idle ? 0 : static_cast<std::int32_t>(t.voice.passes + 1),
                            record_pending ? t.pending.clip_id : -1);
    }
    table.session_value.store(value.value_or(0.0), std::memory_order_relaxed);
}

// Tells whether the session is active and which playback rate it imposes. In mode 2 it turns
// inactive once the tracks are at rest and no scene waits; in other modes it stays active.
SessionMode update_session_mode(std::uint32_t mode, std::span<const SessionTrack> tracks, bool scene_pending) {
    SessionMode result;
    const bool all_idle = std::all_of(tracks.begin(), tracks.end(), [](const SessionTrack& t) { return t.at_rest(); });
    if (mode == 2 && all_idle && !scene_pending) return result;
    result.active = true;
    std::uint64_t best = 0;
    bool found = false;
    for (const SessionTrack& t : tracks) {
        const ClipVoice& voice = t.voice;
        // Clips without a rate are passed over, so an older voice that has one still decides, even
        // after a newer launch without one.
        if (voice.state != VoiceState::Playing || !voice.clip || !voice.clip->playback_rate) continue;
        if (!found || voice.generation >= best) {
            best = voice.generation;
            result.value = voice.clip->playback_rate;
            found = true;
        }
    }
    return result;
}

}  // namespace ortle::audio
