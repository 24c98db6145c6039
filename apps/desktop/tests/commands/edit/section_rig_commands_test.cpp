// set_section_rig through the dispatcher with the recording audio side: each case checks the
// answer, the section's rigs, the history, the change id, the event, the joinable mark and the
// engine push; undo and redo restore the rig lists.
#include "commands/edit/section_rig_commands.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document_commands.hpp"
#include "document_fixture.hpp"
#include "effects/factory_rigs.hpp"

namespace section_rig_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

// Changed and Unchanged are both accepted calls: both push to the engine and clear the joinable
// mark, but just Changed adds an undo step, an event and a new change id. RefusedEarly must leave
// all of these alone.
enum class Did { Changed, Unchanged, RefusedEarly };

project::AudioTrack audio_track(std::string id, std::string name, project::EffectChain chain) {
    project::AudioTrack t;
    t.id = std::move(id);
    t.name = std::move(name);
    t.effects = std::move(chain);
    return t;
}

// small_project with two audio tracks and the sections Verse at 0 and Chorus at 16.
project::Project rig_project() {
    project::Project p = small_project();
    // a-1 and a-2 carry an effect with the same id, fx-1, so ids are not unique across tracks
    // here. a-3 has an empty chain, which the "has no rig yet" refusal needs.
    p.arrangement.audio_tracks = {
        audio_track("a-1", "Guitar", {effect("fx-1", "drive.overdrive", {{"gain", 10.0f}})}),
        audio_track("a-2", "Bass", {effect("fx-1", "dyn.compressor")}),
        audio_track("a-3", "Vocal", {}),
    };
    project::Section verse;
    verse.name = "Verse";
    project::Section chorus;
    chorus.name = "Chorus";
    chorus.space = 16;
    // The order matters: the checks below read the Verse as index 0 and the Chorus as index 1,
    // while the commands address them by start space, 0 and 16.
    p.arrangement.sections = {verse, chorus};
    return p;
}

// Returns a copy, so a project kept from before a command can be compared with the one after it.
project::Project now(DocumentFixture& f) { return f.with([](OpenDocument& d) { return d.project; }); }

// Keeps the list order, since a rig that moves within the list counts as a change. at() throws
// when the section is missing, so a lost section fails the test.
std::vector<std::string> rig_names(const project::Project& p, std::size_t section) {
    std::vector<std::string> out;
    for (const project::SectionRig& r : p.arrangement.sections.at(section).rigs) out.push_back(r.track + " " + r.name);
    return out;
}

// Which expectation is read depends on did: reply is compared for a refusal alone, chorus for an
// accepted call alone, so the other one stays empty.
struct Case {
    const char* name;
    std::vector<std::string> before;  // set_section_rig argument texts run first
    std::string args;
    Did did;
    std::string reply;  // the refusal, as JSON text
    std::vector<std::string> chorus;  // the Chorus's rigs after a success, "track name"
};

}  // namespace

TEST(SetSectionRig, AnswersRigsAndHistory) {
    // Setting a rig removes the track's old one and appends the new. With a-1 alone the list ends
    // up equal, hence Unchanged; with a-1, a-2 stored, the same call for a-1 gives a-2, a-1, hence
    // Changed. Sections are matched by exact start, so 16 finds the Chorus and 17 is refused.
    const std::vector<Case> cases = {
        {"current with a trimmed name", {}, R"({"space":16,"track":"a-1","rig":{"type":"current","name":"  Dirty "}})",
         Did::Changed, "", {"a-1 Dirty"}},
        {"the factory name in its own case", {}, R"({"space":16,"track":"a-2","rig":{"type":"preset","name":"bass di"}})",
         Did::Changed, "", {"a-2 Bass DI"}},
        {"the same rig again changes nothing",
         {R"({"space":16,"track":"a-1","rig":{"type":"current","name":"Dirty"}})"},
         R"({"space":16,"track":"a-1","rig":{"type":"current","name":"Dirty"}})", Did::Unchanged, "", {"a-1 Dirty"}},
        {"a replaced rig moves behind another track's",
         {R"({"space":16,"track":"a-1","rig":{"type":"current","name":"Dirty"}})",
          R"({"space":16,"track":"a-2","rig":{"type":"preset","name":"Bass drive"}})"},
         R"({"space":16,"track":"a-1","rig":{"type":"current","name":"Dirty"}})", Did::Changed, "",
         {"a-2 Bass drive", "a-1 Dirty"}},
        {"null takes the rig off", {R"({"space":16,"track":"a-1","rig":{"type":"current"}})"},
         R"({"space":16,"track":"a-1","rig":null})", Did::Changed, "", {}},
        {"absent rig on a section without one", {}, R"({"space":16,"track":"a-1"})", Did::Unchanged, "", {}},
        {"a tab track's id", {}, R"({"space":16,"track":"t-1","rig":null})", Did::RefusedEarly,
         R"("No audio track t-1.")", {}},
        {"inside a section", {}, R"({"space":17,"track":"a-1","rig":null})", Did::RefusedEarly,
         R"("There is no section there.")", {}},
        {"an empty chain", {}, R"({"space":16,"track":"a-3","rig":{"type":"current"}})", Did::RefusedEarly,
         R"("Vocal has no rig yet: add pedals in Devices, or pick one of the rigs.")", {}},
        {"an unknown rig", {}, R"({"space":0,"track":"a-1","rig":{"type":"preset","name":"Metal"}})", Did::RefusedEarly,
         R"("There is no rig called Metal.")", {}},
        {"a rig that is no object", {}, R"({"space":0,"track":"a-1","rig":"current"})", Did::RefusedEarly,
         R"("invalid args `rig` for command `set_section_rig`: invalid type: string \"current\", expected internally tagged enum RigIn")",
         {}},
    };
    for (const Case& c : cases) {
        // A new document for each case keeps undo steps, events and pushes of one case out of the
        // next.
        DocumentFixture f;
        DocumentCommands cmd(f);
        f.open(small_song(), rig_project());
        for (const std::string& b : c.before) ASSERT_TRUE(cmd.call("set_section_rig", b).ok) << c.name;
        // Must follow the preparing calls, because a successful set_section_rig clears the mark
        // and the check below would then prove nothing.
        f.with([](OpenDocument& d) { d.joinable = true; });
        // The baselines are read after the preparing calls, so the differences below belong to the
        // one call under test.
        const Counts before = counts(f);
        const std::size_t events = changed_events(f);
        const std::uint64_t pushes = f.docs.engine().pushes();
        const project::Project old = now(f);

        const Outcome out = cmd.call("set_section_rig", c.args);
        EXPECT_EQ(out.ok, c.did != Did::RefusedEarly) << c.name << ": " << out.json;
        if (c.did == Did::RefusedEarly) {
            EXPECT_EQ(out.json, c.reply) << c.name;
        }
        const Counts after = counts(f);
        const bool changed = c.did == Did::Changed;
        EXPECT_EQ(after.undo, before.undo + (changed ? 1 : 0)) << c.name;
        // Comparing the inequality with a bool checks both directions: the id must move on a
        // change and must stay put otherwise.
        EXPECT_EQ(after.change != before.change, changed) << c.name;
        EXPECT_EQ(after.stamp != before.stamp, changed) << c.name;
        EXPECT_EQ(changed_events(f), events + (changed ? 1 : 0)) << c.name;
        EXPECT_EQ(f.docs.engine().pushes(), pushes + (c.did == Did::RefusedEarly ? 0 : 1))
            << c.name << ": pushed even when nothing changed";
        EXPECT_EQ(after.joinable, c.did == Did::RefusedEarly) << c.name << ": the step clears the mark";
        if (c.did == Did::RefusedEarly) {
            // The whole project is compared, so a refusal that altered a track or another section
            // would show up too.
            EXPECT_EQ(now(f), old) << c.name;
            continue;
        }
        EXPECT_EQ(rig_names(now(f), 1), c.chorus) << c.name;
        // The accepted cases all address space 16, so a rig on the Verse would mean that the wrong
        // section was written.
        EXPECT_TRUE(now(f).arrangement.sections[0].rigs.empty()) << c.name;
        // An unchanged call added no step, so an undo here would take back one of the preparing
        // calls instead.
        if (!changed) continue;
        ASSERT_TRUE(cmd.call("undo").ok) << c.name;
        // old already holds the rigs of the preparing calls. When null takes a rig off, for
        // example, undo has to bring that rig back and not just leave an empty list.
        EXPECT_EQ(now(f).arrangement.sections, old.arrangement.sections) << c.name << ": undo restores the rigs";
        ASSERT_TRUE(cmd.call("redo").ok) << c.name;
        EXPECT_EQ(rig_names(now(f), 1), c.chorus) << c.name << ": redo brings them back";
    }
}

TEST(SetSectionRig, TheRigIsACopyOfTheChainOrTheFactoryRig) {
    DocumentFixture f;
    DocumentCommands cmd(f);
    f.open(small_song(), rig_project());
    // No name is given, so the rig is stored under the default name "Rig" checked below.
    ASSERT_TRUE(cmd.call("set_section_rig", R"({"space":0,"track":"a-1","rig":{"type":"current"}})").ok);
    // The lookup still finds "High gain" despite the leading space, the capitals and the extra
    // word. The name is kept as typed here, whereas "bass di" in the table above is stored with
    // the factory spelling "Bass DI".
    ASSERT_TRUE(cmd.call("set_section_rig", R"({"space":16,"track":"a-1","rig":{"type":"preset","name":" HIGH GAIN guitar"}})").ok);
    const project::Project p = now(f);
    ASSERT_EQ(p.arrangement.sections[0].rigs.size(), 1u);
    EXPECT_EQ(p.arrangement.sections[0].rigs[0].name, "Rig");
    // Full equality, ids included: the section's rig is an exact copy of the track's chain.
    EXPECT_EQ(p.arrangement.sections[0].rigs[0].effects, p.arrangement.audio_tracks[0].effects);
    ASSERT_EQ(p.arrangement.sections[1].rigs.size(), 1u);
    EXPECT_EQ(p.arrangement.sections[1].rigs[0].name, " HIGH GAIN guitar") << "stored as passed";
    const project::EffectChain high_gain = *factory_rig("High gain");
    ASSERT_EQ(p.arrangement.sections[1].rigs[0].effects.size(), high_gain.size());
    // For a factory rig just kind and params are compared, effect by effect in order; ids are left
    // out of the comparison.
    for (std::size_t i = 0; i < high_gain.size(); ++i) {
        EXPECT_EQ(p.arrangement.sections[1].rigs[0].effects[i].kind, high_gain[i].kind);
        EXPECT_EQ(p.arrangement.sections[1].rigs[0].effects[i].params, high_gain[i].params);
    }
}

TEST(SetSectionRig, NoSongOpen) {
    // f.open is not called, so the refusal must come before the track or the section is looked up.
    DocumentFixture f;
    DocumentCommands cmd(f);
    const Outcome out = cmd.call("set_section_rig", R"({"space":0,"track":"a-1","rig":null})");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.json, R"("No song is open.")");
}

}  // namespace section_rig_commands_test
