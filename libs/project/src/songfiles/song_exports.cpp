/*
 * Prepares a song and its project settings for the core writers of text tabs, MIDI files and
 * MusicXML. The MIDI path raises capo tracks in a copy of the song, renders it, applies names and
 * the track choice, adds the arrangement's MIDI tracks and finishes the render before it is
 * written. That order matters, because project tracks match rendered tracks by index until the
 * choice removes some. MusicXML instead gets the song unchanged, with the capos and words as
 * separate lists.
 */
#include "ortle/project/songfiles/song_exports.hpp"

#include <algorithm>
#include <utility>

#include "ortle/base/text.hpp"
#include "ortle/core/song/render.hpp"
#include "ortle/core/song/rendered.hpp"

namespace ortle::project {
namespace {

// Channels count from zero here, so this is the General MIDI percussion channel usually called 10.
constexpr std::uint8_t kDrumChannel = 9;

// Program changes and pans carry their value in data1 alone; data2 is read for controllers, which
// leave the switch and reach the last return.
core::ChannelEvent channel_event(const TimedEvent& event) {
    switch (event.kind) {
    case TimedEvent::ProgramChange: return core::ChannelEvent::make_program(event.data1, false, 0);
    case TimedEvent::Pan: return core::ChannelEvent::make_value(core::ChannelEventKind::Pan, event.data1);
    case TimedEvent::Controller: break;
    }
    return core::ChannelEvent::make_controller(event.data1, event.data2);
}

}  // namespace

core::ExportTextOptions text_export_options(const TextExportChoice& choice) {
    core::ExportTextOptions options;
    // Widths outside the range move to its nearer end: 20 becomes 30 and 200 becomes 160.
    options.line_width = std::clamp<std::uint64_t>(choice.line_width, 30, 160);
    options.break_at_bars = choice.break_at_bars;
    options.tracks = choice.tracks;
    // Without a choice the options keep their own default for the page length.
    if (choice.lines_per_page) options.lines_per_page = std::clamp<std::uint64_t>(*choice.lines_per_page, 50, 100);
    return options;
}

std::string text_export(const core::Song& song, const TextExportChoice& choice) {
    return core::write_text_tab(song, text_export_options(choice), true);
}

// Returns nothing when no track has a capo, which spares the caller a copy of the song.
std::optional<core::Song> capo_song(const core::Song& song, const Project& project) {
    const bool any = std::any_of(project.tracks.begin(), project.tracks.end(), [](const TrackSetup& s) { return s.capo != 0; });
    if (!any) return std::nullopt;
    core::Song copy = song;
    for (std::size_t i = 0; i < copy.tracks.size() && i < project.tracks.size(); ++i) {
        core::SongTrack& track = copy.tracks[i];
        const std::uint8_t capo = project.tracks[i].capo;
        // Drum tracks are left alone, since their keys select instruments and not pitches.
        if (capo == 0 || track.drums || track.midi_channel == kDrumChannel) continue;
        // The sum is made in int and capped to fit the signed byte: a transpose of 120 with capo
        // 10 gives 127, where 130 would not fit.
        track.transpose = static_cast<std::int8_t>(std::min(127, int{track.transpose} + int{capo}));
    }
    return copy;
}

core::RenderedTrack rendered_midi_track(const MidiPlaybackTrack& track) {
    core::RenderedTrack out;
    out.name = track.name;
    out.drums = track.drums;
    out.channel = track.channel;
    out.events.reserve(track.events.size());
    for (const TimedEvent& event : track.events) out.events.push_back(core::TimedChannelEvent{event.tick, channel_event(event)});
    out.notes.reserve(track.notes.size());
    for (const TimedNote& note : track.notes) {
        core::PlayedNote played;
        played.start = note.start;
        played.end = note.end;
        played.key = note.key;
        played.velocity = note.velocity;
        out.notes.push_back(played);
    }
    return out;
}

core::RenderedSong midi_export_render(const core::Song& song, const Project& project, const MidiExportChoice& choice) {
    const std::optional<core::Song> raised = capo_song(song, project);
    // The reference points into raised when there is a copy, so raised has to live as long as
    // played is used.
    const core::Song& played = raised ? *raised : song;

    core::RenderedSong render =
        core::render_for_midi_export(played, core::MidiExportOptions{choice.ignore_repeats, choice.include_muted, std::nullopt});
    // Names go on before the track choice below, while index i still means the same track in both
    // lists. A missing or blank name leaves the rendered one.
    for (std::size_t i = 0; i < render.tracks.size() && i < project.tracks.size(); ++i) {
        const std::optional<std::string>& name = project.tracks[i].name;
        if (name && !base::trim_white_space(*name).empty()) render.tracks[i].name = *name;
    }
    // Tracks are kept in rendered order, whatever the order or repeats in the choice: 2, 0, 2
    // keeps tracks 0 and 2. An empty list keeps none, while no list at all keeps them all.
    if (choice.tracks) {
        std::vector<core::RenderedTrack> kept;
        for (std::size_t i = 0; i < render.tracks.size(); ++i) {
            if (std::find(choice.tracks->begin(), choice.tracks->end(), i) != choice.tracks->end())
                kept.push_back(std::move(render.tracks[i]));
        }
        render.tracks = std::move(kept);
    }
    // These come after the filter, so the track choice does not apply to them.
    for (const MidiPlaybackTrack& track : midi_tracks_to_song(project.arrangement.midi_tracks, played))
        core::unroll_song_events(render, rendered_midi_track(track));
    core::finish_midi_export(render, choice.include_banks);
    return render;
}

std::vector<std::uint8_t> midi_export(const core::Song& song, const Project& project, const MidiExportChoice& choice) {
    return core::write_midi_file(midi_export_render(song, project, choice));
}

// The four per-track lists run in step with the project's tracks, which is why a track without a
// name still adds an empty string.
std::vector<std::string> musicxml_export_to(const core::MusicXmlSink& sink, const core::Song& song,
                                            const Project& project) {
    std::vector<std::string> names;
    std::vector<std::uint8_t> capos;
    std::vector<std::vector<core::LyricWord>> lyrics;
    std::vector<std::vector<core::LyricWord>> chords;
    auto words = [](const std::vector<LyricWord>& list) {
        std::vector<core::LyricWord> out;
        out.reserve(list.size());
        for (const LyricWord& word : list) out.push_back(core::LyricWord{word.space, word.text});
        return out;
    };
    for (const TrackSetup& setup : project.tracks) {
        names.push_back(setup.name.value_or(std::string()));
        capos.push_back(setup.capo);
        lyrics.push_back(words(setup.lyrics));
        chords.push_back(words(setup.chords));
    }
    std::vector<core::ExportSection> sections;
    for (const Section& section : project.arrangement.sections) sections.push_back(core::ExportSection{section.name, section.space});
    return core::write_musicxml_to(sink, song, names, capos, sections, lyrics, chords);
}

core::MusicXmlExport musicxml_export(const core::Song& song, const Project& project) {
    core::MusicXmlExport result;
    // The sink appends the pieces in the order they arrive and returns true after each one; it
    // holds result by reference, so it must not outlive this call.
    const core::MusicXmlSink gather = [&result](std::string_view piece) {
        result.text.append(piece);
        return true;
    };
    result.warnings = musicxml_export_to(gather, song, project);
    return result;
}

}  // namespace ortle::project
