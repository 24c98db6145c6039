// The program's fourteen states as install_subsystems makes them: in the order of the program's
// table of states, so that they go in its reverse when the program ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeindex>
#include <vector>

#include "app/arguments.hpp"
#include "ask/ask_server.hpp"
#include "audio/audio_state.hpp"
#include "audio/recording_state.hpp"
#include "commands/library/tabarea_state.hpp"
#include "controllers/controllers_state.hpp"
#include "export/export_cancel.hpp"
#include "hub/hub_state.hpp"
#include "midi_input/midi_input_state.hpp"
#include "mixer_rig.hpp"
#include "ortle/document/docs.hpp"
#include "packs/pack_install.hpp"
#include "play_along/play_along.hpp"
#include "plugins/plugins_state.hpp"
#include "support/recovery.hpp"

namespace ortle::desktop::program_states_test {

TEST(ProgramStates, TheFourteenStatesAreMadeInTheOrderOfTheTable) {
    // The rig makes Audio before install_subsystems (on its simulated device), so Audio is left
    // out of the order checked; the program itself makes it right after OpenedFiles.
    testing::MixerRig rig;
    const std::vector<std::pair<std::type_index, std::string>> table{
        {typeid(OpenedFiles), "OpenedFiles"}, {typeid(Docs), "Docs"},
        {typeid(Recording), "Recording"},     {typeid(ExportCancel), "ExportCancel"},
        {typeid(Ask), "Ask"},                 {typeid(Plugins), "Plugins"},
        {typeid(Recovery), "Recovery"},       {typeid(Controllers), "Controllers"},
        {typeid(MidiInput), "MidiInput"},     {typeid(PlayAlong), "PlayAlong"},
        {typeid(Hub), "Hub"},                 {typeid(TabArea), "TabArea"},
        {typeid(Packs), "Packs"},
    };
    const std::vector<std::type_index> made = rig.app.states().types_in_order();
    std::vector<std::string> order;
    for (const std::type_index& type : made) {
        const auto it = std::find_if(table.begin(), table.end(), [&](const auto& row) { return row.first == type; });
        if (it != table.end()) order.push_back(it->second);
    }
    std::vector<std::string> expected;
    for (const auto& row : table) expected.push_back(row.second);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(made.front(), std::type_index(typeid(Audio)));
}

}  // namespace ortle::desktop::program_states_test
