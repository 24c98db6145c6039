#pragma once
// The clip-launcher session: a grid of slots, one column per track and one row per scene. A
// slot of a MIDI or audio track holds at most one slot clip; the slots of a tab track are also
// the song's sections. Records with their JSON form, the reading operations, and the
// operations that put, move and take out clips and set scene settings under the session's
// rules, each refusal one sentence. Rows count from 0 here and from 1 in messages.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/arrangement/section.hpp"
#include "ortle/project/session/slot_content.hpp"
#include "ortle/json/record/compiled.hpp"

namespace ortle::project {

// The grid on which launches start.
enum class Quantise : std::uint8_t { None, Sixteenth, Eighth, Quarter, Half, Bar, TwoBars, FourBars, EightBars };
// How a slot answers a launch.
enum class LaunchMode : std::uint8_t { Trigger, Gate, Toggle, Repeat };
// What follows a clip's last loop.
enum class AfterLoops : std::uint8_t { Stop, Next };

inline auto describe_json(json::Tag<Quantise>) {
    return json::names<Quantise>("Quantise", {{Quantise::None, "none"},
                                              {Quantise::Sixteenth, "1/16"},
                                              {Quantise::Eighth, "1/8"},
                                              {Quantise::Quarter, "1/4"},
                                              {Quantise::Half, "1/2"},
                                              {Quantise::Bar, "1 bar"},
                                              {Quantise::TwoBars, "2 bars"},
                                              {Quantise::FourBars, "4 bars"},
                                              {Quantise::EightBars, "8 bars"}});
}
inline auto describe_json(json::Tag<LaunchMode>) {
    return json::names<LaunchMode>("LaunchMode", {{LaunchMode::Trigger, "trigger"},
                                                  {LaunchMode::Gate, "gate"},
                                                  {LaunchMode::Toggle, "toggle"},
                                                  {LaunchMode::Repeat, "repeat"}});
}
inline auto describe_json(json::Tag<AfterLoops>) {
    return json::names<AfterLoops>("AfterLoops", {{AfterLoops::Stop, "stop"}, {AfterLoops::Next, "next"}});
}

// SlotPractice settings of a slot clip or section slot.
struct SlotPractice {
    std::optional<std::uint32_t> loop_count;  // loops before after_loops; none: until stopped
    AfterLoops after_loops = AfterLoops::Stop;
    std::optional<double> speed;  // percent of the written tempo
    std::uint8_t count_in = 0;    // bars, 0 for none
    friend bool operator==(const SlotPractice&, const SlotPractice&) = default;
};

// A clip in one slot.
struct SlotClip {
    std::string id;  // "sc-" and a number, given when the clip is put into a slot
    std::uint32_t row = 0;
    std::string name;
    std::optional<std::string> color;
    double length = 0;  // spaces
    bool looping = true;
    LaunchMode launch_mode = LaunchMode::Trigger;
    std::optional<Quantise> quantise;  // none: the session's launch quantise
    SlotPractice practice;
    SlotContent content;
    friend bool operator==(const SlotClip&, const SlotClip&) = default;
};

// The launch settings of one section slot of a tab track, named by the section's start.
struct SectionSlot {
    std::uint32_t start = 0;
    LaunchMode launch_mode = LaunchMode::Trigger;
    std::optional<Quantise> quantise;
    SlotPractice practice;
    std::vector<SectionRig> rigs;
    friend bool operator==(const SectionSlot&, const SectionSlot&) = default;
};

// The slots of one track.
struct TrackSlots {
    std::string track;
    std::vector<SlotClip> clips;           // sorted by row, at most one per row
    std::vector<SectionSlot> sections;     // only section slots whose settings differ from the defaults
    friend bool operator==(const TrackSlots&, const TrackSlots&) = default;
};

// A scene's time signature: beats and beat unit.
using SceneMeter = std::pair<std::uint8_t, std::uint8_t>;

// The settings of one scene row.
struct SceneSettings {
    std::uint32_t row = 0;
    std::optional<std::string> name;
    std::optional<std::string> color;
    std::optional<double> tempo;  // beats per minute
    std::optional<SceneMeter> time_signature;
    friend bool operator==(const SceneSettings&, const SceneSettings&) = default;
};

// One launch captured while launches were recorded.
struct LaunchRecord {
    std::string track;
    std::optional<std::uint32_t> row;
    double at = 0;  // seconds on the song's timeline
    friend bool operator==(const LaunchRecord&, const LaunchRecord&) = default;
};

struct Session {
    Quantise launch_quantise = Quantise::Bar;
    std::vector<TrackSlots> tracks;     // in order of first use
    std::vector<SceneSettings> scenes;  // sorted by row, at most one per row
    std::vector<LaunchRecord> launch_log;
    friend bool operator==(const Session&, const Session&) = default;
};

// True when loop count and speed are unset, after-loops "stop" and count-in 0.
bool practice_is_default(const SlotPractice& practice);
// True when a section slot's launch mode, quantise, practice and rigs are all defaults.
bool slot_settings_are_default(const SectionSlot& slot);
// True when the launch quantise is "1 bar" and the three lists are empty.
bool session_is_default(const Session& session);

inline auto describe_json(json::Tag<SlotPractice>) {
    return json::record<SlotPractice>("Practice", json::field("loopCount", &SlotPractice::loop_count).defaulted(),
                                  json::field("afterLoops", &SlotPractice::after_loops).defaulted(),
                                  json::field("speed", &SlotPractice::speed).defaulted(),
                                  json::field("countIn", &SlotPractice::count_in).defaulted());
}

inline auto describe_json(json::Tag<SlotClip>) {
    return json::record<SlotClip>(
        "SlotClip", json::field("id", &SlotClip::id), json::field("row", &SlotClip::row),
        json::field("name", &SlotClip::name).defaulted(), json::field("color", &SlotClip::color).defaulted(),
        json::field("length", &SlotClip::length), json::field("looping", &SlotClip::looping).defaulted(),
        json::field("launchMode", &SlotClip::launch_mode).defaulted(),
        json::field("quantise", &SlotClip::quantise).defaulted(),
        json::field("practice", &SlotClip::practice).defaulted().omit_when(practice_is_default),
        json::field("content", &SlotClip::content))
        .null_floats();
}

inline auto describe_json(json::Tag<SectionSlot>) {
    return json::record<SectionSlot>(
        "SectionSlot", json::field("start", &SectionSlot::start).defaulted(),
        json::field("launchMode", &SectionSlot::launch_mode).defaulted(),
        json::field("quantise", &SectionSlot::quantise).defaulted(),
        json::field("practice", &SectionSlot::practice).defaulted().omit_when(practice_is_default),
        json::field("rigs", &SectionSlot::rigs).defaulted().omit_when_empty());
}

inline auto describe_json(json::Tag<TrackSlots>) {
    return json::record<TrackSlots>("TrackSlots", json::field("track", &TrackSlots::track).defaulted(),
                                    json::field("clips", &TrackSlots::clips).defaulted(),
                                    json::field("sections", &TrackSlots::sections).defaulted().omit_when_empty());
}

inline auto describe_json(json::Tag<SceneSettings>) {
    return json::record<SceneSettings>("SceneSettings", json::field("row", &SceneSettings::row).defaulted(),
                                       json::field("name", &SceneSettings::name).defaulted(),
                                       json::field("color", &SceneSettings::color).defaulted(),
                                       json::field("tempo", &SceneSettings::tempo).defaulted(),
                                       json::field("timeSignature", &SceneSettings::time_signature).defaulted());
}

inline auto describe_json(json::Tag<LaunchRecord>) {
    return json::record<LaunchRecord>("LaunchRecord", json::field("track", &LaunchRecord::track).defaulted(),
                                      json::field("row", &LaunchRecord::row).defaulted(),
                                      json::field("at", &LaunchRecord::at).defaulted())
        .null_floats();
}

inline auto describe_json(json::Tag<Session>) {
    return json::record<Session>("Session", json::field("launchQuantise", &Session::launch_quantise).defaulted(),
                                 json::field("tracks", &Session::tracks).defaulted().omit_when_empty(),
                                 json::field("scenes", &Session::scenes).defaulted().omit_when_empty(),
                                 json::field("launchLog", &Session::launch_log).defaulted().omit_when_empty());
}

// ---- derived values

// The span of one section: start space up to, not including, end space.
struct SectionRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    friend bool operator==(const SectionRange&, const SectionRange&) = default;
};

// One row of the scene list.
struct SceneRow {
    std::uint32_t row = 0;
    std::string name;
    std::optional<std::string> color;
    std::optional<double> tempo;
    std::optional<SceneMeter> time_signature;
    std::optional<SectionRange> section;
    friend bool operator==(const SceneRow&, const SceneRow&) = default;
};

// What a slot holds: nothing, a section of the tab, or a clip.
struct EmptySlot {
    friend bool operator==(const EmptySlot&, const EmptySlot&) = default;
};
using SlotState = std::variant<EmptySlot, SectionRange, SlotClip>;

// The most scene rows a session has: rows from 0 to 9999. Rows at or past it are refused by
// the changing operations and not counted in the grid.
inline constexpr std::uint32_t max_scene_rows = 10000;

// ---- reading

// The spans of the song's sections in row order: distinct starts before the song's end, each
// running to the next start (the last to the song's end).
std::vector<SectionRange> section_ranges(const std::vector<Section>& sections, std::uint32_t song_length);
// The number of rows: the most of the section ranges, the highest scene-settings row + 1 and
// the highest slot-clip row + 1 (rows past the cap not counted).
std::uint32_t scene_row_count(const Session& session, const std::vector<Section>& sections,
                              std::uint32_t song_length);
// One entry per row: names and colours from the scene settings, else the row's section, else
// "Scene {n}"; tempo and time signature from the settings; the section range of the row.
std::vector<SceneRow> scene_list(const Session& session, const std::vector<Section>& sections,
                                 std::uint32_t song_length);
// Appends to `rows` one row for each of first_row up to (not including) end_row. The caller
// gives the section ranges in row order and, for each range, the section that opens it (the
// first stored of the sections on that start); a row past the ranges has no section.
void scene_row_info(const Session& session, std::span<const SectionRange> section_ranges,
                    std::span<const Section* const> ordered_sections, std::uint32_t first_row,
                    std::uint32_t end_row, std::vector<SceneRow>& rows);
// The clip at that row of that track, or none.
const SlotClip* session_slot(const Session& session, std::string_view track, std::uint32_t row);
// What the slot holds: a clip wins over a section, which only tab tracks have.
SlotState slot_state_at(const Session& session, std::string_view track, bool is_tab, std::uint32_t row,
                        const std::vector<Section>& sections, std::uint32_t song_length);
// The section slot of the row (stored settings or defaults), none past the last section.
std::optional<SectionSlot> section_slot_at(const Session& session, std::string_view track, std::uint32_t row,
                                           const std::vector<Section>& sections, std::uint32_t song_length);
// The practice settings that apply when the slot is launched.
SlotPractice slot_practice_at(const Session& session, std::string_view track, std::uint32_t row,
                          const std::vector<Section>& sections, std::uint32_t song_length);
// A copy of the track's slot clips in row order (empty when it has no entry).
std::vector<SlotClip> track_slot_clips(const Session& session, std::string_view track);

// ---- checking

// Loop count 1 to 8, speed 50 to 150, count-in 0 to 2: the first broken rule's sentence.
base::Result<void> check_slot_practice(const SlotPractice& practice);
// Length, practice, then content (take offset, notes inside the clip, tab span).
base::Result<void> check_slot_clip(const SlotClip& clip);

// ---- changing (a refused change leaves the session as it was)

// The track's entry, appended with empty lists when it has none.
TrackSlots& find_track_slots(Session& session, std::string_view track);
// The id the next clip put into a slot gets: "sc-" and one more than the highest such number.
std::string next_slot_clip_id(const Session& session);
// Puts a new clip into an empty slot with a new id; refuses a broken clip rule, a row past the
// cap and an occupied slot. Returns the id.
base::Result<std::string> set_slot_clip(Session& session, std::string_view track, std::uint32_t row, SlotClip clip);
// Moves a clip, keeping its id; refuses a target row past the cap, an occupied target and an
// empty source. The same slot is no change.
base::Result<void> relocate_slot_clip(Session& session, std::string_view from_track, std::uint32_t from_row,
                                      std::string_view to_track, std::uint32_t to_row);
// Takes the clip out; refuses an empty slot. A track left with no clips and no section slots
// loses its entry.
base::Result<SlotClip> remove_slot_clip(Session& session, std::string_view track, std::uint32_t row);
// remove_slot_clip with the clip dropped.
base::Result<void> discard_slot_clip(Session& session, std::string_view track, std::uint32_t row);
// Removes the track's entries (clips and section slots).
void remove_track_slots(Session& session, std::string_view track);
// Replaces the settings of the record's row; refuses a tempo outside 20..999, a time signature
// outside 1..32 beats of 1, 2, 4, 8 or 16, and a row past the cap. All four unset: no settings.
base::Result<void> set_scene_settings(Session& session, const SceneSettings& settings);
// Drops every stored settings entry of that row, keeping the others in their order.
void remove_scene_settings(std::vector<SceneSettings>& scenes, std::uint32_t row);

}  // namespace ortle::project

// Read and written by most of the program: compiled once, in project_codecs.cpp.
ORTLE_JSON_COMPILED_ONCE(ortle::project::Session)
