// The GYRE asset worker: builds the layers' assets from their descriptions away from the audio
// thread, parks them in the pending slots and deletes what the audio thread retired; and the
// synchronous rebuild of all six assets that a new engine needs.
#include <algorithm>
#include <new>

#include "gyre_runtime.hpp"

namespace fernhollow {

namespace {

// The larger of two generation counters that wrap.
std::uint32_t later(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(b - a) > 0 ? b : a; }

}  // namespace

// Reads the layer specs, so the caller must hold `mutex`, as both callers here do. The layers'
// switches lie 42 core values apart: 52, 94 and 136. The switch counts only with a source of kind
// 1 and an impulse of kind 1 or 2; a layer without a spec counts as kind 0 and gives false.
bool GyreRuntime::keytrackSwitch(int layer) const {
    const float value = coreValues[52 + 42 * layer].load();
    const int source = sourceSpecs[layer] != nullptr ? sourceSpecs[layer]->kind : 0;
    const int impulse = impulseSpecs[layer] != nullptr ? impulseSpecs[layer]->kind : 0;
    return value > 0.5f && source == 1 && (impulse == 1 || impulse == 2);
}

// Empties the ring up to the write position: with read 5 and write 7 it deletes two assets and
// returns. Only one thread at a time may call it, because it advances retireRead without a
// compare, and that is also why its own relaxed load is enough.
void GyreRuntime::drainRetired() {
    for (;;) {
        const std::uint32_t read = retireRead.load(std::memory_order_relaxed);
        if (read == retireWrite.load(std::memory_order_acquire)) return;
        Asset* asset = retireRing[read % retire_capacity];
        retireRing[read % retire_capacity] = nullptr;
        // The slot is cleared before this store gives it back to the writer; afterwards the writer
        // may fill it, so it must not be touched again. The delete comes last so that the slot is
        // free before the asset's memory is released.
        retireRead.store(read + 1, std::memory_order_release);
        delete asset;
    }
}

// Each half of a layer has a wanted and a built generation, and a difference between them means
// work. `mutex` is held throughout except during the wait and the builds themselves.
void GyreRuntime::workerLoop() {
    std::unique_lock<std::mutex> guard(mutex);
    while (!stopRequested) {
        // Needs no predicate, since a wake without cause just finds equal generations. The time
        // limit matters: a moved keytrack value, retired assets and failed builds are noticed
        // within about 40 ms even if nobody signals.
        wake.wait_for(guard, std::chrono::milliseconds(40));
        if (stopRequested) break;
        drainRetired();
        // Reads and clears the request in one step, so one that arrives later in this pass is kept
        // for the next.
        if (rebuildAll.exchange(false)) {
            for (int i = 0; i < layers; ++i) {
                ++sourceWanted[i];
                ++impulseWanted[i];
            }
        }
        for (int i = 0; i < layers; ++i) {
            // A flipped keytrack switch asks for a new impulse only when none is outstanding,
            // because an outstanding build reads the switch itself.
            if (impulseWanted[i] == impulseBuilt[i] && keytrackSwitch(i) != keytrackBuilt[i]) ++impulseWanted[i];
        }
        for (int i = 0; i < layers; ++i) {
            if (sourceWanted[i] != sourceBuilt[i]) {
                // Taken before the lock is released, so that a change during the build is not
                // lost: with 7 being built and the wanted count moving to 8, built becomes 7 and
                // the next pass builds again.
                const std::uint32_t generation = sourceWanted[i];
                const auto spec = sourceSpecs[i];
                LayerStatus status = layerStatus[i];
                const double rate = sampleRate;
                buildsRunning.fetch_add(1);
                // buildMutex is taken only after `mutex` is released. rebuildAllNow takes `mutex`
                // while holding buildMutex, so the opposite nesting here could deadlock.
                guard.unlock();
                SourceAsset* asset = nullptr;
                // A build that cannot get memory (or fails otherwise) keeps the old asset and the
                // generations: the build is tried again on a later pass.
                try {
                    std::lock_guard<std::mutex> building(buildMutex);
                    asset = builders.source(spec.get(), rate, status);
                } catch (const std::exception&) {
                    asset = nullptr;
                }
                if (asset != nullptr) {
                    asset->generation = static_cast<std::int32_t>(generation);
                    // The exchange settles ownership: whatever comes back was never collected from
                    // the slot and is deleted here, while the new asset belongs to whoever takes
                    // it next.
                    delete pendingSource[i].exchange(asset, std::memory_order_acq_rel);
                }
                guard.lock();
                if (asset != nullptr) {
                    // rebuildAllNow may have recorded a newer generation while this build was
                    // unlocked, and the counter must not step back: built 9 with generation 7
                    // stays 9.
                    sourceBuilt[i] = later(sourceBuilt[i], generation);
                    // Only the source fields are moved back, so whatever changed in the rest of
                    // the status during the build survives.
                    LayerStatus& live = layerStatus[i];
                    live.srcName = std::move(status.srcName);
                    live.srcSub = std::move(status.srcSub);
                    live.srcPeaks = std::move(status.srcPeaks);
                    live.srcTrace = status.srcTrace;
                    live.srcError = std::move(status.srcError);
                    ++live.version;
                    buildsDone.fetch_add(1);
                } else {
                    buildFailures.fetch_add(1);
                }
                buildsRunning.fetch_sub(1);
            }
            if (impulseWanted[i] != impulseBuilt[i]) {
                const std::uint32_t generation = impulseWanted[i];
                const auto spec = impulseSpecs[i];
                // Read together with the generation and stored as keytrackBuilt after success, so
                // a switch flipped during the build shows up as a difference on the next pass.
                const bool keytrack = keytrackSwitch(i);
                LayerStatus status = layerStatus[i];
                const double rate = sampleRate;
                buildsRunning.fetch_add(1);
                guard.unlock();
                ImpulseAsset* asset = nullptr;
                try {
                    std::lock_guard<std::mutex> building(buildMutex);
                    asset = builders.impulse(i, spec.get(), rate, keytrack, status);
                } catch (const std::exception&) {
                    asset = nullptr;
                }
                if (asset != nullptr) {
                    asset->generation = static_cast<std::int32_t>(generation);
                    delete pendingImpulse[i].exchange(asset, std::memory_order_acq_rel);
                }
                guard.lock();
                if (asset != nullptr) {
                    impulseBuilt[i] = later(impulseBuilt[i], generation);
                    keytrackBuilt[i] = keytrack;
                    LayerStatus& live = layerStatus[i];
                    live.impName = std::move(status.impName);
                    live.impSub = std::move(status.impSub);
                    live.impPeaks = std::move(status.impPeaks);
                    live.impError = std::move(status.impError);
                    ++live.version;
                    buildsDone.fetch_add(1);
                } else {
                    buildFailures.fetch_add(1);
                }
                buildsRunning.fetch_sub(1);
            }
        }
    }
}

// Works in three steps: copy the wanted state under `mutex`, build and apply under buildMutex,
// then record the results under `mutex`. It deletes live assets directly instead of passing them
// through the retire ring, so the audio thread must not be using them during the call.
void GyreRuntime::rebuildAllNow() {
    std::shared_ptr<const SourceSpec> sources[layers];
    std::shared_ptr<const ImpulseSpec> impulses[layers];
    LayerStatus statuses[layers];
    bool keytrack[layers] = {};
    std::uint32_t wantedSource[layers] = {};
    std::uint32_t wantedImpulse[layers] = {};
    double rate = 0.0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (int i = 0; i < layers; ++i) {
            sources[i] = sourceSpecs[i];
            impulses[i] = impulseSpecs[i];
            statuses[i] = layerStatus[i];
            keytrack[i] = keytrackSwitch(i);
            wantedSource[i] = sourceWanted[i];
            wantedImpulse[i] = impulseWanted[i];
        }
        rate = sampleRate;
    }
    // Held until the function returns, so no worker build can run between the new assets and the
    // recording of their generations.
    std::lock_guard<std::mutex> building(buildMutex);
    bool built[layers] = {};
    for (int i = 0; i < layers; ++i) {
        // Assets still waiting in the slots are dropped, or they could later displace the ones
        // applied below.
        delete pendingSource[i].exchange(nullptr);
        delete pendingImpulse[i].exchange(nullptr);
        SourceAsset* source = nullptr;
        ImpulseAsset* impulse = nullptr;
        // A layer is built as a pair. If the impulse throws, the finished source is deleted; an
        // impulse never needs that, because its builder is the last call that can throw.
        try {
            source = builders.source(sources[i].get(), rate, statuses[i]);
            impulse = builders.impulse(i, impulses[i].get(), rate, keytrack[i], statuses[i]);
        } catch (const std::exception&) {
            // Out of memory: the layer keeps nothing and the worker builds it again.
            delete source;
            source = nullptr;
            impulse = nullptr;
        }
        delete liveSource[i];
        delete liveImpulse[i];
        liveSource[i] = nullptr;
        liveImpulse[i] = nullptr;
        if (source != nullptr && impulse != nullptr) {
            applySource(i, source);
            applyImpulse(i, impulse);
            built[i] = true;
        } else if (engine != nullptr) {
            qze_gyre_clear_layer_source(engine, static_cast<std::uint32_t>(i));
            qze_gyre_set_layer_impulse(engine, static_cast<std::uint32_t>(i), nullptr, nullptr);
            qze_gyre_set_layer_impulse_data(engine, static_cast<std::uint32_t>(i), nullptr);
        }
    }
    std::lock_guard<std::mutex> guard(mutex);
    for (int i = 0; i < layers; ++i) {
        if (!built[i]) {
            // Raising the wanted counts puts them ahead of the built ones, for instance 5 against
            // 4, which makes the worker try both halves again.
            ++sourceWanted[i];
            ++impulseWanted[i];
            buildFailures.fetch_add(1);
            continue;
        }
        // Records the generation copied at the start, not the current wanted one, so a change made
        // during the rebuild stays outstanding for the worker.
        sourceBuilt[i] = later(sourceBuilt[i], wantedSource[i]);
        impulseBuilt[i] = later(impulseBuilt[i], wantedImpulse[i]);
        keytrackBuilt[i] = keytrack[i];
        // The copied status carries an old version number. The current one is saved and raised
        // instead, so that the version still moves forward if the worker counted it up in the
        // meantime.
        const int version = layerStatus[i].version;
        layerStatus[i] = statuses[i];
        layerStatus[i].version = version + 1;
    }
    // Counts once for the whole rebuild, even when some layers failed; those are counted singly in
    // buildFailures.
    buildsDone.fetch_add(1);
}

}  // namespace fernhollow

