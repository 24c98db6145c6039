#pragma once
// GorseboxProcessor: the audio processor of the Fernhollow plug-in, created by the framework's
// VST3 wrapper for each instance. It owns the CINDERA engine host, the 22 CINDERA host
// parameters, the current patch and the page's panel state, and hands each host block to the
// engine.
//
// Threads: construction, destruction, the state and program operations and the panel services
// run on host threads (normally the message thread) and take `lock`; processBlock runs on the
// audio thread and never locks, allocates or does I/O.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "cindera_params.hpp"
#include "engine_host.hpp"
#include "gyre_ops.hpp"
#include "gyre_panel_port.hpp"
#include "gyre_runtime.hpp"
#include "gyre_settings.hpp"
#include "qze.h"

namespace fernhollow {

class GorseboxProcessor;

// The processor's GYRE side as the editor and the page operations use it: the mode, the page's
// documents, the operations and the layer loader, all answered by the processor it belongs to.
// (A separate object because the processor's own stamps and program are atomics of the names
// these interfaces give to functions.) Message thread only.
class GyreSide final : public GyrePanelPort, public GyreOpTarget {
public:
    explicit GyreSide(GorseboxProcessor& owner) : processor(owner) {}

    // Both interfaces: 1 selects GYRE, anything else CINDERA.
    void setMode(bool gyre) override;

    std::int32_t modeStamp() const override;
    std::int32_t stateStamp() const override;
    std::int32_t buildsDone() const override;
    juce::var buildGyreState() override;
    juce::var changedHostValues(std::vector<float>& sentHostValues) override;
    juce::var buildLayerView(int layer) override;
    juce::var buildGyreMeter() override;
    juce::var gyreOp(const juce::String& op, const juce::Array<juce::var>& a) override;
    juce::String loadLayerFile(int layer, bool impulse, const juce::File& file) override;
    void pushGyreMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;

    std::mutex& settingsLock() override;
    GyreSettings& settings() override;
    void setGyreHostValue(int row, float value) override;
    void publishGyreSettings() override;
    void applyGyreSettings(const GyreSettings& record) override;
    void foldGyreHostValues(GyreSettings& copy) override;
    void setCoreValue(int index, float value) override;
    void setLayerSource(int layer, const LayerSource& source) override;
    void setLayerImpulse(int layer, const LayerImpulse& impulse) override;
    int gyreProgram() const override;
    void setGyreProgram(int index) override;
    void setProblems(const juce::StringArray& problems) override;
    void raiseStateStamp() override;

private:
    GorseboxProcessor& processor;
};

// JUCE 7 finds the VST3 extensions by casting the processor, so the processor derives from this.
class GorseboxVst3Ext : public juce::VST3ClientExtensions {
public:
    // The input bus is an auxiliary (side-chain) bus, not a main input.
    bool getPluginHasMainInput() const override { return false; }
};

class GorseboxProcessor : public juce::AudioProcessor, public GorseboxVst3Ext {
public:
    // Tells the host, on the message thread, that the current program changed.
    class ProgramNotify : public juce::AsyncUpdater {
    public:
        explicit ProgramNotify(GorseboxProcessor& owner) : processor(owner) {}
        void handleAsyncUpdate() override;

    private:
        GorseboxProcessor& processor;
    };

    static constexpr int block_events_capacity = 4096;
    static constexpr int cindera_program_count = 16;
    static constexpr int program_count = 27;
    static constexpr int gyre_program_first = 16;

    GorseboxProcessor();
    ~GorseboxProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    juce::VST3ClientExtensions* getVST3ClientExtensions() { return this; }

    // ---- programs and patch hand-over ----
    // Makes the patch current with the panel state: host parameters follow it (with gestures),
    // the engine receives it, patchSerial and patchStamp rise by 1.
    void applyPatch(const qze_patch_t& patch, const juce::String& panelState);
    // Reads a patch from base64 QZP1 text; `code` is 0 or the failure code (-100 for text that is
    // not base64 or longer than 8192 characters). `out` is written only on success.
    static bool patchFromBase64(const juce::String& base64Text, qze_patch_t& out, int& code);
    // Writes the host parameters' current values into the patch's 22 fields.
    void foldCinderaHostValues(qze_patch_t& patch) const;
    // Moves host parameter `row` to the value standing for the field, inside a gesture, unless it
    // already stands for it.
    void setCinderaHostFromPatch(int row, std::uint16_t fieldValue);
    // {"kind": "F", "name": <program name>, "dirty": false} on one line.
    static juce::String factoryPanelState(int index);

    // ---- CINDERA panel services ----
    juce::String receivePanelPatch(const juce::String& base64Text, int pageSerial);
    void receivePanelUi(const juce::String& panelStateText);
    juce::var panelRestoreState();
    juce::var panelStatus() const;

    // ---- GYRE mode ----
    // 1 selects GYRE, anything else CINDERA; creates the GYRE engine at the first switch.
    void setMode(int requested);
    // Reports the active mode's latency to the host when it changed.
    void updateLatency();
    // The GYRE latency: two spectral hops (when the engine's spectral stage is on) plus the
    // effects stage's delay.
    int gyreLatency() const;
    // Makes a settings record current: host parameters, runtime inputs, changed layers.
    void applyGyreSettings(const GyreSettings& settings);
    // Copies the current settings into the runtime's inputs.
    void publishGyreSettings();
    // Writes every GYRE host parameter's current value into `settings`.
    void foldGyreHostValues(GyreSettings& settings) const;
    // Moves GYRE host parameter `row` to `value` (clamped to 0..1) inside a gesture, unless it is
    // already within 1e-7 of it.
    void setGyreHostValue(int row, float value);
    // The framework's VST3 wrapper keeps what the plug-in reports from a thread other than its
    // message thread (a host thread choosing a program or restoring a state) for the host's next
    // audio block, reports nothing made during a restore, and does not drop a kept report when
    // the host sets the parameter itself meanwhile: a program's values would reach the host
    // after the host's own later edits, or after a restore, and the host would set them back.
    // The parameter (index into getParameters(); -1: every one) is reported again at the next
    // block with its value at that time, which replaces the kept report. On the message thread
    // reports reach the host at once, and this does nothing (unless `always`).
    void reportAgain(int index, bool always = false);
    static bool sameSampleData(const SamplePtr& a, const SamplePtr& b);
    // Waits for the GYRE worker after a GYRE restore or program, on the message thread only.
    void waitForGyreAssets();
    // The first block of an offline render (audio thread, which may wait there): the crossfade
    // ended, the CINDERA engine reset and, in GYRE mode, the runtime restarted with every
    // pending asset in place, so that offline renders of the same state are alike.
    void startOfflineRender();

    // ---- GYRE page documents (message thread) ----
    juce::var buildGyreState();
    juce::var changedHostValues(std::vector<float>& sentHostValues) const;
    juce::var buildLayerView(int layer);
    juce::var buildGyreMeter() const;
    bool specialSwitchOn(int target) const;
    static juce::var roundedNumberList(const std::vector<float>& values);

    // ---- members ----
    EngineHost engineHost;
    std::array<juce::AudioParameterFloat*, cindera_param_count> cinderaParams{};
    mutable std::mutex lock;
    qze_patch_t currentPatch{};
    qze_patch_t panelPatch{};
    juce::String uiState;
    std::int32_t patchSerial = 0;
    std::atomic<std::int32_t> cinderaProgram{0};
    std::atomic<std::int32_t> gyreProgram{0};
    std::atomic<std::int32_t> patchStamp{0};
    GyreRuntime gyreRuntime;
    std::vector<juce::AudioParameterFloat*> gyreParams;
    GyreSettings gyreSettings;  // guarded by `lock`
    std::atomic<bool> publishedSync{false};
    std::atomic<std::int32_t> stateStamp{0};
    juce::StringArray problems;  // guarded by `lock`
    bool firstApply = true;
    std::atomic<std::int32_t> mode{0};
    std::atomic<std::int32_t> modeStamp{0};
    std::int32_t renderedMode = 0;
    std::int32_t fadePosition = 0;
    std::int32_t fadeLength = 1;
    std::vector<float> fadeScratch[2];
    std::vector<float> sidechainCopy[2];
    // How long a GYRE restore or program change on the message thread waits for the worker.
    std::chrono::milliseconds assetWaitLimit{1000};
    // How long an offline render waits for the worker before a block.
    std::chrono::milliseconds offlineWaitLimit{20000};
    // Whether the last block was rendered offline (audio thread; cleared by prepareToPlay and
    // reset, so that the next offline block starts a render afresh).
    bool renderingOffline = false;
    // Whether the host's transport rolled in the last offline block (audio thread).
    bool offlineRolling = false;
    double sampleRate = 44100.0;
    std::vector<BlockMidiEvent> blockEvents;
    ProgramNotify programNotify{*this};
    // The GYRE side the editor is given.
    GyreSide gyreSide{*this};
    // Program changes and state restores, one at a time (a host may make either on any of its
    // threads); restoring counts the restores under way, during which program changes are
    // dropped: the restored state holds the truth about the patch.
    std::recursive_mutex hostCallLock;
    std::atomic<int> restoring{0};
    // The host parameters to report to the host again at the next block, with their values then
    // (see reportAgain); `reportsPending` tells the block that there are some.
    static constexpr int host_parameter_room = 80;
    std::array<std::atomic<bool>, host_parameter_room> reportAgainFlags{};
    std::atomic<bool> reportsPending{false};

private:
    // Renders the current block of one mode into the two channel pointers (either may be null).
    void renderMode(int renderedMode, float* left, float* right, int numSamples);
    static bool overlayHostParams(void* context, qze_patch_t* patch, bool fresh);
    void reportLatency(int latency);
    const float* sidechainLeft = nullptr;
    const float* sidechainRight = nullptr;
};

// The 16 CINDERA factory programs, in bank order.
struct FactoryProgram {
    const char* name;
    unsigned char image[QZE_PRESET_SIZE];
};
extern const FactoryProgram factoryPrograms[16];

}  // namespace fernhollow
