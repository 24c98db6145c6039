#pragma once
// The written views of an open song's tracks, kept from one answer to the next. A track's view
// is built and written again only when what it is made from changed: the track's content (its
// revision, which every change of the track renews), its place in the song (track names and
// instrument titles count from it) or its set-up's share of the view (id, name, automation);
// every other track's text is the one written before, shared. Each place also keeps the text it
// held before its last change, so that undo and redo, which go back and forth between the two,
// write nothing. The head of the view is kept too: the bar lines by the revision of the song's
// head, the tempo map by that and the tracks' revisions (each track's share of the tempo list
// kept by its revision); the head's texts and numbers are set afresh each time. The JSON module
// writes every text.
//
// A track's text is kept as its lists' texts (the notes in runs of kRunSpaces neighbouring
// spaces), its few numbers and texts written with each answer. When the track changed, its view
// is built again and compared with the view its text was written from: only the note runs that
// differ, and the grid when it differs, are written again beside its other lists, so that a fret
// typed into a long track writes a few bars, not the track.
//
// Each text written (a track's, and the head's: the song's members before its tracks) gets a
// serial from one counter of the process that never restarts, so that a serial names one text
// for as long as the program runs; a text brought back (undo, redo) keeps its serial. With it goes
// the text's length in UTF-16 code units (the page indexes its strings so), counted once as the
// text is written: the note runs and the grid a new text takes from the old keep their counts;
// and its length in bytes, so that the text can be found in an answer's bytes. The grid and each
// run of a track's notes have serials and lengths of their own, and their places in the track's
// text, so that a page that holds them is sent only the runs a change wrote.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/core/song/rendered.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/view/song_view.hpp"
#include "ortle/json/record/written.hpp"

namespace ortle::document {

// The key of one part of a track's text (its grid, or one run of its notes), its lengths, where it
// starts in the track's text (in UTF-16 units and in bytes), and for a run how many notes it holds.
struct PartKey {
    std::uint64_t serial = 0;
    std::size_t units = 0;
    std::size_t bytes = 0;
    std::size_t at_units = 0;
    std::size_t at_bytes = 0;
    std::size_t notes = 0;
    friend bool operator==(const PartKey&, const PartKey&) = default;
};

// The key of one written text, its length in UTF-16 code units and in bytes (UTF-8); for a track's
// text, the keys of its parts: the grid first, then each run of notes that is not empty.
struct TextKey {
    std::uint64_t serial = 0;
    std::size_t units = 0;
    std::size_t bytes = 0;
    std::vector<PartKey> parts;
    friend bool operator==(const TextKey&, const TextKey&) = default;
};

// The keys of the texts of one written song view: the head (from the song object's opening brace
// to the end of its last member before "tracks") and each track's object.
struct ViewKeys {
    TextKey head;
    std::vector<TextKey> tracks;
    friend bool operator==(const ViewKeys&, const ViewKeys&) = default;
};

// The UTF-16 code units of a UTF-8 text: one per character, two for one beyond U+FFFF.
std::size_t utf16_units(std::string_view text);

class TrackViews {
public:
    // The spaces of one run of a track's written notes.
    static constexpr std::uint32_t kRunSpaces = 256;

    // The song view with its bars, tempo map and each track written; `head_revision` is the
    // revision of the song's head and `revisions` holds one per track (0: not known, always
    // built and written), `setups` the set-up of each track by index.
    WrittenSongView song_view(std::optional<std::string_view> path, const core::Song& song, std::uint64_t head_revision,
                              std::span<const std::uint64_t> revisions, std::span<const TrackSetupInfo> setups,
                              std::span<const std::string> warnings);

    // The text of the song view's value form (members sorted by key), its tracks kept alike.
    std::string song_value_text(std::optional<std::string_view> path, const core::Song& song,
                                std::span<const std::uint64_t> revisions, std::span<const TrackSetupInfo> setups,
                                std::span<const std::string> warnings);

    // The keys of the texts of the last song view.
    const ViewKeys& keys_last() const { return keys_; }

    // How many track views the last call built and wrote.
    std::size_t written_last() const { return written_last_; }
    // Whether the last call wrote the bar lines again.
    bool bars_written_last() const { return bars_written_last_; }

private:
    struct Text {
        std::uint64_t revision = 0;  // 0: nothing
        TextKey key;  // of the compact text
        // The UTF-16 units of the grid's text and of each note run's, for the next text to take,
        // and their serials (a run's or the grid's text taken from the old keeps its serial).
        std::size_t x_units = 0;
        std::vector<std::size_t> run_units;
        std::uint64_t x_serial = 0;
        std::vector<std::uint64_t> run_serials;
        std::optional<TrackSetupInfo> setup;
        WrittenTrackView compact;
        std::optional<json::Written> value_form;
        // The grid and the notes the compact text's grid and runs were written from, while this
        // is the place's text now (dropped when it becomes the text before).
        std::vector<float> x;
        std::vector<NoteView> notes;
        bool holds(std::uint64_t revision, const TrackSetupInfo* setup) const;
    };
    struct Kept {
        Text now;
        std::optional<Text> before;  // the text of the place before its last change
        // The track's share of the tempo list, at a track revision and a head revision.
        std::uint64_t tempo_revision = 0;
        std::uint64_t tempo_head = 0;
        std::vector<core::TrackChange> tempo;
    };

    // The kept text of the track at `index`, written again when it is not the track's.
    const Text& text(const core::SongTrack& track, std::size_t index, std::uint64_t revision,
                     const TrackSetupInfo* setup, bool value_form);
    // The compact text of `view`, its grid and note runs taken from `kept` where they were written
    // from the same values; keeps the grid and notes it was written from.
    static Text written(TrackView view, const Text* kept, std::uint64_t revision, const TrackSetupInfo* setup,
                        bool value_form);
    json::Written tempo_map(const core::Song& song, std::uint64_t head_revision,
                            std::span<const std::uint64_t> revisions);
    // The key of the head of `view` (its tracks not looked at), kept while its text stands.
    TextKey head_key(const WrittenSongView& view);

    // The head's text as it was keyed: what is written around the bar lines and the tempo map,
    // and those two.
    struct Head {
        TextKey key;
        std::string around;
        json::Written bars;
        json::Written tempo;
    };

    std::vector<Kept> kept_;  // by the tracks' places
    std::uint64_t bars_head_ = 0;
    json::Written bars_;
    std::uint64_t tempo_head_ = 0;
    std::vector<std::uint64_t> tempo_tracks_;
    json::Written tempo_;
    std::size_t bars_units_ = 0;
    std::size_t tempo_units_ = 0;
    std::optional<Head> head_;
    std::optional<Head> head_before_;
    ViewKeys keys_;
    std::size_t written_last_ = 0;
    bool bars_written_last_ = false;
};

}  // namespace ortle::document
