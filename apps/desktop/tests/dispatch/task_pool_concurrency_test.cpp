/*
 * Runs the real thread pool, first alone and then under a dispatcher. A pool is given its number
 * of workers, its limit of blocking threads and a prefix for their names. Where tasks must
 * overlap, a body waits on a shared future that the test releases later, so the overlap is forced
 * and not left to timing. Tasks refer to locals of the test, so the pool is shut down or destroyed
 * while those still exist.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "answer_probe.hpp"
#include "app/app.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "recording_emitter.hpp"

namespace task_pool_concurrency_test {

using namespace ortle;
using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;

namespace {

// Linux keeps at most 15 characters of a thread name, so 32 bytes suffice and pool prefixes must
// stay short. The zeroed buffer gives an empty string if the call fails.
std::string this_thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

}  // namespace

TEST(TaskPool, RunsEveryTaskOnItsNamedWorkers) {
    std::mutex m;
    std::set<std::string> names;
    std::atomic<int> ran{0};
    {
        // Declared in an inner scope, after the mutex, the set and the counter its tasks use, so
        // that it has drained before they are read.
        TaskPool pool(3, 2, "unit");
        for (int i = 0; i < 200; ++i)
            pool.spawn(Task([&] {
                std::lock_guard lock(m);
                names.insert(this_thread_name());
                ++ran;
            }));
        pool.spawn_blocking(Task([&] {
            std::lock_guard lock(m);
            names.insert(this_thread_name());
            ++ran;
        }));
    }  // destroying the pool runs what is queued
    EXPECT_EQ(ran, 201);
    // Which worker takes which task is not fixed, and one could run them all. So the test looks
    // for foreign names and does not demand all three workers. The single blocking task needs only
    // the first of two possible blocking threads.
    for (const std::string& n : names)
        EXPECT_TRUE(n == "unit-task-0" || n == "unit-task-1" || n == "unit-task-2" || n == "unit-block-0") << n;
    EXPECT_TRUE(names.count("unit-block-0"));
}

TEST(TaskPool, ShuttingDownRunsQueuedWorkAndWhatItHandsOn) {
    std::atomic<int> ran{0};
    TaskPool pool(1, 1, "drain");
    std::promise<void> go;
    auto gate = go.get_future().share();
    pool.spawn(Task([gate] { gate.wait(); }));  // holds the only worker
    for (int i = 0; i < 10; ++i)
        pool.spawn(Task([&pool, &ran] {
            ++ran;
            pool.spawn_blocking(Task([&ran] { ++ran; }));
        }));
    // The pause makes it likely that shut_down begins while the ten tasks are still queued. The
    // count does not depend on it, so a slow or fast machine cannot make the test fail.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        go.set_value();
    });
    pool.shut_down();
    release.join();
    // Ten tasks and the ten blocking ones they hand on while the pool drains.
    EXPECT_EQ(ran, 20);
    // After shutting down a task still runs, on the caller.
    pool.spawn(Task([&] { ++ran; }));
    pool.spawn_blocking(Task([&] { ++ran; }));
    // Can be read without waiting, since both tasks ran on this thread before spawn returned.
    EXPECT_EQ(ran, 22);
}

// Blocking work gets threads of its own up to the limit, so that several long tasks run side by
// side and none holds a worker.
TEST(TaskPool, BlockingWorkRunsBesideTheWorkers) {
    TaskPool pool(1, 3, "side");
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<int> waiting{0};
    for (int i = 0; i < 3; ++i)
        pool.spawn_blocking(Task([&waiting, gate] {
            ++waiting;
            gate.wait();
        }));
    std::promise<void> worker_ran;
    pool.spawn(Task([&] { worker_ran.set_value(); }));
    // The only worker must be free although three blocking tasks are held. The limit of ten
    // seconds turns a worker that never comes free into a failure instead of a hang.
    EXPECT_EQ(worker_ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    while (waiting < 3) std::this_thread::yield();  // all three blocking tasks run at once
    // Reached only once all three have counted themselves. None can finish before this line, so
    // fewer than three blocking threads would leave the count short and the loop above spinning.
    release.set_value();
    pool.shut_down();
    EXPECT_EQ(waiting, 3);
}

TEST(TaskPool, WorkerCountSuitsTheMachine) {
    const std::size_t n = TaskPool::default_workers();
    // With two workers, one async body that waits still leaves a thread for other calls.
    EXPECT_GE(n, 2u);
    EXPECT_LE(n, 16u);
}

// On the real pool: the first call's body waits until the second call has been answered.
TEST(TaskPool, AsyncCallsRunSideBySide) {
    dt::RecordingEmitter emitter;
    App app{emitter};
    CommandSet commands{app};
    auto second_answered = std::make_shared<std::promise<void>>();
    // A shared future can be copied, which lets the handler hold its own copy.
    auto waited = second_answered->get_future().share();
    ASSERT_TRUE(
        commands.add({"import_sample", Async, Family::Analysis, Plain}, make_handler(
                                                                            [waited](std::string path) {
                                                                                if (path == "first")
                                                                                    waited.wait();
                                                                                return path;
                                                                            },
                                                                            arg<std::string>("path"))));
    // Two workers are the least that works: with one, the first body would hold it and the second
    // call would never be answered.
    TaskPool pool(2, 1, "disp");
    Dispatcher dispatcher(commands, pool);
    dt::AnswerProbe first, second;
    dispatcher.dispatch(dt::make_call("import_sample", R"({"path":"first"})", first));
    dispatcher.dispatch(dt::make_call("import_sample", R"({"path":"second"})", second));
    EXPECT_EQ(second.wait().json, "\"second\"");
    // Not a race: the first body cannot go on until the promise is set on the next line.
    EXPECT_FALSE(first.answered());
    second_answered->set_value();
    EXPECT_EQ(first.wait().json, "\"first\"");
    pool.shut_down();
}

// Calls delivered from several threads at once, sync and async, each get their one answer.
TEST(TaskPool, EveryCallFromSeveralThreadsIsAnsweredOnce) {
    dt::RecordingEmitter emitter;
    App app{emitter};
    CommandSet commands{app};
    // Atomic because the bodies run on the calling threads, the workers and the blocking threads
    // at once.
    std::atomic<int> bodies{0};
    ASSERT_TRUE(
        commands.add({"import_sample", Async, Family::Analysis, Plain}, make_handler(
                                                                            [&](std::string path) {
                                                                                ++bodies;
                                                                                return path;
                                                                            },
                                                                            arg<std::string>("path"))));
    ASSERT_TRUE(commands.add({"analyze_take", Sync, Family::Analysis, Plain},
                             make_handler(
                                 [&](std::string path, json::Value) {
                                     ++bodies;
                                     return path;
                                 },
                                 arg<std::string>("path"), arg<json::Value>("layers"))));
    ASSERT_TRUE(
        commands.add({"export_audio", Async, Family::Export, Blocking}, make_handler(
                                                                            [&](json::Value request) {
                                                                                ++bodies;
                                                                                return request;
                                                                            },
                                                                            arg<json::Value>("request"))));
    TaskPool pool(3, 2, "many");
    Dispatcher dispatcher(commands, pool);
    constexpr int kThreads = 4;
    constexpr int kCalls = 150;
    // Sized before the threads start, so each thread appends only to its own inner vector and no
    // lock is needed. The unique_ptr keeps a probe at its address when that vector grows, as its
    // answer may still be on the way.
    std::vector<std::vector<std::unique_ptr<dt::AnswerProbe>>> probes(kThreads);
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop changes it while the threads run.
        callers.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                auto probe = std::make_unique<dt::AnswerProbe>();
                // Gives each call a number of its own from 0 to 599, so a mixed-up answer shows.
                // For t = 2 and i = 5 it is 305; 5 % 3 is 2, so export_audio gets {"request":305}
                // and must answer 305 without quotes.
                const std::string n = std::to_string(t * kCalls + i);
                const char* names[] = {"import_sample", "analyze_take", "export_audio"};
                // import_sample is sent `layers` too, which it does not take; the extra key must
                // not fail the call.
                const std::string args = i % 3 == 2 ? "{\"request\":" + n + "}" : "{\"path\":\"" + n + "\",\"layers\":1}";
                EXPECT_TRUE(dispatcher.dispatch(dt::make_call(names[i % 3], args, *probe)));
                probes[t].push_back(std::move(probe));
            }
        });
    }
    for (std::thread& c : callers) c.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kCalls; ++i) {
            const std::string n = std::to_string(t * kCalls + i);
            EXPECT_EQ(probes[t][i]->wait(), (Outcome{true, i % 3 == 2 ? n : "\"" + n + "\""}));
        }
    pool.shut_down();
    // 4 * 150 = 600 bodies; a call run twice would raise the count even if its answer looked
    // right.
    EXPECT_EQ(bodies, kThreads * kCalls);
}

}  // namespace task_pool_concurrency_test
