/*
 * Pins the exact JSON text of command answers and of the records inside them. Results pass through
 * the shared answering step into a probe that hands back the outcome, records go straight to the
 * JSON writer, and one command runs through a whole test program. Expected values are compared as
 * text, not as parsed values, so key order, the form of numbers and the choice between a null and
 * a left-out key are all part of what is checked. Reordering a record's fields therefore fails
 * here even when the data is the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "answer_probe.hpp"
#include "dispatch/answer.hpp"
#include "answers/payloads.hpp"
#include "answers/replies.hpp"
#include "answers/support_payloads.hpp"
#include "args/beta_report.hpp"
#include "ortle/hub/error.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/project/groove/groove.hpp"
#include "ortle/project/midi_fx/midi_effects.hpp"
#include "test_program.hpp"

namespace answers_test {

using namespace ortle;
using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;

namespace {

// JSON has no spelling for these numbers; the tab clip cases below expect null in their place.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A text that doesn't parse records a failure and yields a null value, so the caller goes on
// without reading a missing result. The error is only asked for when the check fails, because the
// streamed message isn't evaluated otherwise.
json::Value parsed(std::string_view text) {
    auto v = json::parse_text(text);
    EXPECT_TRUE(v) << v.error();
    return v ? *v : json::Value();
}

// Runs one result through the same step the commands use and returns what the sink received. The
// probe is declared before the reply so that it outlives it: locals are destroyed in reverse
// order. Forwarding keeps the result's own type and value category, so each call below exercises
// the handling of exactly the type it names.
Outcome answer_of(auto&& result) {
    dt::AnswerProbe probe;
    Reply reply(probe.sink());
    answer_result(reply, std::forward<decltype(result)>(result));
    return probe.wait();
}

}  // namespace

// An outcome holds a success flag and JSON text, so a plain string arrives with its quotes and an
// empty optional arrives as a successful null.
TEST(Answers, SharedResultStep) {
    EXPECT_EQ(answer_of(std::optional<std::string>()), (Outcome{true, "null"}));
    EXPECT_EQ(answer_of(std::optional<std::string>("Am7")), (Outcome{true, "\"Am7\""}));
    // Two layers: the outer result succeeded and the inner optional is empty. That is still a
    // success with null, not a failure.
    EXPECT_EQ(answer_of(base::Result<std::optional<std::string>>(std::nullopt)), (Outcome{true, "null"}));
    // An error message becomes a JSON string, and its en dash stays as it is instead of turning
    // into an escape.
    EXPECT_EQ(answer_of(base::Result<void>(base::fail("Tempo must be 30–500 BPM."))),
              (Outcome{false, "\"Tempo must be 30–500 BPM.\""}));
    // An empty list must stay a list; null here would be a different answer.
    EXPECT_EQ(answer_of(base::Result<std::vector<int>>(std::vector<int>{})), (Outcome{true, "[]"}));
    // The text is already JSON and goes out unchanged. Writing it as a string would wrap it in
    // quotes and escape the ones inside.
    EXPECT_EQ(answer_of(WrittenAs<ImportedPreset>{R"({"kind":"chain"})"}), (Outcome{true, R"({"kind":"chain"})"}));
    // A writer that fails makes the answer a failure holding its message.
    dt::AnswerProbe probe;
    // This reply is set up by hand because the case needs a writer of its own, which answer_of has
    // no way to pass.
    Reply reply(probe.sink());
    answer_written(reply, 5, [](int) -> base::Result<std::string> { return base::fail("cannot write 5"); });
    EXPECT_EQ(probe.wait(), (Outcome{false, "\"cannot write 5\""}));
}

// The order is kind, status, code, message, fieldErrors, retryAfterSeconds, which isn't
// alphabetical, so the error can't be written by way of a sorted object.
TEST(Answers, HubErrorKeepsItsListedKeyOrder) {
    struct Case {
        hub::HubError error;
        std::string json;
    };
    // Missing values are treated in two ways: an absent status is written as null, while absent
    // field errors and retry seconds leave out their keys. Present but empty-looking values still
    // count: in the last case a JSON null and a 0 are both written. The keys inside fieldErrors
    // come out sorted, so title and email go in and email comes first.
    const std::vector<Case> cases = {
        {{"offline", std::nullopt, "offline", "The Hub isn't reachable right now. Studio keeps working offline.", {}, {}},
         R"({"kind":"offline","status":null,"code":"offline","message":"The Hub isn't reachable right now. Studio keeps working offline."})"},
        {{"http", 429, "rate_limited", "Slow down.", {}, 60},
         R"({"kind":"http","status":429,"code":"rate_limited","message":"Slow down.","retryAfterSeconds":60})"},
        {{"http", 422, "invalid", "Check the form.", parsed(R"({"title":"Too long","email":"Taken"})"), {}},
         R"({"kind":"http","status":422,"code":"invalid","message":"Check the form.","fieldErrors":{"email":"Taken","title":"Too long"}})"},
        {{"http", 500, "x", "y", json::Value(), 0}, R"({"kind":"http","status":500,"code":"x","message":"y","fieldErrors":null,"retryAfterSeconds":0})"},
    };
    // Each error is checked twice, written directly and as a failed result. The failed answer
    // carries the whole object, unlike the plain failures above, which carry only a message
    // string.
    for (const Case& c : cases) {
        EXPECT_EQ(hub::hub_error_json(c.error), c.json);
        EXPECT_EQ(answer_of(HubResult<int>(base::unexpected(c.error))), (Outcome{false, c.json}));
    }
    // The same result type with a value answers like an ordinary success.
    EXPECT_EQ(answer_of(HubResult<int>(7)), (Outcome{true, "7"}));
}

TEST(Answers, EntriesWrittenInsideOtherAnswers) {
    using project::LaunchMode;
    using project::Quantise;
    // Only the step after the loops is changed; the loop count, speed and count-in keep their
    // defaults and show up below as null, null and 0. The untouched practice of the section shows
    // the default step, "stop".
    project::SlotPractice looped;
    looped.after_loops = project::AfterLoops::Next;

    // A section has no id and no quantise, and both are written as null. Its two rigs add a "rigs"
    // key at the end, and the quotes in the second name check escaping inside nested records.
    SlotCell section{std::nullopt, "section", "Verse", "#ff0000", 16.0, true, LaunchMode::Trigger, std::nullopt,
                     {}, {{"a-1", "Crunch"}, {"a-2", "Clean \"DI\""}}};
    // With no rigs the "rigs" key is left out altogether, not written as an empty list.
    SlotCell clip{"sc-3", "midi", "Riff", std::nullopt, 4.5, false, LaunchMode::Gate, Quantise::TwoBars, looped, {}};
    // The gap between the two cells must come out as null: dropping it would move the clip from
    // the third slot to the second.
    TrackColumn column{"t-1", "tab", "Lead", std::nullopt, {section, std::nullopt, clip}};

    struct Case {
        std::string written;
        std::string json;
    };
    // The same float is written in two ways. A preset's 0.1f is widened to double first and shows
    // 0.10000000149011612, while an effect's 0.1f keeps the short form 0.1. Parameters are in key
    // order in both, and whole numbers in floating-point fields keep their ".0". The pretty form
    // indents by two spaces but leaves an empty object as {} on one line.
    const std::vector<Case> cases = {
        {json::write_compact(preset_name_list({"Warm", "Bright"})), R"([{"name":"Warm"},{"name":"Bright"}])"},
        {json::write_compact(preset_name_list({})), "[]"},
        // A preset listing "scale" before "root" is written with "root" first; values are widened.
        {json::write_compact(std::vector<MidiEffectPresetEntry>{
             midi_effect_preset_entry("Blues in A", {{"scale", 5.0f}, {"root", 9.0f}, {"mix", 0.1f}}),
             midi_effect_preset_entry("Empty", {})}),
         R"([{"name":"Blues in A","params":{"mix":0.10000000149011612,"root":9.0,"scale":5.0}},{"name":"Empty","params":{}}])"},
        {json::write_compact(ScaleEntry{"A minor", {"A", "B", "C"}}), R"({"name":"A minor","notes":["A","B","C"]})"},
        {json::write_compact(clip),
         R"({"id":"sc-3","kind":"midi","name":"Riff","color":null,"length":4.5,"looping":false,"launchMode":"gate",)"
         R"("quantise":"2 bars","practice":{"loopCount":null,"afterLoops":"next","speed":null,"countIn":0}})"},
        {json::write_compact(column),
         R"({"id":"t-1","kind":"tab","name":"Lead","color":null,"slots":[)"
         R"({"id":null,"kind":"section","name":"Verse","color":"#ff0000","length":16.0,"looping":true,"launchMode":"trigger",)"
         R"("quantise":null,"practice":{"loopCount":null,"afterLoops":"stop","speed":null,"countIn":0},)"
         R"("rigs":[{"track":"a-1","name":"Crunch"},{"track":"a-2","name":"Clean \"DI\""}]},null,)"
         R"({"id":"sc-3","kind":"midi","name":"Riff","color":null,"length":4.5,"looping":false,"launchMode":"gate",)"
         R"("quantise":"2 bars","practice":{"loopCount":null,"afterLoops":"next","speed":null,"countIn":0}}]})"},
        {json::write_compact(project::MidiEffect{"mfx-1", "midi.scale", {{"scale", 2.0f}, {"root", 0.1f}}, true}),
         R"({"id":"mfx-1","kind":"midi.scale","params":{"root":0.1,"scale":2.0},"bypass":true})"},
        {json::write_pretty(project::MidiEffect{"mfx-2", "midi.chord", {}, false}),
         "{\n  \"id\": \"mfx-2\",\n  \"kind\": \"midi.chord\",\n  \"params\": {},\n  \"bypass\": false\n}"},
        {json::write_compact(project::Groove{4, 1, {0, 0.25, 0, -0.5}, {1, 0.5, 1, 4}}),
         R"({"length":4.0,"grid":1.0,"offsets":[0.0,0.25,0.0,-0.5],"velocities":[1.0,0.5,1.0,4.0]})"},
        {std::string(write_monitor_mode(project::Monitor::Auto)) + " " + std::string(write_monitor_mode(project::Monitor::On)) +
             " " + std::string(write_monitor_mode(project::Monitor::Off)),
         "auto on off"},
        {std::string(write_ai_di_mode(project::AiDiMode::Render)) + " " + std::string(write_ai_di_mode(project::AiDiMode::Live)),
         "render live"},
        {std::string(serialize_sharing(Sharing::Private)) + " " + std::string(serialize_sharing(Sharing::Shared)),
         "private shared"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.written, c.json);
}

TEST(Answers, ReplyShapes) {
    struct Case {
        std::string written;
        std::string json;
    };
    // Numbers that JSON can't hold become null, so a clip's NaN end and both infinities read as
    // null. Finite extremes keep an exponent, as in 1e+16 and 2.5e-7, and a count of 4294967295,
    // the largest unsigned 32-bit value, must not turn negative. Empty lists and false flags are
    // written out, so a default search result still has both of its keys.
    const std::vector<Case> cases = {
        {json::write_compact(AiDiStatusEntry{"a-1", project::AiDiMode::Live, "idle", std::nullopt, false, 0, 0, {}}),
         R"({"track":"a-1","mode":"live","state":"idle","reason":null,"stale":false,"pieces":0,"cached":0,"renderIds":[]})"},
        {json::write_compact(AiDiStatusEntry{"a-2", project::AiDiMode::Render, "stale", "notes changed", true, 12, 3, {"r1", "r2"}}),
         R"({"track":"a-2","mode":"render","state":"stale","reason":"notes changed","stale":true,"pieces":12,"cached":3,"renderIds":["r1","r2"]})"},
        {json::write_compact(ClipRefView{"audio", "a-1", "clip-4"}), R"({"kind":"audio","track":"a-1","clip":"clip-4"})"},
        {json::write_compact(TabClipEntry{"t-1", 0.5, kNaN, 0, 64}),
         R"({"track":"t-1","start":0.5,"end":null,"fromSpace":0.0,"toSpace":64.0})"},
        {json::write_compact(TabClipEntry{"t-2", -kInf, kInf, 1e16, 2.5e-7}),
         R"({"track":"t-2","start":null,"end":null,"fromSpace":1e+16,"toSpace":2.5e-7})"},
        {json::write_compact(TabAreaFolder{"Rock", 4294967295u}), R"({"name":"Rock","count":4294967295})"},
        {json::write_compact(TabAreaSearch{{{{7, "song.kve", "Song", "Band", "me", "Guitar, Bass"}, {"Rock", "B"}}}, true}),
         R"({"hits":[{"tab":{"id":7,"name":"song.kve","title":"Song","artist":"Band","by":"me","instruments":"Guitar, Bass"},"path":["Rock","B"]}],"more":true})"},
        {json::write_compact(TabAreaSearch{}), R"({"hits":[],"more":false})"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.written, c.json);
}

// The plug-in host's meters answer is read leniently, entry by entry.
TEST(Answers, MeterReadings) {
    struct Case {
        std::string answer;
        std::string readings;
    };
    // An entry is kept only when it is an object whose value is a number: of the eight entries in
    // the third case just the last one survives, since the text "12" isn't converted. The id is
    // passed on as whatever JSON it was, even an object, and becomes null when absent. A missing
    // or non-text display becomes an empty string, and unknown keys such as "x" are dropped. An
    // answer that isn't a list gives no readings.
    const std::vector<Case> cases = {
        {R"([{"id":3,"value":0.5,"display":"-6 dB"},{"id":"gr","value":2}])",
         R"([{"id":3,"value":0.5,"display":"-6 dB"},{"id":"gr","value":2.0,"display":""}])"},
        {R"([{"value":1},{"id":null,"value":1,"display":5}])", R"([{"id":null,"value":1.0,"display":""}])"},
        {R"([{"id":1,"value":"12"},{"id":2},{"id":3,"value":null},7,"x",null,[1],{"id":4,"value":-3,"x":1}])",
         R"([{"id":4,"value":-3.0,"display":""}])"},
        {R"({"id":1,"value":1})", "[]"},
        {R"(null)", "[]"},
        {R"([{"id":{"k":[1]},"value":1e300}])", R"([{"id":{"k":[1]},"value":1e+300,"display":""}])"},
    };
    // The input is printed on a mismatch, since the written readings alone may be just "[]".
    for (const Case& c : cases) EXPECT_EQ(json::write_compact(read_meter_readings(parsed(c.answer))), c.readings) << c.answer;
}

TEST(Answers, MidiGroovePresetsThroughTheProgram) {
    dt::TestProgram t;
    const Outcome answer = t.call("midi_groove_presets", "{}");
    ASSERT_TRUE(answer.ok) << answer.json;
    // The command must send the program's own preset list in the writer's form, with nothing added
    // around it.
    EXPECT_EQ(answer.json, json::write_compact(project::groove_presets()));
    const json::Value v = parsed(answer.json);
    // The size is asserted, not just expected, because the next check reads the first element.
    ASSERT_EQ(v.as_array()->size(), 12u);
    // Parsing into a value loses the written key order: the source comes back as amount, grid,
    // kind. This line therefore checks only the contents of the first preset.
    EXPECT_EQ(json::write_compact((*v.as_array())[0]), R"({"name":"Swing 8ths 54%","source":{"amount":54.0,"grid":2.0,"kind":"swing"}})");
    // The order of the keys is checked on the raw answer instead, where kind comes first. The
    // prefix ends with the comma after the first preset, so it also shows that another one
    // follows.
    const std::string first = R"([{"name":"Swing 8ths 54%","source":{"kind":"swing","grid":2.0,"amount":54.0}},)";
    EXPECT_EQ(answer.json.substr(0, first.size()), first);
    // The custom delimiter x is needed because "(triplet)" is followed by a quote, and that pair
    // would end an ordinary raw string.
    EXPECT_NE(answer.json.find(R"x({"name":"Swing 16ths 66.7% (triplet)","source":{"kind":"swing","grid":1.0,"amount":66.7}})x"),
              std::string::npos);
    // A body that is not an object changes nothing for a command without arguments.
    EXPECT_EQ(t.call("midi_groove_presets", "[1,2]"), answer);
    // Reading the presets is a pure question: neither of the two calls may emit an event.
    EXPECT_TRUE(t.events().events().empty());
}

TEST(Answers, LibraryPresetRecoveryAndExerciseEntries) {
    // The modified time needs more than 32 bits and must come out as a plain integer, without an
    // exponent or a ".0".
    EXPECT_EQ(json::write_compact(LibraryEntry{"/m/Blues.kve", "Blues.kve", "kve", "song", "Blues", "Me", "Guitar",
                                               1766156645000, 2048, "/m"}),
              R"({"path":"/m/Blues.kve","name":"Blues.kve","ext":"kve","kind":"song","title":"Blues","artist":"Me",)"
              R"("instrument":"Guitar","modified":1766156645000,"size":2048,"folder":"/m"})");
    // Nothing missing is written as an empty list, so the key is there in both preset cases.
    EXPECT_EQ(json::write_compact(ImportedPreset{"chain", "Crunch", "chain", {}}),
              R"({"kind":"chain","name":"Crunch","of":"chain","missing":[]})");
    EXPECT_EQ(json::write_compact(ImportedPreset{"effect", "Warm", "amp.amp", {"Tape Echo", "Amp"}}),
              R"({"kind":"effect","name":"Warm","of":"amp.amp","missing":["Tape Echo","Amp"]})");
    // A recovered document without an original path has null there, not an empty string. In the
    // next case a saved time of 0 is likewise written as the number, not treated as absent.
    EXPECT_EQ(json::write_compact(RecoveryEntry{"r-1", "Untitled", std::nullopt, 1766156645, "Tunvale 0.1.0"}),
              R"({"id":"r-1","title":"Untitled","originalPath":null,"savedAt":1766156645,"app":"Tunvale 0.1.0"})");
    EXPECT_EQ(json::write_compact(RecoveryEntry{"r-2", "Blues", "/m/Blues.kve", 0, "Tunvale 0.1.0"}),
              R"({"id":"r-2","title":"Blues","originalPath":"/m/Blues.kve","savedAt":0,"app":"Tunvale 0.1.0"})");
    EXPECT_EQ(json::write_compact(ExerciseInfo{"ex-1", "Spider", "guitar6", 90, 4, 64}),
              R"({"id":"ex-1","title":"Spider","instrument":"guitar6","tempo":90,"bars":4,"notes":64})");
}

TEST(Answers, TabAreaAndAidiCheckReplies) {
    EXPECT_EQ(json::write_compact(TabAreaStatus{false, 0, "Tabs by the TabArea community.", "not in this build"}),
              R"({"available":false,"count":0,"credit":"Tabs by the TabArea community.","problem":"not in this build"})");
    // The count is above the 32-bit range. An empty problem stays an empty string, unlike the
    // optional fields elsewhere that become null.
    EXPECT_EQ(json::write_compact(TabAreaStatus{true, 5000000000, "c", ""}),
              R"({"available":true,"count":5000000000,"credit":"c","problem":""})");
    EXPECT_EQ(json::write_compact(AidiCheckReply{false, "No AI DI server is set up.", std::nullopt, {}, {}}),
              R"({"ok":false,"message":"No AI DI server is set up.","gpu":null,"bundles":[],"profiles":[]})");
    // Bundles are written as two-element lists of name and version, not as objects with keys. The
    // order given is kept.
    EXPECT_EQ(json::write_compact(AidiCheckReply{true, "Connected.", "RTX 4090", {{"amp", "1.2"}, {"cab", "0.9"}}, {"clean", "crunch"}}),
              R"({"ok":true,"message":"Connected.","gpu":"RTX 4090","bundles":[["amp","1.2"],["cab","0.9"]],)"
              R"("profiles":["clean","crunch"]})");
}

TEST(Answers, AssistantRecords) {
    EXPECT_EQ(json::write_compact(AskProgress{"download", 1024, 4096}), R"({"phase":"download","done":1024,"total":4096})");
    // The size is just above 4294967296, so a 32-bit field would wrap around to a small number.
    EXPECT_EQ(json::write_compact(AskModelStatus{false, true, 4368439296, true}),
              R"({"installed":false,"downloadable":true,"size":4368439296,"busy":true})");
    // Messages go into the assistant's request in value form, where content comes before role.
    const std::vector<AskMessage> chat{{"user", "Tab this riff"}, {"assistant", "Here:"}};
    // Only the keys within a message are sorted; the messages themselves must keep the order of
    // the conversation.
    EXPECT_EQ(json::write_compact(json::to_value(chat)),
              R"([{"content":"Tab this riff","role":"user"},{"content":"Here:","role":"assistant"}])");
}

// The lookup turns a report key into its position, and only an exact spelling counts: another
// case, snake case or an empty key gives nothing. Position 0 is a real answer, so callers must
// test for the empty optional and not for zero.
TEST(Answers, BetaReportKeys) {
    EXPECT_EQ(beta_report_field("doing"), 0u);
    EXPECT_EQ(beta_report_field("includeDiagnostics"), 5u);
    EXPECT_EQ(beta_report_field("recordingsConsent"), 10u);
    EXPECT_EQ(beta_report_field("Doing"), std::nullopt);
    EXPECT_EQ(beta_report_field("include_diagnostics"), std::nullopt);
    EXPECT_EQ(beta_report_field(""), std::nullopt);
}

}  // namespace answers_test
