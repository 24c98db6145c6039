/*
 * Keeps the written JSON of a song's tracks, bar lines and tempo map between calls, and writes
 * again only what its revision numbers or contents show as changed. song_view takes the bars, the
 * tempo map and one kept text per track, and records a key for each track and for the head. Keys
 * carry a serial and lengths in UTF-16 units and bytes, so equal serials mean the same text. Each
 * track and the head keep their current and their previous state, which makes going back one step
 * a swap. A revision of 0 means unknown and rules out reuse by revision.
 */
#include "ortle/document/view/track_views.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <span>
#include <utility>

#include "ortle/core/song/render.hpp"

namespace ortle::document {

namespace {

// A track without a revision gets 0, which holds() refuses, so its view is built anew on each
// call.
std::uint64_t revision_at(std::span<const std::uint64_t> revisions, std::size_t i) {
    return i < revisions.size() ? revisions[i] : 0;
}

// The serials of written texts, for the whole process: never given twice, never 0.
std::atomic<std::uint64_t> serials{1};
// Only the uniqueness of the number matters and no other data is published with it, so relaxed
// order is enough.
std::uint64_t new_serial() { return serials.fetch_add(1, std::memory_order_relaxed); }

// What a song view written without tracks and warnings ends with after its head.
constexpr std::string_view kEmptyTail = ",\"tracks\":[],\"warnings\":[]}";

}  // namespace

// Expects valid UTF-8, as it looks at single bytes and checks no sequence. The bytes C3 A9 count 1
// + 0 = 1, and F0 9F 8E B8 count 2 + 0 + 0 + 0 = 2.
std::size_t utf16_units(std::string_view text) {
    std::size_t n = 0;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Every byte but a continuation byte starts a character; a four-byte one takes two units.
        n += static_cast<std::size_t>((b & 0xC0) != 0x80) + static_cast<std::size_t>(b >= 0xF0);
    }
    return n;
}

// The setup is compared by value, since a changed name or automation alters the text without a new
// track revision. Having a setup and having none count as different.
bool TrackViews::Text::holds(std::uint64_t r, const TrackSetupInfo* s) const {
    return r != 0 && revision == r && setup.has_value() == (s != nullptr) && (s == nullptr || *setup == *s);
}

// Takes the view by value because its lists are moved into the result. The kept text, if given,
// must still have its grid and notes, as reuse is decided by comparing those, not the JSON.
TrackViews::Text TrackViews::written(TrackView view, const Text* kept, std::uint64_t revision,
                                     const TrackSetupInfo* setup, bool value_form) {
    Text out;
    out.revision = revision;
    if (setup) out.setup = *setup;
    // Needs the complete view, so it comes before the moves below empty parts of it.
    if (value_form) out.value_form = json::Written::value_form_of(view);
    WrittenTrackView& w = out.compact;
    const bool grid_kept = kept && kept->x == view.x;
    if (grid_kept) w.x = kept->compact.x;
    else w.x = json::Written::of(view.x, 16 + view.x.size() * 10);
    out.x_units = grid_kept ? kept->x_units : utf16_units(w.x.text());
    // A reused grid keeps its serial, so a holder of the old text can tell that this part is
    // unchanged.
    out.x_serial = grid_kept && kept->x_serial != 0 ? kept->x_serial : new_serial();
    // The notes run by run: a run whose notes equal the kept run's at the same place keeps its text.
    const std::span<const NoteView> notes(view.notes);
    const std::span<const NoteView> before = kept ? std::span<const NoteView>(kept->notes) : std::span<const NoteView>();
    const std::vector<json::Written>* kept_runs = kept ? &kept->compact.notes.runs : nullptr;
    std::size_t a = 0;
    std::size_t ka = 0;
    std::vector<std::size_t> run_notes;
    for (std::size_t run = 0; a < notes.size(); ++run) {
        // Run 0 covers spaces 0 to kRunSpaces - 1, run 1 the next kRunSpaces, and so on. Runs go
        // by space and not by note count, so a note added in one run does not shift the notes of
        // later runs. This needs the notes sorted by space.
        const std::uint64_t end = (run + 1) * std::uint64_t{kRunSpaces};
        std::size_t b = a;
        while (b < notes.size() && notes[b].s < end) ++b;
        std::size_t kb = ka;
        while (kb < before.size() && before[kb].s < end) ++kb;
        const auto mine = notes.subspan(a, b - a);
        // A stretch without notes still gets an empty run, so a run's index stands for the same
        // spaces in the old and the new text.
        if (kept_runs && run < kept_runs->size() && run < kept->run_units.size() &&
            std::ranges::equal(mine, before.subspan(ka, kb - ka))) {
            w.notes.runs.push_back((*kept_runs)[run]);
            out.run_units.push_back(kept->run_units[run]);
            out.run_serials.push_back(run < kept->run_serials.size() ? kept->run_serials[run] : new_serial());
        } else {
            w.notes.runs.push_back(json::Written::items_of(mine, mine.size() * 48));
            out.run_units.push_back(utf16_units(w.notes.runs.back().text()));
            out.run_serials.push_back(new_serial());
        }
        run_notes.push_back(mine.size());
        // Both cursors move on to the same space limit, even when the two runs held different
        // numbers of notes.
        a = b;
        ka = kb;
    }
    w.id = std::move(view.id);
    w.name = std::move(view.name);
    w.strings = view.strings;
    w.labels = std::move(view.labels);
    w.open_keys = std::move(view.open_keys);
    w.percussion = view.percussion;
    w.highest_fret = view.highest_fret;
    w.space_count = view.space_count;
    w.loose_effects = json::Written::of(view.loose_effects);
    w.has_top_text = view.has_top_text;
    w.has_bottom_text = view.has_bottom_text;
    w.top_text = json::Written::of(view.top_text);
    w.bottom_text = json::Written::of(view.bottom_text);
    w.effects = json::Written::of(view.effects);
    w.regions = json::Written::of(view.regions);
    w.settings = view.settings;
    w.automation = json::Written::of(view.automation);
    w.instruments = json::Written::of(view.instruments);
    // Kept for the next comparison. The moves wait until here because the grid and the run loop
    // above still read these lists.
    out.x = std::move(view.x);
    out.notes = std::move(view.notes);
    // The text's length: the grid and the runs by their counts, what is written around them
    // counted; and where the grid and each run that is not empty stand in it.
    const json::PiecedText pieces = json::write_compact_pieces(w);
    // Written texts are shared and not copied into the pieces, so a piece is recognised by its
    // address without comparing characters.
    const std::string* grid = w.x.piece().get();
    std::size_t units = 0;
    std::size_t bytes = 0;
    std::size_t run = 0;
    std::vector<PartKey> parts;
    parts.reserve(w.notes.runs.size() + 1);
    bool grid_placed = false;
    for (const json::PiecedText::Piece& piece : pieces.pieces()) {
        if (piece.get() == grid && !grid_placed) {
            // The offsets are those before this piece is added. With 120 ASCII characters written
            // so far and a grid of 300, the grid stands at 120 and the next piece starts at 420.
            parts.push_back({out.x_serial, out.x_units, piece->size(), units, bytes, 0});
            grid_placed = true;
            units += out.x_units;
            bytes += piece->size();
            continue;
        }
        while (run < w.notes.runs.size() && w.notes.runs[run].size() == 0) ++run;
        // Runs are met in their own order, so one cursor is enough. Empty runs were skipped just
        // above, as they have no text of their own to find.
        if (run < w.notes.runs.size() && piece.get() == w.notes.runs[run].piece().get()) {
            parts.push_back({out.run_serials[run], out.run_units[run], piece->size(), units, bytes, run_notes[run]});
            units += out.run_units[run++];
            bytes += piece->size();
            continue;
        }
        units += utf16_units(*piece);
        bytes += piece->size();
    }
    // Parts only when every one was found (the grid, then each run that is not empty).
    std::size_t runs_written = 0;
    for (const json::Written& r : w.notes.runs) runs_written += r.size() != 0 ? 1 : 0;
    // Holders rely on the parts being complete, so a partial list is dropped whole. The total
    // lengths remain right either way, since each piece was counted.
    if (!grid_placed || parts.size() != runs_written + 1) parts.clear();
    out.key = {new_serial(), units, bytes, std::move(parts)};
    return out;
}

// kept_ must already cover the index. The reference points into it and holds only until the next
// call for this track or a resize, so callers copy what they need at once.
const TrackViews::Text& TrackViews::text(const core::SongTrack& track, std::size_t index, std::uint64_t revision,
                                         const TrackSetupInfo* setup, bool value_form) {
    Kept& k = kept_[index];
    // After a step back the previous text fits again and is swapped in, while the newer one stays
    // at hand for a step forward.
    if (!k.now.holds(revision, setup) && k.before && k.before->holds(revision, setup)) std::swap(k.now, *k.before);
    if (k.now.holds(revision, setup)) {
        // The compact text is still right, so only the missing value form is added, and the key
        // does not change.
        if (value_form && !k.now.value_form) {
            k.now.value_form = json::Written::value_form_of(track_view(track, index, setup));
            ++written_last_;
        }
        return k.now;
    }
    // The grid is never empty (one position more than the spaces): an empty one marks a text
    // whose sources were dropped.
    const bool sources = k.now.revision != 0 && !k.now.x.empty();
    // Must be finished before k.now is moved away, because written() reads the kept grid, notes
    // and runs from it.
    Text made = written(track_view(track, index, setup), sources ? &k.now : nullptr, revision, setup, value_form);
    ++written_last_;
    // The previous text gives up its grid and notes to save memory, but its written form can still
    // be returned. A text with revision 0 could not be found again, so it does not push out the
    // previous one.
    if (k.now.revision != 0) {
        k.now.x = {};
        k.now.notes = {};
        k.before = std::move(k.now);
    }
    k.now = std::move(made);
    return k.now;
}

// Works in two stages: each track's share of the tempo changes is refreshed where the track or the
// head changed, then the shares are merged, unless no revision differs from the last call. Call it
// after kept_ has the song's track count.
json::Written TrackViews::tempo_map(const core::Song& song, std::uint64_t head_revision,
                                    std::span<const std::uint64_t> revisions) {
    bool same = head_revision != 0 && tempo_head_ == head_revision && tempo_tracks_.size() == song.tracks.size();
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        const std::uint64_t revision = revision_at(revisions, i);
        Kept& k = kept_[i];
        // A share depends on the song as well as on the track, so a new head revision makes all of
        // them stale.
        if (revision == 0 || head_revision == 0 || k.tempo_revision != revision || k.tempo_head != head_revision) {
            k.tempo = core::track_tempo_changes(song, song.tracks[i]);
            k.tempo_revision = revision;
            k.tempo_head = head_revision;
        }
        same = same && revision != 0 && tempo_tracks_[i] == revision;
    }
    if (same) return tempo_;
    std::vector<std::vector<core::TrackChange>> shares;
    shares.reserve(song.tracks.size());
    for (std::size_t i = 0; i < song.tracks.size(); ++i) shares.push_back(kept_[i].tempo);
    core::RenderOptions straight;
    straight.ignore_repeats = true;
    tempo_ = json::Written::of(tempo_map_view(song, core::render_tempo_changes(song, straight, shares)));
    tempo_units_ = utf16_units(tempo_.text());
    tempo_head_ = head_revision;
    // Copied and then fitted to the track count: missing revisions become 0, which blocks reuse
    // next time, and surplus ones are cut.
    tempo_tracks_.assign(revisions.begin(), revisions.end());
    tempo_tracks_.resize(song.tracks.size(), 0);
    return tempo_;
}

WrittenSongView TrackViews::song_view(std::optional<std::string_view> path, const core::Song& song,
                                      std::uint64_t head_revision, std::span<const std::uint64_t> revisions,
                                      std::span<const TrackSetupInfo> setups, std::span<const std::string> warnings) {
    written_last_ = 0;
    bars_written_last_ = false;
    kept_.resize(song.tracks.size());
    WrittenSongView view;
    set_view_texts(view, path, song, warnings);
    // Bar lines are judged by the head revision alone; track revisions play no part.
    if (head_revision == 0 || bars_head_ != head_revision) {
        bars_ = json::Written::of(bar_line_views(song));
        bars_units_ = utf16_units(bars_.text());
        bars_head_ = head_revision;
        bars_written_last_ = true;
    }
    view.bars = bars_;
    view.tempo_map = tempo_map(song, head_revision, revisions);
    view.tracks.reserve(song.tracks.size());
    keys_.tracks.clear();
    keys_.tracks.reserve(song.tracks.size());
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        const TrackSetupInfo* setup = i < setups.size() ? &setups[i] : nullptr;
        const Text& t = text(song.tracks[i], i, revision_at(revisions, i), setup, false);
        view.tracks.push_back(t.compact);
        // Copied now, as the reference from text() is not meant to be held. Keys end up in the
        // same order as the tracks.
        keys_.tracks.push_back(t.key);
    }
    // Comes after the bars and the tempo map, because head_key uses the unit counts stored while
    // those were written.
    keys_.head = head_key(view);
    return view;
}

TextKey TrackViews::head_key(const WrittenSongView& view) {
    // The view without its two lists: a member added to the view is part of the head at once.
    WrittenSongView head = view;
    head.tracks.clear();
    head.warnings.clear();
    // Written without tracks and warnings, the pieces are the texts around the two lists, which
    // are shared: only what is around them is looked at and counted.
    const json::PiecedText pieces = json::write_compact_pieces(head);
    std::string around;
    for (const json::PiecedText::Piece& piece : pieces.pieces())
        if (piece != view.bars.piece() && piece != view.tempo_map.piece()) around += *piece;
    assert(around.ends_with(kEmptyTail));
    const auto same = [&](const Head& h) {
        // The address test settles the usual case cheaply; texts are compared only when a list was
        // written again, possibly with equal content.
        const auto one = [](const json::Written& a, const json::Written& b) {
            return a.piece() == b.piece() || a.text() == b.text();
        };
        return h.around == around && one(h.bars, view.bars) && one(h.tempo, view.tempo_map);
    };
    if (head_ && same(*head_)) return head_->key;
    // Swapping brings back the old serial too, so a holder of that earlier head can see it as the
    // same text.
    if (head_before_ && same(*head_before_)) {
        std::swap(head_, head_before_);
        return head_->key;
    }
    // The tail is plain ASCII, so its size counts alike in units and bytes. If the surrounding
    // text has 427 units, less 27 for the tail, with 900 for the bars and 60 for the tempo map,
    // the head has 1360.
    const std::size_t units = utf16_units(around) - kEmptyTail.size() + bars_units_ + tempo_units_;
    const std::size_t bytes = around.size() - kEmptyTail.size() + view.bars.size() + view.tempo_map.size();
    Head made{{new_serial(), units, bytes, {}}, std::move(around), view.bars, view.tempo_map};
    if (head_) head_before_ = std::move(head_);
    head_ = std::move(made);
    return head_->key;
}

// Shares the kept track texts with song_view but leaves the bars, the tempo map and the keys
// alone; the head is written afresh by song_view_value_text.
std::string TrackViews::song_value_text(std::optional<std::string_view> path, const core::Song& song,
                                        std::span<const std::uint64_t> revisions,
                                        std::span<const TrackSetupInfo> setups, std::span<const std::string> warnings) {
    written_last_ = 0;
    kept_.resize(song.tracks.size());
    std::vector<json::Written> tracks;
    tracks.reserve(song.tracks.size());
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        const TrackSetupInfo* setup = i < setups.size() ? &setups[i] : nullptr;
        // Asking for the value form makes text() fill it on each of its paths, so it can be
        // dereferenced here without a test.
        tracks.push_back(*text(song.tracks[i], i, revision_at(revisions, i), setup, true).value_form);
    }
    return song_view_value_text(path, song, warnings, tracks);
}

}  // namespace ortle::document
