// The reply that leaves out the view texts a page holds: for a table of document changes (a fret,
// tracks added, removed and moved, undo and redo, names beyond ASCII, the song's head changed),
// the reply written for a page that holds the texts of the two views before, with each stand-in
// put back from those texts, is the whole reply, character for character (UTF-16, as the page
// counts), and it carries no text the page held. A page that holds nothing (reloaded), or holds
// keys no text of the view has, gets the whole reply; so does a view whose texts are not where
// their keys place them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bridge/message.hpp"
#include "bridge/view_reply.hpp"
#include "document_fixture.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/setup_path.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::bridge {
namespace {

using core::Edit;
using desktop::testing::DocumentFixture;

constexpr std::u16string_view kValueAfterHints = u",\"ok\":";

// One text of a reply as its hints place it: key, place and length in the value (UTF-16 units),
// and for a track the parts placed in it.
struct Placed {
    std::uint64_t key = 0;
    std::size_t at = 0;
    std::size_t units = 0;
    std::vector<Placed> parts;
};

struct Read {
    std::u16string value;  // the reply's value
    std::vector<Placed> texts;  // the head, then each track
    std::map<std::uint64_t, std::size_t> held;  // the keys left out, with their texts' lengths
};

// A reply {"hints": …, "ok": value} taken apart as a page does, by its hints.
Read read_reply(const std::string& reply) {
    Read out;
    const auto parsed = json::parse_text(reply);
    EXPECT_TRUE(parsed);
    if (!parsed) return out;
    const json::Value& hints = *parsed->get("hints");
    const std::string hints_text = json::write_compact(hints);
    const std::u16string whole = base::encode_utf16_lossy(reply);
    const std::size_t value_at = std::u16string_view(u"{\"hints\":").size() + base::encode_utf16_lossy(hints_text).size() + kValueAfterHints.size();
    EXPECT_EQ(whole.substr(value_at - kValueAfterHints.size(), kValueAfterHints.size()), kValueAfterHints);
    out.value = whole.substr(value_at, whole.size() - value_at - 1);
    const auto placed = [](const json::Value& entry) {
        const auto& a = *entry.as_array();
        const auto one = [](const json::Array& e) {
            return Placed{*e[0].as_u64(), static_cast<std::size_t>(*e[1].as_u64()), static_cast<std::size_t>(*e[2].as_u64()), {}};
        };
        Placed out = one(a);
        if (a.size() > 3)
            for (const json::Value& part : *a[3].as_array()) out.parts.push_back(one(*part.as_array()));
        return out;
    };
    out.texts.push_back(placed(*hints.get("head")));
    for (const json::Value& t : *hints.get("tracks")->as_array()) out.texts.push_back(placed(t));
    if (const json::Value* held = hints.get("held"))
        for (const json::Value& h : *held->as_array())
            out.held[*(*h.as_array())[0].as_u64()] = static_cast<std::size_t>(*(*h.as_array())[1].as_u64());
    return out;
}

class Page {
public:
    // The keys of the texts held: those of the last two replies.
    std::vector<std::uint64_t> holds() const {
        std::vector<std::uint64_t> keys;
        for (const auto& [key, text] : texts_) keys.push_back(key);
        return sorted_keys(std::move(keys));
    }

    // Reads a reply: the value with every left-out text put back from those held (a head, a
    // track, or a part of a track sent); keeps the texts and the parts of each track.
    std::u16string take(const std::string& reply, std::size_t& left_out) {
        const Read r = read_reply(reply);
        left_out = r.held.size();
        std::size_t put_back = 0;
        std::map<std::uint64_t, std::u16string> now;
        // The held text for a stand-in `own` of key `key`, or `own` when it is not left out.
        const auto back = [&](std::uint64_t key, std::u16string own, std::u16string_view stand_in) {
            const auto h = r.held.find(key);
            if (h == r.held.end()) return own;
            ++put_back;
            EXPECT_EQ(own, stand_in);
            const auto kept = texts_.find(key);
            EXPECT_NE(kept, texts_.end()) << "key " << key << " left out, not held";
            if (kept == texts_.end()) return std::u16string();
            EXPECT_EQ(kept->second.size(), h->second);
            return kept->second;
        };
        std::u16string value;
        std::size_t from = 0;
        for (std::size_t i = 0; i < r.texts.size(); ++i) {
            const Placed& p = r.texts[i];
            value += r.value.substr(from, p.at - from);
            std::u16string own;
            if (p.parts.empty()) {
                own = back(p.key, r.value.substr(p.at, p.units), i == 0 ? u"{\"\":0" : u"0");
                // A track held whole keeps the parts it was read with.
                for (const auto& [key, text] : parts_of_[p.key]) now[key] = text;
            } else {
                auto& mine = parts_of_[p.key];
                std::size_t in = p.at;
                for (const Placed& part : p.parts) {
                    own += r.value.substr(in, part.at - in);
                    const std::u16string text = back(part.key, r.value.substr(part.at, part.units), u"0");
                    now[part.key] = text;
                    mine[part.key] = text;
                    own += text;
                    in = part.at + part.units;
                }
                own += r.value.substr(in, p.at + p.units - in);
            }
            value += own;
            now[p.key] = own;
            from = p.at + p.units;
        }
        value += r.value.substr(from);
        EXPECT_EQ(put_back, r.held.size());
        before_ = std::move(last_);
        last_ = now;
        texts_ = before_;
        texts_.insert(now.begin(), now.end());
        return value;
    }

private:
    std::map<std::uint64_t, std::u16string> last_, before_, texts_;
    std::map<std::uint64_t, std::map<std::uint64_t, std::u16string>> parts_of_;  // by track key
};

// Four tracks of 40 bars: three runs of notes each.
core::Song four_tracks() {
    core::testing::SongBuilder b;
    b.bars(40, 16);
    for (int t = 0; t < 4; ++t) b.guitar();
    for (std::size_t t = 0; t < 4; ++t)
        for (std::uint32_t s = 0; s < 640; s += 2) b.fret(t, s, static_cast<std::uint8_t>(s % 6), (s + t) % 12);
    return b.build();
}

struct Step {
    const char* name;
    std::function<void(DocumentFixture&)> change;
    std::size_t left_out;  // texts the reply leaves out (of the head and the tracks)
};

TEST(ViewReply, LeavesOutTheHeldTextsAndReadsBackAsTheWholeReply) {
    const std::vector<Step> steps = {
        // The head, three tracks, and the grid and two runs of the track changed.
        {"a fret", [](DocumentFixture& f) { ASSERT_TRUE(f.edit({Edit::SetNote{1, 3, 0, core::NoteValue::Fret{9}}})); }, 7},
        {"a fret in another track", [](DocumentFixture& f) { ASSERT_TRUE(f.edit({Edit::SetNote{3, 300, 1, core::NoteValue::Fret{7}}})); }, 7},
        {"undo", [](DocumentFixture& f) { ASSERT_TRUE(undo(f.docs)); }, 5},
        {"redo", [](DocumentFixture& f) { ASSERT_TRUE(redo(f.docs)); }, 5},
        {"a track added", [](DocumentFixture& f) { ASSERT_TRUE(f.edit({Edit::AddTrack{core::InstrumentKind::Guitar{6}, std::nullopt}})); }, 5},
        // Every place holds another track: the head and each place's grid.
        {"a track moved", [](DocumentFixture& f) { ASSERT_TRUE(f.edit({Edit::MoveTrack{4, 0}})); }, 6},
        // Each place back to the text it held before the move: the head and four tracks.
        {"a track removed", [](DocumentFixture& f) { ASSERT_TRUE(f.edit({Edit::DeleteTrack{0}})); }, 5},
        {"a name beyond ASCII", [](DocumentFixture& f) {
             (void)with_open_document(f.docs, [](OpenDocument& d) {
                 change_track_setups(d, [](std::vector<project::TrackSetup>& s) { s[1].name = "Gítar – 🎸"; });
             });
         }, 4},
        {"a fret after the name", [](DocumentFixture& f) { ASSERT_TRUE(f.edit({Edit::SetNote{2, 7, 0, core::NoteValue::Fret{4}}})); }, 4},
        {"the tempo (the head)", [](DocumentFixture& f) { ASSERT_TRUE(f.edit({Edit::SetTempo{150}})); }, 4},
        {"nothing changed", [](DocumentFixture&) {}, 5},
    };
    DocumentFixture f;
    project::Project p;
    p.tracks.resize(4);
    for (std::size_t i = 0; i < 4; ++i) p.tracks[i].id = "t-" + std::to_string(i + 1);
    f.open(four_tracks(), p, "/songs/held.kve");
    Page page;
    std::size_t left_out = 0;
    std::string reply;
    {
        const DocumentView view = current_view(f.docs).value();
        EXPECT_EQ(write_view_reply(reply, view_pieces(view), view.hints(0), page.holds()), 0u);
        EXPECT_EQ(reply, ok_reply(view_pieces(view), view.hints_text(0)));
        page.take(reply, left_out);
    }
    for (const Step& step : steps) {
        step.change(f);
        const DocumentView view = current_view(f.docs).value();
        const json::PiecedText value = view_pieces(view);
        const std::string whole = ok_reply(value, view.hints_text(0));
        const std::vector<std::uint64_t> holds = page.holds();
        EXPECT_EQ(write_view_reply(reply, value, view.hints(0), holds), step.left_out) << step.name;
        const std::u16string read = page.take(reply, left_out);
        EXPECT_EQ(left_out, step.left_out) << step.name;
        // What the whole reply's value is, the page now holds.
        EXPECT_EQ(read, read_reply(whole).value) << step.name;
        // No held text was sent again: the reply is shorter by what it left out.
        std::size_t held_bytes = 0;
        if (std::ranges::binary_search(holds, view.keys.head.serial)) held_bytes += view.keys.head.bytes;
        for (const document::TextKey& k : view.keys.tracks)
            if (std::ranges::binary_search(holds, k.serial)) held_bytes += k.bytes;
        EXPECT_LT(reply.size() + held_bytes / 2, whole.size()) << step.name;
        // Within a record that carries the view as its `update`, the same.
        const std::string record = "{\"update\":" + value.join() + ",\"track\":\"t-1\"}";
        std::string in_record;
        write_view_reply(in_record, json::PiecedText(record), view.hints(10), holds);
        EXPECT_EQ(read_reply(in_record).value.substr(0, 10), u"{\"update\":") << step.name;
        EXPECT_EQ(read_reply(in_record).held.size(), step.left_out) << step.name;
    }
}

TEST(ViewReply, IsWholeForAPageThatHoldsNoneOfTheViewOrAViewOutOfPlace) {
    DocumentFixture f;
    f.open(four_tracks(), {}, "/songs/held.kve");
    const DocumentView view = current_view(f.docs).value();
    const json::PiecedText value = view_pieces(view);
    const std::string whole = ok_reply(value, view.hints_text(0));
    std::vector<std::uint64_t> all{view.keys.head.serial};
    for (const auto& k : view.keys.tracks) all.push_back(k.serial);
    all = sorted_keys(all);
    struct Case {
        const char* name;
        std::vector<std::uint64_t> holds;
        std::function<document::ViewHints(document::ViewHints)> hints;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"a reloaded page holds nothing", {}, [](auto h) { return h; }, true},
        {"keys no text of the view has (a page that lost its base)", {all.back() + 1, all.back() + 7}, [](auto h) { return h; }, true},
        {"every text held", all, [](auto h) { return h; }, false},
        {"a track one byte longer than its text", all, [](auto h) { h.keys.tracks[1].bytes += 1; return h; }, true},
        {"the head one byte short", all, [](auto h) { h.keys.head.bytes -= 1; return h; }, true},
        {"the view placed elsewhere", all, [](auto h) { h.at = 1; return h; }, true},
    };
    for (const Case& c : cases) {
        std::string reply;
        const document::ViewHints hints = c.hints(view.hints(0));
        const std::size_t left_out = write_view_reply(reply, value, hints, c.holds);
        if (c.whole) {
            EXPECT_EQ(left_out, 0u) << c.name;
            EXPECT_EQ(reply, ok_reply(value, hints.text())) << c.name;
        } else {
            EXPECT_EQ(left_out, all.size()) << c.name;
            EXPECT_LT(reply.size(), whole.size() / 10) << c.name;
        }
    }
}

}  // namespace
}  // namespace ortle::desktop::bridge
