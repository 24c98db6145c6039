// The GYRE runtime's message-thread side: construction and destruction, the setters, the
// publications towards the audio thread, the wait for the worker and the engine's creation; and
// the restart of an offline render.
// The worker is in gyre_worker.cpp, the audio-thread side in gyre_runtime_audio.cpp.
#include "gyre_runtime.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fernhollow {

// The asset owns both engine objects. The base destructor is virtual, so deleting through an Asset
// pointer gets here too.
ImpulseAsset::~ImpulseAsset() {
    qze_impulse_free(bank);
    qze_spectrum_free(prepared);
}

GyreRuntime::GyreRuntime(AssetBuilders assetBuilders, std::vector<HostRoute> routes)
    : builders(std::move(assetBuilders)), hostRoutes(std::move(routes)) {
    ensureEngineTables();
    // Each core value starts at the engine's own default, or at 0 for an index the engine has no
    // description of.
    for (int i = 0; i < core_count; ++i) {
        const qze_gyre_param_t* info = qze_gyre_param_info(static_cast<std::uint32_t>(i));
        coreValues[i].store(info != nullptr ? info->def : 0.0f);
    }
    qze_gyre_default_config(&engineConfig);
    engineConfig.voices = 16;
    for (auto& window : inputWindow) window.store(0.25f);
    // Finds the host row for each of the specials 1013 to 1024 that uses map 3, so target 1015 is
    // kept in specialIndex[2]. The first matching row wins and -1 means none. Rows from
    // host_capacity on are passed over because the index found is later used on hostValues, which
    // has that many entries.
    for (int s = 0; s < 12; ++s) {
        specialIndex[s] = -1;
        for (std::size_t i = 0; i < hostRoutes.size() && i < static_cast<std::size_t>(host_capacity); ++i) {
            if (hostRoutes[i].map == 3 && hostRoutes[i].target == 1013 + s) {
                specialIndex[s] = static_cast<int>(i);
                break;
            }
        }
    }
    // Last: a failure to start the thread is the constructor's error (std::system_error).
    worker = std::thread([this] { workerLoop(); });
    // Named for the system's tools (top -H, gdb); a name that cannot be set changes nothing.
    pthread_setname_np(worker.native_handle(), "gyre-worker");
}

GyreRuntime::~GyreRuntime() {
    {
        // Changed under the mutex so that the stop cannot fall between a waiting thread's check of
        // the flag and its going to sleep.
        std::lock_guard<std::mutex> guard(mutex);
        stopRequested = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
    // With the worker joined, this thread may free the asset slots and act as the retire ring's
    // single consumer.
    for (int i = 0; i < layers; ++i) {
        delete pendingSource[i].exchange(nullptr);
        delete pendingImpulse[i].exchange(nullptr);
        delete liveSource[i];
        delete liveImpulse[i];
        liveSource[i] = nullptr;
        liveImpulse[i] = nullptr;
    }
    drainRetired();
    qze_gyre_destroy(engine);
    engine = nullptr;
}

void GyreRuntime::setCoreParam(int index, float value) {
    if (index < 0 || index >= core_count) return;
    const qze_gyre_param_t* info = qze_gyre_param_info(static_cast<std::uint32_t>(index));
    // NaN is kept out of the clamp, which would pass it through, and is dropped on the next line.
    // An infinite value ends at the parameter's limit.
    if (info != nullptr && !std::isnan(value)) value = std::clamp(value, info->min, info->max);
    if (std::isnan(value)) return;
    coreValues[index].store(value);
    wake.notify_all();
}

void GyreRuntime::setSourceSpec(int layer, std::shared_ptr<const SourceSpec> spec) {
    if (layer < 0 || layer >= layers) return;
    {
        std::lock_guard<std::mutex> guard(mutex);
        sourceSpecs[layer] = std::move(spec);
        // A build is due while this counter differs from sourceBuilt. Only inequality is tested,
        // so wrapping round does no harm. A null description counts as a change too.
        ++sourceWanted[layer];
    }
    wake.notify_all();
}

void GyreRuntime::setImpulseSpec(int layer, std::shared_ptr<const ImpulseSpec> spec) {
    if (layer < 0 || layer >= layers) return;
    {
        std::lock_guard<std::mutex> guard(mutex);
        impulseSpecs[layer] = std::move(spec);
        // Counted apart from the source, so a new impulse does not mark the layer's source as due.
        ++impulseWanted[layer];
    }
    wake.notify_all();
}

// Polls until no build runs, the wanted and built counters agree for all layers and no full
// rebuild is asked for. It returns nothing, so a caller cannot tell idle from an expired limit.
void GyreRuntime::waitUntilIdle(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) return;
        const int running = buildsRunning.load();
        bool idle = running == 0;
        {
            std::lock_guard<std::mutex> guard(mutex);
            for (int i = 0; i < layers; ++i) {
                if (sourceWanted[i] != sourceBuilt[i] || impulseWanted[i] != impulseBuilt[i]) idle = false;
            }
        }
        if (idle && !rebuildAll.load()) return;
        wake.notify_all();
        // Sleeps 5 ms at most and not past the deadline: a limit of 12 ms gives sleeps of about 5,
        // 5 and 2 ms.
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        std::this_thread::sleep_until(until);
    }
}

LayerStatus GyreRuntime::copyLayerStatus(int layer) const {
    layer = std::clamp(layer, 0, layers - 1);
    // The texts and lists are copied under the lock, so the caller can read its copy without
    // holding it.
    std::lock_guard<std::mutex> guard(mutex);
    return layerStatus[layer];
}

// The lock only keeps writers apart, as the triple buffer allows one at a time. The first
// publication fills slot 0, sets the shared word to 4 and moves the writer to slot 2. A value not
// yet taken is superseded by the next one.
void GyreRuntime::publishPath(const DrawnPath& value) {
    std::lock_guard<std::mutex> guard(publishMutex);
    pathBuffer.publish(value);
}

void GyreRuntime::publishMods(const RouteSlots& value) {
    std::lock_guard<std::mutex> guard(publishMutex);
    modBuffer.publish(value);
}

void GyreRuntime::publishFx(const GyreFxSettings& value) {
    std::lock_guard<std::mutex> guard(publishMutex);
    fxBuffer.publish(value);
}

void GyreRuntime::pushUiMidi(const std::uint8_t* bytes, int length) {
    if (bytes == nullptr || length < 1) return;
    std::lock_guard<std::mutex> guard(publishMutex);
    const std::uint32_t write = uiMidiWrite.load(std::memory_order_relaxed);
    // Both counters run on without being reduced, so their unsigned difference is the number of
    // waiting messages, even after a wrap. With write at 1030 and read at 6 it is 1024, the queue
    // is full and the message is dropped.
    if (write - uiMidiRead.load(std::memory_order_acquire) > ui_midi_capacity - 1) return;
    std::uint8_t* entry = uiMidi[write % ui_midi_capacity];
    const int n = std::min(length, 3);
    // Bytes past the third are cut off and missing ones become 0; entry[3] holds the length kept.
    for (int i = 0; i < 3; ++i) entry[i] = i < n ? bytes[i] : 0;
    entry[3] = static_cast<std::uint8_t>(n);
    // Stored last with release order, so a reader that acquires the new count also sees the
    // finished entry.
    uiMidiWrite.store(write + 1, std::memory_order_release);
}

void GyreRuntime::prepare(double rate, int maximumBlockSize) {
    // Written as a negated comparison so that NaN gets the fallback rate as well.
    if (!(rate > 1000.0)) rate = 44100.0;
    // Read before the new rate replaces it. The comparison below uses whole numbers, so going from
    // 44100.0 to 44100.2 resets the engine and does not replace it.
    const long long previous = std::llround(sampleRate);
    {
        std::lock_guard<std::mutex> guard(mutex);
        sampleRate = rate;
    }
    blockSize = maximumBlockSize;
    engineConfig.sample_rate = static_cast<float>(rate);
    fxStage.prepare(rate);
    ageCoef = 1.0f;
    if (engine != nullptr) {
        if (std::llround(rate) == previous) {
            reset();
        } else {
            recreateEngine();
        }
    } else {
        rebuildAll.store(true);
    }
}

bool GyreRuntime::createEngine() {
    if (engine != nullptr) return true;
    engineConfig.sample_rate = static_cast<float>(sampleRate);
    engine = qze_gyre_create(&engineConfig);
    // A new engine has received none of the core values, so the record of what was sent no longer
    // holds.
    allSent = false;
    if (engine == nullptr) return false;
    takeOverAssets();
    reset();
    return true;
}

void GyreRuntime::recreateEngine() {
    qze_gyre_destroy(engine);
    engineConfig.sample_rate = static_cast<float>(sampleRate);
    engine = qze_gyre_create(&engineConfig);
    allSent = false;
    // Assets are built for one rate, so they are made anew here, whereas restartForOfflineRender
    // hands the live ones on.
    rebuildAllNow();
    sendModSlots();
    reset();
}

// The offline render's restart runs on the audio thread but waits, allocates and frees, which
// only a non-real-time render allows; it is here rather than with the real-time code.
void GyreRuntime::finishBuilds(std::chrono::milliseconds limit) {
    // An impulse built for another rate sends the worker round once more.
    for (int round = 0; round < 2; ++round) {
        // The limit counts for each round, so two rounds may take twice as long.
        waitUntilIdle(limit);
        takeOverAssets();
        if (!rebuildAll.load()) break;
    }
}

void GyreRuntime::restartForOfflineRender(std::chrono::milliseconds limit) {
    if (engine == nullptr) return;
    // Done while the old engine still exists: freshly built assets become the live ones first and
    // are then handed to the new engine below.
    finishBuilds(limit);
    qze_gyre_destroy(engine);
    engineConfig.sample_rate = static_cast<float>(sampleRate);
    engine = qze_gyre_create(&engineConfig);
    allSent = false;
    if (engine == nullptr) return;
    for (int i = 0; i < layers; ++i) {
        // The live assets again, into the new engine (applySource and applyImpulse would retire
        // them as replaced).
        SourceAsset* source = liveSource[i];
        ImpulseAsset* impulse = liveImpulse[i];
        liveSource[i] = nullptr;
        liveImpulse[i] = nullptr;
        if (source != nullptr) applySource(i, source);
        if (impulse != nullptr) applyImpulse(i, impulse);
    }
    sendModSlots();
    reset();
    // These are the fields' initial values from the class, the random seed included, so each
    // render draws the same sequence from the start.
    beatPosition = 0.0;
    rngState = 0x5eed1234u;
    holdStep = -1;
    holdValue = 0.0f;
    walk = 0.0f;
    walkSmooth = 0.0f;
    pitchBend = 0.0f;
    std::fill(std::begin(extSources), std::end(extSources), 0.0f);
}

// The target must lie in 1013 to 1024, as it is turned straight into an index of the twelve
// entries.
bool GyreRuntime::hasSpecial(int target) const { return specialIndex[target - 1013] >= 0; }

// Gives 0 when no host row serves the target; hasSpecial tells that apart from a real 0.
float GyreRuntime::hostSpecial(int target) const {
    const int index = specialIndex[target - 1013];
    return index >= 0 ? hostValues[index] : 0.0f;
}

}  // namespace fernhollow
