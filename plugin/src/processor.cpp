// The processor's construction, preparation, buses, programs and patch hand-over.
#include "processor.hpp"

#include <cstring>

#include "json_writer.hpp"
#include "panel_editor.hpp"

namespace fernhollow {

namespace {

// The patch of factory program `index`, or none when its image does not read back.
bool readFactoryProgram(int index, qze_patch_t& patch) {
    return qze_preset_read(&patch, factoryPrograms[index].image, sizeof factoryPrograms[index].image) == 0;
}

}  // namespace

void GorseboxProcessor::ProgramNotify::handleAsyncUpdate() {
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withProgramChanged(true));
}

GorseboxProcessor::GorseboxProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)) {
    qze_patch_t initial;
    if (!readFactoryProgram(0, initial)) qze_patch_init(&initial);

    for (int i = 0; i < cindera_param_count; ++i) {
        const CinderaHostParam& row = cinderaHostParams[static_cast<std::size_t>(i)];
        auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction(
            [&row](float value, int) { return juce::String(cinderaValueText(row, value)); });
        auto parameter = std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{row.id, 1}, row.name, juce::NormalisableRange<float>(0.0f, 1.0f),
            cinderaHostValue(row, fieldValue(row, initial)), attributes);
        cinderaParams[static_cast<std::size_t>(i)] = parameter.get();
        addParameter(parameter.release());
    }

    panelPatch = initial;
    currentPatch = initial;
    uiState = factoryPanelState(0);
    engineHost.patchHook = &GorseboxProcessor::overlayHostParams;
    engineHost.patchHookContext = this;
    engineHost.publishPatch(initial);
    blockEvents.reserve(block_events_capacity);
    // A host may ask for the latency before it prepares the plug-in: the engine host is prepared
    // at 44100 Hz from the start.
    setLatencySamples(engineHost.latencySamples);
}

GorseboxProcessor::~GorseboxProcessor() { programNotify.cancelPendingUpdate(); }

const juce::String GorseboxProcessor::getName() const { return "Fernhollow"; }

void GorseboxProcessor::prepareToPlay(double rate, int maximumBlockSize) {
    sampleRate = rate > 1000.0 ? rate : 44100.0;
    engineHost.prepare(rate, maximumBlockSize);
    reportLatency(engineHost.latencySamples);
    blockEvents.reserve(block_events_capacity);
}

void GorseboxProcessor::reportLatency(int latency) {
    // The framework tells the host (latency-changed detail only) when the value changes.
    if (latency != getLatencySamples()) setLatencySamples(latency);
}

void GorseboxProcessor::reset() { engineHost.reset(); }

double GorseboxProcessor::getTailLengthSeconds() const { return mode.load() == 1 ? 8.0 : 4.0; }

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

int GorseboxProcessor::getCurrentProgram() {
    return mode.load() == 1 ? gyreProgram.load() + cindera_program_count : cinderaProgram.load();
}

const juce::String GorseboxProcessor::getProgramName(int index) {
    if (index < 0 || index >= cindera_program_count) return {};
    return factoryPrograms[index].name;
}

void GorseboxProcessor::setCurrentProgram(int index) {
    if (index == getCurrentProgram() || index < 0 || index >= program_count) return;
    qze_patch_t patch;
    if (!readFactoryProgram(index, patch)) return;
    cinderaProgram.store(index);
    applyPatch(patch, factoryPanelState(index));
}

juce::String GorseboxProcessor::factoryPanelState(int index) {
    auto* object = new juce::DynamicObject();
    object->setProperty("kind", "F");
    object->setProperty("name", juce::String::fromUTF8(factoryPrograms[index].name));
    object->setProperty("dirty", false);
    return toJson(juce::var(object));
}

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

void GorseboxProcessor::foldCinderaHostValues(qze_patch_t& patch) const {
    for (int row = 0; row < cindera_param_count; ++row) {
        const auto& r = cinderaHostParams[static_cast<std::size_t>(row)];
        r.fieldOf(patch) = patchValueFromHost(r, cinderaParams[static_cast<std::size_t>(row)]->get());
    }
}

void GorseboxProcessor::setCinderaHostFromPatch(int row, std::uint16_t field) {
    const auto& r = cinderaHostParams[static_cast<std::size_t>(row)];
    juce::AudioParameterFloat* parameter = cinderaParams[static_cast<std::size_t>(row)];
    const std::int16_t current = patchValueFromHost(r, parameter->get());
    if (static_cast<std::uint16_t>(current) == field) return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(cinderaHostValue(r, static_cast<std::int16_t>(field)));
    parameter->endChangeGesture();
}

juce::AudioProcessorEditor* GorseboxProcessor::createEditor() { return new GorseboxEditor(*this); }

}  // namespace fernhollow

// The framework's VST3 wrapper creates each instance through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new fernhollow::GorseboxProcessor(); }
