#pragma once
// The GYRE preset document: a "GYRE" XML element with the settings JSON and, for each layer
// source or impulse that plays a sample from a file, a "SAMPLE" child carrying its name and
// (when small enough) the encoded audio. It is the content of a ".gyre" file and the "GYRE"
// child of the saved host state.
//
// A document records only the file names of its samples, never a folder. A sample without
// usable embedded audio is looked up by that name in the plug-in's "samples" data folder and in
// the folders the user has chosen sample files from, and nowhere else.

#include <juce_core/juce_core.h>

#include "gyre_settings.hpp"

namespace fernhollow {

// The largest document text read: six embedded samples plus 1 MiB for the settings and the
// attributes.
constexpr juce::int64 max_document_bytes = 6LL * 33554432 + 1048576;

// Parses the bytes of a document's text: none for more than max_document_bytes, text that is
// not UTF-8, a document type or entity declaration, elements nested deeper than 64, or text
// that is not well-formed XML.
std::unique_ptr<juce::XmlElement> parsePresetDocument(const void* data, size_t size);

// A new "GYRE" element of the record; the caller owns it.
std::unique_ptr<juce::XmlElement> writePresetDocument(const GyreSettings& settings);
// Appends a "SAMPLE" child for a present sample.
void writeSampleElement(juce::XmlElement& parent, const juce::String& id, const SamplePtr& sample);
// The sample of child `id` from its embedded audio, else from the file of its name in the
// allowed folders; empty with a warning appended when neither gives one.
SamplePtr readLayerSample(const juce::XmlElement& element, const juce::String& id, const juce::String& filePath,
                          juce::StringArray& warnings);
// Replaces `settings` and answers true when the settings JSON was read (samples that could not
// be restored only add warnings); false with the reader's text in the warnings otherwise.
bool readPresetDocument(const juce::XmlElement& element, GyreSettings& settings, juce::StringArray& warnings);

// The folders a document's samples may be found in: the "samples" data folder, then the folders
// the user chose files from, most recent first.
juce::Array<juce::File> sampleSearchFolders();
// Records a folder the user chose a sample file from (most recent first, at most 16 kept).
void rememberSampleFolder(const juce::File& folder);

}  // namespace fernhollow
