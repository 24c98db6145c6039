/*
 * Feeds request lines to answer_line and compares most replies with their exact compact JSON text.
 * Each test builds its own Host, whose plug-in cell and shared record outlive the single request,
 * so a test's requests form a sequence in which a load, a set or a quit shapes the later answers.
 * The plug-in comes either from a load request or from hold, which places a RecordingPlugin in the
 * cell so that the test can read the calls and arguments that reached it. The last test breaks the
 * cell on purpose and runs in a child process, because the host is expected to exit.
 */
#include "server/requests.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/plughost/protocol/build_identity.hpp"
#include "plugin/fake_plugin.hpp"
#include "recording_plugin.hpp"

namespace ortle::plughost {
namespace {

using testing::RecordingPlugin;

// The state answer_line works on, kept across asks: cell owns the loaded plug-in, shared carries
// the flags and times that the test operations change.
struct Host {
    PluginCell cell;
    HostShared shared;
    // Replies compare as text because the writer gives one compact form with the members in sorted
    // order: "build" stands before "ok", and "ok" before "window".
    std::string ask(std::string_view line) { return json::write_compact(answer_line(line, 2, 64, cell, shared)); }
    // Puts a recording plug-in into the cell without a load request. The cell owns it, so the
    // returned reference is good only until a load replaces the plug-in or the Host ends.
    RecordingPlugin& hold(json::Value params = json::Array{}) {
        auto plugin = std::make_unique<RecordingPlugin>(std::move(params));
        // Taken before the move, since the unique_ptr is null afterwards.
        RecordingPlugin& kept = *plugin;
        *cell.lock() = std::move(plugin);
        return kept;
    }
};

// The rows of the table share one Host and run from top to bottom, so a row's expected reply
// depends on the rows before it. Adding or moving a load, set or setState row can change the
// answers further down.
TEST(HandleRequest, TheHostsOwnAnswers) {
    Host host;
    struct Case {
        std::string request;
        std::string reply;
    };
    // Asked of the program rather than written out, so the hello row holds for whatever identity
    // is linked in.
    const std::string build = std::string(build_identity());
    // The state runs through the rows. The load with a latency of 1048577, one above the limit, is
    // refused and the earlier plug-in stays; set then makes the gain 0.25 and setState makes it 2,
    // which the setState without a state leaves alone. The vst2 load without a path keeps that
    // plug-in too, while the vst3 load of a missing file empties the cell, so the next params
    // finds nothing. Columns in the parse errors count from 1: the stray x follows 14 characters
    // and a space, hence column 16.
    const Case cases[] = {
        {R"({"op":"hello"})", R"({"build":")" + build + R"(","ok":true})"},
        {R"({"op":"nope"})", R"({"error":"Unknown request \"nope\".","ok":false})"},
        {R"({"op":"Hello"})", R"({"error":"Unknown request \"Hello\".","ok":false})"},
        {R"({"kind":"fake"})", R"({"error":"Unknown request \"\".","ok":false})"},
        {R"({"op":7})", R"({"error":"Unknown request \"\".","ok":false})"},
        {R"({"op":"a\"b"})", R"({"error":"Unknown request \"a\\\"b\".","ok":false})"},
        {R"([1,2])", R"({"error":"Unknown request \"\".","ok":false})"},
        {R"("hello")", R"({"error":"Unknown request \"\".","ok":false})"},
        {"{", R"({"error":"bad request: EOF while parsing an object at line 1 column 1","ok":false})"},
        {R"({"op":"hello"} x)", R"({"error":"bad request: trailing characters at line 1 column 16","ok":false})"},
        {R"({"op":"params"})", R"({"error":"Nothing is loaded.","ok":false})"},
        {R"({"op":"getState"})", R"({"error":"Nothing is loaded.","ok":false})"},
        {R"({"op":"closeEditor"})", R"({"error":"Nothing is loaded.","ok":false})"},
        {R"({"op":"editorWindow"})", R"({"ok":true,"window":0})"},
        {R"({"op":"load","kind":"VST3","path":"/x"})", R"({"error":"Can't load \"VST3\".","ok":false})"},
        {R"({"op":"load"})", R"({"error":"Can't load \"\".","ok":false})"},
        {R"({"op":"load","kind":3})", R"({"error":"Can't load \"\".","ok":false})"},
        {R"({"op":"load","kind":"vst2"})", R"({"error":"No path.","ok":false})"},
        {R"({"op":"load","kind":"clap","path":7})", R"({"error":"No path.","ok":false})"},
        {R"({"op":"listClasses"})", R"({"error":"No path.","ok":false})"},
        {R"({"op":"listClasses","path":"/x.lv2"})",
         R"({"error":"Could not read /x.lv2/manifest.ttl: No such file or directory","ok":false})"},
        {R"({"op":"listClasses","path":"/x.txt.so"})", R"({"classes":[],"ok":true})"},
        {R"({"op":"load","kind":"fake"})", R"({"latency":0,"name":"Fake gain","ok":true})"},
        {R"({"op":"load","kind":"fake","gain":0.5,"latency":64})", R"({"latency":64,"name":"Fake gain","ok":true})"},
        {R"({"op":"load","kind":"fake","latency":1048577})",
         R"({"error":"The test plugin's latency can be at most 1048576 samples.","ok":false})"},
        {R"({"op":"set","param":"gain","value":0.25})", R"({"ok":true,"param":null})"},
        {R"({"op":"getState"})", R"({"ok":true,"state":{"gain":0.25}})"},
        {R"({"op":"set","param":"1","value":0.25})", R"({"error":"No parameter 1.","ok":false})"},
        {R"({"op":"setState","state":{"gain":2}})", R"({"ok":true})"},
        {R"({"op":"setState"})", R"({"error":"Bad state.","ok":false})"},
        {R"({"op":"getState"})", R"({"ok":true,"state":{"gain":2.0}})"},
        {R"({"op":"params"})", R"({"ok":true,"params":[]})"},
        {R"({"op":"meters"})", R"({"meters":[],"ok":true})"},
        {R"({"op":"presets"})", R"({"ok":true,"presets":[]})"},
        {R"({"op":"loadPreset","id":"x"})", R"({"error":"This plugin has no presets.","ok":false})"},
        {R"({"op":"openEditor"})", R"({"error":"This plugin has no window.","ok":false})"},
        {R"({"op":"editorOpen"})", R"({"ok":true,"open":false})"},
        {R"({"op":"closeEditor"})", R"({"ok":true})"},
        // A real format's failing load leaves nothing loaded; a refused one keeps the plug-in.
        {R"({"op":"load","kind":"vst2"})", R"({"error":"No path.","ok":false})"},
        {R"({"op":"getState"})", R"({"ok":true,"state":{"gain":2.0}})"},
        {R"({"op":"load","kind":"vst3","path":"/nowhere.vst3"})",
         R"({"error":"Could not load /nowhere.vst3: /nowhere.vst3: cannot open shared object file: No such file or directory","ok":false})"},
        {R"({"op":"params"})", R"({"error":"Nothing is loaded.","ok":false})"},
        {R"({"op":"load","kind":"lv2","path":"/b.lv2"})",
         R"({"error":"Could not read /b.lv2/manifest.ttl: No such file or directory","ok":false})"},
        {R"({"op":"load","kind":"vst2","path":"/p.so"})", R"({"error":"/p.so is not a VST2 plugin.","ok":false})"},
        {R"({"op":"load","kind":"clap","path":"/p.clap"})", R"x({"error":"Could not load /p.clap: Invalid plugin descriptor path: /p.clap (No such file or directory)","ok":false})x"},
        {R"({"op":"cwd","x":1})", R"({"cwd":")" + std::filesystem::current_path().string() + R"(","ok":true})"},
    };
    // The request is printed on a mismatch because it is the only thing that tells the rows apart;
    // the loop goes on, so one wrong reply can make later rows fail as well.
    for (const Case& c : cases) EXPECT_EQ(host.ask(c.request), c.reply) << c.request;
}

// An LV2 load answers with the plug-in's name, latency and parameters, and the loaded plug-in
// then answers the parameter requests.
TEST(HandleRequest, LoadsAnLv2Plugin) {
    // The test reads an installed plug-in, so it is skipped on a machine without that bundle.
    if (!std::filesystem::is_regular_file("/usr/lib/lv2/nodelay.lv2/manifest.ttl")) GTEST_SKIP() << "no nodelay";
    Host host;
    const json::Value reply = *json::parse_text(host.ask(
        R"({"op":"load","kind":"lv2","path":"/usr/lib/lv2/nodelay.lv2","class":"http://gareus.org/oss/lv2/nodelay#micro","sampleRate":44100})"));
    EXPECT_EQ(*reply.get("ok"), json::Value(true));
    EXPECT_EQ(*reply.get("name"), json::Value("Micro Delay Line"));
    EXPECT_EQ(*reply.get("latency"), json::Value(0));
    const json::Array& params = *reply.get("params")->as_array();
    // Asserted, not just expected, because the next check reads params[0].
    ASSERT_EQ(params.size(), 1u);  // the delay; the latency port is no entry
    // Values are normalised, not in frames: 0.5 reads as 0 frames and 1.0 as 9600 frames, which
    // fits a span from -9600 to 9600 and the 19200 steps.
    EXPECT_EQ(json::write_compact(params[0]),
              R"({"default":0.5,"display":"0 frames","id":0,"output":false,"steps":19200,"title":"Delay Time","units":"frames","value":0.5})");
    // Set by its port symbol, the parameter's entry comes back read from the plug-in.
    EXPECT_EQ(host.ask(R"({"op":"set","param":"delay","value":1})"),
              R"({"ok":true,"param":{"default":0.5,"display":"9600 frames","id":0,"output":false,"steps":19200,"title":"Delay Time","units":"frames","value":1.0}})");
    // The latency port can't be reached by its symbol either, just as it is missing from the
    // parameter list.
    EXPECT_EQ(host.ask(R"({"op":"set","param":"latency","value":1})"), R"({"error":"No parameter latency.","ok":false})");
    EXPECT_EQ(host.ask(R"({"op":"meters"})"), R"({"meters":[],"ok":true})");
    // The bundle is readable but lacks the class. The load still gives up the plug-in held before
    // it, which the params request after it shows.
    EXPECT_EQ(host.ask(R"({"op":"load","kind":"lv2","path":"/usr/lib/lv2/nodelay.lv2","class":"urn:x"})"),
              R"({"error":"/usr/lib/lv2/nodelay.lv2 has no plugin urn:x.","ok":false})");
    EXPECT_EQ(host.ask(R"({"op":"params"})"), R"({"error":"Nothing is loaded.","ok":false})");
}

TEST(HandleRequest, TheTestOperationsChangeTheSharedRecord) {
    Host host;
    // Both values differ from the defaults, so the next request can show that they are replaced.
    EXPECT_EQ(host.ask(R"({"op":"hang","ms":3000,"stuckMs":500})"), R"({"ok":true})");
    EXPECT_EQ(host.shared.hang_ms.load(), 3000u);
    EXPECT_EQ(host.shared.stuck_ms.load(), 500u);
    // Neither a negative number nor a fraction is accepted. The members fall back to 1000 and 0
    // instead of keeping the 3000 and 500 stored just before.
    EXPECT_EQ(host.ask(R"({"op":"hang","ms":-1,"stuckMs":2.5})"), R"({"ok":true})");
    EXPECT_EQ(host.shared.hang_ms.load(), 1000u) << "defaults for members of the wrong kind";
    EXPECT_EQ(host.shared.stuck_ms.load(), 0u);
    // A steady clock can't jump with the system time, and only the lower bound is checked, so a
    // slow machine doesn't fail the test.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(host.ask(R"({"op":"stall","orphanMs":100,"ms":200})"), R"({"ok":true})");
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200)) << "the reply comes after ms";
    EXPECT_EQ(host.shared.orphan_ms.load(), 100u);
    EXPECT_EQ(host.ask(R"({"op":"freeze"})"), R"({"ok":true})");
    EXPECT_TRUE(host.shared.frozen.load());
    // Checked before quit, to show that none of the earlier operations raises the stop flag.
    EXPECT_FALSE(host.shared.stop.load());
    EXPECT_EQ(host.ask(R"({"op":"quit"})"), R"({"ok":true})");
    EXPECT_TRUE(host.shared.stop.load());
}

TEST(HandleRequest, PluginOperationsPassMembersWithTheirDefaults) {
    Host host;
    // The entries cover the ways a name can match: a numeric id, a text id, no id at all, and a
    // title "7" that collides with the first entry's id.
    const json::Value params = *json::parse_text(
        R"([{"id":7,"title":"Drive","output":false},{"id":"x9","title":"Level"},{"title":"null-id"},{"id":3,"title":"7","output":true}])");
    RecordingPlugin& plugin = host.hold(params);
    EXPECT_EQ(host.ask(R"({"op":"set","param":"7","value":0.5})"),
              R"({"ok":true,"param":{"id":7,"output":false,"title":"Drive"}})") << "the id's text wins over a later title";
    EXPECT_EQ(host.ask(R"({"op":"set","param":"Level"})"), R"({"ok":true,"param":{"id":"x9","title":"Level"}})");
    // An entry without an id is matched by the text "null", so this finds the third one.
    EXPECT_EQ(host.ask(R"({"op":"set","param":"null"})"), R"({"ok":true,"param":{"title":"null-id"}})");
    // The missing param becomes an empty name and the text "1" is no number, so the plug-in gets
    // "" and 0.0, as set_calls[3] shows. No entry matches the empty name, hence the null.
    EXPECT_EQ(host.ask(R"({"op":"set","value":"1"})"), R"({"ok":true,"param":null})");
    ASSERT_EQ(plugin.set_calls.size(), 4u);
    EXPECT_EQ(plugin.set_calls[1], (std::pair<std::string, double>{"Level", 0.0}));
    EXPECT_EQ(plugin.set_calls[3], (std::pair<std::string, double>{"", 0.0}));
    // Meters are the parameters whose output member is true. Of the four entries just id 3 has
    // that; a missing output counts as false.
    EXPECT_EQ(host.ask(R"({"op":"meters"})"), R"({"meters":[{"id":3,"output":true,"title":"7"}],"ok":true})");

    // A fractional owner is not taken, and the absent title and show get their defaults: 0,
    // "Plugin" and true in editor_calls[0].
    EXPECT_EQ(host.ask(R"({"op":"openEditor","owner":2.5})"), R"({"ok":true})");
    EXPECT_EQ(host.ask(R"({"op":"openEditor","owner":-12,"title":"Amp","show":false})"), R"({"ok":true})");
    // The owner is 2 to the power 63, one more than a signed 64-bit integer can hold, so it
    // becomes 0 rather than wrapping to a negative number.
    EXPECT_EQ(host.ask(R"({"op":"openEditor","owner":9223372036854775808,"title":5,"show":"no"})"), R"({"ok":true})");
    ASSERT_EQ(plugin.editor_calls.size(), 3u);
    EXPECT_EQ(plugin.editor_calls[0].owner, 0);
    EXPECT_EQ(plugin.editor_calls[0].title, "Plugin");
    EXPECT_TRUE(plugin.editor_calls[0].show);
    EXPECT_EQ(plugin.editor_calls[1].owner, -12);
    EXPECT_EQ(plugin.editor_calls[1].title, "Amp");
    EXPECT_FALSE(plugin.editor_calls[1].show);
    EXPECT_EQ(plugin.editor_calls[2].owner, 0);
    EXPECT_EQ(host.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":true})");
    EXPECT_EQ(host.ask(R"({"op":"closeEditor"})"), R"({"ok":true})");
    EXPECT_EQ(plugin.closes, 1);

    // Only the first 22 characters are compared: they show that the reply carries a non-empty
    // parameter list. The missing id reaches the plug-in as an empty string.
    EXPECT_EQ(host.ask(R"({"op":"loadPreset"})").substr(0, 22), R"({"ok":true,"params":[{)");
    EXPECT_EQ(plugin.presets_loaded, std::vector<std::string>{""});
    EXPECT_EQ(host.ask(R"({"op":"presets"})"), R"({"ok":true,"presets":[{"bank":"","id":"p1","name":"One"}]})");
    EXPECT_EQ(host.ask(R"({"op":"setState","state":[1,"a"]})"), R"({"ok":true})");
    EXPECT_EQ(host.ask(R"({"op":"getState"})"), R"({"ok":true,"state":[1,"a"]})");
    // From here the recording plug-in refuses, and its sentence must come back unchanged as the
    // error. The setState has no state member, yet the answer is the plug-in's refusal, so the
    // request does reach it.
    plugin.refuse = "The plugin said no.";
    for (const char* refused : {R"({"op":"set","param":"7"})", R"({"op":"loadPreset","id":"p1"})", R"({"op":"setState"})",
                                R"({"op":"openEditor"})"}) {
        EXPECT_EQ(host.ask(refused), R"({"error":"The plugin said no.","ok":false})") << refused;
    }
}

// The state read back is the fake's gain of 0.5, so the recording plug-in is gone; the extra path
// member has no effect on a fake load.
TEST(HandleRequest, AFakeLoadReplacesThePluginDirectly) {
    Host host;
    host.hold();
    EXPECT_EQ(host.ask(R"({"op":"load","kind":"fake","gain":0.5,"path":"ignored"})"), R"({"latency":0,"name":"Fake gain","ok":true})");
    EXPECT_EQ(host.ask(R"({"op":"getState"})"), R"({"ok":true,"state":{"gain":0.5}})");
}

// EXPECT_EXIT runs the lambda in a child process, so the exit it provokes doesn't end the test
// program.
TEST(HandleRequestDeathTest, ABrokenCellEndsTheHostWhenARequestNeedsIt) {
    auto broken = [] {
        Host host;
        host.hold();
        try {
            // The exception leaves this block while held is alive, so the lock is given up during
            // unwinding; that is what marks the cell as broken. The catch keeps the exception
            // itself from ending the child.
            auto held = host.cell.lock();
            throw std::runtime_error("a hosting fault");
        } catch (const std::runtime_error&) {
        }
        // Requests that need no plug-in still answer.
        if (host.ask(R"({"op":"hello"})").find("build") == std::string::npos) std::_Exit(9);
        // Needs the plug-in, so the process must end inside this call with code 1. Returning from
        // it would fail the death test, and the 9 above keeps a failed hello apart from the
        // expected exit.
        host.ask(R"({"op":"params"})");
    };
    EXPECT_EXIT(broken(), ::testing::ExitedWithCode(1), "ortle-plughost: the plugin failed while it was in use; ending");
}

}  // namespace
}  // namespace ortle::plughost
