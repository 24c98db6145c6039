#include "ortle/audio/session/session_clip.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::audio {

namespace {

void sort_events(std::vector<ClipEvent>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
}

ChaseEntry compact_entry(const ControllerState& state) {
    return {static_cast<std::uint8_t>(state.part & 0xFF),
            static_cast<std::uint8_t>(state.part >> 8),
            state.channel,
            0,
            state.kind,
            state.data1,
            state.data2,
            state.data3};
}

double clip_length(double length) { return std::isnan(length) ? 1.0 : std::max(length, 1.0); }

}  // namespace

std::shared_ptr<SessionClip> build_tab_clip(const Timeline& timeline, std::uint16_t part, double start, double end) {
    auto clip = std::make_shared<SessionClip>();
    const double length = clip_length(end - start);
    clip->length = length;
    EventClipContent content;

    const auto& events = timeline.events;
    auto it = std::lower_bound(events.begin(), events.end(), start,
                               [](const TimelineEvent& event, double tick) { return double(event.tick) < tick; });
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint32_t> held;  // (channel, note) → count
    for (; it != events.end(); ++it) {
        const TimelineEvent& event = *it;
        if (event.part != part) continue;
        const double tick = double(event.tick);
        const std::pair<std::uint8_t, std::uint8_t> key{event.channel, event.data1};
        const ClipEvent copy{tick - start, event.kind, event.data1, event.data2, event.data3, event.channel};
        if (tick < end) {
            if (event.kind >= kEventNoteOn) {
                content.events.push_back(copy);
                ++held[key];
            } else if (event.kind == kEventNoteOff) {
                auto found = held.find(key);
                if (found == held.end()) continue;
                content.events.push_back(copy);
                if (--found->second == 0) held.erase(found);
            } else {
                content.events.push_back(copy);
            }
        } else {
            if (held.empty()) break;
            if (event.kind != kEventNoteOff) continue;
            auto found = held.find(key);
            if (found == held.end()) continue;
            content.events.push_back({length, kClipNoteOff, event.data1, event.data2, event.data3, event.channel});
            if (--found->second == 0) held.erase(found);
        }
    }
    for (const auto& [key, count] : held) {
        for (std::uint32_t i = 0; i < count; ++i) content.events.push_back({length, kClipNoteOff, key.second, 0, 0, key.first});
    }
    sort_events(content.events);

    for (const ControllerState& state : controller_state_at(timeline, start)) {
        if (state.part == part) content.initial.push_back(compact_entry(state));
    }
    if (part < timeline.part_channels.size()) {
        const PartChannels& channels = timeline.part_channels[part];
        content.channels.assign(channels.channels.begin(), channels.channels.begin() + channels.count);
    }
    clip->content = std::move(content);
    return clip;
}

std::shared_ptr<SessionClip> build_midi_clip(std::uint8_t channel, const std::vector<ClipEvent>& control,
                                             const std::vector<ClipNote>& notes, double length) {
    auto clip = std::make_shared<SessionClip>();
    const double l = clip_length(length);
    clip->length = l;
    EventClipContent content;
    for (const ClipEvent& event : control) {
        if (!(event.time < l)) continue;
        ClipEvent copy = event;
        copy.channel = channel;
        content.events.push_back(copy);
    }
    for (const ClipNote& note : notes) {
        if (!(note.start < l)) continue;
        const std::uint8_t velocity = std::max<std::uint8_t>(note.velocity, 1);
        content.events.push_back({note.start, kClipNoteOn, note.note, velocity, note.extra, channel});
        content.events.push_back({std::max(note.start, std::min(l, note.end)), kClipNoteOff, note.note, 0, 0, channel});
    }
    sort_events(content.events);
    content.channels = {channel};
    clip->content = std::move(content);
    return clip;
}

std::shared_ptr<SessionClip> build_audio_clip(std::shared_ptr<const std::vector<float>> take, std::uint32_t channels,
                                              std::uint64_t offset, std::uint32_t value, double length) {
    auto clip = std::make_shared<SessionClip>();
    clip->length = clip_length(length);
    AudioClipContent content;
    content.channels = std::max<std::uint32_t>(channels, 1);
    content.offset = offset;
    const std::uint64_t frames = take ? take->size() / content.channels : 0;
    content.usable_frames = frames > offset ? frames - offset : 0;
    content.value = value;
    content.take = std::move(take);
    clip->content = std::move(content);
    return clip;
}

std::shared_ptr<SessionClip> set_clip_head(const SessionClip& clip, ClipHead head) {
    auto copy = std::make_shared<SessionClip>(clip);
    copy->head = std::move(head);
    return copy;
}

std::optional<SessionTrackStatus> session_track_status(const SessionStatusTable& table, std::uint8_t kind,
                                                       std::uint16_t index) {
    if (kind == 0 && index >= kTabSlots) return std::nullopt;
    if (kind != 0 && index >= kAudioTracks) return std::nullopt;
    const std::size_t t = kind == 0 ? index : index + kTabSlots;
    constexpr auto relaxed = std::memory_order_relaxed;
    SessionTrackStatus status;
    status.playing_id = table.playing_clip_id[t].load(relaxed);
    status.playing = status.playing_id != -1;
    status.recording_id = table.recording_clip_id[t].load(relaxed);
    status.recording = status.recording_id != -1;
    const std::int32_t pending = table.pending_clip_id[t].load(relaxed);
    status.pending = pending == -1 ? PendingState::None : pending == -2 ? PendingState::Stop : PendingState::Clip;
    status.pending_id = pending;
    status.due = table.pending_due_time[t].load(relaxed);
    status.position = table.clip_position[t].load(relaxed);
    status.length = table.clip_length[t].load(relaxed);
    status.passes = table.pass_count[t].load(relaxed);
    status.flags = table.flags[t].load(relaxed) & (kStatusNeedsReset | kStatusRecordPending | kStatusOffArrangement);
    status.record_pending_id = table.record_pending_clip_id[t].load(relaxed);
    return status;
}

std::optional<double> session_value(const SessionStatusTable& table) {
    const double value = table.session_value.load(std::memory_order_relaxed);
    if (value == 0.0) return std::nullopt;
    return value;
}

void write_session_track(SessionStatusTable& table, std::size_t track, std::int32_t playing_id,
                         std::int32_t pending_id, double due, double position, double length, std::uint32_t flags,
                         std::int32_t recording_id, std::int32_t pass_count,
                         std::int32_t record_pending_id) noexcept {
    if (track >= kSessionTracks) return;
    constexpr auto relaxed = std::memory_order_relaxed;
    table.playing_clip_id[track].store(playing_id, relaxed);
    table.pending_clip_id[track].store(pending_id, relaxed);
    table.pending_due_time[track].store(due, relaxed);
    table.clip_position[track].store(position, relaxed);
    table.clip_length[track].store(length, relaxed);
    table.flags[track].store(flags, relaxed);
    table.recording_clip_id[track].store(recording_id, relaxed);
    table.pass_count[track].store(pass_count, relaxed);
    table.record_pending_clip_id[track].store(record_pending_id, relaxed);
}

}  // namespace ortle::audio
