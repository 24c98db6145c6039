/*
 * Holds the rules of a session grid in which tracks are columns and scenes are rows, with the
 * song's sections taking the first rows in order of their start. That link between row and section
 * isn't stored: readers work it out on each call from the section list and the song length. Clips
 * are therefore keyed by row number, but section settings by the section's start. Setting or
 * moving a clip goes through the row cap and the occupancy test before anything changes, then the
 * track's clips are sorted by row again. A track's entry appears on its first write and goes when
 * its last clip is removed and it has no section settings.
 */
#include "ortle/project/session/session.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/upkeep/ids.hpp"

namespace ortle::project {

namespace {

constexpr const char* slot_empty = "That slot is empty.";
// The text spells out its number while the checks compare with max_scene_rows, so the two have to
// change together.
constexpr const char* too_many_rows = "A session has at most 10000 scenes.";

// The pointer leads into session.tracks, so adding or removing any track entry makes it invalid.
TrackSlots* track_entry(Session& session, std::string_view track) {
    for (TrackSlots& t : session.tracks)
        if (t.track == track) return &t;
    return nullptr;
}
const TrackSlots* track_entry(const Session& session, std::string_view track) {
    for (const TrackSlots& t : session.tracks)
        if (t.track == track) return &t;
    return nullptr;
}

void sort_by_row(std::vector<SlotClip>& clips) {
    std::stable_sort(clips.begin(), clips.end(), [](const SlotClip& a, const SlotClip& b) { return a.row < b.row; });
}

// Sections that start before the song's end, sorted by start (stable), the first of each start kept.
std::vector<const Section*> row_sections(const std::vector<Section>& sections, std::uint32_t song_length) {
    // Filters and removes duplicates by the same rule as section_ranges, so index r means the same
    // section in both lists; changing one without the other would put names on the wrong rows. The
    // pointers lead into the caller's sections, which must outlive the result.
    std::vector<const Section*> kept;
    for (const Section& s : sections)
        if (s.space < song_length) kept.push_back(&s);
    std::stable_sort(kept.begin(), kept.end(), [](const Section* a, const Section* b) { return a->space < b->space; });
    kept.erase(std::unique(kept.begin(), kept.end(), [](const Section* a, const Section* b) { return a->space == b->space; }),
               kept.end());
    return kept;
}

}  // namespace

// An optional counts as changed as soon as it holds a value: a speed of exactly 100 is still a
// setting and gets stored.
bool practice_is_default(const SlotPractice& p) {
    return !p.loop_count && p.after_loops == AfterLoops::Stop && !p.speed && p.count_in == 0;
}

// The start is left out because it is the slot's key and not a setting. apply_section_slot_patch
// uses the answer to decide whether a slot is worth storing.
bool slot_settings_are_default(const SectionSlot& s) {
    return s.launch_mode == LaunchMode::Trigger && !s.quantise && practice_is_default(s.practice) && s.rigs.empty();
}

bool session_is_default(const Session& s) {
    return s.launch_quantise == Quantise::Bar && s.tracks.empty() && s.scenes.empty() && s.launch_log.empty();
}

// With starts 16, 0, 16 and 40 in a song of 32 spaces, 40 is dropped and the double 16 merged,
// which gives 0 to 16 and 16 to 32. Spaces before the first section belong to no range, and
// without sections the result is empty.
std::vector<SectionRange> section_ranges(const std::vector<Section>& sections, std::uint32_t song_length) {
    std::vector<std::uint32_t> starts;
    for (const Section& s : sections)
        if (s.space < song_length) starts.push_back(s.space);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<SectionRange> out;
    out.reserve(starts.size());
    // A range ends where the next one starts, the last at the song's end. No range is empty, since
    // the starts are distinct and all below song_length.
    for (std::size_t i = 0; i < starts.size(); ++i)
        out.push_back({starts[i], i + 1 < starts.size() ? starts[i + 1] : song_length});
    return out;
}

// The highest row in use decides, not the number of clips: with 3 sections and a single clip in
// row 6 the answer is 7, so rows 3 to 5 are listed though nothing is in them.
std::uint32_t scene_row_count(const Session& session, const std::vector<Section>& sections,
                              std::uint32_t song_length) {
    std::uint32_t rows = 0;
    const auto count = [&](std::uint32_t row) {
        // Rows at or past the cap are passed over, so one stray row number can't blow up the list,
        // and row + 1 can't overflow.
        if (row < max_scene_rows) rows = std::max(rows, row + 1);
    };
    for (const SceneSettings& s : session.scenes) count(s.row);
    for (const TrackSlots& t : session.tracks)
        for (const SlotClip& c : t.clips) count(c.row);
    const auto ranges = section_ranges(sections, song_length).size();
    return std::max(rows, static_cast<std::uint32_t>(ranges));
}

// Appends rows first_row up to but not including end_row, and leaves what is already in the
// output. Both section lists must come from the same sections and song length, because one row
// number indexes them both.
void scene_row_info(const Session& session, std::span<const SectionRange> section_ranges,
                    std::span<const Section* const> ordered_sections, std::uint32_t first_row,
                    std::uint32_t end_row, std::vector<SceneRow>& rows) {
    for (std::uint32_t r = first_row; r < end_row; ++r) {
        const SceneSettings* settings = nullptr;
        // The first entry for a row wins; set_scene_settings keeps a single one per row.
        for (const SceneSettings& s : session.scenes)
            if (s.row == r) {
                settings = &s;
                break;
            }
        const bool in_sections = r < section_ranges.size();
        const Section* section = in_sections && r < ordered_sections.size() ? ordered_sections[r] : nullptr;
        SceneRow row;
        row.row = r;
        // The scene's own name goes before the section's, even when it is set to empty text. The
        // fallback counts from one, so row 4 becomes "Scene 5".
        if (settings && settings->name) row.name = *settings->name;
        else if (section) row.name = section->name;
        else row.name = base::fill("Scene {}", static_cast<std::uint64_t>(r) + 1);
        if (settings && settings->color) row.color = settings->color;
        else if (section) row.color = section->color;
        // Tempo and time signature come from the scene's settings alone, as sections have no say
        // in them here.
        if (settings) {
            row.tempo = settings->tempo;
            row.time_signature = settings->time_signature;
        }
        if (in_sections) row.section = section_ranges[r];
        rows.push_back(std::move(row));
    }
}

std::vector<SceneRow> scene_list(const Session& session, const std::vector<Section>& sections,
                                 std::uint32_t song_length) {
    const std::vector<SectionRange> ranges = section_ranges(sections, song_length);
    const std::vector<const Section*> named = row_sections(sections, song_length);
    const std::uint32_t rows = scene_row_count(session, sections, song_length);
    std::vector<SceneRow> out;
    out.reserve(rows);
    scene_row_info(session, ranges, named, 0, rows, out);
    return out;
}

// Finds stored clips only; a row that merely shows a section gives null. The pointer is good until
// the track's clips or the session's entries change.
const SlotClip* session_slot(const Session& session, std::string_view track, std::uint32_t row) {
    const TrackSlots* t = track_entry(session, track);
    if (!t) return nullptr;
    for (const SlotClip& c : t->clips)
        if (c.row == row) return &c;
    return nullptr;
}

// A clip hides the section in the same row. Only a tab track falls back to the section's range, so
// other tracks report the row as empty.
SlotState slot_state_at(const Session& session, std::string_view track, bool is_tab, std::uint32_t row,
                        const std::vector<Section>& sections, std::uint32_t song_length) {
    if (const SlotClip* c = session_slot(session, track, row)) return *c;
    if (is_tab) {
        const auto ranges = section_ranges(sections, song_length);
        if (row < ranges.size() && ranges[row].start < ranges[row].end) return ranges[row];
    }
    return EmptySlot{};
}

// Returns a copy, so edits must be written back. Settings are found by start, which lets them
// follow their section: with sections at 0 and 32, the settings of 32 belong to row 1, and to row
// 2 once a section at 16 is added.
std::optional<SectionSlot> section_slot_at(const Session& session, std::string_view track, std::uint32_t row,
                                           const std::vector<Section>& sections, std::uint32_t song_length) {
    const auto ranges = section_ranges(sections, song_length);
    if (row >= ranges.size()) return std::nullopt;
    const std::uint32_t start = ranges[row].start;
    if (const TrackSlots* t = track_entry(session, track)) {
        for (const SectionSlot& s : t->sections)
            if (s.start == start) return s;
    }
    // A section without stored settings still yields a slot with defaults, so nullopt means only
    // that the row is no section.
    SectionSlot fresh;
    fresh.start = start;
    return fresh;
}

SlotPractice slot_practice_at(const Session& session, std::string_view track, std::uint32_t row,
                          const std::vector<Section>& sections, std::uint32_t song_length) {
    if (const SlotClip* c = session_slot(session, track, row)) return c->practice;
    if (auto s = section_slot_at(session, track, row, sections, song_length)) return s->practice;
    return SlotPractice{};
}

std::vector<SlotClip> track_slot_clips(const Session& session, std::string_view track) {
    const TrackSlots* t = track_entry(session, track);
    return t ? t->clips : std::vector<SlotClip>{};
}

// Unset loop count and speed pass, and the limits themselves are allowed. A NaN or infinite speed
// is refused.
base::Result<void> check_slot_practice(const SlotPractice& p) {
    if (p.loop_count && (*p.loop_count < 1 || *p.loop_count > 8))
        return base::fail("A clip's loop count is 1 to 8 (or none: it loops until stopped).");
    if (p.speed && !(std::isfinite(*p.speed) && *p.speed >= 50 && *p.speed <= 150))
        return base::fail("A clip's speed is 50% to 150%.");
    if (p.count_in > 2) return base::fail("A clip's count-in is off, 1 bar or 2 bars.");
    return {};
}

base::Result<void> check_slot_clip(const SlotClip& clip) {
    if (!(std::isfinite(clip.length) && clip.length > 0)) return base::fail("A clip's length must be more than nothing.");
    ORTLE_TRY(check_slot_practice(clip.practice));
    if (const auto* audio = std::get_if<AudioContent>(&clip.content)) {
        if (!(std::isfinite(audio->offset) && audio->offset >= 0)) return base::fail("A clip can't start before its take.");
    } else if (const auto* midi = std::get_if<MidiContent>(&clip.content)) {
        for (const MidiNote& n : midi->notes) {
            // Only the start of a note has to lie inside the clip; its end may run past it. In a
            // clip of length 4, a note at 3.5 with length 2 passes, while one at 4 is refused.
            const bool inside = n.at >= 0 && n.at < clip.length && n.length > 0;
            if (!inside || n.key > 127 || n.velocity < 1 || n.velocity > 127)
                return base::fail("A note lies outside the clip or out of range.");
        }
    } else if (const auto* tab = std::get_if<TabContent>(&clip.content)) {
        if (!(tab->start < tab->end)) return base::fail("A tab clip needs at least one space.");
    }
    return {};
}

// May grow session.tracks, which can invalidate references to other entries. A caller that stores
// nothing afterwards leaves an empty entry behind and has to remove it.
TrackSlots& find_track_slots(Session& session, std::string_view track) {
    if (TrackSlots* t = track_entry(session, track)) return *t;
    session.tracks.push_back(TrackSlots{std::string(track), {}, {}});
    return session.tracks.back();
}

// Gathers the ids of all tracks, as a clip keeps its id when it moves to another one.
std::string next_slot_clip_id(const Session& session) {
    std::vector<std::string> ids;
    for (const TrackSlots& t : session.tracks)
        for (const SlotClip& c : t.clips) ids.push_back(c.id);
    return next_free_id(ids, "sc-");
}

// Whatever id and row the caller's clip carries are overwritten. All refusals come before the
// first change, so a failed call leaves the session as it was.
base::Result<std::string> set_slot_clip(Session& session, std::string_view track, std::uint32_t row, SlotClip clip) {
    ORTLE_TRY(check_slot_clip(clip));
    if (row >= max_scene_rows) return base::fail(too_many_rows);
    if (session_slot(session, track, row))
        return base::fail(base::fill("Scene {} already has a clip on that track.", static_cast<std::uint64_t>(row) + 1));
    clip.id = next_slot_clip_id(session);
    clip.row = row;
    // Copied now because the clip is moved into the track below.
    std::string id = clip.id;
    TrackSlots& t = find_track_slots(session, track);
    t.clips.push_back(std::move(clip));
    sort_by_row(t.clips);
    return id;
}

// The clip keeps its id. Moving a slot onto itself succeeds at once, even if it is empty. The
// target is tested before the clip is taken out, so a refusal can't lose it.
base::Result<void> relocate_slot_clip(Session& session, std::string_view from_track, std::uint32_t from_row,
                                      std::string_view to_track, std::uint32_t to_row) {
    if (from_track == to_track && from_row == to_row) return {};
    if (to_row >= max_scene_rows) return base::fail(too_many_rows);
    if (session_slot(session, to_track, to_row)) return base::fail("That slot already has a clip.");
    const std::string target(to_track);  // to_track may name text inside the entry removed below
    ORTLE_TAKE(taken, remove_slot_clip(session, from_track, from_row));
    SlotClip clip = std::move(taken);
    clip.row = to_row;
    // Looked up only after the removal, which may have erased an entry and shifted the others. A
    // track whose only content was this clip gets a new entry at the end of the list.
    TrackSlots& t = find_track_slots(session, target);
    t.clips.push_back(std::move(clip));
    sort_by_row(t.clips);
    return {};
}

base::Result<SlotClip> remove_slot_clip(Session& session, std::string_view track, std::uint32_t row) {
    for (auto t = session.tracks.begin(); t != session.tracks.end(); ++t) {
        if (t->track != track) continue;
        for (auto c = t->clips.begin(); c != t->clips.end(); ++c) {
            if (c->row != row) continue;
            SlotClip clip = std::move(*c);
            t->clips.erase(c);
            // Erasing the entry invalidates t and c, so the clip was moved out first and the loop
            // is left right after. Dropping empty entries also lets session_is_default hold again.
            if (t->clips.empty() && t->sections.empty()) session.tracks.erase(t);
            return clip;
        }
        break;
    }
    return base::fail(slot_empty);
}

base::Result<void> discard_slot_clip(Session& session, std::string_view track, std::uint32_t row) {
    ORTLE_TRY(remove_slot_clip(session, track, row));
    return {};
}

void remove_track_slots(Session& session, std::string_view track) {
    std::erase_if(session.tracks, [&](const TrackSlots& t) { return t.track == track; });
}

// Replaces the row's settings as a whole and doesn't merge, so a field left unset is cleared; with
// all four unset the row loses its entry.
base::Result<void> set_scene_settings(Session& session, const SceneSettings& settings) {
    if (settings.tempo && !(*settings.tempo >= 20 && *settings.tempo <= 999))
        return base::fail("A scene's tempo is 20 to 999 BPM.");
    if (settings.time_signature) {
        const auto [beats, unit] = *settings.time_signature;
        if (beats < 1 || beats > 32 || !(unit == 1 || unit == 2 || unit == 4 || unit == 8 || unit == 16))
            return base::fail("A scene's time signature is 1 to 32 beats of 1, 2, 4, 8 or 16.");
    }
    if (settings.row >= max_scene_rows) return base::fail(too_many_rows);
    // Comes after the checks, so refused settings leave the old ones in place. The settings
    // argument must not refer to an entry of session.scenes, since that entry would be erased here
    // before it is copied.
    remove_scene_settings(session.scenes, settings.row);
    if (settings.name || settings.color || settings.tempo || settings.time_signature) {
        session.scenes.push_back(settings);
        std::stable_sort(session.scenes.begin(), session.scenes.end(),
                         [](const SceneSettings& a, const SceneSettings& b) { return a.row < b.row; });
    }
    return {};
}

void remove_scene_settings(std::vector<SceneSettings>& scenes, std::uint32_t row) {
    std::erase_if(scenes, [&](const SceneSettings& s) { return s.row == row; });
}

}  // namespace ortle::project
