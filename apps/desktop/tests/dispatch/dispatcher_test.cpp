/*
 * Checks how a named call with JSON arguments finds its handler, runs it and is answered through a
 * probe. The shared fixture has a runtime that only queues tasks, so a test decides by hand when
 * each one runs and can assert the state in between without races. A Sync command is answered
 * inside dispatch, an Async one by one queued task, and a Blocking one by a pool task that queues
 * a second, blocking one. Two tests build their own parts instead, to reach states that are not
 * managed and registrations that are refused.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "answer_probe.hpp"
#include "app/app.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "manual_runtime.hpp"
#include "ortle/base/fatal.hpp"
#include "recording_emitter.hpp"

namespace dispatcher_test {

using namespace ortle;
using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;

namespace {

// A managed state of a test family.
struct Counter {
    // Starts at zero and is raised before it is returned, so the first counting call answers 1 and
    // the next 2.
    std::atomic<int> value{0};
};
// Is not put under management in these tests, so a handler that takes it meets a missing state.
struct Unmanaged {};

// An application with test handlers under real commands' declarations, and a runtime the test drives.
struct Fixture {
    // The order of the members matters: app is built from emitter, commands from app, and
    // dispatcher from commands and runtime. Members are constructed top down and destroyed bottom
    // up, so moving one above what it is built from would hand on an object that does not exist
    // yet.
    dt::RecordingEmitter emitter;
    App app{emitter};
    CommandSet commands{app};
    dt::ManualRuntime runtime;
    Dispatcher dispatcher{commands, runtime};

    // ASSERT_TRUE returns from the function it stands in, which is why this one returns void. A
    // refused registration marks the test as failed but leaves only this helper; the test body
    // goes on.
    void add(Declaration declaration, Handler h) {
        auto added = commands.add(declaration, std::move(h));
        ASSERT_TRUE(added) << added.error();
    }
    // The result tells only whether the name was found. A call with refused arguments or a failing
    // body still gives true, and its outcome goes to the probe.
    bool dispatch(dt::AnswerProbe& probe, std::string name, std::string_view args = "{}") {
        return dispatcher.dispatch(dt::make_call(std::move(name), args, probe));
    }
};

}  // namespace

TEST(Dispatcher, SyncCommandIsAnsweredBeforeDispatchReturns) {
    Fixture f;
    f.add({"midi_inputs", Sync, Family::EngineCore, Plain}, make_handler([] {
              return std::vector<std::string>{"Port 1", "Port \"2\""};
          }));
    dt::AnswerProbe probe;
    EXPECT_TRUE(f.dispatch(probe, "midi_inputs"));
    ASSERT_TRUE(probe.answered());
    // The handler's vector is written as JSON text, so the quotes inside the second port name must
    // come back escaped.
    EXPECT_EQ(probe.wait(), (Outcome{true, R"(["Port 1","Port \"2\""])"}));
    // No task was queued, so the body ran on the calling thread.
    EXPECT_EQ(f.runtime.pending(), 0u);
}

TEST(Dispatcher, AsyncCommandIsAnsweredByItsTaskAfterDispatchReturns) {
    Fixture f;
    f.add({"midi_outputs", Async, Family::Playback, Plain},
          make_handler([] { return std::vector<std::string>{"Out"}; }));
    dt::AnswerProbe probe;
    EXPECT_TRUE(f.dispatch(probe, "midi_outputs"));
    // Certain here because the queued task waits for run_oldest; on a real pool the answer could
    // already have come.
    EXPECT_FALSE(probe.answered());
    ASSERT_EQ(f.runtime.pending(), 1u);
    f.runtime.run_oldest();
    EXPECT_EQ(probe.wait(), (Outcome{true, R"(["Out"])"}));
}

TEST(Dispatcher, AsyncAnswersMayComeInEitherOrder) {
    Fixture f;
    f.add({"import_sample", Async, Family::Analysis, Plain},
          make_handler([](std::string path) { return path; }, arg<std::string>("path")));
    dt::AnswerProbe first, second;
    f.dispatch(first, "import_sample", R"({"path":"a"})");
    f.dispatch(second, "import_sample", R"({"path":"b"})");
    // The queue holds first's task and then second's, so this runs the later call and leaves the
    // earlier one waiting.
    f.runtime.run_newest();
    EXPECT_TRUE(second.answered());
    EXPECT_FALSE(first.answered());
    f.runtime.run_newest();
    EXPECT_EQ(first.wait().json, "\"a\"");
    EXPECT_EQ(second.wait().json, "\"b\"");
}

TEST(Dispatcher, UnknownAndUnregisteredNamesAreLetGoUnanswered) {
    Fixture f;
    f.add(
        {"edit", Async, Family::SongEditing, View},
        make_handler([](json::Value, std::optional<bool>) {}, arg<json::Value>("edits"), opt<bool>("merge")));
    // Only `edit` is registered, and a name must match it exactly: another case, a trailing space,
    // an empty name, a missing letter and a long name all fail, as do command names that were not
    // added.
    for (const std::string& name : std::vector<std::string>{"Edit", "EDIT", "edit ", "", "edi", std::string(31, 'e'), "undo", "midi_output"}) {
        dt::AnswerProbe probe;
        probe.expect_no_answer();
        EXPECT_FALSE(f.dispatch(probe, name)) << name;
        EXPECT_FALSE(probe.answered());
    }
    EXPECT_EQ(f.runtime.pending(), 0u);
    EXPECT_EQ(not_found_text("undo"), "Command undo not found");
    // Through the in-process call, as the shell answers it.
    EXPECT_EQ(call_and_wait(f.dispatcher, "undo", json::Object{}), (Outcome{false, "\"Command undo not found\""}));
}

TEST(Dispatcher, BlockingWorkRunsItsBodyOffThePoolWorkers) {
    Fixture f;
    std::atomic<int> ran{0};
    f.add({"export_audio", Async, Family::Export, Blocking}, make_handler(
                                                                 [&](json::Value request) {
                                                                     ++ran;
                                                                     return request;
                                                                 },
                                                                 arg<json::Value>("request")));
    dt::AnswerProbe probe;
    EXPECT_TRUE(f.dispatch(probe, "export_audio", R"({"request":{"b":1,"a":2}})"));
    f.runtime.run_oldest();  // the pool task takes the arguments and hands the body on
    // The pool task has ended, yet the body has not run: it now waits in the blocking queue, where
    // it cannot hold a worker.
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(probe.answered());
    ASSERT_EQ(f.runtime.pending_blocking(), 1u);
    f.runtime.run_blocking();
    EXPECT_EQ(ran, 1);
    // The request was sent with b before a; a JSON object is written back with its keys sorted.
    EXPECT_EQ(probe.wait(), (Outcome{true, R"({"a":2,"b":1})"}));

    // A refused argument is answered by the pool task; no blocking work is started.
    dt::AnswerProbe refused;
    f.dispatch(refused, "export_audio", "{}");
    f.runtime.run_oldest();
    EXPECT_EQ(f.runtime.pending_blocking(), 0u);
    EXPECT_EQ(refused.wait().json,
              "\"invalid args `request` for command `export_audio`: command export_audio missing required key request\"");
}

TEST(Dispatcher, AnswersEveryKindOfResultOnce) {
    Fixture f;
    // Success without a value still has to be answered. A void result, an empty optional and a
    // handler that returns nothing all give null.
    f.add({"audio_inputs", Sync, Family::EngineCore, Plain},
          make_handler([]() -> base::Result<void> { return {}; }));
    f.add({"midi_inputs", Sync, Family::EngineCore, Plain},
          make_handler([]() -> base::Result<void> { return base::fail("No MIDI \"input\"."); }));
    f.add({"demo_song", Sync, Family::OpenDocument, Plain},
          make_handler([]() -> std::optional<std::string> { return std::nullopt; }));
    f.add({"open_song", Sync, Family::OpenDocument, Plain},
          make_handler([](std::string p) -> base::Result<std::optional<std::string>> { return p; },
                       arg<std::string>("path")));
    f.add({"feedback_info", Sync, Family::Support, Plain}, make_handler([] {}));
    f.add({"crash_state", Sync, Family::Support, Plain},
          make_handler([]() -> std::string { throw std::runtime_error("out of memory"); }));
    f.add({"hub_set_url", Sync, Family::Hub, Plain},
          make_handler(
              [](std::string) -> HubResult<void> {
                  // A hub error is answered as an object, not as a string, with 429 under status
                  // and 30 under retryAfterSeconds.
                  return base::unexpected(
                      hub::HubError{"http", 429, "rate_limited", "Slow down.", json::Object{{"q", "x"}}, 30});
              },
              arg<std::string>("url")));
    f.add(
        {"package_info", Sync, Family::Hub, Plain},
        make_handler(
            [](std::string) -> HubResult<int> {
                // The missing status is written as null, while the two fields given as {} are left
                // out of the answer.
                return base::unexpected(hub::HubError{"offline", std::nullopt, "offline", "No Hub.", {}, {}});
            },
            arg<std::string>("path")));

    struct Row {
        std::string name;
        std::string args;
        Outcome answer;
    };
    // hub_set_url stands here twice: with a url its body runs and gives the hub error, without one
    // the argument check answers first with a plain string.
    const std::vector<Row> rows = {
        {"audio_inputs", "{}", {true, "null"}},
        {"midi_inputs", "{}", {false, R"("No MIDI \"input\".")"}},
        {"demo_song", "{}", {true, "null"}},
        {"open_song", R"({"path":"a.kve"})", {true, "\"a.kve\""}},
        {"feedback_info", "{}", {true, "null"}},
        {"crash_state", "{}", {false, "\"out of memory\""}},
        {"hub_set_url", R"({"url":"u"})",
         {false, R"({"kind":"http","status":429,"code":"rate_limited","message":"Slow down.","fieldErrors":{"q":"x"},"retryAfterSeconds":30})"}},
        {"hub_set_url", R"({})",
         {false, "\"invalid args `url` for command `hub_set_url`: command hub_set_url missing required key url\""}},
        {"package_info", R"({"path":"p"})", {false, R"({"kind":"offline","status":null,"code":"offline","message":"No Hub."})"}},
    };
    for (const Row& r : rows) {
        dt::AnswerProbe probe;
        EXPECT_TRUE(f.dispatch(probe, r.name, r.args));
        EXPECT_EQ(probe.wait(), r.answer) << r.name;
    }
}

TEST(Dispatcher, AThrowingBodyIsReportedAndAnsweredWithItsText) {
    Fixture f;
    f.add({"crash_state", Sync, Family::Support, Plain},
          make_handler([]() -> std::string { throw std::runtime_error("out of memory"); }));
    std::vector<std::string> reported;
    // The new handling refers to the local `reported`, so the previous one must be put back before
    // the test ends; otherwise a later failure would write to a vector that is gone. Only EXPECT
    // checks stand in between, since an ASSERT could return early and skip the restoring.
    base::FatalHandling previous = base::replace_fatal_handling([&](const base::FatalFailure& failure) {
        reported.emplace_back(failure.message.value_or("(none)"));
    });
    dt::AnswerProbe probe;
    EXPECT_TRUE(f.dispatch(probe, "crash_state"));
    EXPECT_EQ(probe.wait(), (Outcome{false, "\"out of memory\""}));
    (void)base::replace_fatal_handling(std::move(previous));
    // The report names the command, while the caller's answer carries the bare exception text. One
    // entry means it was reported once.
    EXPECT_EQ(reported, std::vector<std::string>{"command crash_state threw: out of memory"});
}

TEST(Dispatcher, TakesStatesBeforeArgumentsAndStopsAtTheFirstFailure) {
    dt::RecordingEmitter emitter;
    App app{emitter};
    dt::ManualRuntime runtime;
    int ran = 0;
    // A handler built by hand (registration would refuse it) meeting a state that is not managed.
    Handler h = make_handler([&](App&, Unmanaged&, std::string) { ++ran; }, app_handle(), state<Unmanaged>("unmanaged"),
                             arg<std::string>("path"));
    const Declaration declaration{"open_song", Sync, Family::OpenDocument, Plain};
    CallContext ctx{app, runtime, declaration};
    dt::AnswerProbe probe;
    // The arguments are an array and hold no `path`, so they would fail too. That the answer names
    // the state shows that states are taken first and that the arguments are not looked at after a
    // failure.
    h.run(dt::make_call("open_song", "[]", probe), ctx);
    EXPECT_EQ(probe.wait().json, "\"state `unmanaged` of command `open_song` is not managed\"");
    EXPECT_EQ(ran, 0);
}

TEST(Dispatcher, RegistersAHandlerOnlyWithTheStatesItTakes) {
    dt::RecordingEmitter emitter;
    App app{emitter};
    CommandSet commands{app};
    // Makes a new handler for each of the three registrations, as add takes the handler it is
    // given.
    auto counter_handler = [] {
        return make_handler([](Counter& c, std::string) { return ++c.value; }, state<Counter>("counter"),
                            arg<std::string>("path"));
    };
    auto refused = commands.add({"open_song", Sync, Family::OpenDocument, Plain}, counter_handler());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "state `counter` of command `open_song` is not managed");
    // A refusal must leave no entry behind, or the next add of the same name would fail as
    // declared already.
    EXPECT_EQ(commands.find("open_song"), nullptr);

    // The state has to be managed before the handler is added, because add checks for it.
    app.states().manage<Counter>();
    EXPECT_TRUE(commands.add({"open_song", Sync, Family::OpenDocument, Plain}, counter_handler()));
    auto twice = commands.add({"open_song", Sync, Family::OpenDocument, Plain}, counter_handler());
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), "open_song is declared already");

    TaskPool pool(1, 1, "reg");
    Dispatcher dispatcher(commands, pool);
    // The answers 1 and then 2 show that both calls reach the same managed Counter and that the
    // refused duplicate left the first handler in place.
    EXPECT_EQ(call_and_wait(dispatcher, "open_song", json::Object{{"path", "x"}}), (Outcome{true, "1"}));
    EXPECT_EQ(call_and_wait(dispatcher, "open_song", json::Object{{"path", "x"}}), (Outcome{true, "2"}));
    pool.shut_down();
}

TEST(Dispatcher, EventsOfABodyReachTheEmitter) {
    Fixture f;
    f.add({"rig_audition_end", Async, Family::Effects, Plain},
          make_handler([](App& app) { app.emit(declare_event<void>("audio-status")); }, app_handle()));
    dt::AnswerProbe probe;
    f.dispatch(probe, "rig_audition_end");
    f.runtime.run_all();
    EXPECT_EQ(probe.wait(), (Outcome{true, "null"}));
    // An event declared with void has no payload and is recorded with null.
    EXPECT_EQ(f.emitter.events(), (std::vector<dt::RecordedEvent>{{"audio-status", "null"}}));
}

}  // namespace dispatcher_test
