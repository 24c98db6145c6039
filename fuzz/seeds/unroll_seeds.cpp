// Writes the seeds shaped to unroll: small songs whose repeats, long bars, dense chords, held
// bends and vibrato and effect changes multiply into a large played form, so that the targets
// that render songs meet the played form's limits from their first run rather than by luck. The
// songs are made through the edit session and written by the song file's own writer; the MIDI
// seed is the MIDI export of one pass of the densest one.
//
//     unroll_seeds KVE_FOLDER MIDI_FOLDER
//
// The seeds are kept in fuzz/corpus/ (timeline, song_view and midi_import); run this again after
// a change of the song file's writer and commit what it writes.
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/midi/midi_writer.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace ortle::core;

// Applies an edit that the seed needs; a refused one ends the program with its sentence.
void apply(EditSession& session, const Edit& edit) {
    const auto applied = session_apply_edit(session, edit);
    if (!applied) {
        std::fprintf(stderr, "unroll_seeds: an edit was refused: %s\n", applied.error().c_str());
        std::exit(1);
    }
}

// A repeat from bar line `open` to bar line `close` (spaces), played `count` + 1 times.
void repeat(EditSession& session, std::uint32_t open, std::uint32_t close, std::uint8_t count) {
    apply(session, Edit::SetBarLine{open, false, true, std::nullopt});
    apply(session, Edit::SetBarLine{close, false, false, count});
}

// Frets every string of the track on the spaces [from, to), with the technique letter (none
// for 0) on each.
void chords(EditSession& session, std::uint64_t track, std::uint8_t strings, std::uint64_t from,
            std::uint64_t to, std::uint8_t letter = 0) {
    for (std::uint64_t s = from; s < to; ++s) {
        for (std::uint8_t g = 0; g < strings; ++g) {
            apply(session,
                  Edit::SetNote{track, s, g,
                                NoteValue{NoteValue::Fret{static_cast<std::uint8_t>((s + g) % 12)}}});
            if (letter != 0)
                apply(session, Edit::SetTechnique{track, s, g, letter});
        }
    }
}

// Notes held from `from` to `to` on every string: a fret at the start, then the letter on each
// following empty space, so that a bend or vibrato carries the note and shapes its curve.
void held(EditSession& session, std::uint64_t track, std::uint8_t strings, std::uint64_t from,
          std::uint64_t to, std::uint8_t letter) {
    for (std::uint8_t g = 0; g < strings; ++g) {
        apply(session, Edit::SetNote{track, from, g, NoteValue{NoteValue::Fret{5}}});
        apply(session, Edit::SetTechnique{track, from, g, letter});
        for (std::uint64_t s = from + 1; s < to; ++s)
            apply(session, Edit::SetTechnique{track, s, g, letter});
    }
}

void add_tracks(EditSession& session, std::size_t count, std::uint8_t strings) {
    for (std::size_t k = 0; k < count; ++k)
        apply(session, Edit::AddTrack{InstrumentKind{InstrumentKind::Guitar{strings}}, std::nullopt});
}

struct Seed {
    const char* name;
    std::function<EditSession()> make;
};

const std::vector<Seed>& seeds() {
    static const std::vector<Seed> list = {
        // Three repeats nested in one another, each heard 256 times: ten thousand segments over
        // bars of six-string chords.
        {"unroll-nested-repeats",
         [] {
             EditSession session = new_song_session(8, 16);
             chords(session, 0, 6, 16, 48);
             repeat(session, 16, 32, 255);
             repeat(session, 0, 64, 255);
             apply(session, Edit::SetBarLine{128, false, false, 255}); // back to the start
             return session;
         }},
        // Bars of 64 spaces, every space a chord, each bar repeated 256 times, with a tempo
        // change inside each repeat.
        {"unroll-long-bars",
         [] {
             EditSession session = new_song_session(4, 64);
             chords(session, 0, 6, 0, 256);
             for (std::uint32_t bar = 0; bar < 4; ++bar) {
                 repeat(session, bar * 64, bar * 64 + 64, 255);
                 apply(session, Edit::SetTrackEffect{0, bar * 64 + 32, EffectKind::Tempo,
                                                     static_cast<std::uint16_t>(60 + 100 * bar)});
             }
             return session;
         }},
        // Six eight-string tracks fretted on every space of a repeated stretch.
        {"unroll-dense-chords",
         [] {
             EditSession session = new_song_session(2, 16);
             add_tracks(session, 6, 8);
             apply(session, Edit::DeleteTrack{0});  // the new song's six-string track
             for (std::uint64_t t = 0; t < 6; ++t)
                 chords(session, t, 8, 0, 32, t % 2 == 0 ? 'h' : 0);
             repeat(session, 0, 16, 255);
             repeat(session, 16, 32, 255);
             apply(session, Edit::SetBarLine{32, false, false, 255});
             return session;
         }},
        // Long held notes with vibrato and bends on every string, so that each pass lays a pitch
        // curve point every few ticks, inside nested repeats.
        {"unroll-vibrato",
         [] {
             EditSession session = new_song_session(4, 64);
             held(session, 0, 6, 0, 128, '~');
             held(session, 0, 6, 128, 256, 'b');
             repeat(session, 0, 128, 255);
             repeat(session, 128, 256, 255);
             apply(session, Edit::SetBarLine{256, false, false, 255});
             return session;
         }},
        // A bar as long as the file's four bytes can say, after a bar of chords: its beats and
        // its written play order reach billions of spaces.
        {"unroll-vast-bar",
         [] {
             EditSession session = new_song_session(2, 16);
             chords(session, 0, 6, 0, 16);
             std::get<BarList>(session.song.bars).bars[1].length = 4000000000u;
             return session;
         }},
        // Effect changes of every kind on every space of a repeated bar.
        {"unroll-effect-changes",
         [] {
             EditSession session = new_song_session(2, 16);
             chords(session, 0, 6, 0, 16, '/');
             const EffectKind kinds[] = {EffectKind::Pan,    EffectKind::Volume,     EffectKind::Reverb,
                                         EffectKind::Chorus, EffectKind::Modulation, EffectKind::PitchBend,
                                         EffectKind::Tempo};
             for (std::uint64_t s = 0; s < 16; ++s)
                 for (const EffectKind kind : kinds)
                     apply(session,
                           Edit::SetTrackEffect{
                               0, s, kind,
                               static_cast<std::uint16_t>(kind == EffectKind::Tempo ? 40 + 20 * s : 8 * s)});
             repeat(session, 0, 16, 255);
             apply(session, Edit::SetBarLine{32, false, false, 255});
             return session;
         }},
    };
    return list;
}

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: unroll_seeds KVE_FOLDER MIDI_FOLDER\n");
        return 2;
    }
    const std::filesystem::path kve_folder = argv[1];
    const std::filesystem::path midi_folder = argv[2];
    for (const Seed& seed : seeds()) {
        const EditSession session = seed.make();
        const auto bytes = write_kve_song(session.song);
        if (!bytes) {
            std::fprintf(stderr, "unroll_seeds: %s: %s\n", seed.name, bytes.error().c_str());
            return 1;
        }
        if (!write_file(kve_folder / (std::string(seed.name) + ".kve"), *bytes)) {
            std::fprintf(stderr, "unroll_seeds: could not write %s\n", seed.name);
            return 1;
        }
        // The densest song's MIDI export, one pass (its repeats played out would make megabytes).
        if (std::string(seed.name) == "unroll-dense-chords") {
            RenderedSong rendered =
                render_for_midi_export(session.song, MidiExportOptions{true, true, std::nullopt});
            finish_midi_export(rendered, false);
            const std::vector<std::uint8_t> midi = write_midi_file(rendered);
            if (!write_file(midi_folder / "unroll-dense-chords.mid", midi)) {
                std::fprintf(stderr, "unroll_seeds: could not write the MIDI seed\n");
                return 1;
            }
        }
    }
    return 0;
}
