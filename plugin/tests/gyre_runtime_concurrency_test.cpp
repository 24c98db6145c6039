// The GYRE runtime's threads together: the setters and publishers, the asset worker and a render
// thread (run under the tsan preset too). The builders here are small stand-ins that record what
// they built, on which thread, and can be held at a gate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "gyre_runtime.hpp"

namespace gyre_runtime_concurrency_test {

namespace {

using fernhollow::GyreRuntime;
using namespace std::chrono_literals;

// The tag travels through the runtime behind a base pointer and is recovered by a dynamic cast in
// the builders. This works as long as the runtime hands over the same object; a copy of the base
// part would lose the tag.
struct TaggedSource : fernhollow::SourceSpec {
    TaggedSource(int k, int t) {
        kind = k;
        tag = t;
    }
    int tag = 0;
};
struct TaggedImpulse : fernhollow::ImpulseSpec {
    TaggedImpulse(int k, int t) {
        kind = k;
        tag = t;
    }
    int tag = 0;
};

// What the stand-in builders did; shared with the assets, which note their deletion.
struct Journal {
    // Guards the fields below once a worker is running. Asset destructors take it too, and it
    // isn't recursive, so a thread holding it must not delete an asset or call buildList.
    std::mutex lock;
    // Shared by two kinds of waiter, builders held at the gate and tests waiting for a build to
    // start, which is why it is signalled with notify_all.
    std::condition_variable changed;
    std::vector<std::string> builds;  // "S0:7", "I2:3"... layer and tag
    std::vector<bool> keytracks;
    std::set<std::thread::id> deletingThreads;
    int deletions = 0;
    bool gateClosed = false;
    // Builders currently inside note, whether held at the gate or just passing through.
    int waiting = 0;
    int throwsLeft = 0;

    void note(const std::string& what, bool keytrack) {
        std::unique_lock<std::mutex> guard(lock);
        builds.push_back(what);
        keytracks.push_back(keytrack);
        ++waiting;
        changed.notify_all();
        // Waiting releases the lock, so open and buildList can run while a builder is held here.
        changed.wait(guard, [this] { return !gateClosed; });
        --waiting;
        // Thrown after the waiting count has been restored; the guard's destructor then releases
        // the lock.
        if (throwsLeft > 0) {
            --throwsLeft;
            throw std::bad_alloc();
        }
    }
    // Dependable with the gate closed. With it open, a builder can come and go before this thread
    // looks, and the wait would not end.
    void waitForBuilding(int count) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return waiting >= count; });
    }
    void open() {
        std::lock_guard<std::mutex> guard(lock);
        gateClosed = false;
        changed.notify_all();
    }
    // Returns a copy, so the caller can compare it without holding the lock while the worker goes
    // on recording.
    std::vector<std::string> buildList() {
        std::lock_guard<std::mutex> guard(lock);
        return builds;
    }
};

struct JournalSource : fernhollow::SourceAsset {
    Journal* journal = nullptr;
    // Owned by the asset because its view points into this buffer; the two have to live and die
    // together.
    std::vector<float> audio;
    // Records which thread deletes the asset. The journal pointer must be set right after
    // construction, and the journal must outlive the runtime, which is why the tests declare it
    // first.
    ~JournalSource() override {
        std::lock_guard<std::mutex> guard(journal->lock);
        journal->deletingThreads.insert(std::this_thread::get_id());
        ++journal->deletions;
    }
};
struct JournalImpulse : fernhollow::ImpulseAsset {
    Journal* journal = nullptr;
    ~JournalImpulse() override {
        std::lock_guard<std::mutex> guard(journal->lock);
        journal->deletingThreads.insert(std::this_thread::get_id());
        ++journal->deletions;
    }
};

// Makes the pair of builders the runtime calls. They hold the journal by reference and log their
// entry before allocating, so a simulated memory failure leaks nothing.
fernhollow::AssetBuilders stand_in_builders(Journal& journal) {
    fernhollow::AssetBuilders builders;
    builders.source = [&journal](const fernhollow::SourceSpec* spec, double rate, fernhollow::LayerStatus& status) {
        const auto* tagged = dynamic_cast<const TaggedSource*>(spec);
        const int tag = tagged != nullptr ? tagged->tag : -1;
        journal.note("S:" + std::to_string(tag), false);
        auto* asset = new JournalSource();
        asset->journal = &journal;
        asset->sampleRate = rate;
        // Kind 1 gets real audio, 4800 frames at a constant 0.25, so the render test has a source
        // to play. The view is set after the buffer is filled because filling may move its memory.
        if (spec != nullptr && spec->kind == 1) {
            asset->audio.assign(4800, 0.25f);
            asset->kind = 1;
            asset->view = {asset->audio.data(), nullptr, 1, 4800, static_cast<float>(rate), 60.0f};
        }
        status.srcName = "SOURCE " + std::to_string(tag);
        return asset;
    };
    builders.impulse = [&journal](int layer, const fernhollow::ImpulseSpec* spec, double rate, bool keytrack,
                                  fernhollow::LayerStatus& status) {
        const auto* tagged = dynamic_cast<const TaggedImpulse*>(spec);
        const int tag = tagged != nullptr ? tagged->tag : -1;
        journal.note("I" + std::to_string(layer) + ":" + std::to_string(tag), keytrack);
        auto* asset = new JournalImpulse();
        asset->journal = &journal;
        asset->sampleRate = rate;
        // A live impulse listens to the next layer, wrapping round: layer 2 gives (2 + 1) % 3 = 0.
        // A layer therefore never refers to itself.
        if (spec != nullptr && spec->kind == 3) asset->liveLayer = (layer + 1) % 3;
        status.impName = "IMPULSE " + std::to_string(tag);
        return asset;
    };
    return builders;
}

std::vector<fernhollow::HostRoute> no_routes() { return {}; }

std::shared_ptr<const fernhollow::SourceSpec> source(int kind, int tag) { return std::make_shared<TaggedSource>(kind, tag); }
std::shared_ptr<const fernhollow::ImpulseSpec> impulse(int kind, int tag) {
    return std::make_shared<TaggedImpulse>(kind, tag);
}

// Repeated to hit different moments of the worker's start; the destructor has to end a worker that
// may not have reached its first wait. Nothing was requested, so nothing may be built or deleted.
TEST(GyreRuntimeConcurrency, DestroyRightAfterConstruct) {
    Journal journal;
    for (int i = 0; i < 20; ++i) {
        GyreRuntime runtime(stand_in_builders(journal), no_routes());
    }
    EXPECT_TRUE(journal.buildList().empty());
    EXPECT_EQ(journal.deletions, 0);
}

TEST(GyreRuntimeConcurrency, SettersWorkerAndRenderTogether) {
    Journal journal;
    GyreRuntime runtime(stand_in_builders(journal), no_routes());
    // Short impulse responses and no spectral work keep the blocks cheap under the thread
    // sanitizer. The configuration is set before createEngine.
    runtime.engineConfig.spectral = 0;
    runtime.engineConfig.layer_ir_seconds = 0.1f;
    runtime.engineConfig.voice_ir_seconds = 0.1f;
    ASSERT_TRUE(runtime.createEngine());
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int i = 0; i < 300; ++i) {
            // The remainders mix the cases: layers 0 to 2, source kinds 1 and 2, and impulse kinds
            // 0 to 3, so live layers change while blocks are being rendered.
            runtime.setSourceSpec(i % 3, source(1 + i % 2, i));
            runtime.setImpulseSpec(i % 3, impulse(i % 4, i));
            runtime.setCoreParam(i % 150, static_cast<float>(i % 7) * 0.1f);
            fernhollow::DrawnPath path;
            path.count = 3 + i % 5;
            runtime.publishPath(path);
            fernhollow::GyreFxSettings fx;
            fx.on[i % 6] = true;
            runtime.publishFx(fx);
            // A note-on on the first channel, with notes 40 to 69 and a velocity of 90. No
            // note-off follows, so voices pile up under the load.
            const std::uint8_t note[3] = {0x90, static_cast<std::uint8_t>(40 + i % 30), 90};
            runtime.pushUiMidi(note, 3);
            (void)runtime.copyLayerStatus(i % 3);
        }
        done = true;
    });
    std::vector<float> left(256), right(256);
    int blocks = 0;
    // Runs until the setter has finished and for at least 200 blocks, so a fast setter still
    // leaves a fair amount of rendering to check.
    while (!done || blocks < 200) {
        runtime.renderBlock(left.data(), right.data(), nullptr, nullptr, 256, nullptr, 0);
        for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
        ++blocks;
    }
    setter.join();
    // The setter has to be joined first, or new requests could still arrive after the worker is
    // reported idle. The extra block renders once with the builds finished.
    runtime.waitUntilIdle();
    runtime.renderBlock(left.data(), right.data(), nullptr, nullptr, 256, nullptr, 0);
    EXPECT_GT(runtime.buildsDone.load(), 0);
    EXPECT_EQ(runtime.buildsRunning.load(), 0);
    // Everything the audio thread gave up was deleted on the worker, never on this thread.
    std::lock_guard<std::mutex> guard(journal.lock);
    EXPECT_EQ(journal.deletingThreads.count(std::this_thread::get_id()), 0u);
}

TEST(GyreRuntimeConcurrency, ThreeChangesDuringABuildGiveOneMoreBuild) {
    Journal journal;
    // Closed before the runtime exists, so no lock is needed and the very first build is held.
    journal.gateClosed = true;
    GyreRuntime runtime(stand_in_builders(journal), no_routes());
    runtime.setSourceSpec(0, source(2, 1));
    // Without this wait the worker might not have taken the first spec yet, and the four changes
    // could merge into a single build.
    journal.waitForBuilding(1);
    // The worker keeps the latest spec and not a queue, so tags 2 and 3 are overwritten while the
    // first build is held and are never built.
    runtime.setSourceSpec(0, source(2, 2));
    runtime.setSourceSpec(0, source(2, 3));
    runtime.setSourceSpec(0, source(2, 4));
    journal.open();
    runtime.waitUntilIdle();
    EXPECT_EQ(journal.buildList(), (std::vector<std::string>{"S:1", "S:4"}));
    EXPECT_EQ(runtime.copyLayerStatus(0).srcName, "SOURCE 4");
    fernhollow::SourceAsset* pending = runtime.pendingSource[0].load();
    ASSERT_NE(pending, nullptr);
    // The generation counts the requests for this layer's source, including the skipped ones: four
    // calls give 4, although two assets were built.
    EXPECT_EQ(pending->generation, 4);
}

TEST(GyreRuntimeConcurrency, AnUntakenPendingAssetIsReplacedAndDeletedOnTheWorker) {
    Journal journal;
    GyreRuntime runtime(stand_in_builders(journal), no_routes());
    runtime.setSourceSpec(1, source(2, 1));
    runtime.waitUntilIdle();
    // No engine renders here, so nothing takes the asset and it stays in its pending slot.
    fernhollow::SourceAsset* first = runtime.pendingSource[1].load();
    ASSERT_NE(first, nullptr);
    runtime.setSourceSpec(1, source(2, 2));
    runtime.waitUntilIdle();
    fernhollow::SourceAsset* second = runtime.pendingSource[1].load();
    ASSERT_NE(second, nullptr);
    // The first pointer is compared as an address and must not be dereferenced, since its asset is
    // gone by now.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->generation, 2);
    std::lock_guard<std::mutex> guard(journal.lock);
    EXPECT_EQ(journal.deletions, 1);
    EXPECT_EQ(journal.deletingThreads.size(), 1u);
    EXPECT_EQ(journal.deletingThreads.count(std::this_thread::get_id()), 0u);
}

TEST(GyreRuntimeConcurrency, RebuildAllBuildsEverySourceAndImpulse) {
    Journal journal;
    GyreRuntime runtime(stand_in_builders(journal), no_routes());
    for (int layer = 0; layer < 3; ++layer) {
        runtime.setSourceSpec(layer, source(2, layer));
        runtime.setImpulseSpec(layer, impulse(1, layer));
    }
    // The first six builds are only counted. Their order depends on how many requests the worker
    // saw per pass.
    runtime.waitUntilIdle();
    ASSERT_EQ(journal.buildList().size(), 6u);
    const int done = runtime.buildsDone.load();
    // A bare flag with no spec change. The wait after it has to count a set flag as outstanding
    // work, or it could return before the rebuild began.
    runtime.rebuildAll.store(true);
    runtime.waitUntilIdle();
    const auto builds = journal.buildList();
    ASSERT_EQ(builds.size(), 12u);
    // The second half comes from one pass, so its order is fixed: layer by layer, source before
    // impulse.
    EXPECT_EQ(std::vector<std::string>(builds.begin() + 6, builds.end()),
              (std::vector<std::string>{"S:0", "I0:0", "S:1", "I1:1", "S:2", "I2:2"}));
    EXPECT_EQ(runtime.buildsDone.load(), done + 6);
    EXPECT_FALSE(runtime.rebuildAll.load());
}

TEST(GyreRuntimeConcurrency, OnePassBuildsLayerByLayerSourceFirst) {
    Journal journal;
    GyreRuntime runtime(stand_in_builders(journal), no_routes());
    {
        // Three changes the worker sees in one pass.
        std::lock_guard<std::mutex> guard(runtime.mutex);
        runtime.impulseSpecs[2] = impulse(1, 22);
        // The spec alone isn't enough: raising the wanted number above the built one is what marks
        // a build as due.
        ++runtime.impulseWanted[2];
        runtime.sourceSpecs[2] = source(2, 21);
        ++runtime.sourceWanted[2];
        runtime.sourceSpecs[0] = source(2, 1);
        ++runtime.sourceWanted[0];
    }
    runtime.waitUntilIdle();
    EXPECT_EQ(journal.buildList(), (std::vector<std::string>{"S:1", "S:21", "I2:22"}));
}

TEST(GyreRuntimeConcurrency, KeytrackRebuildsOnlyWhereItApplies) {
    // Keytracking matters where a sample plays through a built impulse. With a synth source, a
    // live impulse or the layer off, a rebuild would be wasted work.
    struct Case {
        const char* what;
        int sourceKind;
        int impulseKind;
        int rebuilds;
    };
    const Case cases[] = {
        {"sample through a sample", 1, 1, 1},
        {"sample through a print", 1, 2, 1},
        {"sample through a live layer", 1, 3, 0},
        {"synth through a sample", 2, 1, 0},
        {"layer off", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh journal and runtime for each case, so that no build or keytrack value carries
        // over from the one before.
        Journal journal;
        GyreRuntime runtime(stand_in_builders(journal), no_routes());
        runtime.setSourceSpec(1, source(c.sourceKind, 1));
        runtime.setImpulseSpec(1, impulse(c.impulseKind, 1));
        runtime.waitUntilIdle();
        // Taken after the first builds have settled, so the difference below counts just what the
        // keytrack change caused.
        const auto before = journal.buildList().size();
        runtime.setCoreParam(52 + 42, 1.0f);  // layer 2's KEYTRACK
        // The worker looks again within 40 ms of any notification; give it several passes.
        for (int pass = 0; pass < 5; ++pass) {
            // The cases that expect no rebuild need real time to pass; an idle worker right after
            // the change would prove nothing.
            std::this_thread::sleep_for(50ms);
            runtime.waitUntilIdle();
        }
        const auto builds = journal.buildList();
        EXPECT_EQ(static_cast<int>(builds.size() - before), c.rebuilds);
        if (c.rebuilds == 1) {
            // The impulse alone is rebuilt, and its builder must receive the new keytrack value.
            EXPECT_EQ(builds.back(), "I1:1");
            std::lock_guard<std::mutex> guard(journal.lock);
            EXPECT_TRUE(journal.keytracks.back());
        }
    }
}

TEST(GyreRuntimeConcurrency, ABuildThatRunsOutOfMemoryIsTriedAgain) {
    Journal journal;
    // The first build throws std::bad_alloc once, and the retry succeeds.
    journal.throwsLeft = 1;
    GyreRuntime runtime(stand_in_builders(journal), no_routes());
    runtime.setSourceSpec(0, source(2, 5));
    runtime.waitUntilIdle();
    EXPECT_EQ(runtime.buildFailures.load(), 1);
    // The tag appears twice because the journal notes a build before it throws. A single wait
    // covers both attempts, so a failed build has to stay due.
    EXPECT_EQ(journal.buildList(), (std::vector<std::string>{"S:5", "S:5"}));
    ASSERT_NE(runtime.pendingSource[0].load(), nullptr);
    EXPECT_EQ(runtime.copyLayerStatus(0).srcName, "SOURCE 5");
    // The running count must fall back to zero on the exception path as well.
    EXPECT_EQ(runtime.buildsRunning.load(), 0);
}

TEST(GyreRuntimeConcurrency, WaitingForABusyWorkerEndsAtItsBound) {
    Journal journal;
    journal.gateClosed = true;
    GyreRuntime runtime(stand_in_builders(journal), no_routes());
    runtime.setSourceSpec(0, source(2, 1));
    journal.waitForBuilding(1);
    // The build is held at the gate and can't finish, so this wait has to return on its time limit
    // with the build still counted as running.
    runtime.waitUntilIdle(30ms);
    EXPECT_EQ(runtime.buildsRunning.load(), 1);
    // The gate must be opened before the test ends; otherwise the worker would stay blocked inside
    // the builder when the runtime is destroyed.
    journal.open();
    runtime.waitUntilIdle();
    EXPECT_EQ(runtime.buildsRunning.load(), 0);
}

TEST(GyreRuntimeConcurrency, RebuildAllNowReplacesPendingAndLiveAssets) {
    Journal journal;
    GyreRuntime runtime(stand_in_builders(journal), no_routes());
    for (int layer = 0; layer < 3; ++layer) {
        runtime.setSourceSpec(layer, source(2, layer));
        runtime.setImpulseSpec(layer, impulse(0, layer));
    }
    runtime.waitUntilIdle();
    const int done = runtime.buildsDone.load();
    // Works synchronously and without a render: on return the new assets are live and the pending
    // slots are empty.
    runtime.rebuildAllNow();
    for (int layer = 0; layer < 3; ++layer) {
        EXPECT_EQ(runtime.pendingSource[layer].load(), nullptr);
        EXPECT_EQ(runtime.pendingImpulse[layer].load(), nullptr);
        EXPECT_NE(runtime.liveSource[layer], nullptr);
        EXPECT_NE(runtime.liveImpulse[layer], nullptr);
        std::lock_guard<std::mutex> guard(runtime.mutex);
        // Equal numbers mean the worker sees nothing due and won't build the same specs again.
        EXPECT_EQ(runtime.sourceBuilt[layer], runtime.sourceWanted[layer]);
        EXPECT_EQ(runtime.impulseBuilt[layer], runtime.impulseWanted[layer]);
    }
    // The complete rebuild counts as one, whereas the worker's rebuildAll pass above adds one for
    // each of its six assets.
    EXPECT_EQ(runtime.buildsDone.load(), done + 1);
    std::lock_guard<std::mutex> guard(journal.lock);
    EXPECT_EQ(journal.deletions, 6);  // the six pending assets, never given to an engine
}

// Two publishers (a restore on a host thread and the page on the message thread) and the audio
// thread's reader: every record read is one whole record of one writer.
TEST(GyreRuntimeConcurrency, TwoWritersPublishWholeRecords) {
    Journal journal;
    GyreRuntime runtime(stand_in_builders(journal), no_routes());
    std::atomic<int> running{2};
    // Holds both writers back until the reader is ready, so that their publishing overlaps.
    std::atomic<bool> go{false};
    const auto writer = [&](float mark) {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 20000; ++i) {
            fernhollow::DrawnPath path;
            // The count runs from 1 to 64 and is repeated in every y, while every x holds the
            // writer's mark. Half of one record joined to half of another then shows, whether the
            // halves come from two writers or from two rounds of one.
            path.count = 1 + i % 64;
            for (int k = 0; k < 64; ++k) {
                path.x[k] = mark;
                path.y[k] = static_cast<float>(path.count);
            }
            runtime.publishPath(path);
        }
        // Lowered after the last publish, so a count of zero tells the reader that no more records
        // will come.
        --running;
    };
    std::thread a(writer, 1.0f);
    std::thread b(writer, 2.0f);
    int taken = 0;
    int torn = 0;
    fernhollow::DrawnPath path;
    const auto check = [&] {
        ++taken;
        for (int k = 0; k < 64; ++k) {
            // Counts mismatched points and not records, so one mixed record can add many.
            if (path.x[k] != path.x[0] || path.y[k] != static_cast<float>(path.count)) ++torn;
        }
    };
    go.store(true);
    while (running.load() > 0) {
        if (runtime.pathBuffer.take(path)) check();
    }
    a.join();
    b.join();
    // Picks up a record published after the loop's last look. It also covers a run in which the
    // writers finished before the reader took anything.
    if (runtime.pathBuffer.take(path)) check();
    EXPECT_GT(taken, 0);
    EXPECT_EQ(torn, 0);
}

}  // namespace

}  // namespace gyre_runtime_concurrency_test
