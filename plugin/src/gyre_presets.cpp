/*
 * Stores presets as one XML document per file and builds both lists as juce::var arrays of
 * objects. Save, load and delete all pass the name through PresetStore::safeName, so one name
 * leads to one file in all three. Saving works on a copy of the settings; loading writes into the
 * caller's record, then puts its own kind, name and edited flag over what the document held.
 * Nothing is kept here between calls.
 */
#include "gyre_presets.hpp"

#include <algorithm>

#include "gyre_document.hpp"
#include "preset_store.hpp"
#include "processor.hpp"

namespace fernhollow {

namespace {

juce::File gyreFolder() { return PresetStore::dataFolder("gyre"); }

juce::File presetFile(const juce::String& name) { return gyreFolder().getChildFile(PresetStore::safeName(name) + ".gyre"); }

// The name of a preset file: the text between the path's last separator and its last "." when
// that comes at least two characters after the separator, else all of the file name.
juce::String presetNameOf(const juce::File& file) {
    // "a.b.gyre" has its last dot at 3 and gives "a.b"; ".gyre" has it at 0 and stays whole, as
    // does a name without a dot (-1).
    const juce::String fileName = file.getFileName();
    const int dot = fileName.lastIndexOfChar('.');
    return dot >= 1 ? fileName.substring(0, dot) : fileName;
}

}  // namespace

juce::var listGyrePresets() {
    juce::Array<juce::File> files = PresetStore::filesWithExtension(gyreFolder(), ".gyre");
    // The comparison has to stay strict: std::sort requires that paths comparing equal are not
    // "less" either way.
    std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0;
    });
    juce::Array<juce::var> list;
    for (const auto& file : files) {
        auto* entry = new juce::DynamicObject();
        entry->setProperty("name", presetNameOf(file));
        list.add(juce::var(entry));
    }
    return juce::var(list);
}

juce::String saveGyrePreset(const juce::String& name, const GyreSettings& settings) {
    const juce::String safe = PresetStore::safeName(name);
    const juce::File folder = gyreFolder();
    if (!folder.createDirectory()) return "cannot create " + folder.getFullPathName();
    // The caller's record keeps its own name, kind and edited flag; only the written document
    // carries the new ones.
    GyreSettings copy = settings;
    copy.presetName = safe;
    copy.presetKind = "U";
    copy.dirty = false;
    const auto document = writePresetDocument(copy);
    juce::MemoryOutputStream text;
    document->writeTo(text, juce::XmlElement::TextFormat());
    const juce::File target = folder.getChildFile(safe + ".gyre");
    return PresetStore::replaceFile(target, text.getData(), text.getDataSize()) ? "ok" : "write failed";
}

bool loadGyrePreset(const juce::String& name, GyreSettings& settings, juce::String& message) {
    const juce::File file = presetFile(name);
    std::unique_ptr<juce::XmlElement> root;
    // A file larger than any document can be is not read.
    juce::MemoryBlock bytes;
    if (file.existsAsFile() && file.getSize() <= max_document_bytes && file.loadFileAsData(bytes)) {
        root = parsePresetDocument(bytes.getData(), bytes.getSize());
    }
    // A missing, oversized, unreadable or unparsable file leaves root null and so shares this
    // message with a wrong root tag. `settings` has not been touched at this point.
    if (root == nullptr || !root->getTagName().equalsIgnoreCase("GYRE")) {
        message = "cannot read " + file.getFileName();
        return false;
    }
    juce::StringArray warnings;
    const bool ok = readPresetDocument(*root, settings, warnings);
    if (ok) {
        settings.presetKind = "U";
        settings.presetName = presetNameOf(file);
        settings.dirty = false;
    }
    // Also set on success, where it holds the warnings and is empty when there were none.
    message = warnings.joinIntoString("; ");
    return ok;
}

juce::String deleteGyrePreset(const juce::String& name) {
    const juce::File file = presetFile(name);
    // Asked first because deleteFile also answers true for a file that does not exist.
    if (!file.existsAsFile()) return "not found";
    return file.deleteFile() ? "ok" : "not found";
}

juce::var synthPatchList() {
    juce::Array<juce::var> list;
    for (const auto& program : factoryPrograms) {
        auto* entry = new juce::DynamicObject();
        entry->setProperty("name", juce::String::fromUTF8(program.name));
        entry->setProperty("kind", "F");
        list.add(juce::var(entry));
    }
    const juce::var userPresets = PresetStore::listPresets();
    // getArray gives null when the value is not an array; the list then holds the factory programs
    // alone.
    if (const auto* user = userPresets.getArray()) {
        for (const auto& preset : *user) {
            auto* entry = new juce::DynamicObject();
            entry->setProperty("name", preset["name"]);
            entry->setProperty("kind", "U");
            entry->setProperty("qzp", preset["b64"]);
            list.add(juce::var(entry));
        }
    }
    return juce::var(list);
}

}  // namespace fernhollow
