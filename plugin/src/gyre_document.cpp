/*
 * Converts layer settings and their samples to and from a preset's XML element, and finds the
 * sample files it refers to. Writing puts the settings into one JSON attribute and adds a SAMPLE
 * child for each loaded sample file. Reading takes two steps: parsePresetDocument turns raw bytes
 * into a checked element tree, then readPresetDocument rebuilds the settings, trying embedded
 * audio first and the allowed folders second. Those folders are the samples data folder plus a
 * remembered list in a text file, which is read again for each lookup. Sample problems become
 * warnings; only unreadable settings make the read fail.
 */
#include "gyre_document.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string_view>

#include "json_writer.hpp"
#include "layer_samples.hpp"
#include "preset_store.hpp"

namespace fernhollow {

namespace {

constexpr int max_chosen_folders = 16;
const char* const chosen_folders_file = "sample-folders.txt";

juce::File chosenFoldersFile() { return PresetStore::dataFolder("samples").getSiblingFile(chosen_folders_file); }

juce::StringArray chosenFolders() {
    const juce::File list = chosenFoldersFile();
    juce::StringArray folders;
    // A missing list or one above 64 KiB counts as empty; the next remembered folder then starts a
    // new one.
    if (!list.existsAsFile() || list.getSize() > 65536) return folders;
    folders.addLines(list.loadFileAsString());
    folders.removeEmptyStrings();
    return folders;
}

// The file of that name directly in one of the allowed folders; a name that is empty, "." or
// "..", or that still holds a separator, is never looked up.
juce::File findSampleByName(const juce::String& name) {
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf("/\\") || name.containsChar(0)) return {};
    for (const auto& folder : sampleSearchFolders()) {
        const juce::File candidate = folder.getChildFile(name);
        // getChildFile can resolve to a place outside the folder, so the parent is compared as
        // well. If two folders hold the same name, the earlier folder wins.
        if (candidate.getParentDirectory() == folder && candidate.existsAsFile()) return candidate;
    }
    return {};
}

// Whether the elements of XML text nest at most `limit` deep, counted over start and end tags
// outside comments, processing instructions and quoted attribute values.
bool xmlNestingWithin(std::string_view text, int limit) {
    int depth = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i++] != '<') continue;
        const char next = i < text.size() ? text[i] : 0;
        if (next == '/') {
            --depth;
            continue;
        }
        if (next == '?' || next == '!') continue;
        if (++depth > limit) return false;
        char previous = 0;
        while (i < text.size()) {
            const char c = text[i++];
            if (c == '"' || c == '\'') {
                // A quoted value is skipped at once: attribute values can be megabytes long.
                const size_t end = text.find(c, i);
                if (end == std::string_view::npos) return true;  // unclosed: the parser refuses it
                i = end + 1;
            } else if (c == '>') {
                // After a quoted value, previous holds the quote character, so a slash at the end
                // of a value does not count as closing the element. For an element holding one
                // empty element, depth goes 1, 2, 1, 0.
                if (previous == '/') --depth;
                break;
            }
            previous = c;
        }
    }
    return true;
}

// Recurses once per level, which the nesting check made before parsing limits to 64. Only
// attributes and child elements are copied; text and comments are dropped.
std::unique_ptr<juce::XmlElement> copyElement(const xmlNode& node) {
    auto element = std::make_unique<juce::XmlElement>(juce::String::fromUTF8(reinterpret_cast<const char*>(node.name)));
    for (const xmlAttr* a = node.properties; a != nullptr; a = a->next) {
        // libxml2 allocates this string, so it has to be freed here; a null result is stored as an
        // empty value.
        xmlChar* value = xmlNodeListGetString(node.doc, a->children, 1);
        element->setAttribute(juce::String::fromUTF8(reinterpret_cast<const char*>(a->name)),
                              juce::String::fromUTF8(value != nullptr ? reinterpret_cast<const char*>(value) : ""));
        xmlFree(value);
    }
    for (const xmlNode* child = node.children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) element->addChildElement(copyElement(*child).release());
    }
    return element;
}

}  // namespace

// Returns null for whatever it refuses. Size and nesting are checked by hand because
// XML_PARSE_HUGE lifts the library's own limits, which long embedded audio could exceed. The size
// test also has to come before the casts to int.
std::unique_ptr<juce::XmlElement> parsePresetDocument(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    if (size > static_cast<size_t>(max_document_bytes) || (size > 0 && bytes == nullptr) ||
        !juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(size))) {
        return {};
    }
    const std::string_view text(bytes, size);
    // A document has no document type and no entities of its own.
    if (text.find('\0') != std::string_view::npos || text.find("<!DOCTYPE") != std::string_view::npos ||
        text.find("<!ENTITY") != std::string_view::npos || !xmlNestingWithin(text, 64)) {
        return {};
    }
    // libxml2 checks the text (the framework's own parser can loop forever on some malformed
    // text); the element tree is then copied into the framework's elements.
    xmlDocPtr document = xmlReadMemory(bytes, static_cast<int>(size), nullptr, "UTF-8",
                                       XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document == nullptr) return {};
    std::unique_ptr<juce::XmlElement> root;
    // The nodes belong to the document, so the copy has to be finished before xmlFreeDoc.
    if (const xmlNode* top = xmlDocGetRootElement(document)) root = copyElement(*top);
    xmlFreeDoc(document);
    return root;
}

juce::Array<juce::File> sampleSearchFolders() {
    juce::Array<juce::File> folders;
    folders.add(PresetStore::dataFolder("samples"));
    for (const auto& path : chosenFolders()) {
        if (!juce::File::isAbsolutePath(path)) continue;
        const juce::File folder(path);
        // A folder that is absent now is skipped but stays in the list, so it counts again when it
        // returns.
        if (folder.isDirectory() && !folders.contains(folder)) folders.add(folder);
    }
    return folders;
}

void rememberSampleFolder(const juce::File& folder) {
    if (!folder.isDirectory()) return;
    juce::StringArray folders = chosenFolders();
    // Removing before inserting moves a known folder to the front: A, B, C with C chosen becomes
    // C, A, B. Above 16 entries the last one goes, the one chosen longest ago.
    folders.removeString(folder.getFullPathName());
    folders.insert(0, folder.getFullPathName());
    while (folders.size() > max_chosen_folders) folders.remove(folders.size() - 1);
    const juce::File list = chosenFoldersFile();
    if (!list.getParentDirectory().createDirectory()) return;
    const std::string text = (folders.joinIntoString("\n") + "\n").toStdString();
    (void)PresetStore::replaceFile(list, text.data(), text.size());
}

void writeSampleElement(juce::XmlElement& parent, const juce::String& id, const SamplePtr& sample) {
    if (sample == nullptr) return;
    auto* child = parent.createNewChildElement("SAMPLE");
    child->setAttribute("id", id);
    child->setAttribute("name", sample->name);
    // Only the file name is recorded, not the folder. Without embedded audio the reader has to
    // find that name in the allowed folders.
    child->setAttribute("path", fileNameOfPath(sample->path));
    const bool embedded = !sample->embedded.isEmpty();
    child->setAttribute("embedded", embedded ? "1" : "0");
    if (embedded) child->setAttribute("audio", juce::Base64::toBase64(sample->embedded.getData(), sample->embedded.getSize()));
}

std::unique_ptr<juce::XmlElement> writePresetDocument(const GyreSettings& settings) {
    auto element = std::make_unique<juce::XmlElement>("GYRE");
    element->setAttribute("version", "1");
    element->setAttribute("settings", toJson(writeGyreSettings(settings, PathForm::fileName)));
    for (size_t k = 0; k < 3; ++k) {
        const juce::String layer(static_cast<int>(k) + 1);
        const LayerSource& source = settings.source[k];
        // Only file samples get an element, with ids S1 to S3 and I1 to I3; a print is rendered
        // again from its settings.
        if (source.kind == 1 && source.from == 0) writeSampleElement(*element, "S" + layer, source.sample);
        const LayerImpulse& impulse = settings.impulse[k];
        if (impulse.kind == 1 && impulse.from == 0) writeSampleElement(*element, "I" + layer, impulse.sample);
    }
    return element;
}

// Prefers the embedded audio and falls back to a file of the recorded name. A name or path on the
// child overrides the one taken from filePath.
SamplePtr readLayerSample(const juce::XmlElement& element, const juce::String& id, const juce::String& filePath,
                          juce::StringArray& warnings) {
    juce::String name = fileNameOfPath(filePath);
    juce::String path = filePath;
    const juce::XmlElement* child = nullptr;
    for (const auto* c : element.getChildIterator()) {
        if (c->getStringAttribute("id") == id) {
            child = c;
            break;
        }
    }
    if (child != nullptr) {
        if (child->hasAttribute("name")) name = child->getStringAttribute("name");
        if (child->hasAttribute("path")) path = child->getStringAttribute("path");
        const juce::String audio = child->getStringAttribute("audio");
        juce::MemoryBlock bytes;
        // Text longer than any embedded copy can be is not decoded, like text that is not base64.
        if (audio.isNotEmpty() && audio.length() <= gyre::max_embedded_base64 && decodeStrictBase64(audio, bytes)) {
            juce::String error;
            if (auto sample = loadSampleBytes(bytes.getData(), bytes.getSize(), name, fileNameOfPath(path), error)) {
                return sample;
            }
            // Not final: after this warning the file lookup below still runs.
            warnings.add("embedded " + name + ": " + error);
        }
    }
    // With no name to look for, the result is null without a further warning.
    if (path.isEmpty()) return {};
    // Only the file name of the recorded path counts, found in the allowed folders.
    const juce::File file = findSampleByName(fileNameOfPath(path));
    if (file == juce::File()) {
        warnings.add(name + " is not embedded and not found at " + fileNameOfPath(path));
        return {};
    }
    juce::String error;
    if (auto sample = loadSampleFile(file, error)) return sample;
    warnings.add(error);
    return {};
}

bool readPresetDocument(const juce::XmlElement& element, GyreSettings& settings, juce::StringArray& warnings) {
    // Everything is read into a local copy, so a failed read leaves the caller's settings as they
    // were.
    GyreSettings s;
    juce::var json;
    juce::String error;
    // Text that does not parse becomes an empty value, and readGyreSettings decides what to make
    // of it.
    if (!parseJsonText(element.getStringAttribute("settings"), json)) json = juce::var();
    if (!readGyreSettings(json, s, error)) {
        warnings.add(error);
        return false;
    }
    for (size_t k = 0; k < 3; ++k) {
        const juce::String layer(static_cast<int>(k) + 1);
        LayerSource& source = s.source[k];
        if (source.kind == 1 && source.from == 0) {
            source.path = fileNameOfPath(source.path);
            source.sample = readLayerSample(element, "S" + layer, source.path, warnings);
            // The path is kept only while the sample is missing; buildSourceAsset then shows its
            // file name with MISSING FILE. A missing sample does not fail the read.
            if (source.sample != nullptr) source.path = {};
        }
        LayerImpulse& impulse = s.impulse[k];
        if (impulse.kind == 1 && impulse.from == 0) {
            impulse.path = fileNameOfPath(impulse.path);
            impulse.sample = readLayerSample(element, "I" + layer, impulse.path, warnings);
            if (impulse.sample != nullptr) impulse.path = {};
        }
    }
    settings = s;
    return true;
}

}  // namespace fernhollow
