// The page's operations: routing of the "qzm1" events, the CINDERA page's operations, the GYRE
// page's operations the editor runs itself (greeting, chooser, dropped files), and the choosers.

#include "dropped_files.hpp"
#include "gyre_document.hpp"
#include "gyre_values.hpp"
#include "json_writer.hpp"
#include "panel_editor.hpp"
#include "preset_store.hpp"

namespace fernhollow {

namespace {

// A missing argument reads as a void value, so the operations need not check the length of the
// page's list first.
juce::var argument(const juce::Array<juce::var>& a, int i) { return i < a.size() ? a[i] : juce::var(); }
// An integer argument as the page sent it: truncated toward zero, saturating beyond 32 bits.
int intArgument(const juce::Array<juce::var>& a, int i) { return toInt(argument(a, i)); }
juce::String textArgument(const juce::Array<juce::var>& a, int i) { return argument(a, i).toString(); }

constexpr const char* sample_patterns = "*.wav;*.aif;*.aiff;*.flac";

}  // namespace

// Entry point for what the page sends, set as the view's onPageEvent. A payload that is not an
// object is dropped, a missing list counts as empty, and names starting with "o." go to
// handleGyreOp() whatever the current mode is.
void GorseboxEditor::handlePanelEvent(const juce::var& payload) {
    if (!payload.isObject()) return;
    const juce::String op = payload.getProperty("op", juce::var()).toString();
    const juce::var list = payload.getProperty("a", juce::var());
    juce::Array<juce::var> a;
    if (const auto* array = list.getArray()) a = *array;
    if (op.startsWith("o.")) {
        handleGyreOp(op, a);
        return;
    }
    if (op == "patch") {
        const juce::String answer = processor.receivePanelPatch(textArgument(a, 0), intArgument(a, 1));
        if (answer != "ok") runScript("window.QZHost && QZHost.toast(" + jsonQuote("Engine: " + answer) + ")");
    } else if (op == "midi") {
        // The masks force page numbers into MIDI range: a status of 0x193 becomes 0x93, and a data
        // value of 200 becomes 72. The low four bits, the channel, are kept.
        const int status = intArgument(a, 0) & 0xFF;
        const auto data1 = static_cast<std::uint8_t>(intArgument(a, 1) & 127);
        const auto data2 = static_cast<std::uint8_t>(intArgument(a, 2) & 127);
        const int kind = status & 0xF0;
        // Passes note off, note on, control change and pitch bend; other kinds, such as program
        // change (0xC0), are dropped.
        if (kind != 0x80 && kind != 0x90 && kind != 0xB0 && kind != 0xE0) return;
        if (processor.mode.load() == 1) {
            if (gyrePort != nullptr) gyrePort->pushGyreMidi(static_cast<std::uint8_t>(status), data1, data2);
        } else {
            processor.engineHost.pushPanelMidi(static_cast<std::uint8_t>(status), data1, data2);
        }
    } else if (op == "ui") {
        processor.receivePanelUi(textArgument(a, 0));
    } else if (op == "save") {
        const juce::String answer = PresetStore::savePreset(textArgument(a, 0), textArgument(a, 1));
        if (answer != "ok") runScript("window.QZHost && QZHost.toast(" + jsonQuote("Not saved: " + answer) + ")");
        // The list is sent after a failed save too, so the page shows what the store holds.
        pushPresets();
    } else if (op == "delete") {
        (void)PresetStore::deletePreset(textArgument(a, 0));
        pushPresets();
    } else if (op == "pick") {
        pickNmsv();
    } else if (op == "mode") {
        // This only asks for the mode. The page itself is swapped by timerCallback() once the
        // port's mode stamp differs from the remembered one.
        if (gyrePort != nullptr) gyrePort->setMode(textArgument(a, 0) == "gyre");
    } else if (op == "hello") {
        // The greeting ends the wait that timerCallback() limits to 20 s. The status line is
        // written only on the first greeting of an attempt, because loadPage() leaves pageState
        // alone on a mode change.
        if (pageState != Answered) testStatus("loaded cindera");
        pageState = Answered;
        gyrePageLive = false;
        pushPresets();
        pushRestore();
    }
}

void GorseboxEditor::handleGyreOp(const juce::String& op, const juce::Array<juce::var>& a) {
    if (op == "o.hello") {
        if (pageState != Answered) testStatus("loaded gyre");
        pageState = Answered;
        // Opens the GYRE branch of timerCallback(). pushGyreState() follows at once, so the later
        // value updates have a full state to build on.
        gyrePageLive = true;
        pushGyreState();
    } else if (op == "o.pick") {
        pickSample(intArgument(a, 0), textArgument(a, 1) == "imp");
    } else if (op == "o.dropBegin") {
        // A dropped file arrives as one begin, a number of base64 chunks and one end. Begin clears
        // old bytes, so a drop that was broken off does not leak into the next one.
        dropData.reset();
        dropName = textArgument(a, 2);
        dropLayer = intArgument(a, 0);
        dropImpulse = textArgument(a, 1) == "imp";
    } else if (op == "o.dropChunk") {
        // The size is tested before the chunk is decoded, so chunks are ignored from the first one
        // after 268435456 bytes are held.
        if (dropData.getSize() >= drop_limit_bytes) return;
        // The true flag appends to the block instead of overwriting it. The block gets its exact
        // size when the stream goes out of scope, so the stream must not outlive this branch.
        juce::MemoryOutputStream out(dropData, true);
        (void)juce::Base64::convertFromBase64(out, textArgument(a, 0));
    } else if (op == "o.dropEnd") {
        juce::String answer = "not loaded";
        if (gyrePort != nullptr) {
            answer = loadDroppedAudio(PresetStore::dataFolder("samples"), dropName, dropData,
                                      [this](const juce::File& file) {
                                          return gyrePort->loadLayerFile(dropLayer, dropImpulse, file);
                                      });
        }
        // Frees the bytes before the toast; dropName is still needed for it and stays.
        dropData.reset();
        showLoadAnswer(dropName, answer);
    } else if (gyrePort != nullptr) {
        const juce::var answer = gyrePort->gyreOp(op, a);
        if (answer.isString() && answer.toString().isNotEmpty())
            runScript("window.GYR && GYR.toast(" + jsonQuote(answer.toString()) + ")");
    }
}

// An answer starting with "ok" means success. Plain "ok" shows nothing, while "ok (mono)" for
// kick.wav shows "kick.wav (mono)"; other answers appear after "Not loaded: ".
void GorseboxEditor::showLoadAnswer(const juce::String& fileName, const juce::String& answer) {
    if (!answer.startsWith("ok")) {
        runScript("window.GYR && GYR.toast(" + jsonQuote("Not loaded: " + answer) + ")");
    } else if (answer.length() > 2) {
        runScript("window.GYR && GYR.toast(" + jsonQuote(fileName + answer.substring(2)) + ")");
    }
}

// The choosers are the framework's own (not the platform's, which would start a program from
// the host's process): nothing forks the host.
void GorseboxEditor::pickNmsv() {
    // The chooser is a member because launchAsync() returns at once and the object has to live
    // until the user answers.
    fileChooser = std::make_unique<juce::FileChooser>("Import a Massive preset (.nmsv)", juce::File(), "*.nmsv", false);
    juce::Component::SafePointer<GorseboxEditor> safe(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [safe](const juce::FileChooser& chooser) {
                                 if (safe != nullptr) safe->onNmsvChosen(chooser.getResult());
                             });
}

void GorseboxEditor::onNmsvChosen(const juce::File& file) {
    // An empty file means the user cancelled. The page is told on this path as well as on failure
    // and success, so its request gets an answer each time.
    if (file == juce::File()) {
        runScript("window.onNmsvPicked && onNmsvPicked(null, 'cancelled')");
        return;
    }
    const juce::String name = file.getFileName();
    juce::MemoryBlock bytes;
    // The size is checked before reading, so a huge file is not pulled into memory, and again on
    // the bytes read, since the file may have grown. Exactly 4194304 bytes still pass.
    const bool tooLarge = file.getSize() > pick_limit_bytes;
    if (tooLarge || !file.existsAsFile() || !file.loadFileAsData(bytes) ||
        static_cast<std::int64_t>(bytes.getSize()) > pick_limit_bytes) {
        runScript("window.onNmsvPicked && onNmsvPicked(null, " + jsonQuote("Could not read " + name) + ")");
        return;
    }
    const juce::String base64 = juce::Base64::toBase64(bytes.getData(), bytes.getSize());
    runScript("window.onNmsvPicked && onNmsvPicked(" + jsonQuote(name) + ", " + jsonQuote(base64) + ")");
}

void GorseboxEditor::pickSample(int layer, bool impulse) {
    const juce::String title = impulse ? "Load an impulse (WAV, AIFF, FLAC)" : "Load a sample (WAV, AIFF, FLAC)";
    fileChooser = std::make_unique<juce::FileChooser>(title, juce::File(), sample_patterns, false);
    juce::Component::SafePointer<GorseboxEditor> safe(this);
    // Layer and kind are captured by value, so the result goes to the layer that was asked for
    // even if the page has moved on.
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [safe, layer, impulse](const juce::FileChooser& chooser) {
                                 if (safe != nullptr) safe->onSampleChosen(layer, impulse, chooser.getResult());
                             });
}

void GorseboxEditor::onSampleChosen(int layer, bool impulse, const juce::File& file) {
    if (file == juce::File() || gyrePort == nullptr) return;
    // The folder the user chose from is one where samples are looked up later.
    rememberSampleFolder(file.getParentDirectory());
    showLoadAnswer(file.getFileName(), gyrePort->loadLayerFile(layer, impulse, file));
}

}  // namespace fernhollow
