/*
 * Gives dropped bytes a file in one folder and hands that file to a loader. loadDroppedAudio calls
 * storeDroppedFile, which takes a legal name from droppedFileName, and it runs the loader only
 * when no error was set.
 */
#include "dropped_files.hpp"

#include "preset_store.hpp"

namespace fernhollow {

juce::String droppedFileName(const juce::String& name) {
    const juce::String legal = juce::File::createLegalFileName(name.isEmpty() ? juce::String("dropped.wav") : name);
    if (legal.isEmpty() || legal == "." || legal == "..") return "dropped.wav";
    return legal;
}

juce::File storeDroppedFile(const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes,
                            juce::String& error) {
    (void)folder.createDirectory();
    juce::File file = folder.getChildFile(droppedFileName(name));
    // A name the framework reads as a path (it may hold "~" or begin with one) never leaves the folder.
    if (file.getParentDirectory() != folder) file = folder.getChildFile("dropped.wav");
    if (file.existsAsFile()) {
        juce::MemoryBlock existing;
        // Comparing the content first keeps repeated drops of one file from piling up copies. A
        // file that cannot be read counts as different and is left untouched.
        if (file.loadFileAsData(existing) && existing == bytes) return file;
        file = file.getNonexistentSibling(false);
    }
    if (bytes.getSize() > 0 && !PresetStore::replaceFile(file, bytes.getData(), bytes.getSize())) {
        error = "cannot write " + file.getFullPathName();
        return {};
    }
    return file;
}

juce::String loadDroppedAudio(const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes,
                              const std::function<juce::String(const juce::File&)>& load) {
    juce::String error;
    const juce::File file = storeDroppedFile(folder, name, bytes, error);
    // The error text decides, so storeDroppedFile must set it on every failure.
    if (error.isNotEmpty()) return error;
    return load(file);
}

}  // namespace fernhollow
