// The track views the answers keep and the tracks the history shares, against the whole: long
// random runs of edits, time edits, set-up changes, track moves, renames, undo and redo on songs
// from the core's builders. After every step the view joined from kept track texts equals the
// view written whole, byte for byte, each track's shared copy equals the track, and a state
// reached again by undo or redo holds the same song and song view as when it was first made.
// The hints beside each view place every track's text and the head's in the joined text, counted
// in UTF-16 units, and one key never names two texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "commands/edit/edit_commands.hpp"
#include "document_fixture.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/edit_time.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/setup_path.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "song_builder.hpp"

namespace ortle::desktop {
namespace {

using core::Edit;
using testing::DocumentFixture;

// Checks the hints of `view` against its joined text; `named` holds the text each key was seen with.
void expect_hints_hold(const DocumentView& view, const std::string& joined, std::map<std::uint64_t, std::u16string>& named,
                       const std::string& what) {
    auto hints = json::parse_text(view.hints_text(0));
    ASSERT_TRUE(hints) << what;
    const std::u16string text = base::encode_utf16_lossy(joined);
    EXPECT_EQ(*hints->get("stamp")->as_string(), view.status.stamp) << what;
    const auto slice = [&](const json::Value& entry) {
        const auto& a = *entry.as_array();
        const auto at = static_cast<std::size_t>(*a[1].as_u64());
        const auto len = static_cast<std::size_t>(*a[2].as_u64());
        EXPECT_LE(at + len, text.size()) << what;
        return at + len <= text.size() ? text.substr(at, len) : std::u16string();
    };
    const auto named_once = [&](const json::Value& entry, const std::u16string& own) {
        const std::uint64_t key = *(*entry.as_array())[0].as_u64();
        const auto [it, fresh] = named.emplace(key, own);
        EXPECT_TRUE(fresh || it->second == own) << what << ": key " << key << " names two texts";
    };
    const json::Value& head = *hints->get("head");
    const std::size_t head_at = static_cast<std::size_t>(*(*head.as_array())[1].as_u64());
    const std::size_t head_len = static_cast<std::size_t>(*(*head.as_array())[2].as_u64());
    EXPECT_EQ(head_at, 8u) << what;
    EXPECT_EQ(text.substr(head_at + head_len, 11), u",\"tracks\":[") << what;
    named_once(head, slice(head));
    const auto& tracks = *hints->get("tracks")->as_array();
    ASSERT_EQ(tracks.size(), view.song.tracks.size()) << what;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::u16string own = slice(tracks[i]);
        EXPECT_EQ(own, base::encode_utf16_lossy(json::write_compact(view.song.tracks[i]))) << what << ": track " << i;
        named_once(tracks[i], own);
    }
    const json::Value& parts = *hints->get("parts");
    EXPECT_EQ(*parts.get("project")->as_u64(), view.parts.project) << what;
    EXPECT_EQ(*parts.get("session")->as_u64(), view.parts.session) << what;
}

// A song with a little of everything the view shows on each of its tracks.
core::Song varied_song(std::size_t tracks, std::uint32_t bars) {
    core::testing::SongBuilder b;
    b.bars(bars, 16);
    for (std::size_t t = 0; t < tracks; ++t) {
        if (t == 2) b.bass();
        else b.guitar();
    }
    for (std::size_t t = 0; t < tracks; ++t) {
        for (std::uint32_t s = 0; s < bars * 16; s += 3) b.fret(t, s, static_cast<std::uint8_t>((s + t) % 4), (s * 7 + t) % 15);
        b.letter(t, 5, 1, 'h');
        b.velocity(t, 6, 0, 90);
        b.effect(t, 16, core::EffectKind::Volume, 80);
    }
    b.effect(0, 32, core::EffectKind::Tempo, 140);
    b.text(0, 3, core::TextLine::Top, 'A');
    return b.build();
}

class RandomRun {
public:
    explicit RandomRun(unsigned seed) : random_(seed) {
        project::Project p;
        p.tracks.resize(4);
        for (std::size_t i = 0; i < p.tracks.size(); ++i) p.tracks[i].id = "t-" + std::to_string(i + 1);
        p.tracks[1].name = "Lead";
        f_.open(varied_song(4, 6), p, "/songs/run.kve");
        remember();
    }

    // One random step; its name, for the failure message.
    std::string step() {
        const int pick = number(0, 99);
        if (pick < 30) return edit(note_edit(), number(0, 3) == 0);
        if (pick < 40) return edit({structure_edit()}, false);
        if (pick < 48) return edit({bar_edit()}, false);
        if (pick < 54) return time_edit();
        if (pick < 62) return setup_change();
        if (pick < 68) return rename();
        if (pick < 84) return history(false);
        return history(true);
    }

    // The checks after every step.
    void check(const std::string& what) {
        const DocumentView view = current_view(f_.docs).value();
        const std::string joined = serialize_view_result(view);
        expect_hints_hold(view, joined, named_, what);
        f_.with([&](OpenDocument& d) {
            EXPECT_EQ(joined, whole_view_text(d, f_.catalogue)) << what;
            EXPECT_TRUE(track_revisions_hold(d)) << what;
            EXPECT_EQ(song_value_text(d, f_.catalogue),
                      json::write_compact(song_view_value(song_view(d.path, d.song(),
                                                                    track_setup_infos(d.project.tracks, f_.catalogue),
                                                                    d.warnings))))
                << what;
        });
    }

    // A state reached again holds what it held when it was made.
    void check_known(const std::string& what) {
        f_.with([&](OpenDocument& d) {
            const auto it = seen_.find(d.change);
            ASSERT_NE(it, seen_.end()) << what;
            EXPECT_EQ(d.song(), it->second.song) << what;
            EXPECT_EQ(plain_view(d), it->second.view) << what;
        });
    }

    void remember() {
        f_.with([&](OpenDocument& d) { seen_[d.change] = Seen{d.song(), plain_view(d)}; });
    }

private:
    struct Seen {
        core::Song song;
        std::string view;
    };

    int number(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }

    std::size_t tracks() {
        return f_.with([](OpenDocument& d) { return d.song().tracks.size(); });
    }

    static std::string plain_view(const OpenDocument& d) {
        return song_view_compact(song_view(d.path, d.song(), track_setup_infos(d.project.tracks, {}), d.warnings));
    }

    std::vector<Edit> note_edit() {
        const std::uint64_t t = static_cast<std::uint64_t>(number(0, static_cast<int>(tracks()) - 1));
        const std::uint64_t s = static_cast<std::uint64_t>(number(0, 95));
        switch (number(0, 5)) {
            case 0: return {Edit::SetTechnique{t, s, 0, std::uint8_t{'b'}}};
            case 1: return {Edit::Clear{{t}, s, s + 4, number(0, 1) == 1}};
            case 2: return {Edit::SetTrackEffect{t, s, core::EffectKind::Instrument, static_cast<std::uint16_t>(number(0, 40))}};
            case 3: return {Edit::SetVelocity{t, {{s, 0}}, core::VelocityChange::Set{static_cast<std::uint8_t>(number(1, 127))}}};
            case 4: {
                const std::uint64_t u = static_cast<std::uint64_t>(number(0, static_cast<int>(tracks()) - 1));
                return {Edit::SetNote{t, s, 1, core::NoteValue::Fret{3}}, Edit::SetNote{u, s, 2, core::NoteValue::Muted{}}};
            }
            default: return {Edit::SetNote{t, s, static_cast<std::uint64_t>(number(0, 3)),
                                           core::NoteValue::Fret{static_cast<std::uint8_t>(number(0, 12))}}};
        }
    }

    Edit structure_edit() {
        const int n = static_cast<int>(tracks());
        const auto any = [&] { return static_cast<std::uint64_t>(number(0, n - 1)); };
        switch (number(0, 5)) {
            case 0: return Edit::AddTrack{core::InstrumentKind::Guitar{6}, number(0, 1) ? std::optional<std::uint64_t>(any()) : std::nullopt};
            case 1: return Edit::DeleteTrack{n > 2 ? any() : 99};
            case 2: return Edit::MoveTrack{any(), any()};
            case 3: return Edit::SetTimeRegion{any(), 8, 11, 3, 2};
            case 4: return Edit::SetTrackProps{any(), core::TrackProps{.transpose = static_cast<std::int8_t>(number(-3, 3))}};
            default: return Edit::InsertSpaces{{any()}, static_cast<std::uint64_t>(number(0, 40)), 2};
        }
    }

    Edit bar_edit() {
        switch (number(0, 3)) {
            case 0: return Edit::AddBars{1, 16};
            case 1: return Edit::SetTempo{static_cast<std::uint16_t>(number(60, 200))};
            case 2: return Edit::SetSongInfo{core::SongInfo{.title = "Run " + std::to_string(number(0, 9))}};
            default: return Edit::SetBarLine{16, number(0, 1) == 1, false, std::nullopt};
        }
    }

    std::string edit(std::vector<Edit> edits, bool merge) {
        const auto done = with_open_document(f_.docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
            const std::uint64_t before = d.change;
            const base::Result<bool> applied = apply_edits(d, edits, merge);
            return edit_reply(d, f_.docs.engine(), before, applied);
        });
        std::string what = "edit";
        for (const Edit& e : edits) what += " " + core::debug_text(e);
        if (done) remember();
        return what + (done ? "" : " (refused)");
    }

    std::string time_edit() {
        const std::string at = std::to_string(number(0, 40));
        const std::string text = number(0, 1) ? R"([{"op":"insertSpaces","tracks":[0,1],"at":)" + at + R"(,"count":4}])"
                                              : R"([{"op":"deleteSpaces","tracks":[1],"at":)" + at + R"(,"count":2}])";
        auto ops = core::editjson::read_edit_json_list_text(text);
        if (!ops) return "time edit (unread: " + ops.error() + ")";
        const bool done = edit_time(f_.docs, std::move(*ops), TimeStretch{4, 4, 0.5, 0.5, false}).has_value();
        if (done) remember();
        return "time edit " + text;
    }

    std::string setup_change() {
        const std::size_t t = static_cast<std::size_t>(number(0, static_cast<int>(tracks()) - 1));
        const auto value = static_cast<float>(number(0, 100)) / 100.0f;
        (void)with_open_document(f_.docs, [&](OpenDocument& d) {
            change_track_setups(d, [&](std::vector<project::TrackSetup>& setups) {
                if (t < setups.size()) setups[t].automation.push_back({static_cast<std::uint32_t>(number(0, 60)), "mix", "volume", value, false});
            });
        });
        remember();
        return "set-up change of track " + std::to_string(t);
    }

    std::string rename() {
        const std::size_t t = static_cast<std::size_t>(number(0, static_cast<int>(tracks()) - 1));
        const int n = number(0, 2);
        (void)with_open_document(f_.docs, [&](OpenDocument& d) {
            change_track_setups(d, [&](std::vector<project::TrackSetup>& setups) {
                if (t < setups.size()) setups[t].name = n == 0 ? std::nullopt : std::optional<std::string>(n == 1 ? "Gítar – 1" : "Bass 🎸 2");
            });
        });
        remember();
        return "rename of track " + std::to_string(t);
    }

    std::string history(bool forward) {
        const bool done = (forward ? redo(f_.docs) : undo(f_.docs)).has_value();
        const std::string what = forward ? "redo" : "undo";
        if (done) check_known(what);
        return what;
    }

    DocumentFixture f_;
    std::mt19937 random_;
    std::map<std::uint64_t, Seen> seen_;
    std::map<std::uint64_t, std::u16string> named_;
};

TEST(TrackViews, RandomRunsJoinTheViewWrittenWholeAndUndoRestoresEqualSongs) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        RandomRun run(seed);
        run.check("opened");
        for (int i = 0; i < 150; ++i) {
            const std::string what = run.step();
            run.check("seed " + std::to_string(seed) + " step " + std::to_string(i) + ": " + what);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// An edit of one track writes that track's view alone and keeps the bar lines; an unchanged
// document writes none; a set-up renamed writes its track's again; undo and redo, which go back
// to texts written before, write nothing; a change of the song's head writes its bar lines.
TEST(TrackViews, OnlyChangedTracksAreWrittenAgain) {
    DocumentFixture f;
    f.open(varied_song(4, 4));
    const auto written = [&] {
        return f.with([](OpenDocument& d) { return std::pair(d.track_views.written_last(), d.track_views.bars_written_last()); });
    };
    using Written = std::pair<std::size_t, bool>;
    (void)current_view(f.docs);
    EXPECT_EQ(written(), Written(0, false));
    ASSERT_TRUE(f.edit({testing::fret_edit(3, 5, 2)}));
    EXPECT_EQ(written(), Written(1, false));
    (void)with_open_document(f.docs, [](OpenDocument& d) {
        change_track_setups(d, [](std::vector<project::TrackSetup>& setups) { setups[1].name = "Rhythm"; });
    });
    (void)current_view(f.docs);
    EXPECT_EQ(written(), Written(1, false));
    ASSERT_TRUE(undo(f.docs));
    EXPECT_EQ(written(), Written(0, false));
    ASSERT_TRUE(undo(f.docs));
    EXPECT_EQ(written(), Written(0, false));
    ASSERT_TRUE(redo(f.docs));
    EXPECT_EQ(written(), Written(0, false));
    ASSERT_TRUE(f.edit({Edit::SetTempo{150}}));
    EXPECT_EQ(written(), Written(0, true));
}

// A fret typed into a long track writes the run of spaces that holds it again: the track's other
// note runs and its grid are the texts written before, shared, and so are the other tracks'.
TEST(TrackViews, AFretTypedWritesItsRunAlone) {
    DocumentFixture f;
    f.open(varied_song(2, 80));
    const DocumentView before = *current_view(f.docs);
    constexpr std::uint64_t kSpace = 600;
    ASSERT_TRUE(f.edit({testing::fret_edit(kSpace, 9, 1)}));
    const DocumentView after = *current_view(f.docs);
    const auto& was = before.song.tracks[1].notes.runs;
    const auto& now = after.song.tracks[1].notes.runs;
    ASSERT_EQ(was.size(), now.size());
    ASSERT_GT(now.size(), 3u);
    for (std::size_t run = 0; run < now.size(); ++run) {
        if (run == kSpace / TrackViews::kRunSpaces) EXPECT_NE(was[run].piece(), now[run].piece());
        else EXPECT_EQ(was[run].piece(), now[run].piece()) << run;
    }
    EXPECT_EQ(before.song.tracks[1].x.piece(), after.song.tracks[1].x.piece());
    EXPECT_EQ(before.song.tracks[0].notes.runs[2].piece(), after.song.tracks[0].notes.runs[2].piece());
}

// A key stays with its text: an edit of one track gives that track's text a new key, the others
// and the head keep theirs; undo brings back the keys of the texts it brings back; a change of the
// head keys the head anew; a document opened again writes its texts under keys never given before.
TEST(TrackViews, KeysFollowTheTexts) {
    DocumentFixture f;
    f.open(varied_song(3, 4));
    const ViewKeys first = current_view(f.docs)->keys;
    ASSERT_EQ(first.tracks.size(), 3u);
    ASSERT_TRUE(f.edit({testing::fret_edit(3, 5, 1)}));
    const ViewKeys edited = current_view(f.docs)->keys;
    EXPECT_EQ(edited.head, first.head);
    EXPECT_EQ(edited.tracks[0], first.tracks[0]);
    EXPECT_NE(edited.tracks[1].serial, first.tracks[1].serial);
    EXPECT_EQ(edited.tracks[2], first.tracks[2]);
    ASSERT_TRUE(undo(f.docs));
    EXPECT_EQ(current_view(f.docs)->keys, first);
    ASSERT_TRUE(redo(f.docs));
    EXPECT_EQ(current_view(f.docs)->keys, edited);
    ASSERT_TRUE(f.edit({Edit::SetTempo{150}}));
    const ViewKeys tempo = current_view(f.docs)->keys;
    EXPECT_NE(tempo.head.serial, edited.head.serial);
    EXPECT_EQ(tempo.tracks, edited.tracks);
    f.open(varied_song(3, 4));
    const ViewKeys again = current_view(f.docs)->keys;
    for (const TextKey& k : again.tracks) EXPECT_GT(k.serial, tempo.head.serial);
    EXPECT_EQ(again.tracks[0].units, first.tracks[0].units);
}

// A history step of a one-track edit holds a copy of that track only; the others are the
// document's shared copies.
TEST(TrackViews, StepsShareTheTracksThatDidNotChange) {
    DocumentFixture f;
    f.open(varied_song(4, 4));
    ASSERT_TRUE(f.edit({testing::fret_edit(3, 5, 2)}));
    ASSERT_TRUE(f.edit({testing::fret_edit(4, 6, 2)}));
    f.with([](OpenDocument& d) {
        ASSERT_EQ(d.undo_stack.size(), 2u);
        const UndoSnapshot& first = d.undo_stack[0];
        const UndoSnapshot& second = d.undo_stack[1];
        for (std::size_t t = 0; t < 4; ++t) {
            if (t == 2) EXPECT_NE(first.snap_tracks[t].copy, second.snap_tracks[t].copy);
            else EXPECT_EQ(first.snap_tracks[t].copy, second.snap_tracks[t].copy) << t;
        }
        EXPECT_TRUE(first.snap_song.tracks.empty());
    });
}

}  // namespace
}  // namespace ortle::desktop
