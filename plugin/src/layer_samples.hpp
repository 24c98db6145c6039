#pragma once
// Audio files of the GYRE layers: decoding a file or the bytes of one into an immutable sample
// (at most two channels and 120 seconds), its estimated pitch, and an encoded copy (24-bit FLAC,
// else WAV) that documents embed. Also the resolution of a layer's synth patch reference.
// Loads may run on any thread; a sample, once returned, is never changed.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

#include "gyre_settings.hpp"
#include "qze.h"

namespace fernhollow {

namespace gyre {

// The largest embedded copy kept, and the base64 length of it.
constexpr size_t max_embedded_bytes = 25165824;
constexpr int max_embedded_base64 = 33554432;
// Samples are refused below this rate, and above the highest rate audio interfaces offer, so
// that a file's header alone never decides how much memory a load takes.
constexpr double min_sample_rate = 1000.0;
constexpr double max_sample_rate = 768000.0;
constexpr double max_sample_seconds = 120.0;
// Files of more channels than this are refused (the first two of fewer are kept).
constexpr unsigned max_file_channels = 64;

struct SampleData {
    juce::String name;
    juce::String path;
    double sampleRate = 0.0;
    int numChannels = 1;
    std::vector<float> channel0;
    std::vector<float> channel1;
    float detected = -1.0f;
    juce::MemoryBlock embedded;

    int64_t frames() const { return static_cast<int64_t>(channel0.size()); }
    // Fills `embedded` with the sample as a 24-bit FLAC file, else a WAV file; leaves it empty
    // when neither can be written or the file would exceed max_embedded_bytes.
    void encodeEmbedded();
};

}  // namespace gyre

// WAV, AIFF, FLAC and Ogg Vorbis, in that order; created once.
juce::AudioFormatManager& audioFormats();
// "not a WAV / AIFF / FLAC file: " + file name when no format with the file's extension reads it
// (AIFF files as loadSampleBytes checks them).
SamplePtr loadSampleFile(const juce::File& file, juce::String& error);
// "unreadable audio: " + name when no format reads the bytes. AIFF files whose marker, comment or
// instrument chunks claim more than they hold are not read (the framework's reader trusts them).
SamplePtr loadSampleBytes(const void* data, size_t size, const juce::String& name, const juce::String& path,
                          juce::String& error);
// The reader of the first format that reads the bytes (which it borrows: they outlive it), as
// loadSampleBytes opens them; none with its error.
std::unique_ptr<juce::AudioFormatReader> openSampleBytes(const void* data, size_t size, const juce::String& name,
                                                         juce::String& error);
// "not audio" below 1000 Hz, above 768 kHz, under 2 frames, of more than 64 channels, or of a
// frame size the framework's WAV or AIFF reader cannot read; "could not read the audio" when
// reading fails. The caller keeps the reader.
SamplePtr sampleFromReader(juce::AudioFormatReader& reader, const juce::String& name, const juce::String& path,
                           juce::String& error);
// The pitch as a MIDI note 0..127 by YIN over three windows after the loudest block; -1 for a
// sample shorter than 4096 frames, silent, or without a clear period.
float detectPitch(const gyre::SampleData& sample);
// Fills `patch` from the reference's QZP1 text (under 8192 characters), else from the factory
// program of that name (case ignored); false when neither gives a patch.
bool resolvePatch(const PatchRef& reference, qze_patch_t& patch);

}  // namespace fernhollow
