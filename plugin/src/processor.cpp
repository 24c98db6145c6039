// The processor's construction, preparation, buses, programs and patch hand-over.
#include "processor.hpp"

#include <cstring>

#include "gyre_assets.hpp"
#include "gyre_factory.hpp"
#include "gyre_params.hpp"
#include "json_writer.hpp"
#include "panel_editor.hpp"

namespace fernhollow {

namespace {

// The patch of factory program `index`, or none when its image does not read back.
bool readFactoryProgram(int index, qze_patch_t& patch) {
    return qze_preset_read(&patch, factoryPrograms[index].image, sizeof factoryPrograms[index].image) == 0;
}

// The GYRE host parameters as the runtime applies them.
std::vector<HostRoute> gyreHostRoutes() {
    // The routes keep the table's order, which is also the order in which the constructor fills
    // gyreParams.
    std::vector<HostRoute> routes;
    for (const auto& row : gyreHostParams()) routes.push_back({row.target, row.map});
    return routes;
}

}  // namespace

// Runs on the message thread, so a program or mode change made on another thread can trigger it
// without calling the host from there.
void GorseboxProcessor::ProgramNotify::handleAsyncUpdate() {
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withProgramChanged(true));
}

// Builds both engines' host parameters from their starting states, then publishes the first patch.
// Factory program 0 supplies the parameter defaults as well as the patches, so the host and the
// engine begin with equal values; if its image cannot be read, the engine's own initial patch
// takes its place.
GorseboxProcessor::GorseboxProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      gyreRuntime(gyreAssetBuilders(), gyreHostRoutes()) {
    qze_patch_t initial;
    if (!readFactoryProgram(0, initial)) qze_patch_init(&initial);

    for (int i = 0; i < cindera_param_count; ++i) {
        const CinderaHostParam& row = cinderaHostParams[static_cast<std::size_t>(i)];
        // The text function keeps a reference to the row, so the table must outlive the parameter.
        auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction(
            [&row](float value, int) { return juce::String(cinderaValueText(row, value)); });
        auto parameter = std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{row.id, 1}, row.name, juce::NormalisableRange<float>(0.0f, 1.0f),
            cinderaHostValue(row, fieldValue(row, initial)), attributes);
        // The plain pointer is stored before release because addParameter hands ownership to the
        // processor; the array only borrows it.
        cinderaParams[static_cast<std::size_t>(i)] = parameter.get();
        addParameter(parameter.release());
    }

    const auto& gyreRows = gyreHostParams();
    for (std::size_t k = 0; k < gyreRows.size(); ++k) {
        const GyreHostParam& row = gyreRows[k];
        // A row with target 1013 and the special map gets 3, while target 1012, or any other map,
        // gets 2.
        const int versionHint = row.target >= 1013 && row.map == gyre_map_special ? 3 : 2;
        auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction(
            [this, &row](float value, int) { return gyreValueText(row, value, publishedSync.load()); });
        // The interval of 1 makes a toggle snap to 0 or 1; an interval of 0 leaves the other rows
        // continuous.
        auto parameter = std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{row.id, versionHint}, row.name,
            juce::NormalisableRange<float>(0.0f, 1.0f, row.toggle ? 1.0f : 0.0f),
            hostValueFromState(row, gyreSettings), attributes);
        gyreParams.push_back(parameter.get());
        addParameter(parameter.release());
    }

    panelPatch = initial;
    currentPatch = initial;
    uiState = factoryPanelState(0);
    // The hook and its context are both set before the first patch is published.
    engineHost.patchHook = &GorseboxProcessor::overlayHostParams;
    engineHost.patchHookContext = this;
    engineHost.publishPatch(initial);
    blockEvents.reserve(block_events_capacity);
    // A host may ask for the latency before it prepares the plug-in: the engine host is prepared
    // at 44100 Hz from the start.
    setLatencySamples(engineHost.latencySamples);
    applyGyreSettings(buildGyreFactoryPreset(0));
}

// A pending update would otherwise reach handleAsyncUpdate after the processor is gone.
GorseboxProcessor::~GorseboxProcessor() { programNotify.cancelPendingUpdate(); }

// Marks one parameter, or all of them for a negative index, to be reported again. Calls on the
// message thread are ignored unless always is set. The flags are stored before reportsPending, so
// a reader that sees the latter also finds the flags.
void GorseboxProcessor::reportAgain(int index, bool always) {
    if (!always) {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        if (manager != nullptr && manager->isThisTheMessageThread()) return;
    }
    for (int i = 0; i < host_parameter_room; ++i) {
        if (index < 0 || i == index) reportAgainFlags[static_cast<std::size_t>(i)].store(true);
    }
    reportsPending.store(true);
}

const juce::String GorseboxProcessor::getName() const { return "Fernhollow"; }

void GorseboxProcessor::prepareToPlay(double rate, int maximumBlockSize) {
    // A rate of 1000 or less falls back to 44100 for the GYRE runtime and the fade length, while
    // engineHost receives the host's rate as given.
    sampleRate = rate > 1000.0 ? rate : 44100.0;
    engineHost.prepare(rate, maximumBlockSize);
    gyreRuntime.prepare(sampleRate, maximumBlockSize);
    // The buffers get their size here, with a floor: a block of 512 gives 4096 and 8192 samples, a
    // block of 6000 gives 6000 and 12000.
    for (auto& channel : fadeScratch) channel.assign(static_cast<std::size_t>(std::max(4096, maximumBlockSize)), 0.0f);
    for (auto& channel : sidechainCopy) channel.assign(static_cast<std::size_t>(std::max(8192, 2 * maximumBlockSize)), 0.0f);
    // Rendering starts in the current mode with the fade position at zero, so no earlier switch
    // carries over into the new run.
    renderedMode = mode.load();
    fadePosition = 0;
    renderingOffline = false;
    offlineRolling = false;
    // 30 ms is 1440 samples at 48000 Hz; the minimum of 1 keeps the length from being zero.
    fadeLength = std::max(1, static_cast<int>(0.03 * sampleRate));
    reportLatency(mode.load() == 1 ? gyreLatency() : engineHost.latencySamples);
    blockEvents.reserve(block_events_capacity);
}

// The spectral part counts two hops when it is on: a hop of 256 adds 512 samples to the effect
// stage's own latency. With it off, the effect stage alone remains.
int GorseboxProcessor::gyreLatency() const {
    const qze_gyre_config_t& config = gyreRuntime.engineConfig;
    return (config.spectral != 0 ? 2 * config.spectral_hop : 0) + gyreRuntime.fxStage.latencyFrames;
}

void GorseboxProcessor::updateLatency() { reportLatency(mode.load() == 1 ? gyreLatency() : engineHost.latencySamples); }

// Any value other than 1 selects CINDERA. The mode is stored before updateLatency, which reads it
// to choose the engine whose latency is reported.
void GorseboxProcessor::setMode(int requested) {
    const int wanted = requested == 1 ? 1 : 0;
    if (mode.load() == wanted) return;
    // The first switch to GYRE creates the engine before the mode changes, so no GYRE block runs
    // without it; a failed creation leaves the GYRE path silent.
    if (wanted == 1 && gyreRuntime.engine == nullptr) gyreRuntime.createEngine();
    mode.exchange(wanted);
    modeStamp.fetch_add(1);
    updateLatency();
    programNotify.triggerAsyncUpdate();
}

void GorseboxProcessor::waitForGyreAssets() {
    // A host callback off the message thread (a host thread, perhaps the audio thread) never
    // waits; on the message thread only briefly. The layers finish in the background.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || !manager->isThisTheMessageThread()) return;
    gyreRuntime.waitUntilIdle(assetWaitLimit);
}

void GorseboxProcessor::startOfflineRender() {
    // The mode is read once, so the restart and renderedMode agree even if another thread switches
    // it meanwhile.
    const int t = mode.load();
    if (t == 1) gyreRuntime.restartForOfflineRender(offlineWaitLimit);
    engineHost.reset();
    renderedMode = t;
    fadePosition = 0;
}

void GorseboxProcessor::reportLatency(int latency) {
    // The framework tells the host (latency-changed detail only) when the value changes.
    if (latency != getLatencySamples()) setLatencySamples(latency);
}

void GorseboxProcessor::reset() {
    engineHost.reset();
    gyreRuntime.reset();
    renderingOffline = false;
    offlineRolling = false;
}

double GorseboxProcessor::getTailLengthSeconds() const { return mode.load() == 1 ? 8.0 : 4.0; }

// The sidechain may be absent, disabled, mono or stereo, but a disabled or missing main output is
// refused.
bool GorseboxProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const {
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    if (layouts.inputBuses.size() > 1) return false;
    if (layouts.inputBuses.size() == 1) {
        const auto& input = layouts.inputBuses.getReference(0);
        if (!input.isDisabled() && input != stereo && input != mono) return false;
    }
    if (layouts.outputBuses.isEmpty()) return false;
    const auto& output = layouts.outputBuses.getReference(0);
    return output == stereo || output == mono;
}

// ---- programs ----

int GorseboxProcessor::getNumPrograms() { return program_count; }

// Both engines share one index range, with the GYRE programs after the CINDERA ones. Because
// setCurrentProgram subtracts gyre_program_first, that constant must equal cindera_program_count
// for an index to come back unchanged.
int GorseboxProcessor::getCurrentProgram() {
    return mode.load() == 1 ? gyreProgram.load() + cindera_program_count : cinderaProgram.load();
}

const juce::String GorseboxProcessor::getProgramName(int index) {
    if (index >= gyre_program_first && index < program_count) return "GYRE - " + factoryPresetName(index - gyre_program_first);
    if (index < 0 || index >= cindera_program_count) return {};
    return factoryPrograms[index].name;
}

void GorseboxProcessor::setCurrentProgram(int index) {
    // A program chosen while a state is being restored would overwrite it: dropped.
    if (restoring.load() > 0) return;
    const std::lock_guard<std::recursive_mutex> serial(hostCallLock);
    // A restore may have begun while this call waited for the lock, so the counter is checked
    // again.
    if (restoring.load() > 0) return;
    // Choosing the current program again does nothing, so a host that repeats its selection does
    // not wipe the user's edits.
    if (index == getCurrentProgram() || index < 0 || index >= program_count) return;
    if (index >= gyre_program_first) {
        gyreProgram.store(index - gyre_program_first);
        applyGyreSettings(buildGyreFactoryPreset(index - gyre_program_first));
        {
            std::lock_guard<std::mutex> guard(lock);
            problems.clear();
        }
        setMode(1);
        waitForGyreAssets();
        return;
    }
    qze_patch_t patch;
    if (!readFactoryProgram(index, patch)) return;
    cinderaProgram.store(index);
    // The patch is applied before the mode changes, so the CINDERA engine has been handed the new
    // program when it becomes the active one.
    applyPatch(patch, factoryPanelState(index));
    if (mode.load() != 0) {
        mode.exchange(0);
        modeStamp.fetch_add(1);
        updateLatency();
        programNotify.triggerAsyncUpdate();
    }
}

juce::String GorseboxProcessor::factoryPanelState(int index) {
    auto* object = new juce::DynamicObject();
    object->setProperty("kind", "F");
    object->setProperty("name", juce::String::fromUTF8(factoryPrograms[index].name));
    object->setProperty("dirty", false);
    return toJson(juce::var(object));
}

// Replaces the whole patch from the native side. Raising patchSerial makes any patch the page
// sends with the old number stale: if the page holds 7 and the serial is now 8, receivePanelPatch
// keeps the host's value in every host field. Host parameters are set outside the lock, since
// notifying them may call back into this object.
void GorseboxProcessor::applyPatch(const qze_patch_t& patch, const juce::String& panelState) {
    {
        std::lock_guard<std::mutex> guard(lock);
        panelPatch = patch;
        currentPatch = patch;
        uiState = panelState;
        ++patchSerial;
    }
    for (int row = 0; row < cindera_param_count; ++row) {
        setCinderaHostFromPatch(row, static_cast<std::uint16_t>(
                                         fieldValue(cinderaHostParams[static_cast<std::size_t>(row)], patch)));
    }
    engineHost.publishPatch(patch);
    patchStamp.fetch_add(1);
}

// Answers -100 when the text is too long or is not base64, and otherwise the preset reader's code,
// with 0 for success. The result is written only on success, so a failed call leaves the caller's
// patch as it was.
bool GorseboxProcessor::patchFromBase64(const juce::String& base64Text, qze_patch_t& out, int& code) {
    code = -100;
    if (base64Text.length() > 8192) return false;
    juce::MemoryOutputStream decoded;
    if (!juce::Base64::convertFromBase64(decoded, base64Text)) return false;
    qze_patch_t patch;
    code = qze_preset_read(&patch, static_cast<const std::uint8_t*>(decoded.getData()), decoded.getDataSize());
    if (code != 0) return false;
    out = patch;
    return true;
}

// Overwrites every host field with the parameter's current value and leaves the other fields
// alone. It takes no lock, so the caller must guard a shared patch, as panelRestoreState does.
void GorseboxProcessor::foldCinderaHostValues(qze_patch_t& patch) const {
    for (int row = 0; row < cindera_param_count; ++row) {
        const auto& r = cinderaHostParams[static_cast<std::size_t>(row)];
        r.fieldOf(patch) = patchValueFromHost(r, cinderaParams[static_cast<std::size_t>(row)]->get());
    }
}

void GorseboxProcessor::setCinderaHostFromPatch(int row, std::uint16_t field) {
    const auto& r = cinderaHostParams[static_cast<std::size_t>(row)];
    juce::AudioParameterFloat* parameter = cinderaParams[static_cast<std::size_t>(row)];
    // The comparison is made in patch units, so a host value lying between two patch steps is not
    // pulled to the exact step when its field is already right. Both sides are compared as 16
    // unsigned bits, where -1 and 65535 match.
    const std::int16_t current = patchValueFromHost(r, parameter->get());
    if (static_cast<std::uint16_t>(current) == field) return;
    // The gesture brackets the change so that a host recording automation sees one complete edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(cinderaHostValue(r, static_cast<std::int16_t>(field)));
    parameter->endChangeGesture();
    reportAgain(row);
}

juce::AudioProcessorEditor* GorseboxProcessor::createEditor() { return new GorseboxEditor(*this); }

}  // namespace fernhollow

// The framework's VST3 wrapper creates each instance through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new fernhollow::GorseboxProcessor(); }
