#pragma once
// GyreRuntime: everything the GYRE sound needs besides the processor's settings: the GYRE engine
// and its configuration, the output effects stage, the three layers' source and impulse
// descriptions, the assets built from them, the asset worker thread, the 150 core values, the
// control state the block processing keeps between blocks, and the meters.
//
// Threads:
//   - message thread (or the host thread restoring a state): the setters, the publications
//     (core values, path, modulation, effect switches, the page keyboard), waitUntilIdle;
//   - the worker (gyre_worker.cpp): builds assets outside `mutex`, under `buildMutex`, parks them
//     in the pending slots and deletes what the audio thread retired;
//   - the audio thread (gyre_runtime_audio.cpp): renderBlock and takeOverAssets, which never lock,
//     wait, allocate or free.
// The runtime knows nothing of the plug-in framework: the descriptions are opaque to it and the
// builders are handed in by the owner.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_host.hpp"
#include "gyre_fx_stage.hpp"
#include "qze.h"

namespace fernhollow {

// A layer's source and impulse descriptions as the runtime keeps them: immutable values shared
// between the setters and the worker. The owner derives its own records from them; `kind` is what
// the key-track rule reads (0 off, 1 sample, 2 synth, 3 live).
struct SourceSpec {
    virtual ~SourceSpec() = default;
    int kind = 0;
};
struct ImpulseSpec {
    virtual ~ImpulseSpec() = default;
    int kind = 0;
};

// A layer's display texts and waveform lists, written by the builders.
struct LayerStatus {
    std::string srcName;
    std::string srcSub;
    std::string impName;
    std::string impSub;
    std::vector<float> srcPeaks;
    std::vector<float> impPeaks;
    bool srcTrace = false;
    std::string srcError;
    std::string impError;
    int version = 0;
};

// A built, immutable asset; deleted through the base (on the worker, by a rebuild, or by the
// runtime's destructor, never on the audio thread).
struct Asset {
    virtual ~Asset() = default;
    double sampleRate = 0.0;
    std::int32_t generation = 0;
};

struct SourceAsset : Asset {
    int kind = 0;                       // 0 none, 1 sample (file or print), 2 synth patch
    std::shared_ptr<const void> sample; // keeps the decoded audio `view` points into alive
    std::vector<float> print[2];
    qze_sample_t view{};
    qze_patch_t patch{};
};

struct ImpulseAsset : Asset {
    ~ImpulseAsset() override;
    int liveLayer = -1;
    std::vector<float> channel[2];
    qze_sample_t view{};
    qze_ir_t* prepared = nullptr;
    qze_impulse_set_t* bank = nullptr;
    bool keytrack = false;
};

// The builders the worker runs (they may allocate and take seconds; they may throw).
struct AssetBuilders {
    std::function<SourceAsset*(const SourceSpec* spec, double rate, LayerStatus& status)> source;
    std::function<ImpulseAsset*(int layer, const ImpulseSpec* spec, double rate, bool keytrack, LayerStatus& status)>
        impulse;
};

// One GYRE host parameter as the runtime applies it: a core target 0..149 or a special 1000..1024,
// and the mapping curve (gyre_host_map.hpp).
struct HostRoute {
    int target = 0;
    int map = 0;
};

struct DrawnPath {
    std::int32_t count = 0;
    float x[64] = {};
    float y[64] = {};
};

struct RouteSlot {
    std::int32_t source = 0;
    std::int32_t target = 0;
    float amount = 0.0f;
};
using RouteSlots = std::array<RouteSlot, 32>;

struct GyreFxSettings {
    bool on[6] = {};  // fuzz, tape, ensemble, echo, oil can, reverb
    std::int32_t ensembleMode = 0;
    std::int32_t reverbType = 0;
    std::int32_t echoSync = 0;
    std::int32_t oilSync = 0;
};

// Three slots and a shared word: the writer fills its slot and exchanges (slot | 4) into the word;
// the reader, seeing bit 2, exchanges its slot in and reads the one it got. One writer at a time
// (the runtime's publishers hold `publishMutex`), one reader (the audio thread).
template <class T>
struct TripleBuffer {
    T slots[3]{};
    std::int32_t writer = 0;
    std::int32_t reader = 1;
    std::atomic<std::int32_t> shared{2};

    void publish(const T& value) {
        slots[writer] = value;
        writer = shared.exchange(writer | 4, std::memory_order_acq_rel) & 3;
    }
    // True with `out` filled when a new value was waiting.
    bool take(T& out) {
        if ((shared.load(std::memory_order_acquire) & 4) == 0) return false;
        reader = shared.exchange(reader, std::memory_order_acq_rel) & 3;
        out = slots[reader];
        return true;
    }
};

class GyreRuntime {
public:
    static constexpr int layers = 3;
    static constexpr int core_count = 150;
    static constexpr int host_capacity = 64;
    static constexpr std::uint32_t retire_capacity = 64;
    static constexpr std::uint32_t ui_midi_capacity = 1024;
    static constexpr int chunk = 1024;

    // Starts the worker; throws std::system_error when the thread cannot be started.
    GyreRuntime(AssetBuilders builders, std::vector<HostRoute> hostRoutes);
    ~GyreRuntime();
    GyreRuntime(const GyreRuntime&) = delete;
    GyreRuntime& operator=(const GyreRuntime&) = delete;

    // ---- message thread ----
    void reset();
    void setCoreParam(int index, float value);
    void setSourceSpec(int layer, std::shared_ptr<const SourceSpec> spec);
    void setImpulseSpec(int layer, std::shared_ptr<const ImpulseSpec> spec);
    // Waits until the worker has nothing to do, at most `limit`.
    void waitUntilIdle(std::chrono::milliseconds limit = std::chrono::milliseconds(20000));
    LayerStatus copyLayerStatus(int layer) const;
    // Publications towards the audio thread (any number of writer threads).
    void publishPath(const DrawnPath& path);
    void publishMods(const RouteSlots& mods);
    void publishFx(const GyreFxSettings& fx);
    // Queues one page-keyboard message; a full queue drops it.
    void pushUiMidi(const std::uint8_t* bytes, int length);
    // Host preparation (audio stopped): the rate (1000 Hz or less counts as 44100) and block size,
    // the effects stage; an engine at another whole-number rate is re-created and every asset
    // rebuilt into it; without an engine the worker is asked to rebuild everything.
    void prepare(double rate, int maximumBlockSize);
    // Creates the engine from engineConfig (rate = sampleRate) when there is none; answers whether
    // one exists afterwards. Audio stopped or not yet rendering GYRE.
    bool createEngine();
    // Replaces the engine for the current rate and rebuilds every asset on the calling thread
    // (prepare, audio stopped).
    void recreateEngine();
    // Synchronous rebuild of all six assets into a new engine (prepare, audio stopped).
    void rebuildAllNow();

    // ---- the audio thread of an offline render (the host's non-real-time processing) ----
    // These wait and allocate, which an offline render allows and a real-time one does not.
    // Waits for the worker's pending builds (at most `limit`) and takes them over.
    void finishBuilds(std::chrono::milliseconds limit);
    // Starts a render afresh, so that every offline render of the same settings gives the same
    // samples: the pending builds finished, a new engine with the current assets, the effects
    // stage and the block state reset, and the clock sources (beat, sample and hold, random
    // walk) back at their first values.
    void restartForOfflineRender(std::chrono::milliseconds limit);

    // ---- audio thread ----
    void renderBlock(float* outL, float* outR, const float* inL, const float* inR, int frames,
                     const BlockMidiEvent* events, int eventCount);
    void takeOverAssets();
    void handleMidi(const std::uint8_t* bytes, int length);
    void syncControls(double seconds);
    void applySource(int layer, SourceAsset* asset);
    void applyImpulse(int layer, ImpulseAsset* asset);

    // ---- fields ----
    // Engine.
    qze_gyre_t* engine = nullptr;
    qze_gyre_config_t engineConfig{};
    double sampleRate = 48000.0;
    int blockSize = 512;
    GyreFxStage fxStage;

    // Asset slots.
    std::atomic<SourceAsset*> pendingSource[layers] = {};
    std::atomic<ImpulseAsset*> pendingImpulse[layers] = {};
    SourceAsset* liveSource[layers] = {};
    ImpulseAsset* liveImpulse[layers] = {};

    // Retire ring (single producer: the audio thread or a rebuild; single consumer: the worker
    // or the destructor).
    Asset* retireRing[retire_capacity] = {};
    std::atomic<std::uint32_t> retireWrite{0};
    std::atomic<std::uint32_t> retireRead{0};

    // Worker.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    std::shared_ptr<const SourceSpec> sourceSpecs[layers];
    std::shared_ptr<const ImpulseSpec> impulseSpecs[layers];
    std::uint32_t sourceWanted[layers] = {};
    std::uint32_t impulseWanted[layers] = {};
    std::uint32_t sourceBuilt[layers] = {};
    std::uint32_t impulseBuilt[layers] = {};
    bool keytrackBuilt[layers] = {};
    std::mutex buildMutex;
    LayerStatus layerStatus[layers];
    std::atomic<std::int32_t> buildsDone{0};
    std::atomic<std::int32_t> buildsRunning{0};
    std::atomic<std::int32_t> buildFailures{0};
    std::atomic<bool> rebuildAll{false};

    // Core parameters.
    std::atomic<float> coreValues[core_count];
    float sentValues[core_count] = {};
    bool allSent = false;

    // Host values and switches.
    float hostValues[host_capacity] = {};
    std::atomic<std::int32_t> pathKind{1};
    std::atomic<bool> parked{false};
    std::atomic<float> inputWindow[layers];
    int specialIndex[12] = {};
    struct SentInputs {
        int source = -1;
        int impulse = -1;
        int gate = -1;
        float window = -1.0f;
    };
    SentInputs sentInputs[layers];
    std::atomic<bool> tempoSync{false};

    // Triple buffers and the audio thread's copies.
    TripleBuffer<DrawnPath> pathBuffer;
    TripleBuffer<RouteSlots> modBuffer;
    TripleBuffer<GyreFxSettings> fxBuffer;
    GyreFxSettings fxSettings;
    RouteSlots modSlots{};  // the modulation slots last given to the engine
    DrawnPath path;
    float cumulative[65] = {};

    // Transport.
    double pathPhase = 0.0;
    std::int64_t sampleCounter = 0;
    double tempo = 120.0;
    double beatPosition = 0.0;
    bool hostPlaying = false;
    double hostBeat = 0.0;

    // MIDI and clock sources.
    bool sustainDown = false;
    bool sustained[128] = {};
    int heldNotes = 0;
    float pitchBend = 0.0f;
    float extSources[8] = {};
    float noteEnv = 0.0f;
    float walk = 0.0f;
    float walkSmooth = 0.0f;
    float holdValue = 0.0f;
    std::uint32_t rngState = 0x5eed1234u;
    std::int64_t holdStep = -1;

    // Output age filter.
    float ageState[2] = {};
    float ageCoef = 1.0f;

    // Page keyboard queue.
    std::uint8_t uiMidi[ui_midi_capacity][4] = {};
    std::atomic<std::uint32_t> uiMidiWrite{0};
    std::atomic<std::uint32_t> uiMidiRead{0};

    // Meters (audio thread writes, message thread reads).
    std::atomic<float> cpuLoad{0.0f};
    std::atomic<float> puckX{0.0f};
    std::atomic<float> puckY{0.0f};
    std::atomic<float> nodeWeights[4] = {};
    std::atomic<float> outRms[2] = {};
    std::atomic<float> outPeak[2] = {};
    std::atomic<std::int32_t> activeVoices{0};
    std::atomic<float> inRms[2] = {};
    std::atomic<float> inPeak{0.0f};
    std::atomic<std::int32_t> inputChannels{0};
    float inRmsState[2] = {};
    float inPeakState = 0.0f;
    float inputTrimGain = 1.0f;
    std::atomic<std::int32_t> midiCount{0};
    float outRmsState[2] = {};
    float outPeakState[2] = {};
    float loadState = 0.0f;

    // Tests may watch the engine sub-blocks: (chunk start, start, end) within the block.
    void (*subBlockObserver)(void* context, int chunkStart, int start, int end) = nullptr;
    void* subBlockContext = nullptr;

private:
    void workerLoop();
    bool keytrackSwitch(int layer) const;  // under `mutex`
    void retire(Asset* asset);
    void drainRetired();
    // Gives the engine the modulation slots again (a new engine starts without them).
    void sendModSlots();
    float hostSpecial(int target) const;
    bool hasSpecial(int target) const;

    AssetBuilders builders;
    std::vector<HostRoute> hostRoutes;
    std::mutex publishMutex;  // writers of the triple buffers and the page keyboard; never the audio thread
    std::thread worker;
};

}  // namespace fernhollow
