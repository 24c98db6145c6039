// Any bytes through one of the five import paths the import commands take, to a song, a project
// and warnings (nothing installed): the first byte picks the path ("G" Guitar Pro, "D" a MIDI
// file, "T" a text tab file, "P" pasted text tab, anything else MusicXML). A refusal is one
// sentence; a document holds a titled song whose project fits it: a set-up per named track,
// lyrics and chords on spaces of their track in order (one chord a space), MIDI tracks with
// unique clip ids and notes inside their clips.
#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string_view>

#include "ortle/base/text.hpp"
#include "ortle/project/songfiles/song_imports.hpp"

#include "fuzz_check.hpp"

using namespace ortle;
using ortle::fuzz::check;

namespace {

void check_words(const std::vector<project::LyricWord>& words, std::uint32_t spaces, bool one_per_space) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        check(words[i].space < spaces);
        if (i > 0) check(one_per_space ? words[i - 1].space < words[i].space : words[i - 1].space <= words[i].space);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    base::Result<project::ImportedDocument> imported = base::fail("");
    switch (data[0]) {
    case 'G': imported = project::import_document_bytes(core::ImportFormat::GuitarPro, bytes, "Fuzz"); break;
    case 'D': imported = project::import_document_bytes(core::ImportFormat::Midi, bytes, "Fuzz"); break;
    case 'T': imported = project::import_document_bytes(core::ImportFormat::TextTab, bytes, "Fuzz"); break;
    case 'P':
        imported = project::text_tab_to_document(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "Pasted tab");
        break;
    default: imported = project::import_document_bytes(core::ImportFormat::MusicXml, bytes, "Fuzz"); break;
    }
    if (!imported) {
        check(!imported.error().empty());
        return 0;
    }
    const core::Song& song = imported->song;
    const project::Project& project = imported->project;
    check(!base::trim_white_space(song.title).empty());
    check(!song.tracks.empty() && project.tracks.size() <= song.tracks.size());
    for (std::size_t t = 0; t < project.tracks.size(); ++t) {
        const project::TrackSetup& setup = project.tracks[t];
        check(setup.name.has_value());
        check_words(setup.lyrics, song.tracks[t].space_count, false);
        check_words(setup.chords, song.tracks[t].space_count, true);
        for (std::size_t i = 1; i < setup.velocities.size(); ++i) {
            const auto& a = setup.velocities[i - 1];
            const auto& b = setup.velocities[i];
            check(a.space < b.space || (a.space == b.space && a.string < b.string));
        }
    }
    std::set<std::string> clip_ids;
    for (const project::MidiTrack& track : project.arrangement.midi_tracks) {
        check(track.program <= 127 && !track.drums);
        for (const project::MidiClip& clip : track.clips) {
            check(clip_ids.insert(clip.id).second);
            check(clip.length > 0);
            for (const project::MidiNote& note : clip.notes) check(note.at >= 0 && note.at < clip.length && note.key <= 127);
        }
    }
    return 0;
}
