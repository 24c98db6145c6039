#pragma once
// The user's own CINDERA presets, one ".qzp" file each in the plug-in's per-user data folder,
// and the names of the plug-in's data folders. Stateless operations on the file system (message
// thread). The store never looks inside a preset it saves or lists: an opaque block of 1 to 4096
// bytes.

#include <juce_core/juce_core.h>

namespace fernhollow {

struct PresetStore {
    // The roaming data base folder: $XDG_DATA_HOME, else ~/.local/share.
    static juce::File baseFolder();
    // base/Fernhollow/S, or base/Gorsebox/S when only that one exists as a folder. Not created.
    static juce::File dataFolder(const juce::String& subFolder);
    // The user presets folder, created when missing, after the one-time migration from the
    // older product's presets folder.
    static juce::File presetsFolder();
    // Copies the older product's presets (at most 4096 bytes each, never over an existing file)
    // once, then writes the marker; answers how many files were copied.
    static int migratePresets(const juce::File& legacy, const juce::File& target);
    // ASCII letters, digits, space, "-", "." and "_" kept, every other character "_"; spaces
    // trimmed; "", "." and ".." become "UNTITLED"; at most 64 characters.
    static juce::String safeName(const juce::String& name);
    // Every preset as {"name", "b64"}, ordered by upper-cased full path.
    static juce::var listPresets();
    // "ok", "save failed: bad data" or "save failed: cannot write " + path.
    static juce::String savePreset(const juce::String& name, const juce::String& base64);
    // "ok" or "not found".
    static juce::String deletePreset(const juce::String& name);
    // The files directly in a folder (hidden ones included) whose names end in the extension
    // (case ignored), in the order the system lists them.
    static juce::Array<juce::File> filesWithExtension(const juce::File& folder, const juce::String& extension);
    // Replaces the file's content as a whole: written and flushed to a temporary file in the
    // same folder (named ".<name>.<random>.tmp", so no preset list shows it), then renamed over
    // it; the temporary file is removed on failure.
    static bool replaceFile(const juce::File& target, const void* data, size_t size);
};

// Strict standard base64 (groups of four, "=" only as a group's third or fourth character,
// nothing else allowed); false when the text is not such base64.
bool decodeStrictBase64(const juce::String& text, juce::MemoryBlock& out);

}  // namespace fernhollow
