// One effect moved, copied or removed between chains on the recording audio side and plug-in
// slots: the refusals before any change, moves within and between chains with the automation of
// moved effects dropped and the ids repaired, one undo step (none when nothing changed), and the
// settings and state key a copied plug-in carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document_rig.hpp"
#include "ortle/document/effect_transfer.hpp"
#include "ortle/document/history.hpp"

namespace effect_transfer_test {

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;

namespace {

// Position, value and flag are the same for each point; the tests tell points apart by the effect
// they name.
project::AutomationPoint tab_point(std::string effect, std::string param = "gain") {
    return project::AutomationPoint{0, std::move(effect), std::move(param), 1, false};
}

std::vector<std::string> ids(const project::EffectChain& chain) {
    std::vector<std::string> out;
    for (const project::EffectSpec& e : chain) out.push_back(e.id);
    return out;
}

// Folds success and refusal into one string, so one comparison covers both and a failing test
// prints the refusal sentence.
std::string error_of(const base::Result<DocumentView>& r) { return r ? std::string("ok") : r.error(); }

// An open document with the audio calls made while opening already cleared, so what is recorded
// afterwards comes from the transfer under test. The event log is not cleared, which is why tests
// compare events() with a count taken just before the call.
struct Rig {
    explicit Rig(project::Project p = small_project()) {
        f.open(small_song(), std::move(p));
        f.audio.clear_calls();
    }
    // Returns a copy, so a snapshot taken before a transfer keeps its values while the document
    // changes.
    project::Project project() {
        return f.with([](OpenDocument& d) { return d.project; });
    }
    std::size_t events() const { return f.events.changes().size(); }
    DocumentRig f;
};

// t-1 holds [fx-1, fx-2, fx-3] with automation on each; t-2 holds [fx-1]; the bus b-1 and audio
// track a-1 hold nothing.
project::Project transfer_project() {
    project::Project p = small_project();
    p.tracks[0].effects = {effect("fx-1", "eq.parametric", {{"gain", 2}}), effect("fx-2", "drive.boost"),
                           effect("fx-3", "mod.chorus")};
    // The last point names the mixer and no effect in the chain. It has to survive every transfer,
    // including those that drop the points of an effect leaving t-1.
    p.tracks[0].automation = {tab_point("fx-1"), tab_point("fx-2"), tab_point("fx-3"), tab_point("mix", "volume")};
    // The same id as t-1's first effect, so moving that one here collides and the arriving effect
    // must be given a new id.
    p.tracks[1].effects = {effect("fx-1", "util.tuner")};
    project::Bus b;
    b.id = "b-1";
    b.name = "Bus";
    p.arrangement.buses.push_back(b);
    project::AudioTrack a;
    a.id = "a-1";
    a.name = "Take";
    p.arrangement.audio_tracks.push_back(a);
    return p;
}

const ChainRef kT1 = TabChain{"t-1"};
const ChainRef kT2 = TabChain{"t-2"};

}  // namespace

// A refusal must leave the project, the undo history, the audio side and the event log as they
// were. The one thing it may change is the joinable mark, and the table records when.
TEST(EffectTransfer, RefusalsComeBeforeAnyChange) {
    struct Case {
        const char* name;
        ChainRef from;
        std::uint64_t slot;
        std::optional<ChainRef> to;
        bool copy;
        std::string sentence;
        // In this table only the copy from a missing source keeps the mark. A move from a missing
        // source has cleared it by the time it is refused, and so has a copy that fails later, for
        // want of a target or because the target is gone.
        bool mark_kept;  // refused before the joinable mark is cleared
    };
    const std::vector<Case> cases = {
        {"source gone", AudioChain{"a-9"}, 0, std::nullopt, false, "That track is gone (Audio { id: \"a-9\" }).", false},
        {"copy from a source gone", BusChain{"b-9"}, 0, kT2, true, "That track is gone (Bus { id: \"b-9\" }).", true},
        {"slot past the chain", kT1, 5, MasterChain{}, false, "No effect in slot 6.", false},
        {"copy without a target", kT1, 0, std::nullopt, true, "Copy where?", false},
        {"target gone", kT1, 0, BusChain{"b-\"1"}, false, "That track is gone (Bus { id: \"b-\\\"1\" }).", false},
        {"copy to a target gone", kT1, 0, MidiChain{"m-1"}, true, "That track is gone (Midi { id: \"m-1\" }).", false},
        {"tab set-up gone", TabChain{"t-9"}, 0, kT1, false, "That track is gone (Tab { id: \"t-9\" }).", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project::Project p = small_project();
        p.tracks[0].effects = {effect("fx-1", "eq.parametric"), effect("fx-2", "drive.boost"), effect("fx-3", "mod.chorus")};
        Rig r(p);
        // Set by hand, so that a mark the transfer cleared can be told from one it left alone.
        r.f.with([](OpenDocument& d) { d.joinable = true; });
        const project::Project before = r.project();
        const std::size_t events = r.events();
        // Slots count from zero but the sentence counts from one: slot 5 of this three-effect
        // chain is reported as slot 6. The chain in the sentence is printed in its diagnostic
        // form, with a quote inside the id escaped.
        EXPECT_EQ(error_of(transfer_effect(r.f.docs, c.from, c.slot, c.to, std::nullopt, c.copy)), c.sentence);
        EXPECT_EQ(r.project(), before);
        EXPECT_EQ(r.f.undo_steps(), 0u);
        EXPECT_EQ(r.f.with([](OpenDocument& d) { return d.joinable; }), c.mark_kept);
        EXPECT_TRUE(r.f.audio.calls().empty());
        EXPECT_EQ(r.events(), events);
    }
    // Nothing is opened here, so neither chain exists. The missing song is reported first, before
    // any chain is looked up.
    DocumentRig empty;
    EXPECT_EQ(error_of(transfer_effect(empty.docs, kT1, 0, kT2, std::nullopt, false)), "No song is open.");
}

// Ids are unique within one chain, not across chains. fx-3 keeps its id on the master, while fx-1
// moved to t-2 becomes fx-2 because t-2 already holds an fx-1, and a copy of fx-1 inside t-1
// becomes fx-4. The effect already in the target keeps its id.
TEST(EffectTransfer, MovesCopiesAndRemovals) {
    struct Case {
        const char* name;
        ChainRef from;
        std::uint64_t slot;
        std::optional<ChainRef> to;
        // The index counts after the moved effect has been taken out: slot 0 of [fx-1, fx-2, fx-3]
        // with at 1 leaves [fx-2, fx-3] and gives [fx-2, fx-1, fx-3]. An index past the end, such
        // as 99, appends, and so does no index at all.
        std::optional<std::uint64_t> at;
        bool copy;
        // False when the effect lands where it was. The call still succeeds and pushes to the
        // engine, but adds no undo step and no event.
        bool changes;
        std::vector<std::string> t1, t2;  // the ids of t-1 and t-2 after
        // The effects named by t-1's remaining points, in order. A reorder or a copy keeps all
        // four; a move to another chain or a removal drops those of the effect that left.
        std::vector<std::string> t1_points;
        std::vector<std::string> master;
    };
    const std::vector<Case> cases = {
        {"reorder to the end", kT1, 0, kT1, 2, false, true, {"fx-2", "fx-3", "fx-1"}, {"fx-1"}, {"fx-1", "fx-2", "fx-3", "mix"}, {}},
        {"reorder by one", kT1, 0, kT1, 1, false, true, {"fx-2", "fx-1", "fx-3"}, {"fx-1"}, {"fx-1", "fx-2", "fx-3", "mix"}, {}},
        {"back in place", kT1, 0, kT1, 0, false, false, {"fx-1", "fx-2", "fx-3"}, {"fx-1"}, {"fx-1", "fx-2", "fx-3", "mix"}, {}},
        {"at beyond the end", kT1, 1, kT1, 99, false, true, {"fx-1", "fx-3", "fx-2"}, {"fx-1"}, {"fx-1", "fx-2", "fx-3", "mix"}, {}},
        {"move onto a held id", kT1, 0, kT2, std::nullopt, false, true, {"fx-2", "fx-3"}, {"fx-1", "fx-2"},
         {"fx-2", "fx-3", "mix"}, {}},
        {"move to the master", kT1, 2, MasterChain{}, std::nullopt, false, true, {"fx-1", "fx-2"}, {"fx-1"},
         {"fx-1", "fx-2", "mix"}, {"fx-3"}},
        {"copy into the same chain", kT1, 0, kT1, std::nullopt, true, true, {"fx-1", "fx-2", "fx-3", "fx-4"}, {"fx-1"},
         {"fx-1", "fx-2", "fx-3", "mix"}, {}},
        {"removal", kT1, 1, std::nullopt, std::nullopt, false, true, {"fx-1", "fx-3"}, {"fx-1"}, {"fx-1", "fx-3", "mix"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(transfer_project());
        const project::Project before = r.project();
        // The push counter is cumulative, so the check below looks at the difference.
        const std::uint64_t pushes = r.f.docs.engine().pushes();
        const std::size_t events = r.events();
        ASSERT_EQ(error_of(transfer_effect(r.f.docs, c.from, c.slot, c.to, c.at, c.copy)), "ok");
        EXPECT_EQ(r.f.docs.engine().pushes(), pushes + 1) << "pushed also when nothing changed";
        const project::Project after = r.project();
        EXPECT_EQ(ids(after.tracks[0].effects), c.t1);
        EXPECT_EQ(ids(after.tracks[1].effects), c.t2);
        EXPECT_EQ(ids(after.arrangement.master.effects), c.master);
        std::vector<std::string> points;
        for (const project::AutomationPoint& pt : after.tracks[0].automation) points.push_back(pt.effect);
        EXPECT_EQ(points, c.t1_points);
        EXPECT_EQ(r.f.undo_steps(), c.changes ? 1u : 0u);
        EXPECT_EQ(r.events(), events + (c.changes ? 1u : 0u));
        if (c.changes) {
            // One undo has to restore everything together: the order, the ids on both chains and
            // the automation points dropped with the effect.
            ASSERT_TRUE(undo(r.f.docs));
            EXPECT_EQ(r.project(), before);
        }
    }
}

// A copied plug-in takes the settings of its running slot. If the slot is not running or reports
// none, it takes the ones stored in the project under the source's key, and with neither it
// carries nothing.
TEST(EffectTransfer, CopiedPluginsCarryTheirSettings) {
    enum class Source { Running, Stored, Neither, RunningEmpty };
    struct Case {
        const char* name;
        Source source;
        // No value means that no entry may be stored for the copy at all, not even an empty one.
        std::optional<std::string> carried;
    };
    const std::vector<Case> cases = {
        {"running", Source::Running, "live"},
        {"stopped with stored settings", Source::Stored, "stored"},
        {"running without settings, stored ones", Source::RunningEmpty, "stored"},
        {"neither", Source::Neither, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project::Project p = small_project();
        p.tracks[0].effects = {plugin_effect("fx-1", "t-1.fx-1")};
        // Runs for Stored and RunningEmpty. The Running case gets no stored entry, so its settings
        // can come only from the slot.
        if (c.source != Source::Running && c.source != Source::Neither) p.plugin_states["t-1.fx-1"] = {'s', 't', 'o', 'r', 'e', 'd'};
        Rig r(p);
        if (c.source == Source::Running) r.f.slots.run("t-1.fx-1", {'l', 'i', 'v', 'e'});
        if (c.source == Source::RunningEmpty) r.f.slots.run("t-1.fx-1", {});
        r.f.slots.clear_calls();
        // small_project has no bus b-1, so this copy is refused. It comes first so that settings
        // it wrongly remembered would show up in the Neither case, where the slots must remember
        // nothing.
        ASSERT_EQ(error_of(transfer_effect(r.f.docs, kT1, 0, BusChain{"b-1"}, std::nullopt, true)),
                  "That track is gone (Bus { id: \"b-1\" }).");
        ASSERT_EQ(error_of(transfer_effect(r.f.docs, kT1, 0, kT2, std::nullopt, true)), "ok");
        const project::Project after = r.project();
        ASSERT_EQ(after.tracks[1].effects.size(), 1u);
        const project::EffectSpec& copy = after.tracks[1].effects[0];
        EXPECT_EQ(copy.id, "fx-1");
        ASSERT_TRUE(copy.plugin);
        // The key is made from the set-up's id and the effect's id in the new chain. Were the
        // source's key kept, both plug-ins would share one stored state.
        EXPECT_EQ(copy.plugin->state, "t-2.fx-1");
        EXPECT_EQ(after.tracks[0].effects[0].plugin->state, "t-1.fx-1") << "the source keeps its key";
        const auto stored = after.plugin_states.find("t-2.fx-1");
        const project::PluginStates remembered = r.f.slots.remembered();
        if (c.carried) {
            const std::vector<std::uint8_t> bytes(c.carried->begin(), c.carried->end());
            ASSERT_NE(stored, after.plugin_states.end());
            EXPECT_EQ(stored->second, bytes);
            // The settings must reach both the project's store, which is saved with the document,
            // and the slots' own memory under the same key.
            EXPECT_EQ(remembered.at("t-2.fx-1"), bytes);
        } else {
            EXPECT_EQ(stored, after.plugin_states.end());
            EXPECT_TRUE(remembered.empty());
        }
        // The store is no part of undo.
        ASSERT_TRUE(undo(r.f.docs));
        EXPECT_EQ(r.project().plugin_states.count("t-2.fx-1"), c.carried ? 1u : 0u);
        // After the undo the effect is gone from t-2 but its stored settings remain, so the
        // document still differs from the opened one. Without carried settings the undo takes
        // everything back and the mark is clear again.
        EXPECT_EQ(r.f.with([](OpenDocument& d) { return d.touched; }), c.carried.has_value())
            << "storing settings is a change no undo takes back";
    }
}

TEST(EffectTransfer, TheCopysKeyIsTheOneItWasGiven) {
    // Two plug-ins without keys in one edit: t-1's unkeyed effect is keyed first, the copy after
    // it; the settings go under the copy's own key.
    project::Project p = small_project();
    p.tracks[0].effects = {plugin_effect("fx-1", std::nullopt)};
    p.tracks[2].effects = {plugin_effect("fx-1", "t-3.fx-1")};
    p.plugin_states["t-3.fx-1"] = {'x'};
    Rig r(p);
    // The key is removed directly in the open document, so whatever opening did with it, the
    // transfer meets an effect without one.
    r.f.with([](OpenDocument& d) { d.project.tracks[0].effects[0].plugin->state.reset(); });
    ASSERT_EQ(error_of(transfer_effect(r.f.docs, TabChain{"t-3"}, 0, kT2, std::nullopt, true)), "ok");
    const project::Project after = r.project();
    // The transfer names only t-3 and t-2, yet t-1's effect gets its key in the same edit. Taking
    // the first newly assigned key for the copy would store the settings here instead of under
    // t-2.fx-1.
    EXPECT_EQ(after.tracks[0].effects[0].plugin->state, "t-1.fx-1");
    EXPECT_EQ(after.tracks[1].effects[0].plugin->state, "t-2.fx-1");
    EXPECT_EQ(after.plugin_states.count("t-1.fx-1"), 0u) << "the other plug-in gets no settings";
    EXPECT_EQ(after.plugin_states.at("t-2.fx-1"), std::vector<std::uint8_t>{'x'});
    EXPECT_EQ(r.f.slots.remembered().count("t-2.fx-1"), 1u);
}

// This form appears inside the refusal sentences, so its exact text matters. A backslash in an id
// is doubled, b\1 becoming b\\1, and the master prints its name alone because it has no id.
TEST(EffectTransfer, EveryKindOfReferenceHasItsDiagnosticForm) {
    struct Case {
        ChainRef ref;
        const char* form;
    };
    const Case cases[] = {
        {TabChain{"t-1"}, "Tab { id: \"t-1\" }"},     {AudioChain{"a-1"}, "Audio { id: \"a-1\" }"},
        {MidiChain{"m-1"}, "Midi { id: \"m-1\" }"},   {BusChain{"b\\1"}, "Bus { id: \"b\\\\1\" }"},
        {MasterChain{}, "Master"},
    };
    for (const Case& c : cases) EXPECT_EQ(chain_ref_debug(c.ref), c.form);
}

}  // namespace effect_transfer_test
