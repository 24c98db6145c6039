// Random runs of the eight mixer commands, good and bad arguments mixed: a refusal leaves the
// project, the history, the change id and the stamp as they were and sends nothing; an undo
// after each success brings back the project before it (and a redo the one after); the history
// never holds more than 50 steps.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document_commands.hpp"
#include "document_fixture.hpp"

namespace mixer_property_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

// Returns a copy of the open project, so a reading taken before a command can still be compared
// after the command has changed the document.
project::Project project_now(DocumentFixture& f) { return f.with([](OpenDocument& d) { return d.project; }); }

// Both ends of the distribution are inclusive, hence size() - 1. The list must hold at least one
// entry: for an empty one the unsigned subtraction would wrap round to a huge index.
std::string pick(std::mt19937& rng, const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

// One call: the command and its arguments, drawn from ids that exist, ids that do not, and
// values the commands refuse.
std::pair<std::string, std::string> draw(std::mt19937& rng) {
    // Entries of buses, tracks and channels are bare ids that the cases below put in quotes.
    // Outputs, names, effects and mixes are finished pieces of JSON with their own quotes, so
    // null, a string and an object can all be spliced in the same way.
    const std::vector<std::string> buses{"b-1", "b-2", "b-3", "b-9", "t-1"};
    const std::vector<std::string> tracks{"a-1", "a-2", "a-5", "b-1"};
    const std::vector<std::string> outputs{"null", R"("b-1")", R"("b-2")", R"("hw:1")", R"("hw:8")", R"("x")"};
    const std::vector<std::string> names{R"("")", R"("  ")", R"(" Drums ")", R"("Keys")"};
    const std::vector<std::string> channels{"t-1", "t-2", "a-1", "b-1", "b-2", "nope"};
    const std::vector<std::string> effects{R"([])", R"([{"id":"fx-1","kind":"dyn.compressor"}])", R"([{"kind":"nope"}])",
                                           R"([{"kind":"eq.parametric"},{"kind":"eq.parametric"}])"};
    // The third entry is wrong twice over: it is an array where the others are objects or null,
    // and 1e39 is beyond the range of a float, which ends near 3.4e38.
    const std::vector<std::string> mixes{"null", R"({"gainDb":-3})", R"([1e39])", R"({"pan":0.5,"mute":true})"};
    switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
        case 0: return {"add_bus", R"({"name":)" + pick(rng, names) + R"(,"kind":")" + pick(rng, {"group", "return", "cue"}) + "\"}"};
        case 1: return {"remove_bus", R"({"id":")" + pick(rng, buses) + "\"}"};
        case 2:
            // The patch carries all four fields at once, so a bad value usually arrives beside
            // good ones. The refusal check in the test then also proves that none of the good ones
            // was applied.
            return {"update_bus", R"({"id":")" + pick(rng, buses) + R"(","patch":{"name":)" + pick(rng, names) +
                                      R"(,"output":)" + pick(rng, outputs) + R"(,"mix":)" + pick(rng, mixes) +
                                      R"(,"effects":)" + pick(rng, effects) + "}}"};
        case 3:
            return {"add_audio_track",
                    R"({"name":)" + pick(rng, names) + R"(,"linkedTrack":)" + pick(rng, {"null", R"("t-1")", R"("t-9")"}) + "}"};
        case 4: return {"remove_audio_track", R"({"id":")" + pick(rng, tracks) + "\"}"};
        case 5:
            return {"update_audio_track", R"({"id":")" + pick(rng, tracks) + R"(","patch":{"name":)" + pick(rng, names) +
                                              R"(,"linkedTrack":)" + pick(rng, {"null", R"("t-2")"}) + R"(,"mix":)" +
                                              pick(rng, mixes) + R"(,"effects":)" + pick(rng, effects) + "}}"};
        case 6:
            // The track here is a bare number, a position in the list of tab tracks, while
            // set_instrument_input below takes a quoted id such as t-1.
            return {"set_track_setup", R"({"track":)" + pick(rng, {"0", "1", "2", "7"}) + R"(,"setup":{"name":)" +
                                           pick(rng, names) + R"(,"capo":)" + pick(rng, {"null", "0", "5", "24", "25"}) +
                                           R"(,"source":)" +
                                           pick(rng, {"null", R"({"type":"builtIn"})",
                                                      R"({"type":"plugin","plugin":{"format":"vst3","path":"/p","cid":"c","name":"S","vendor":"V"}})"}) +
                                           "}}"};
        default:
            // About three draws in ten give a null source. The quotes are added only on the other
            // branch, since a quoted null would be a channel id.
            return {"set_instrument_input", R"({"track":")" + pick(rng, {"t-1", "t-2", "t-3", "a-1"}) + R"(","source":)" +
                                                (std::bernoulli_distribution(0.3)(rng) ? std::string("null")
                                                                                        : "\"" + pick(rng, channels) + "\"") +
                                                "}"};
    }
}

}  // namespace

// Each step goes one of three ways: refused, accepted without a change, or changed. A changed step
// is undone and redone, so the project keeps the change and the next step starts from it; the
// states therefore grow more varied as the run goes on.
TEST(MixerProperty, RefusalsChangeNothingAndUndoRestores) {
    DocumentFixture f;
    DocumentCommands cmd(f);
    f.open(small_song(), small_project());
    // The fixed seed makes a failing step come up again on the next run of the same build. Another
    // standard library or compiler may draw a different sequence, because distributions and the
    // order of the picks within one expression are not fixed by the language.
    std::mt19937 rng(66);
    std::size_t refused = 0, changed = 0;
    for (int step = 0; step < 400; ++step) {
        const auto [name, args] = draw(rng);
        const std::string what = name + " " + args;
        // All readings must be taken before the call, as they are what a refusal is measured
        // against. They are taken afresh in each step, so the pushes and events of the last step's
        // undo and redo don't count here.
        const project::Project before = project_now(f);
        const Counts counted = counts(f);
        const std::size_t events = changed_events(f);
        const std::uint64_t pushes = f.docs.engine().pushes();
        const Outcome out = cmd.call(name, args);
        const Counts after = counts(f);
        ASSERT_LE(after.undo, 50u) << what;
        if (!out.ok) {
            ++refused;
            // These are ASSERTs because later steps build on this state: after one broken step,
            // further failures would say nothing new.
            ASSERT_EQ(project_now(f), before) << what << ": " << out.json;
            ASSERT_EQ(after.undo, counted.undo) << what;
            ASSERT_EQ(after.redo, counted.redo) << what;
            ASSERT_EQ(after.change, counted.change) << what;
            ASSERT_EQ(after.stamp, counted.stamp) << what;
            ASSERT_EQ(changed_events(f), events) << what;
            ASSERT_EQ(f.docs.engine().pushes(), pushes) << what;
            continue;
        }
        // An accepted call pushes to the engine exactly once, even when it turns out to change
        // nothing. The change id tells the two apart: if it stayed the same there must be no
        // event, and the undo check is skipped because it is meant for calls that changed
        // something.
        ASSERT_EQ(f.docs.engine().pushes(), pushes + 1) << what;
        if (after.change == counted.change) {
            ASSERT_EQ(changed_events(f), events) << what;
            continue;
        }
        ++changed;
        ASSERT_EQ(changed_events(f), events + 1) << what;
        const project::Project changed_project = project_now(f);
        ASSERT_TRUE(cmd.call("undo").ok) << what;
        ASSERT_EQ(project_now(f), before) << what << ": the undo restores the project";
        ASSERT_TRUE(cmd.call("redo").ok) << what;
        ASSERT_EQ(project_now(f), changed_project) << what << ": the redo brings the change back";
    }
    // Guards against a run that passes because nearly every draw went the same way: of the 400
    // steps, more than 40 must be refused and more than 40 must change the project. Accepted calls
    // without a change count towards neither.
    EXPECT_GT(refused, 40u);
    EXPECT_GT(changed, 40u);
}

}  // namespace mixer_property_test
