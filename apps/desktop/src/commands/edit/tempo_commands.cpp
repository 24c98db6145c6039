/*
 * Changes the open song's tempo and bar signatures, inserts polymeter and polyrhythm passages, and
 * writes drum parts into MIDI clips. The tempo and signature changes have core build a list of
 * edits and hand it to apply_and_reply. The passages first work out how the arrangement looks
 * after the insertion, while the song is still unedited, then pass edits and arrangement together
 * to apply_passage. The drum parts leave the song alone: they fill a draft of the arrangement and
 * commit it last, so an earlier failure simply drops the draft. The registration at the end binds
 * these functions to command names and argument keys.
 */
#include "commands/edit/tempo_commands.hpp"

#include <algorithm>
#include <utility>

#include "app/document_names.hpp"
#include "dispatch/answer.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/polyrhythm/polyrhythm.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/arrangement_commit.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/install.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/project/clips/time_edit.hpp"
#include "ortle/project/midi/drummer.hpp"
#include "ortle/project/midi/midi_ops.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kEveryTrackMeter = "Give every track a time signature.";
constexpr std::string_view kNoBars = "The song has no bars yet.";
constexpr std::string_view kClipGone = "That clip is gone.";

// The most entries one list argument of these commands holds (more than a song has tracks).
constexpr std::size_t kMaxListArgument = 4096;

// Applies the edits as one step that never merges and answers as every edit command does.
base::Result<DocumentView> apply_and_reply(OpenDocument& d, DocumentEngine& engine,
                                           base::Result<std::vector<core::Edit>> edits) {
    // The edits come as a result, so callers can pass a core builder's answer straight in. If
    // building them failed, that error goes back and nothing is applied.
    if (!edits) return base::fail(std::move(edits).error());
    // Read before the edits run, because apply_edits may advance the counter and edit_reply needs
    // its earlier value. A failed apply is also passed to edit_reply instead of being returned
    // here.
    const std::uint64_t change_before = d.change;
    const base::Result<bool> applied = apply_edits(d, *edits, false);
    return edit_reply(d, engine, change_before, applied);
}

// Applies the passage's edits with its arrangement as one step and sends the song to the engine.
base::Result<DocumentView> apply_passage(OpenDocument& d, DocumentEngine& engine, const std::vector<core::Edit>& edits,
                                         project::Arrangement arrangement) {
    // Kept so that the failure branch can tell whether the document changed although the step
    // reported an error.
    const std::uint64_t change_before = d.change;
    if (auto applied = apply_edits_with_arrangement(d, edits, std::move(arrangement)); !applied) {
        // A failed step may still have moved the change counter. The engine then gets the song as
        // it now stands, so playback doesn't keep an older one, and the caller still receives the
        // error.
        if (d.change != change_before) sync_song_to_engine(d, engine);
        return base::fail(applied.error());
    }
    return push_song_to_engine(d, engine);
}

// Gives the space of each bar line in the order of the map. insert_beat_lane takes the last minus
// the first as an unsigned length, so the positions must ascend.
std::vector<std::uint32_t> bar_line_positions(const core::Song& song) {
    std::vector<std::uint32_t> out;
    for (const core::BarLine& line : core::bar_line_map(song)) out.push_back(line.space);
    return out;
}

// "Polymeter 4/4 · 3/4": the meters' labels in track order, each run of equal ones once.
std::string polymeter_name(const std::vector<project::PolymeterMeter>& meters) {
    std::string name = "Polymeter ";
    std::string last;
    bool first = true;
    for (const project::PolymeterMeter& m : meters) {
        std::string label = std::to_string(m.beats) + "/" + std::to_string(m.unit);
        // A label is compared with its direct neighbour alone, so a meter that returns later is
        // named again: 4/4, 4/4, 3/4, 4/4 becomes "Polymeter 4/4 · 3/4 · 4/4".
        if (!first && label == last) continue;
        if (!first) name += " \u00b7 ";
        name += label;
        last = std::move(label);
        first = false;
    }
    return name;
}

// The name of a new beat lane: "Beat", or "Beat {n}" once a MIDI track is named Beat.
std::string beat_lane_name(const project::Arrangement& arrangement) {
    const auto& tracks = arrangement.midi_tracks;
    if (std::none_of(tracks.begin(), tracks.end(), [](const project::MidiTrack& t) { return t.name == "Beat"; })) return "Beat";
    // Counts the names that begin with "Beat", not just exact matches. With tracks Beat and Beat 2
    // the count is 2 and the new lane is called "Beat 3"; a track called Beatbox would count as
    // well.
    const auto count = std::count_if(tracks.begin(), tracks.end(),
                                     [](const project::MidiTrack& t) { return t.name.rfind("Beat", 0) == 0; });
    return "Beat " + std::to_string(count + 1);
}

}  // namespace

// Builds the map afresh from the song on each call, and changes nothing in the document.
base::Result<core::SongTempoMap> song_tempo_map(Docs& docs) {
    return with_open_document(docs, [](OpenDocument& d) { return core::build_song_tempo_map(d.song()); });
}

base::Result<DocumentView> set_tempo_at(Docs& docs, std::uint32_t space, std::uint16_t bpm) {
    return with_open_document(docs, [&](OpenDocument& d) {
        return apply_and_reply(d, docs.engine(), core::tempo_edits_at(d.song(), space, bpm));
    });
}

base::Result<DocumentView> move_tempo(Docs& docs, std::uint32_t from, std::uint32_t to) {
    return with_open_document(docs, [&](OpenDocument& d) {
        return apply_and_reply(d, docs.engine(), core::move_tempo_edits(d.song(), from, to));
    });
}

base::Result<DocumentView> remove_tempo_at(Docs& docs, std::uint32_t space) {
    return with_open_document(docs, [&](OpenDocument& d) {
        return apply_and_reply(d, docs.engine(), core::remove_tempo_edits(d.song(), space));
    });
}

// With allow_loss the caller accepts that the new signature may cost notes; the flag goes
// unchanged to core, which decides whether the edits can be built.
base::Result<DocumentView> set_bar_signature(Docs& docs, std::uint32_t bar, std::uint8_t numerator,
                                             std::uint8_t denominator, bool allow_loss) {
    return with_open_document(docs, [&](OpenDocument& d) {
        return apply_and_reply(d, docs.engine(), core::bar_signature_edits(d.song(), bar, numerator, denominator, allow_loss));
    });
}

// Moves the arrangement's timed content to make room for the inserted spaces. The document must
// not have the edits yet, since they are applied here to a copy of its song; the arrangement is
// taken by value, changed and handed back, so the document's own stays as it was unless the caller
// passes the result on.
base::Result<project::Arrangement> arrangement_after_time_insert(const OpenDocument& d, project::Arrangement arrangement,
                                                                 std::span<const core::Edit> edits, std::uint32_t at,
                                                                 std::uint32_t spaces) {
    core::Song scratch = d.song();
    // An edit that doesn't apply ends the call with its error before any clip is shifted.
    for (const core::Edit& edit : edits) ORTLE_TRY(core::apply_edit_to_song(scratch, edit));
    // The timeline comes from the edited copy, so the length in seconds follows the tempo the
    // inserted bars will really have, not that of the bars they push back.
    const audio::Timeline timeline = audio::timeline_from_song(scratch, true, {});
    // A space is 240 ticks here, so an insertion at space 16 starts at tick 3840.
    const double start = audio::ticks_to_seconds(timeline, 240.0 * at);
    // The addition is done in double, so a position near the top of the 32-bit range can't wrap
    // round to a small one.
    const double end = audio::ticks_to_seconds(timeline, 240.0 * (static_cast<double>(at) + spaces));
    // The edit carries the place and length twice, in spaces and in seconds. The length in seconds
    // is held at zero or more.
    project::shift_clips_for_time_edit(arrangement, project::TimeEdit{static_cast<double>(at), static_cast<double>(spaces),
                                                                      start, std::max(end - start, 0.0), false});
    return arrangement;
}

base::Result<DocumentView> insert_polymeter(Docs& docs, std::uint32_t at, std::uint32_t cycles,
                                            const std::vector<project::PolymeterMeter>& meters) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        const core::Song& song = d.song();
        // There must be exactly one meter for each track, listed in track order, because the later
        // steps match meters to tracks by index alone. For three tracks, a list naming 0, 2, 1 is
        // refused, and the loop stops at the first mismatch.
        bool in_order = meters.size() == song.tracks.size();
        for (std::size_t i = 0; in_order && i < meters.size(); ++i) in_order = meters[i].track == i;
        if (!in_order) return base::fail(std::string(kEveryTrackMeter));
        std::vector<core::Meter> plain;
        for (const project::PolymeterMeter& m : meters) plain.push_back(core::Meter{m.beats, m.unit});
        // Besides the edits, the plan tells how many spaces the passage takes. That number shifts
        // the arrangement and sets the passage's end.
        ORTLE_TAKE(plan, core::insert_polymeter_bars(song, at, plain, cycles));
        // The passage's section takes the place of those at the insertion point, which would
        // otherwise move on behind the passage.
        project::Arrangement base = d.project.arrangement;
        std::erase_if(base.sections, [&](const project::Section& s) { return s.space == at; });
        ORTLE_TAKE(arrangement, arrangement_after_time_insert(d, std::move(base), plan.edits, at, plan.spaces));

        // The set-up ids the passage names: those the edit path gives the document's set-ups
        // when it brings them to one a track, found on a copy so that nothing changes outside
        // the undo step.
        project::Project ids;
        ids.tracks = d.project.tracks;
        project::resize_track_setups(ids, song.tracks.size());

        // The place is cleared again after the shift, so the section added next is the only one
        // that starts at this space.
        std::erase_if(arrangement.sections, [&](const project::Section& s) { return s.space == at; });
        arrangement.sections.push_back(project::Section{polymeter_name(meters), at, std::nullopt, {}});
        // The new section was appended at the end, so the list is put back in order of position.
        // The stable sort leaves sections with equal positions in their former order.
        std::stable_sort(arrangement.sections.begin(), arrangement.sections.end(),
                         [](const project::Section& a, const project::Section& b) { return a.space < b.space; });
        // The passage runs from its first space to the one where the song continues: inserted at
        // 32 with 48 spaces, it is stored as 32 and 80.
        project::Polymeter passage{at, at + plan.spaces, {}};
        // The passage refers to set-ups by id, not by track number. Indexing is in range because
        // the copy was resized to the song's track count, which the check at the top made equal to
        // the number of meters.
        for (std::size_t i = 0; i < meters.size(); ++i)
            passage.meters.push_back(project::TrackMeter{ids.tracks[i].id, meters[i].beats, meters[i].unit});
        arrangement.polymeters.push_back(std::move(passage));
        // A passage with the same start as an older one stays behind it.
        std::stable_sort(arrangement.polymeters.begin(), arrangement.polymeters.end(),
                         [](const project::Polymeter& a, const project::Polymeter& b) { return a.start < b.start; });
        return apply_passage(d, docs.engine(), plan.edits, std::move(arrangement));
    });
}

base::Result<DocumentView> insert_polyrhythm(Docs& docs, std::uint32_t at, std::uint32_t bars, std::uint32_t bar_spaces,
                                             const std::vector<project::PolyrhythmPart>& parts) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        std::vector<core::PolyrhythmVoice> voices;
        for (const project::PolyrhythmPart& p : parts) {
            // A part without a fret becomes muted notes; fret 0 is a given fret and stays a
            // fretted note.
            core::NoteValue note = p.fret ? core::NoteValue(core::NoteValue::Fret{*p.fret}) : core::NoteValue(core::NoteValue::Muted{});
            voices.push_back(core::PolyrhythmVoice{p.track, p.string, p.pulses, p.beats, note});
        }
        ORTLE_TAKE(edits, core::insert_polyrhythm_bars(d.song(), at, bars, bar_spaces, voices));
        // The passage is as long as its bars together: 2 bars of 16 spaces shift the arrangement
        // by 32. Unlike a polymeter, it adds no section and no passage record of its own.
        ORTLE_TAKE(arrangement, arrangement_after_time_insert(d, d.project.arrangement, edits, at, bars * bar_spaces));
        return apply_passage(d, docs.engine(), edits, std::move(arrangement));
    });
}

base::Result<BeatLane> insert_beat_lane(Docs& docs) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<BeatLane> {
        const std::vector<std::uint32_t> lines = bar_line_positions(d.song());
        ArrangementDraft draft = begin_arrangement_change(d);
        // This test must come before the next one, which reads the first and last line and would
        // have no valid element in an empty list. One line alone gives no length either.
        if (lines.size() < 2) return base::fail(std::string(kNoBars));
        if (lines.back() - lines.front() > project::kMaxDrummerSpaces) return base::fail(std::string(project::kBeatLaneTooLong));
        project::Arrangement& a = draft.working;
        // The name is worked out before the track is created, so the new lane isn't counted among
        // the existing ones.
        const std::string track = project::create_midi_track(a, beat_lane_name(a), 0, true);
        // The clip reaches from the first bar line to the last: lines at 0, 16 and 32 give a clip
        // at 0 that is 32 spaces long.
        const auto length = static_cast<double>(lines.back() - lines.front());
        ORTLE_TAKE(clip, project::insert_midi_clip(a, track, lines.front(), length));
        // The clip was added to this same draft just above, so the lookup by its id finds it and
        // the pointer is used without a check.
        project::find_midi_clip(a, clip)->notes = project::basic_beat_notes(lines);
        // The commit takes the draft over, so the reference to its working arrangement must not be
        // used from here on. The track and clip ids are separate strings and remain valid for the
        // answer.
        BeatLane lane{commit_arrangement(d, docs.engine(), std::move(draft)), track, clip};
        return lane;
    });
}

// Each entry holds the style's id first and its label second, copied into strings of their own in
// the table's order.
std::vector<std::array<std::string, 2>> drummer_styles() {
    std::vector<std::array<std::string, 2>> out;
    for (const project::DrummerStyle& s : project::drummer_style_table()) out.push_back({std::string(s.id), std::string(s.label)});
    return out;
}

base::Result<DocumentView> drummer_fill_section(Docs& docs, const DrumFill& args) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        std::optional<std::vector<project::FollowHit>> follow;
        // The hits to follow are read from the song before the draft is begun, so a failure here
        // is reported ahead of an unknown style or a missing clip. Without a track to follow, the
        // section gets a null pointer.
        if (args.follow) {
            ORTLE_TAKE(hits, project::follow_hits(d.song(), *args.follow));
            follow = std::move(hits);
        }
        const std::vector<std::uint32_t> lines = bar_line_positions(d.song());
        ArrangementDraft draft = begin_arrangement_change(d);
        if (!project::is_drummer_style(args.style))
            return base::fail(base::fill("There is no drummer style \"{}\".", args.style));
        project::MidiClip* clip = project::find_midi_clip(draft.working, args.clip);
        if (!clip) return base::fail(std::string(kClipGone));
        // The section holds a pointer to the local list of hits, so that list has to outlive the
        // write below.
        const project::DrumSection section{static_cast<double>(args.from), static_cast<double>(args.to), args.style,
                                           args.intensity, args.fill, follow ? &*follow : nullptr};
        ORTLE_TRY(project::write_drum_section(*clip, lines, section));
        return commit_arrangement(d, docs.engine(), std::move(draft));
    });
}

// Arguments are bound to the handlers by position, so their order must match the lambda's
// parameters. Where neighbours share a type, such as from and to, a swap would still compile.
// Commands marked View wrap their result in view_answer, while Plain ones return it as it is.
void register_tempo_commands(CommandSet& commands) {
    using Meters = std::vector<project::PolymeterMeter>;
    using Parts = std::vector<project::PolyrhythmPart>;
    declare(commands, {"song_tempo_map", Async, Family::SongEditing, Plain},
            make_handler([](Docs& docs) { return song_tempo_map(docs); }, state<Docs>("docs")));
    declare(commands, {"set_tempo_at", Async, Family::SongEditing, View},
            make_handler([](Docs& docs, std::uint32_t space,
                            std::uint16_t bpm) { return view_answer(set_tempo_at(docs, space, bpm)); },
                         state<Docs>("docs"), arg<std::uint32_t>("space"), arg<std::uint16_t>("bpm")));
    declare(commands, {"move_tempo", Async, Family::SongEditing, View},
            make_handler([](Docs& docs, std::uint32_t from,
                            std::uint32_t to) { return view_answer(move_tempo(docs, from, to)); },
                         state<Docs>("docs"), arg<std::uint32_t>("from"), arg<std::uint32_t>("to")));
    declare(commands, {"remove_tempo_at", Async, Family::SongEditing, View},
            make_handler(
                [](Docs& docs, std::uint32_t space) { return view_answer(remove_tempo_at(docs, space)); },
                state<Docs>("docs"), arg<std::uint32_t>("space")));
    declare(commands, {"set_bar_signature", Async, Family::SongEditing, View},
            make_handler(
                [](Docs& docs, std::uint32_t bar, std::uint8_t numerator, std::uint8_t denominator,
                   std::optional<bool> allow_loss) {
                    // A caller that leaves allowLoss out gets false, so losing notes has to be
                    // asked for.
                    return view_answer(
                        set_bar_signature(docs, bar, numerator, denominator, allow_loss.value_or(false)));
                },
                state<Docs>("docs"), arg<std::uint32_t>("bar"), arg<std::uint8_t>("numerator"),
                arg<std::uint8_t>("denominator"), opt<bool>("allowLoss")));
    declare(
        commands, {"insert_polymeter", Async, Family::SongEditing, View},
        make_handler([](Docs& docs, std::uint32_t at, std::uint32_t cycles,
                        Meters meters) { return view_answer(insert_polymeter(docs, at, cycles, meters)); },
                     state<Docs>("docs"), arg<std::uint32_t>("at"), arg<std::uint32_t>("cycles"),
                     arg<Meters, json::ListAtMost<kMaxListArgument>>("meters")));
    declare(commands, {"insert_polyrhythm", Async, Family::SongEditing, View},
            make_handler(
                [](Docs& docs, std::uint32_t at, std::uint32_t bars, std::uint32_t bar_spaces, Parts parts) {
                    return view_answer(insert_polyrhythm(docs, at, bars, bar_spaces, parts));
                },
                state<Docs>("docs"), arg<std::uint32_t>("at"), arg<std::uint32_t>("bars"),
                arg<std::uint32_t>("barSpaces"), arg<Parts, json::ListAtMost<kMaxListArgument>>("parts")));
    // Answers with the new track and clip ids beside the view, so it is declared Plain, and
    // carries WritesDocument because it still changes the document.
    declare(commands, {"insert_beat_lane", Async, Family::SongEditing, Plain, WritesDocument},
            make_handler(
                [](Docs& docs) { return insert_beat_lane(docs); },
                state<Docs>("docs")));
    // Reads a fixed table and needs no document, so it is the one command here that runs as Sync
    // and takes no state.
    declare(commands, {"drummer_styles", Sync, Family::SongEditing, Plain},
            make_handler([] { return drummer_styles(); }));
    declare(
        commands, {"drummer_fill_section", Async, Family::SongEditing, View},
        make_handler(
            [](Docs& docs, std::string clip, std::uint32_t from, std::uint32_t to, std::string style,
               std::uint8_t intensity, bool fill, std::optional<std::uint64_t> follow) {
                // The braces fill DrumFill by position, so this order must follow its fields.
                return view_answer(drummer_fill_section(
                    docs, DrumFill{std::move(clip), from, to, std::move(style), intensity, fill, follow}));
            },
            state<Docs>("docs"), arg<std::string>("clip"), arg<std::uint32_t>("from"),
            arg<std::uint32_t>("to"), arg<std::string>("style"), arg<std::uint8_t>("intensity"),
            arg<bool>("fill"), opt<std::uint64_t, json::Usize>("follow")));
}

}  // namespace ortle::desktop
