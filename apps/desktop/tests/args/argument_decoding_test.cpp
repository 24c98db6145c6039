/*
 * Checks how the JSON arguments of a command become typed values, and the exact text of each
 * refusal when they do not. The first tests register recording bodies in a Fixture, send calls
 * through its Dispatcher and compare both the answer and what the body was given. Later tests take
 * the command set of a whole TestProgram: one table of cases is decoded directly and then sent as
 * real calls, so both ways must agree on the text. The last test goes through every registered
 * command and checks how a key given twice is refused.
 */
#include "answer_probe.hpp"
#include "app/app.hpp"
#include "args/argument_records.hpp"
#include "ortle/project/effects/chain_ref.hpp"
#include "args/key_maps.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/declaration.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/repeated_arguments.hpp"
#include "manual_runtime.hpp"
#include "ortle/hub/op/hub_op.hpp"
#include "ortle/project/midi/midi_events.hpp"
#include "ortle/project/payloads/play_along_chart.hpp"
#include "ortle/project/session/session.hpp"
#include "recording_emitter.hpp"
#include "test_program.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// GCC 12 at -O3 takes the strings of this file's long braced tables for maybe uninitialized, a known
// false positive of its inliner.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace argument_decoding_test {

using namespace ortle;
using namespace ortle::desktop;
using ortle::project::AudioChain;
using ortle::project::BusChain;
using ortle::project::ChainRef;
using ortle::project::MasterChain;
using ortle::project::MidiChain;
using ortle::project::TabChain;
// The program's own quoting, which a test's `using namespace` of the test helpers would make ambiguous.
using ortle::desktop::json_string;
namespace dt = ortle::desktop::testing;

namespace {

// Test bodies under real commands' declarations that write down what they were given.
struct Fixture {
    // The order of the members matters: app is built on emitter, commands on app, and dispatcher
    // on commands and runtime. Destruction runs the other way, so nothing is destroyed before what
    // was built on it.
    dt::RecordingEmitter emitter;
    App app{emitter};
    CommandSet commands{app};
    dt::ManualRuntime runtime;
    Dispatcher dispatcher{commands, runtime};
    std::vector<std::string> seen;  // one line per body that ran

    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper. The
    // test goes on, and its later calls of the command then fail as well.
    void add(Declaration declaration, Handler h) {
        auto added = commands.add(declaration, std::move(h));
        ASSERT_TRUE(added) << added.error();
    }
    // Dispatches one call under a fresh probe and returns its answer. run_all() stands before
    // wait() so that work queued on the runtime is done when the answer is read; by then a body
    // that ran has also added its line to seen.
    Outcome call(std::string name, std::string_view args) {
        dt::AnswerProbe probe;
        EXPECT_TRUE(dispatcher.dispatch(dt::make_call(std::move(name), args, probe)));
        runtime.run_all();
        return probe.wait();
    }
    // Like call(), but the body is three raw bytes instead of JSON, so the Invocation is put
    // together by hand.
    Outcome call_raw(std::string name) {
        dt::AnswerProbe probe;
        EXPECT_TRUE(dispatcher.dispatch(Invocation{std::move(name), RawBody{{1, 2, 3}}, "main", Reply(probe.sink())}));
        runtime.run_all();
        return probe.wait();
    }
};

template <class T>
std::string shown(const std::optional<T>& v) {
    // An absent value gives the bare word none, while a present one is written as JSON. The two
    // cannot be confused: a difficulty reads "hard" with its quotes, and a JSON null reads null.
    return v ? json::write_compact(*v) : "none";
}

// A reader of integers that counts how often it is asked.
struct CountingReads {
    // Static because the reader is named as a type and no object of it is made. The count
    // therefore outlives a test, and whoever relies on it sets it to 0 first.
    static inline int reads = 0;
    template <class W>
    static void write(W& w, const int& v) { json::write(w, v); }
    template <class R>
    static bool read(R& r, int& out) {
        // Counted before the value is read, so a read that fails counts too.
        ++reads;
        return json::read(r, out);
    }
};

// Gives the refusal as it stands in an Outcome, that is, as a JSON string with its quotes and
// escapes. A reason that itself holds quotes, such as string "kick", is escaped by json_string, so
// callers pass it plain.
std::string invalid(std::string_view key, std::string_view command, std::string_view reason) {
    return json_string("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
                       std::string(reason));
}
std::string missing(std::string_view key, std::string_view command) {
    // The command is named twice in the result. For clip of set_midi_notes the text is: invalid
    // args `clip` for command `set_midi_notes`: command set_midi_notes missing required key clip.
    return invalid(key, command, "command " + std::string(command) + " missing required key " + std::string(key));
}

// One call and what must come of it. The answer is compared whole, so a row fixes the wording of a
// refusal and not just the fact of it.
struct Row {
    std::string command;
    std::string args;
    Outcome answer;
    std::string seen;  // what the body was given, "" when it must not run
};

void run_rows(Fixture& f, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command + " " + r.args);
        // The rows share one Fixture, so the lines of the row before are dropped; otherwise the
        // comparison with a single line would fail.
        f.seen.clear();
        EXPECT_EQ(f.call(r.command, r.args), r.answer);
        // The message after << is evaluated only when the check fails, so front() is never called
        // on an empty vector. A row with an empty seen demands that no body ran, and any other row
        // demands exactly one run.
        if (r.seen.empty()) EXPECT_TRUE(f.seen.empty()) << "the body ran with " << f.seen.front();
        else EXPECT_EQ(f.seen, std::vector<std::string>{r.seen});
    }
}

}  // namespace

TEST(ArgumentDecoding, RequiredAndOptionalArgumentsByKey) {
    Fixture f;
    // The names are those of real commands, but the bodies only record. Each arg or opt entry
    // belongs to the parameter of the body at the same position, so the two lists must keep the
    // same order and types.
    f.add({"set_midi_notes", Async, Family::MidiTracks, View},
          make_handler(
              [&](std::string clip, json::Value notes, std::optional<std::vector<project::MidiCc>> cc) {
                  f.seen.push_back(clip + " " + json::write_compact(notes) + " " + shown(cc));
              },
              arg<std::string>("clip"), arg<json::Value>("notes"), opt<std::vector<project::MidiCc>>("cc")));
    // Both arguments are optional, so this command also shows what happens when the body of a call
    // holds no keys at all.
    f.add({"record_start", Async, Family::AudioControl, Plain},
          make_handler(
              [&](std::optional<std::uint32_t> from, std::optional<PunchRange> punch) {
                  f.seen.push_back(shown(from) + " " + shown(punch));
              },
              opt<std::uint32_t>("fromSpace"), opt<PunchRange>("punch")));
    // slot and at are 64-bit numbers read through json::Usize, which is why the refusal of -1 says
    // usize and not u64.
    f.add({"transfer_effect", Async, Family::Tracks, View},
          make_handler(
              [&](ChainRef from, std::uint64_t slot, std::optional<ChainRef> to,
                  std::optional<std::uint64_t> at, bool copy) {
                  f.seen.push_back(json::write_compact(from) + " " + std::to_string(slot) + " " + shown(to) +
                                   " " + shown(at) + " " + (copy ? "copy" : "move"));
              },
              arg<ChainRef>("from"), arg<std::uint64_t, json::Usize>("slot"), opt<ChainRef>("to"),
              opt<std::uint64_t, json::Usize>("at"), arg<bool>("copy")));
    // json::Value accepts whatever stands under the key, null included, but the key itself must be
    // there.
    f.add({"set_view_state", Async, Family::OpenDocument, Plain},
          make_handler([&](json::Value view) { f.seen.push_back(json::write_compact(view)); },
                       arg<json::Value>("view")));
    f.add({"play_along_start", Async, Family::MidiInput, Plain},
          make_handler(
              [&](std::string track, std::optional<Windows> windows, json::Value input,
                  std::optional<project::ChartDifficulty> difficulty) {
                  // std::to_string prints six decimals, so the rows expect 0.150000. That is the
                  // value ok has when windows is given as an empty object, whereas null gives no
                  // windows at all.
                  f.seen.push_back(track + " " + (windows ? std::to_string(windows->ok) : "none") + " " +
                                   json::write_compact(input) + " " + shown(difficulty));
              },
              arg<std::string>("track"), opt<Windows>("windows"), arg<json::Value>("input"),
              opt<project::ChartDifficulty>("difficulty")));
    // The element type sets the range: 255 is still a velocity here and 256 is refused. remap goes
    // through RemapCodec, since JSON keys are strings and "36" has to become a note number.
    f.add({"midi_step_write", Async, Family::MidiInput, Plain},
          make_handler(
              [&](std::string track, std::uint32_t space, std::vector<std::uint8_t> keys,
                  std::optional<std::vector<std::uint8_t>> velocities, std::optional<double> step,
                  std::optional<Remap> remap) {
                  f.seen.push_back(track + " " + std::to_string(space) + " " + json::write_compact(keys) + " " +
                                   shown(velocities) + " " + shown(step) +
                                   " " + (remap ? json::write_compact(*remap) : "none"));
              },
              arg<std::string>("track"), arg<std::uint32_t>("space"), arg<std::vector<std::uint8_t>>("keys"),
              opt<std::vector<std::uint8_t>>("velocities"), opt<double>("step"),
              opt<Remap, RemapCodec>("remap")));
    // The choice is written back as its plain word, whether it came as "1 bar" or as the object
    // {"1 bar":null}.
    f.add({"set_launch_quantise", Async, Family::ClipLauncher, View},
          make_handler([&](project::Quantise q) { f.seen.push_back(json::write_compact(q)); },
                       arg<project::Quantise>("quantise")));
    // sharing has no default: a call that leaves it out is refused although consentConfirmed is
    // given. profile may be left out and then shows as none.
    f.add({"training_keep_take", Async, Family::Support, Plain},
          make_handler(
              [&](std::string take, std::optional<std::string> profile, Sharing sharing, bool consent) {
                  f.seen.push_back(take + " " + shown(profile) + " " +
                                   std::string(json::write_compact(sharing)) + " " +
                                   (consent ? "yes" : "no"));
              },
              arg<std::string>("take"), opt<std::string>("profile"), arg<Sharing>("sharing"),
              arg<bool>("consentConfirmed")));

    // The bodies return nothing, and a call that succeeds without a value is answered with JSON
    // null.
    const Outcome done{true, "null"};
    const std::string cc_list = "invalid type: map, expected a sequence";
    // The last column holds values written back after decoding, not the text that was sent. So an
    // at of 1 returns as 1.0, the object with zoom and a returns with its keys in another order,
    // and the id given to a master chain is gone. A row that is refused has an empty last column.
    run_rows(f, {
        // cc: null and absent give no list; an empty list is a list.
        {"set_midi_notes", R"({"clip":"c","notes":[],"cc":null})", done, "c [] none"},
        {"set_midi_notes", R"({"clip":"c","notes":[]})", done, "c [] none"},
        {"set_midi_notes", R"({"clip":"c","notes":[],"cc":[]})", done, "c [] []"},
        {"set_midi_notes", R"({"clip":"c","notes":[],"cc":[{"at":1,"controller":7,"value":100}]})", done,
         R"(c [] [{"at":1.0,"controller":7,"value":100}])"},
        {"set_midi_notes", R"({"clip":"c","notes":[],"cc":{}})", {false, invalid("cc", "set_midi_notes", cc_list)}, ""},
        // notes is required: null goes to its reader, which takes any value.
        {"set_midi_notes", R"({"clip":"c","notes":null})", done, "c null none"},
        {"set_midi_notes", R"({"clip":null,"notes":[]})",
         {false, invalid("clip", "set_midi_notes", "invalid type: null, expected a string")}, ""},
        // punch: exactly two numbers, or none.
        {"record_start", R"({"fromSpace":4,"punch":[8,16.5]})", done, "4 [8.0,16.5]"},
        {"record_start", R"({"punch":null})", done, "none none"},
        {"record_start", R"({"punch":[8]})",
         {false, invalid("punch", "record_start", "invalid length 1, expected a tuple of size 2")}, ""},
        {"record_start", R"({"punch":[8,9,10]})",
         {false, invalid("punch", "record_start", "invalid length 3, expected fewer elements in array")}, ""},
        {"record_start", R"({"fromSpace":-4})",
         {false, invalid("fromSpace", "record_start", "invalid value: integer `-4`, expected u32")}, ""},
        {"record_start", R"({"fromSpace":1.5})",
         {false, invalid("fromSpace", "record_start", "invalid type: floating point `1.5`, expected u32")}, ""},
        // from and to of transfer_effect.
        {"transfer_effect", R"({"from":{"kind":"tab","id":"t-1"},"slot":0,"copy":true})", done,
         R"({"kind":"tab","id":"t-1"} 0 none none copy)"},
        {"transfer_effect", R"({"from":{"kind":"master","id":"x"},"slot":2,"to":{"kind":"master"},"at":1,"copy":false})",
         done, R"({"kind":"master"} 2 {"kind":"master"} 1 move)"},
        {"transfer_effect", R"({"slot":0,"copy":true})", {false, missing("from", "transfer_effect")}, ""},
        {"transfer_effect", R"({"from":{"kind":"tab"},"slot":0,"copy":true})",
         {false, invalid("from", "transfer_effect", "missing field `id`")}, ""},
        {"transfer_effect", R"({"from":{"kind":"bus","id":"b-1"},"slot":-1,"copy":true})",
         {false, invalid("slot", "transfer_effect", "invalid value: integer `-1`, expected usize")}, ""},
        // A raw JSON value, null included.
        {"set_view_state", R"({"view":null})", done, "null"},
        {"set_view_state", R"({"view":{"zoom":2,"a":[true]}})", done, R"({"a":[true],"zoom":2})"},
        {"set_view_state", R"({})", {false, missing("view", "set_view_state")}, ""},
        // Optional records as the front end sends them: null.
        {"play_along_start", R"({"track":"t-1","windows":null,"input":"midi","difficulty":null})", done,
         R"(t-1 none "midi" none)"},
        {"play_along_start", R"({"track":"t-1","windows":{},"input":null,"difficulty":"hard"})", done,
         R"(t-1 0.150000 null "hard")"},
        {"play_along_start", R"({"track":"t-1","input":null,"difficulty":"Hard"})",
         {false, invalid("difficulty", "play_along_start",
                         "unknown variant `Hard`, expected one of `easy`, `medium`, `hard`, `expert`")}, ""},
        // The one-key object with null names a difficulty too; a number is no difficulty.
        {"play_along_start", R"({"track":"t-1","input":null,"difficulty":{"expert":null}})", done,
         R"(t-1 none null "expert")"},
        {"play_along_start", R"({"track":"t-1","input":null,"difficulty":3})",
         {false, invalid("difficulty", "play_along_start", "invalid type: integer `3`, expected string or map")}, ""},
        // remap: note numbers written plainly, mapped to note numbers.
        {"midi_step_write", R"({"track":"t","space":3,"keys":[36],"remap":{"36":38}})", done,
         R"(t 3 [36] none none {"36":38})"},
        {"midi_step_write", R"({"track":"t","space":3,"keys":[36],"velocities":[100,255],"step":0.5,"remap":null})", done,
         "t 3 [36] [100,255] 0.5 none"},
        {"midi_step_write", R"({"track":"t","space":3,"keys":[36],"remap":{"kick":38}})",
         {false, invalid("remap", "midi_step_write", "invalid type: string \"kick\", expected u8")}, ""},
        {"midi_step_write", R"({"track":"t","space":3,"keys":[36],"remap":{"300":38}})",
         {false, invalid("remap", "midi_step_write", "invalid type: string \"300\", expected u8")}, ""},
        {"midi_step_write", R"({"track":"t","space":3,"keys":[36],"remap":{"36":300}})",
         {false, invalid("remap", "midi_step_write", "invalid value: integer `300`, expected u8")}, ""},
        {"midi_step_write", R"({"track":"t","space":3,"keys":[36],"velocities":[256]})",
         {false, invalid("velocities", "midi_step_write", "invalid value: integer `256`, expected u8")}, ""},
        // Choice words.
        {"set_launch_quantise", R"({"quantise":"1 bar"})", done, "\"1 bar\""},
        {"set_launch_quantise", R"({"quantise":{"1 bar":null}})", done, "\"1 bar\""},
        {"set_launch_quantise", R"({"quantise":"3 bars"})",
         {false, invalid("quantise", "set_launch_quantise",
                         "unknown variant `3 bars`, expected one of `none`, `1/16`, `1/8`, `1/4`, `1/2`, `1 bar`, "
                         "`2 bars`, `4 bars`, `8 bars`")}, ""},
        {"set_launch_quantise", R"({"quantise":"1 Bar"})",
         {false, invalid("quantise", "set_launch_quantise",
                         "unknown variant `1 Bar`, expected one of `none`, `1/16`, `1/8`, `1/4`, `1/2`, `1 bar`, "
                         "`2 bars`, `4 bars`, `8 bars`")}, ""},
        {"training_keep_take", R"({"take":"x","consentConfirmed":true})", {false, missing("sharing", "training_keep_take")}, ""},
        {"training_keep_take", R"({"take":"x","sharing":{"shared":null},"consentConfirmed":true})", done,
         R"(x none "shared" yes)"},
        // A body that is not an object has no keys: the first required argument is missing,
        // every optional one is not given.
        {"set_midi_notes", R"([["c"],[],[]])", {false, missing("clip", "set_midi_notes")}, ""},
        {"set_midi_notes", R"(7)", {false, missing("clip", "set_midi_notes")}, ""},
        {"record_start", R"([1,[2,3]])", done, "none none"},
        {"record_start", R"("punch")", done, "none none"},
    });
}

TEST(ArgumentDecoding, AHubOperationThatDoesNotReadIsAPlainSentenceAndItsBodyDoesNotRun) {
    Fixture f;
    f.add({"hub_call", Async, Family::Hub, Plain},
          make_handler([&](hub::HubOp op) { f.seen.push_back(json::write_compact(op)); },
                       arg<hub::HubOp>("op")));
    // Key and command are the same for these refusals, so only the reason varies from row to row.
    const auto refused = [](std::string_view reason) { return Outcome{false, invalid("op", "hub_call", reason)}; };
    // An operation may be an object tagged by op or an array that starts with the tag. In the
    // array the tag is not counted: ["voteThread","t",1,2] is refused for a length of 3 where 2
    // are expected. An empty array is refused like an empty object, for the missing tag. The 300
    // fails because a u8 ends at 255, and a revision left out is written back as null.
    run_rows(f, {
        {"hub_call", R"({})", {false, missing("op", "hub_call")}, ""},
        {"hub_call", R"({"op":{}})", refused("missing field `op`"), ""},
        {"hub_call", R"({"op":[]})", refused("missing field `op`"), ""},
        {"hub_call", R"({"op":null})", refused("invalid type: null, expected internally tagged enum HubOp"), ""},
        {"hub_call", R"({"op":{"op":"deleteReview"}})", refused("missing field `songId`"), ""},
        {"hub_call", R"({"op":["voteThread","t",1,2]})", refused("invalid length 3, expected 2 elements in sequence"),
         ""},
        {"hub_call", R"({"op":{"op":"saveReview","songId":"s","accuracy":300,"playability":1,"overall":1,"body":""}})",
         refused("invalid value: integer `300`, expected u8"), ""},
        // Decoding judges shapes only: a score of 6 reaches the body, whose request building refuses it.
        {"hub_call", R"({"op":{"op":"saveReview","songId":"s","accuracy":6,"playability":1,"overall":1,"body":""}})",
         {true, "null"},
         R"({"op":"saveReview","songId":"s","accuracy":6,"playability":1,"overall":1,"body":"","revision":null})"},
    });
}

TEST(ArgumentDecoding, TheFirstFailureEndsTheCallBeforeLaterArguments) {
    Fixture f;
    int ran = 0;
    // The counting reader sits on the last argument, so its count tells whether decoding went on
    // after an earlier argument had failed. One command is Sync and the other Async, which covers
    // both kinds.
    f.add({"chord_name_at", Sync, Family::SongEditing, Plain},
          make_handler([&](int, int) { ++ran; }, arg<int>("track"), arg<int, CountingReads>("space")));
    f.add({"name_chords", Async, Family::SongEditing, Plain},
          make_handler([&](std::string, int, int) { ++ran; }, arg<std::string>("track"), arg<int>("from"),
                       arg<int, CountingReads>("to")));
    // The counter is static and may hold reads from elsewhere in the same process.
    CountingReads::reads = 0;
    EXPECT_EQ(f.call("chord_name_at", R"({"track":"x","space":3})"),
              (Outcome{false, invalid("track", "chord_name_at", "invalid type: string \"x\", expected i32")}));
    EXPECT_EQ(f.call("name_chords", R"({"track":"t","from":1.5,"to":3})"),
              (Outcome{false, invalid("from", "name_chords", "invalid type: floating point `1.5`, expected i32")}));
    // A missing key ends the decoding just as a value of the wrong type does, although to is
    // present and would read.
    EXPECT_EQ(f.call("name_chords", R"({"track":"t","to":3})"), (Outcome{false, missing("from", "name_chords")}));
    // Three calls have been refused by now, and in none of them was the last argument looked at or
    // the body run.
    EXPECT_EQ(CountingReads::reads, 0);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(f.call("name_chords", R"({"track":"t","from":1,"to":3})"), (Outcome{true, "null"}));
    // The call that succeeds reads the last argument once. It also proves that the counter works,
    // without which the zero above would mean little.
    EXPECT_EQ(CountingReads::reads, 1);
    EXPECT_EQ(ran, 1);
}

TEST(ArgumentDecoding, ARawBodyHoldsNoArgument) {
    Fixture f;
    // Both arguments are optional on purpose. A JSON body without keys leaves them unset, but a
    // raw body is refused even so, and the refusal names the first argument.
    f.add({"record_start", Async, Family::AudioControl, Plain},
          make_handler([](std::optional<int>, std::optional<PunchRange>) {}, opt<int>("fromSpace"),
                       opt<PunchRange>("punch")));
    f.add({"open_song", Sync, Family::OpenDocument, Plain},
          make_handler([](std::string) {}, arg<std::string>("path")));
    EXPECT_EQ(f.call_raw("record_start"),
              (Outcome{false, invalid("fromSpace", "record_start",
                                      "command record_start expected a value for key fromSpace but the IPC call used a bytes payload")}));
    EXPECT_EQ(f.call_raw("open_song"),
              (Outcome{false, invalid("path", "open_song",
                                      "command open_song expected a value for key path but the IPC call used a bytes payload")}));
}

namespace {

// Arguments of real commands and the refusal each gives (none: they all read).
struct RowCase {
    // These cases serve two tests: one decodes them directly, the other sends them to the program
    // as calls.
    std::string command;
    std::string args;
    // Plain text as the decoder returns it, without JSON quotes; a test that compares it with an
    // answer has to quote it first.
    std::optional<std::string> failure;
};

// The commands and their argument types come from the program itself here, not from bodies set up
// by a test, so a change to a real command's arguments can show up in this table.
std::vector<RowCase> row_cases() {
    // The wording depends on the number of choices: two are joined as `melody` or `drums`, while
    // three or more follow "one of". A bad element is reported under its argument, so the -1
    // within [0,-1] is an error of tracks. The long hub_call text lists the operations in order,
    // so adding, renaming or moving one means changing it here too.
    return {
        {"midi_groove_presets", "[]", std::nullopt},
        {"add_bus", R"({"name":"Drums","kind":{"cue":null}})", std::nullopt},
        {"add_bus", R"({"kind":"cue"})", "invalid args `name` for command `add_bus`: command add_bus missing required key name"},
        {"add_bus", R"({"name":"x","kind":"aux"})",
         "invalid args `kind` for command `add_bus`: unknown variant `aux`, expected one of `group`, `return`, `cue`"},
        {"audio_to_midi_track", R"({"clip":"c","kind":"drum"})",
         "invalid args `kind` for command `audio_to_midi_track`: unknown variant `drum`, expected `melody` or `drums`"},
        {"set_audio_setup", R"({"setup":{"driver":null}})",
         "invalid args `setup` for command `set_audio_setup`: invalid type: null, expected a string"},
        {"set_audio_setup", R"({"setup":"jack"})",
         "invalid args `setup` for command `set_audio_setup`: invalid type: string \"jack\", expected struct AudioSetupJson"},
        {"transport_track_mix", R"({"mix":{"track":0,"mute":false,"solo":false}})",
         "invalid args `mix` for command `transport_track_mix`: missing field `volume`"},
        {"collab_join", R"({"me":"p-1","nextN":2,"snapshotSeq":3,"snapshot":{"song":"s"},"changes":[]})",
         "invalid args `snapshot` for command `collab_join`: missing field `project`"},
        {"set_section_rig", R"({"space":0,"track":"a-1","rig":{"type":"preset"}})",
         "invalid args `rig` for command `set_section_rig`: missing field `name`"},
        {"set_section_rig", R"({"space":0,"track":"a-1","rig":null})", std::nullopt},
        {"transpose_song", R"({"tracks":[0,-1],"semitones":2,"useCapo":true})",
         "invalid args `tracks` for command `transpose_song`: invalid value: integer `-1`, expected usize"},
        {"addin_run", R"({"id":"a","params":[],"track":0,"from":0,"to":1})",
         "invalid args `params` for command `addin_run`: invalid type: sequence, expected a map"},
        {"hub_call", R"({"op":["me"]})", std::nullopt},
        {"hub_call", R"({"op":{"op":"Me"}})",
         "invalid args `op` for command `hub_call`: unknown variant `Me`, expected one of `register`, `verify`, "
         "`resendVerification`, `forgotPassword`, `resetPassword`, `me`, `profile`, `updateProfile`, `follow`, "
         "`unfollow`, `following`, `updateArtist`, `block`, `unblock`, `blocks`, `uploadStatus`, `cancelUpload`, "
         "`publish`, `versions`, `updateSong`, `reviews`, `saveReview`, `deleteReview`, `helpful`, `unhelpful`, "
         "`newThread`, `newPost`, `editPost`, `deletePost`, `threadPosts`, `subscribe`, `unsubscribe`, "
         "`markThreadRead`, `subscriptions`, `voteThread`, `reactPost`, `startConversation`, `conversations`, "
         "`messages`, `sendMessage`, `markConversationRead`, `privacy`, `setPrivacy`, `sharedProjects`, "
         "`newSharedProject`, `sharedProject`, `inviteToProject`, `projectHistory`, `acceptInvite`, "
         "`removeProjectMember`, `deleteSharedProject`, `report`, `moderationReports`, `moderationAction`, "
         "`takedown`"},
    };
}

}  // namespace

TEST(ArgumentDecoding, EveryCommandTakesItsArgumentsInOrder) {
    // A single program serves all cases, since decoding runs no body and one case leaves nothing
    // behind for the next.
    dt::TestProgram program;
    for (const RowCase& c : row_cases()) {
        SCOPED_TRACE(c.command + " " + c.args);
        auto parsed = json::parse_text(c.args);
        ASSERT_TRUE(parsed);
        const Payload payload = *parsed;
        const CommandSet::Command* command = program.program().commands().find(c.command);
        // Ends the test on an unknown name, because the next line dereferences the pointer.
        ASSERT_NE(command, nullptr);
        // decode gives no value when every argument reads, so a case without a failure is compared
        // with an empty optional.
        EXPECT_EQ(command->handler.decode(c.command, payload, program.program().app()), c.failure);
    }
}

// A call refuses what its decoding refuses, with the same text, before the body runs (no song
// is open here, so a body that ran would answer otherwise).
TEST(ArgumentDecoding, TheProgramRefusesAsTheDecodingDoes) {
    dt::TestProgram program;
    for (const RowCase& c : row_cases()) {
        // Cases that read are left out, since sending them would run the body of the real command.
        if (!c.failure) continue;
        SCOPED_TRACE(c.command + " " + c.args);
        // The decoder's plain text reaches the caller as a JSON string, hence write_compact around
        // the expected failure.
        EXPECT_EQ(program.call(c.command, c.args), (Outcome{false, json::write_compact(*c.failure)}));
    }
}

namespace {

// The refusal for the call of `command` whose message text is {"args": `args`}.
std::optional<std::string> repeat_refusal(const CommandSet& commands, std::string_view command,
                                          const std::string& args) {
    // The arguments are pasted into the message as text and searched in that form, so a key
    // written twice is still there twice when the search runs.
    const json::RepeatsUnder repeats = json::repeated_keys_under(R"({"args":)" + args + "}", "args");
    // The search knows nothing of commands. This second step takes the command's name and the
    // repeats found, and picks the one to report.
    return repeated_argument_text(commands, command, repeats.within);
}

}  // namespace

TEST(ArgumentDecoding, EveryCommandRefusesAKeyGivenTwiceInItsArguments) {
    dt::TestProgram program;
    const CommandSet& commands = program.program().commands();
    // The exact count keeps the loop from passing on an empty or shortened set. Adding or removing
    // a command means changing this number.
    ASSERT_EQ(commands.size(), 347u);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string name(commands.at(i).declaration.name);
        SCOPED_TRACE(name);
        // key is the member directly under args, and repeated is the key given twice, at whatever
        // depth. For {"zz":{"k":[{"x":1,"x":2}]}} the refusal names zz as the argument and x as
        // the duplicate field.
        const auto refused = [&](std::string_view key, std::string_view repeated) {
            return "invalid args `" + std::string(key) + "` for command `" + name + "`: duplicate field `" +
                   std::string(repeated) + "`";
        };
        // A key the command does not take, given twice, is refused too, under its own name.
        EXPECT_EQ(repeat_refusal(commands, name, R"({"zz":1,"zz":2})"), refused("zz", "zz"));
        // The repeat lies inside an object, an array and another object, so the search has to go
        // through both kinds of nesting.
        EXPECT_EQ(repeat_refusal(commands, name, R"({"zz":{"k":[{"x":1,"x":2}]}})"), refused("zz", "x"));
        const auto& keys = commands.at(i).handler.keys();
        // A command without arguments has no key to build the next texts from; the two checks with
        // an unknown key have already covered it.
        if (keys.empty())
            continue;
        const std::string first(keys.front());
        // With a single argument this is the same key as first, which is why the check on order
        // further down has two forms.
        const std::string last(keys.back());
        // The argument given twice, then a key given twice inside the last argument's value.
        EXPECT_EQ(repeat_refusal(commands, name, "{\"" + first + "\":null,\"" + first + "\":null}"),
                  refused(first, first));
        // null would do for the repeated argument itself, but here the value has to hold an object
        // with a repeat, placed in an array to add a level.
        EXPECT_EQ(repeat_refusal(commands, name, "{\"" + last + "\":[{\"x\":1,\"x\":2}]}"),
                  refused(last, "x"));
        // Where several members hold repeats, the first of the command's arguments is named.
        if (keys.size() > 1) {
            // The text gives the members in the order zz, last, first, the reverse of what is
            // expected. With keys a and b, the repeats of zz and b come earlier in the text, yet
            // the refusal names a and its x: the command's own order decides, not the order of
            // writing.
            EXPECT_EQ(repeat_refusal(commands, name,
                                     "{\"zz\":{\"z\":1,\"z\":2},\"" + last + "\":{\"y\":1,\"y\":2},\"" + first +
                                         "\":{\"x\":1,\"x\":2}}"),
                      refused(first, "x"));
        } else {
            // With one argument there is no second key to compete, so the unknown zz takes that
            // part: it comes first in the text and still loses to the argument the command knows.
            EXPECT_EQ(repeat_refusal(commands, name, "{\"zz\":{\"z\":1,\"z\":2},\"" + first + "\":{\"x\":1,\"x\":2}}"),
                      refused(first, "x"));
        }
        // Arguments without repeats pass.
        EXPECT_EQ(repeat_refusal(commands, name, "{\"" + first + "\":{\"x\":1},\"zz\":1}"), std::nullopt);
    }
    // A name that is not in the set gets no text from this check, even with k given twice.
    EXPECT_EQ(repeat_refusal(commands, "no_such_command", R"({"k":1,"k":2})"), std::nullopt);
}

}  // namespace argument_decoding_test
