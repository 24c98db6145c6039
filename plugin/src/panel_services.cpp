// The native side of the CINDERA page: its restore state, status, patch and panel-state reports,
// with the serial protocol that lets page edits and host automation share the 22 host fields.
#include <vector>

#include "json_writer.hpp"
#include "processor.hpp"

namespace fernhollow {

// Merges the page's patch with the host's values field by field. The page wins a host field when
// its serial is current and the value differs from panelPatch, the page's last known state;
// otherwise the host's value stays. If panelPatch holds 40 and automation has moved the host to
// 70, a page sending 40 leaves 70 in place, while a page sending 55 moves the host to 55. A patch
// that does not decode changes nothing.
juce::String GorseboxProcessor::receivePanelPatch(const juce::String& base64Text, int pageSerial) {
    qze_patch_t incoming;
    int code = 0;
    if (!patchFromBase64(base64Text, incoming, code)) return "preset error " + juce::String(code);
    // Starting from the page's copy means that fields outside the host table are taken from the
    // page whatever its serial.
    qze_patch_t engine = incoming;
    std::array<int, cindera_param_count> moved{};
    int movedCount = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        const std::int32_t serial = patchSerial;
        for (int r = 0; r < cindera_param_count; ++r) {
            const auto& row = cinderaHostParams[static_cast<std::size_t>(r)];
            const std::int16_t p = fieldValue(row, incoming);
            const std::int16_t q = fieldValue(row, panelPatch);
            if (pageSerial == serial && p != q) {
                moved[static_cast<std::size_t>(movedCount++)] = r;
            } else {
                row.fieldOf(engine) = patchValueFromHost(row, cinderaParams[static_cast<std::size_t>(r)]->get());
            }
        }
        // The baseline keeps what the page sent, including fields the host overruled, so the next
        // comparison finds what the page itself changed.
        panelPatch = incoming;
        currentPatch = engine;
    }
    // Notifying the host can run listeners at once, and this mutex cannot be locked twice by one
    // thread, so it happens after the guard is gone.
    for (int i = 0; i < movedCount; ++i) {
        const int r = moved[static_cast<std::size_t>(i)];
        setCinderaHostFromPatch(
            r, static_cast<std::uint16_t>(fieldValue(cinderaHostParams[static_cast<std::size_t>(r)], incoming)));
    }
    engineHost.publishPatch(engine);
    return "ok";
}

void GorseboxProcessor::receivePanelUi(const juce::String& panelStateText) {
    if (panelStateText.length() > 4096) return;
    // The page's text goes through the checked parser (the framework's alone overflows on long
    // integer parts and recurses without bound).
    juce::var parsed;
    if (!parseJsonText(panelStateText, parsed) || parsed.getDynamicObject() == nullptr) return;
    int program = -1;
    if (parsed.getProperty("kind", juce::var()).toString() == "F") {
        const juce::String name = parsed.getProperty("name", juce::var()).toString();
        for (int i = 0; i < cindera_program_count; ++i) {
            if (name == juce::String::fromUTF8(factoryPrograms[i].name)) program = i;
        }
    }
    std::lock_guard<std::mutex> guard(lock);
    uiState = panelStateText;
    // A state of another kind, or with an unmatched name, leaves program at -1: the text is stored
    // and the program number stays.
    if (program >= 0 && program != cinderaProgram.load()) {
        cinderaProgram.store(program);
        programNotify.triggerAsyncUpdate();
    }
}

juce::var GorseboxProcessor::panelRestoreState() {
    std::lock_guard<std::mutex> guard(lock);
    // Host values are folded in first, so the page opens with automated values. The same patch
    // becomes the baseline and leaves with its serial under one lock, which is what
    // receivePanelPatch later compares against.
    foldCinderaHostValues(currentPatch);
    panelPatch = currentPatch;
    std::uint8_t image[2048];
    const size_t size = qze_preset_write(&currentPatch, image, sizeof image);
    auto* object = new juce::DynamicObject();
    object->setProperty("b64", juce::Base64::toBase64(image, size));
    juce::var ui;
    if (!parseJsonText(uiState, ui)) ui = juce::var();
    object->setProperty("ui", ui);
    object->setProperty("serial", patchSerial);
    return juce::var(object);
}

juce::var GorseboxProcessor::panelStatus() const {
    auto* object = new juce::DynamicObject();
    const double rate = engineHost.hostRate;
    object->setProperty("voices", engineHost.activeVoices.load(std::memory_order_relaxed));
    object->setProperty("midi", engineHost.midiReceived.load(std::memory_order_relaxed));
    object->setProperty("sampleRate", rate);
    // 480 samples at 48000 Hz give 10 ms; a rate of zero gives 0 instead of a division by zero.
    object->setProperty("latencyMs", rate > 0.0 ? engineHost.latencySamples * 1000.0 / rate : 0.0);
    object->setProperty("underruns", 0);
    object->setProperty("dropped", engineHost.midiDropped.load(std::memory_order_relaxed));
    juce::Array<juce::var> devices;
    devices.add("HOST MIDI");
    object->setProperty("midiDevices", devices);
    return juce::var(object);
}

}  // namespace fernhollow
