// The controller commands through the dispatcher: replies, refusals, the file, the ports and
// start-up.

#include <gtest/gtest.h>

#include <fstream>

#include "controller_rig.hpp"
#include "controllers/controller_commands.hpp"
#include "file_bytes.hpp"

namespace ortle::desktop::controller_commands_test {
namespace {

using testing::ControllerRig;

Outcome ok(std::string json) { return {true, std::move(json)}; }
// The refusal is a JSON string, so quotes inside the sentence, as around a port's name, are
// expected in their escaped form.
Outcome refused(const std::string& sentence) { return {false, json::write_compact(sentence)}; }

std::string file_text(ControllerRig& rig) {
    auto bytes = base::testing::read_file_bytes(rig.folder.path / "data" / "controllers.json");
    return std::string(bytes.begin(), bytes.end());
}

// A non-null stop in the core is taken as the sign that input is on. It is read under the lock,
// which is held until the comparison is done.
bool input_on(ControllerRig& rig) {
    auto lock = rig.controllers.lock();
    return rig.controllers.core().stop != nullptr;
}

TEST(ControllerCommands, BindAnswersAndSavesTheMap) {
    ControllerRig rig;
    EXPECT_EQ(rig.call("controller_map"), ok(R"({"port":null,"bindings":[]})"));
    EXPECT_EQ(rig.call("controller_bind", R"({"target":{"type":"volume","track":"t-1"},"control":{"type":"cc","channel":0,"number":7}})"),
              ok(R"({"port":null,"bindings":[{"control":{"type":"cc","channel":0,"number":7},"target":{"type":"volume","track":"t-1"}}]})"));
    EXPECT_EQ(file_text(rig), controller_file_text(controller_map_body(rig.controllers)));
    // Unbinding a target that has no binding changes nothing, and still saves.
    std::filesystem::remove(rig.folder.path / "data" / "controllers.json");
    EXPECT_EQ(rig.call("controller_bind", R"({"target":{"type":"stop"},"control":null})"),
              ok(R"({"port":null,"bindings":[{"control":{"type":"cc","channel":0,"number":7},"target":{"type":"volume","track":"t-1"}}]})"));
    // The file was deleted before the command, so finding it again proves a fresh save.
    EXPECT_EQ(file_text(rig), controller_file_text(controller_map_body(rig.controllers)));
    // Leaving control out works like null and unbinds the target, whereas the target itself may
    // not be left out.
    EXPECT_EQ(rig.call("controller_bind", R"({"target":{"type":"volume","track":"t-1"}})"),
              ok(R"({"port":null,"bindings":[]})"));
    // Malformed arguments are refused before the body runs.
    const Outcome bad = rig.call("controller_bind", R"({"target":{"type":"play"},"control":{"type":"cc","channel":1.0,"number":7}})");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.json.find("expected u8"), std::string::npos) << bad.json;
    EXPECT_FALSE(rig.call("controller_bind", R"({"control":null})").ok);
}

TEST(ControllerCommands, LearningNeedsAnInputAndOutlivesPortChanges) {
    ControllerRig rig;
    EXPECT_EQ(rig.call("controller_learn", R"({"target":{"type":"play"}})"),
              refused("Choose the controller's MIDI input first."));
    // A null target is accepted even with no input chosen; asking to learn a target is what needs
    // one.
    EXPECT_EQ(rig.call("controller_learn", R"({"target":null})"), ok("null"));
    EXPECT_EQ(rig.call("controller_set_port", R"({"port":"Pads"})"), ok(R"({"port":"Pads","bindings":[]})"));
    EXPECT_EQ(rig.call("controller_learn", R"({"target":{"type":"rigBlock","block":2}})"), ok("null"));
    EXPECT_TRUE(rig.call("controller_set_port", R"({"port":"Faders"})").ok);
    // The core is read under its lock. The lock is declared after the rig, so it is released
    // before the rig is destroyed, and no command is called while it is held.
    auto lock = rig.controllers.lock();
    EXPECT_EQ(rig.controllers.core().learn, std::optional<Target>(RigBlockTarget{2}));
}

TEST(ControllerCommands, PortChanges) {
    ControllerRig rig;
    // Every input for "*", in the layer's order.
    EXPECT_EQ(rig.call("controller_set_port", R"({"port":"*"})"), ok(R"({"port":"*","bindings":[]})"));
    EXPECT_EQ(rig.ports->open_inputs(), 2u);
    EXPECT_NE(file_text(rig).find("\"port\": \"*\""), std::string::npos);
    // A port that opens nothing keeps the old inputs, thread, port and file.
    const std::string before = file_text(rig);
    EXPECT_EQ(rig.call("controller_set_port", R"({"port":"Drums"})"),
              refused("MIDI input \"Drums\" isn't connected. Available: Pads, Faders."));
    EXPECT_EQ(rig.ports->open_inputs(), 2u);
    EXPECT_TRUE(input_on(rig));
    EXPECT_EQ(file_text(rig), before);
    EXPECT_EQ(rig.call("controller_map"), ok(R"({"port":"*","bindings":[]})"));
    // Null turns input off and stores a null port.
    EXPECT_EQ(rig.call("controller_set_port", R"({"port":null})"), ok(R"({"port":null,"bindings":[]})"));
    EXPECT_EQ(rig.ports->open_inputs(), 0u);
    EXPECT_FALSE(input_on(rig));
}

TEST(ControllerCommands, EveryInputOfALayerWithoutInputsStillTurnsInputOn) {
    ControllerRig rig;
    auto none = std::make_shared<audio::testing::FakeMidiPorts>(audio::testing::FakeMidiPortsSpec{});
    // A second Controllers on a layer with no inputs, apart from the rig's own; the app is
    // borrowed from the rig.
    Controllers controllers(none, std::nullopt);
    ASSERT_TRUE(connect_controller_port(rig.fake.app(), controllers, std::string("*")));
    // Learning is refused while no port is chosen, so its success here shows that "*" counts as
    // input being on even with nothing to open.
    EXPECT_TRUE(controller_learn_body(controllers, Target{PlayTarget{}}));
    EXPECT_FALSE(connect_controller_port(rig.fake.app(), controllers, std::string("")));
    controllers.stop_threads();
}

TEST(ControllerCommands, AFailedPortChangeKeepsTheOldControllerWorking) {
    ControllerRig rig;
    // The control carries both number 1 and key 40. The press below uses 40, so for a note the key
    // is what counts and the extra number is let through.
    ASSERT_TRUE(rig.call("controller_bind", R"({"target":{"type":"metronome"},"control":{"type":"note","channel":0,"number":1,"key":40}})").ok);
    ASSERT_TRUE(rig.call("controller_set_port", R"({"port":"Pads"})").ok);
    EXPECT_FALSE(rig.call("controller_set_port", R"({"port":"nothing"})").ok);
    const std::uint8_t press[] = {0x90, 40, 100};
    ASSERT_TRUE(rig.ports->deliver_to("Pads", press));
    bool moved = false;
    // The event may come after the delivery has returned, so the test polls for it, at most 1000
    // times with 10 ms between, about ten seconds, and stops at the first one.
    for (int i = 0; i < 1000 && !moved; ++i) {
        moved = !rig.fake.events.named("controller-moved").empty();
        if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(moved);
    // One press gives exactly one command. Nothing waits here, so the check relies on the command
    // having been sent by the time the event is seen.
    EXPECT_EQ(rig.engine.take_command_names(), (std::vector<std::string>{"SetTransport"}));
}

TEST(ControllerCommands, FocusDevice) {
    ControllerRig rig;
    EXPECT_EQ(rig.call("controller_focus_device", R"({"track":"t-1","effect":"fx-1"})"), ok("null"));
    EXPECT_EQ(focused_device(rig.focused), (std::optional<std::pair<std::string, std::string>>{{"t-1", "fx-1"}}));
    // A null effect clears the focus even though a track is still named.
    EXPECT_EQ(rig.call("controller_focus_device", R"({"track":"t-1","effect":null})"), ok("null"));
    EXPECT_FALSE(focused_device(rig.focused));
}

TEST(ControllerCommands, StartUpReadsTheFileAndOpensItsPort) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        ControllerMap expected;
        std::size_t inputs;
    };
    ControllerMap saved;
    saved.port = "Faders";
    saved.bindings = {{CcControl{0, 1}, StopTarget{}}};
    // A file that fails in one place is dropped whole: the unknown target also costs the port, so
    // Pads is not opened and the map is empty. A missing device is different: Drums stays in the
    // map as the chosen port while no input opens. A file without bindings reads as an empty list.
    const Case cases[] = {
        {"a saved map", controller_file_text(saved), saved, 1},
        {"no file", std::nullopt, ControllerMap{}, 0},
        {"a byte order mark", "\xEF\xBB\xBF" + controller_file_text(saved), ControllerMap{}, 0},
        {"text after the value", controller_file_text(saved) + " x", ControllerMap{}, 0},
        {"one unknown target", R"({"port":"Pads","bindings":[{"control":{"type":"cc","channel":0,"number":1},"target":{"type":"nope"}}]})",
         ControllerMap{}, 0},
        {"a port that is not there", R"({"port":"Drums"})", ControllerMap{std::string("Drums"), {}}, 0},
    };
    for (const Case& c : cases) {
        ControllerRig rig;
        const auto path = rig.folder.path / "data" / "controllers.json";
        if (c.file) {
            std::filesystem::create_directories(path.parent_path());
            // The stream is a temporary, so the file is written and closed at the end of this
            // statement, before start-up reads it. Binary mode keeps the bytes exact for the
            // comparison at the end.
            std::ofstream(path, std::ios::binary) << *c.file;
        }
        init_controllers(rig.fake.app(), rig.controllers);
        EXPECT_EQ(controller_map_body(rig.controllers), c.expected) << c.name;
        EXPECT_EQ(rig.ports->open_inputs(), c.inputs) << c.name;
        // This holds for rejected files too: start-up falls back to the empty map without writing
        // it over what is on disk.
        if (c.file) {
            EXPECT_EQ(file_text(rig), *c.file) << c.name << ": the file is left as it was";
        }
    }
}

}  // namespace
}  // namespace ortle::desktop::controller_commands_test
