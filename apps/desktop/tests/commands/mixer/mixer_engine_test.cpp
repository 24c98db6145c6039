// The mixer commands reaching a real Audio state (on the fake engine of the simulated device's
// tests): a bus added and sent to hardware pair 1 is on pair 1 in the bus graph the engine gets.
#include <gtest/gtest.h>

#include "app/document_names.hpp"
#include "commands/mixer/mixer_commands.hpp"
#include "document_commands.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/crash_context.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"

namespace ortle::desktop::mixer_engine_test {
namespace {

TEST(MixerEngine, ABusSentToHardwarePairOneIsOnPairOneInTheEnginesGraph) {
    testing::FakeAudio fake;
    audio::testing::FakeEngine& engine = testing::run_fake_engine(*fake.opener, fake.audio);
    NoEnginePluginSlots slots;
    NoCrashContext crash;
    Docs docs(DocumentEngine::Parts{fake.audio, slots, crash, {}, fake.temp.path / "unsaved"});
    install_document(docs, new_document_state(core::edit_session_from_song(testing::small_song()), {}, {},
                                              testing::small_project()),
                     {});
    ASSERT_TRUE(add_bus(docs, "Phones", project::BusKind::Cue));
    (void)engine.take_commands();
    ASSERT_TRUE(update_bus(docs, "b-1", project::BusPatch{.output = std::string("hw:1")}));
    std::shared_ptr<const audio::BusGraph> graph;
    for (audio::EngineCommand& c : engine.take_commands())
        if (auto* set = std::get_if<audio::cmd::SetBuses>(&c.payload)) graph = set->buses;
    ASSERT_TRUE(graph) << "the push sends the bus graph";
    ASSERT_EQ(graph->buses.size(), 1u);
    EXPECT_EQ(graph->buses[0].hardware_output, std::optional<std::uint16_t>(1));
}

}  // namespace
}  // namespace ortle::desktop::mixer_engine_test
