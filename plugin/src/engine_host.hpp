#pragma once
// The engine host: runs the CINDERA engine (44100 Hz, 128-frame blocks, 16-bit integer output)
// inside a host running at any rate and block size. It renders the engine ahead into a ring of
// float frames, resamples it with a Kaiser-windowed sinc kernel (or copies it at 44100 Hz), delays
// host MIDI by a 64-frame lookahead so events land on engine blocks, takes patches through a
// three-slot buffer (the newest wins) and panel MIDI through a single-producer ring.
//
// Threads: process, renderBlock and the reset after a mode crossfade run on the audio thread and
// never lock or allocate; prepare and reset run while the audio thread is stopped; publishPatch may
// run on any thread (publishers are serialised by a writer-side mutex the audio thread never
// takes); pushPanelMidi runs on one producer thread (the message thread).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "qze.h"

namespace fernhollow {

// One MIDI message of a host block, as both engines receive it.
struct BlockMidiEvent {
    std::int32_t offset = 0;
    std::uint8_t data[3] = {0, 0, 0};
    std::uint8_t length = 0;
};

// An entry of the host MIDI queue: the host sample it is due at, counted like hostPosition.
struct QueuedMidiEvent {
    std::int64_t time = 0;
    std::uint8_t data[3] = {0, 0, 0};
    std::uint8_t length = 0;
};

struct PanelMidiEvent {
    std::uint8_t data[3] = {0, 0, 0};
    std::uint8_t length = 0;
};

// Called before each engine block with the host's working patch; writes the host parameters'
// values into it and answers whether any field changed.
using PatchHook = bool (*)(void* context, qze_patch_t* patch, bool fresh);

// Builds the engine's shared tables once per process; later callers wait for the first. The
// CINDERA engine host and the GYRE runtime share this guard.
void ensureEngineTables();

// The zeroth-order modified Bessel function of the first kind (series, at most 64 terms).
double bessel_i0(double x);

class EngineHost {
public:
    static constexpr int engine_rate = 44100;
    static constexpr int engine_block = 128;
    static constexpr int lookahead = 64;
    static constexpr int kernel_rows = 513;
    static constexpr int host_midi_capacity = 4096;
    static constexpr std::uint32_t panel_midi_capacity = 1024;
    static constexpr std::int32_t default_tempo = 30720;

    EngineHost();
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    // Releases the engine instance and every buffer (also done by the destructor).
    void destroy();
    // Host preparation: builds the kernel, ring and latency for the rate (a rate not above 1000,
    // or not a number, counts as 44100), then resets. The block size is not used.
    void prepare(double sampleRate, int blockSize);
    // Restarts the engine with the current patch; the output begins with silence.
    void reset();
    // Hands a whole patch to the audio thread; the newest patch wins. Never waits on the audio
    // thread; concurrent publishers wait for each other.
    void publishPatch(const qze_patch_t& patch);
    // Queues a three-byte message from the panel; a full ring drops it and counts it.
    void pushPanelMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // Renders one host block (audio thread). Either output may be null; with only `left` it
    // receives the mix of both channels.
    void process(float* left, float* right, int numSamples, const BlockMidiEvent* events, int eventCount);
    // Renders one engine block into the ring (audio thread, called by process).
    void renderBlock();

    // ---- fields (the owner reads and writes some of them directly) ----
    std::unique_ptr<std::uint8_t[]> engineState;
    qze_patch_t patch{};
    bool hasPatch = false;
    double hostRate = 44100.0;
    std::int64_t hostRateInt = 44100;
    bool atEngineRate = true;
    std::int32_t halfTaps = 0;
    std::int32_t taps = 0;
    std::vector<float> kernel;
    std::int32_t latencySamples = 0;
    std::vector<float> outRing;  // interleaved left, right
    std::int64_t outRingMask = 0;
    std::int64_t engineWritten = 0;
    std::int64_t hostPosition = 0;
    std::int32_t engineBlock[256] = {};
    std::vector<QueuedMidiEvent> hostMidi;
    std::int64_t hostMidiHead = 0;
    std::int64_t hostMidiCount = 0;
    PanelMidiEvent panelMidi[panel_midi_capacity] = {};
    std::atomic<std::uint32_t> panelMidiWrite{0};
    std::atomic<std::uint32_t> panelMidiRead{0};
    qze_patch_t patchSlots[3]{};
    std::int32_t writerSlot = 0;
    std::int32_t readerSlot = 1;
    std::atomic<std::int32_t> sharedSlot{2};
    std::int32_t tempoQ8 = default_tempo;
    std::int32_t appliedTempoQ8 = 0;
    PatchHook patchHook = nullptr;
    void* patchHookContext = nullptr;
    std::atomic<std::int32_t> activeVoices{0};
    std::atomic<std::int32_t> midiReceived{0};
    std::atomic<std::int32_t> midiDropped{0};

private:
    qze_engine_t* engine() { return reinterpret_cast<qze_engine_t*>(engineState.get()); }
    void applyPatch();
    bool takePatch();
    std::mutex publishLock;  // serialises publishers; never taken by the audio thread
};

}  // namespace fernhollow
