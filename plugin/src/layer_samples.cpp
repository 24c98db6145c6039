#include "layer_samples.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

#include "preset_store.hpp"
#include "processor.hpp"

namespace fernhollow {

namespace {

constexpr int read_chunk = 65536;

int chunkName(const char* name) { return static_cast<int>(juce::ByteOrder::littleEndianInt(name)); }

// One byte of the framework's test for an Apple Loops category tag: a letter or digit that is
// upper case (the tag's first) or lower case (its second and third).
bool tagByte(char c, bool upper) {
    return juce::CharacterFunctions::isLetterOrDigit(c) &&
           (upper ? juce::CharacterFunctions::isUpperCase(static_cast<juce::juce_wchar>(c))
                  : juce::CharacterFunctions::isLowerCase(static_cast<juce::juce_wchar>(c)));
}

bool categoryTag(const char* d) { return tagByte(d[0], true) && tagByte(d[1], false) && tagByte(d[2], false); }

// JUCE 7's AIFF reader walks a category ("cate") chunk's tags in steps of 50 or 118 bytes and
// tests each step's first three bytes, also when fewer are left (it reads the second only when
// the first passes, the third only when both do): answers whether its walk over `tags` stays
// inside them.
bool categoryTagsFit(const juce::MemoryBlock& tags) {
    static const char* const genres[] = {"Rock/Blues", "Electronic/Dance", "Jazz", "Urban", "World/Ethnic",
                                         "Cinematic/New Age", "Orchestral", "Country/Folk", "Experimental",
                                         "Other Genre"};
    const auto* bytes = static_cast<const char*>(tags.getData());
    const std::size_t size = tags.getSize();
    std::size_t at = 0;
    while (at < size) {
        const std::size_t left = size - at;
        if (left < 3 && tagByte(bytes[at], true) && (left < 2 || tagByte(bytes[at + 1], false))) return false;
        bool genre = false;
        if (left >= 3 && categoryTag(bytes + at)) {
            const juce::String tag(juce::CharPointer_UTF8(bytes + at), juce::CharPointer_UTF8(bytes + size));
            for (const char* g : genres) genre = genre || tag == g;
        }
        at += genre ? 118 : 50;
        if (at < size && bytes[at] == 0) {
            if (at + 52 < size && categoryTag(bytes + at + 50)) at += 50;
            else if (at + 120 < size && categoryTag(bytes + at + 118)) at += 118;
            else if (at + 170 < size && categoryTag(bytes + at + 168)) at += 168;
        }
    }
    return true;
}

// JUCE 7's AIFF reader believes the counts of a file's marker ("MARK") and comment ("COMT")
// chunks, making map entries for each (a 22-byte file can ask for 65535 comments), allocates an
// instrument ("INST") chunk's stated size, and reads past the end of a category ("cate") chunk's
// tags. Walks the chunks as that reader does and answers false when such a chunk's entries or
// size run past the chunk or the bytes there are. Other streams pass; the stream's position is
// kept.
bool aiffChunksFit(juce::InputStream& input) {
    const juce::int64 origin = input.getPosition();
    const juce::int64 total = input.getTotalLength();
    bool fits = true;
    if (input.readInt() == chunkName("FORM")) {
        const int formLength = input.readIntBigEndian();
        const juce::int64 end = input.getPosition() + formLength;
        const int type = input.readInt();
        bool version = false;
        bool data = false;
        bool format = false;
        while ((type == chunkName("AIFF") || type == chunkName("AIFC")) && fits && input.getPosition() < end) {
            const int chunk = input.readInt();
            const auto length = static_cast<juce::uint32>(input.readIntBigEndian());
            const juce::int64 chunkEnd = input.getPosition() + length;
            // The bytes of the chunk there really are.
            const juce::int64 limit = total >= 0 ? std::min(chunkEnd, total) : chunkEnd;
            if (chunk == chunkName("FVER")) {
                version = true;
                const int v = input.readIntBigEndian();
                if (v != 0 && v != static_cast<int>(0xa2805140)) break;
            } else if (chunk == chunkName("COMM")) {
                // The reader stops at a sample rate or compression it does not know.
                format = true;
                input.skipNextBytes(8);
                unsigned char rate[10] = {};
                input.read(rate, 10);
                if ((rate[0] & 0x80) != 0 || rate[0] <= 0x3F || rate[0] > 0x40 || (rate[0] == 0x40 && rate[1] > 0x1C)) break;
                if (length > 18) {
                    const int compression = input.readInt();
                    if (compression != chunkName("NONE") && compression != chunkName("twos") &&
                        compression != chunkName("sowt") && compression != chunkName("fl32") &&
                        compression != chunkName("FL32")) {
                        break;
                    }
                }
            } else if (chunk == chunkName("SSND")) {
                data = true;
            } else if (chunk == chunkName("MARK") || chunk == chunkName("COMT")) {
                // A marker: id (2), position (4), a Pascal string padded to an even length with
                // its length byte; a comment: time (4), marker id (2), length (2), text padded
                // to an even length.
                const bool marker = chunk == chunkName("MARK");
                const int count = static_cast<juce::uint16>(input.readShortBigEndian());
                juce::int64 at = input.getPosition();
                for (int i = 0; i < count && fits; ++i) {
                    const juce::int64 head = marker ? 7 : 8;
                    if (at + head > limit) {
                        fits = false;
                        break;
                    }
                    input.setPosition(at + 6);
                    const int text = marker ? static_cast<juce::uint8>(input.readByte())
                                            : static_cast<juce::uint16>(input.readShortBigEndian());
                    at += head + text + (marker ? ((text & 1) == 0 ? 1 : 0) : (text & 1));
                    fits = at <= limit;
                }
            } else if (chunk == chunkName("INST")) {
                fits = chunkEnd <= limit;
            } else if (chunk == chunkName("cate")) {
                // The reader takes the tags after four bytes, to the end of the stream when the
                // stated length is under four.
                input.skipNextBytes(4);
                juce::MemoryBlock tags;
                input.readIntoMemoryBlock(tags, static_cast<ssize_t>(length) - 4);
                fits = categoryTagsFit(tags);
            } else if (chunk != chunkName("basc") && chunk != chunkName("cate") &&
                       ((version && data && format) || chunkEnd < input.getPosition() || input.isExhausted())) {
                break;
            }
            input.setPosition(chunkEnd + (chunkEnd & 1));
        }
    }
    input.setPosition(origin);
    return fits;
}

// JUCE 7's WAV reader allocates a broadcast ("bext"), sampler ("smpl"), instrument ("inst") or
// cue ("cue ") chunk's stated size before reading it, and copies a broadcast chunk's history of
// that size again: a file of 64 bytes can ask for 4 GB. Walks the chunks from the stream's position
// as that reader does, and answers whether each such chunk holds the bytes it claims after its
// header, and where the sound the reader takes (its last data chunk) starts. Streams that are no
// WAV fit and have no sound; the stream's position is kept.
struct WavChunks {
    bool fit = true;
    juce::int64 dataStart = -1;
};

WavChunks wavChunks(juce::InputStream& input) {
    const juce::int64 origin = input.getPosition();
    const juce::int64 total = input.getTotalLength();
    WavChunks result;
    const int first = input.readInt();
    const bool rf64 = first == chunkName("RF64");
    juce::uint64 end = 0;
    juce::int64 dataLength = 0;
    if (rf64) {
        input.skipNextBytes(4);  // the size is -1 in RF64; its ds64 chunk holds it
    } else if (first == chunkName("RIFF")) {
        end = static_cast<juce::uint32>(input.readInt());
        end += static_cast<juce::uint64>(input.getPosition());
    }
    const juce::int64 riffStart = input.getPosition();
    if ((rf64 || first == chunkName("RIFF")) && input.readInt() == chunkName("WAVE")) {
        if (rf64 && input.readInt() == chunkName("ds64")) {
            const auto length = static_cast<juce::uint32>(input.readInt());
            if (length >= 28) {
                const juce::int64 chunkEnd = input.getPosition() + length + (length & 1);
                end = static_cast<juce::uint64>(input.readInt64()) + static_cast<juce::uint64>(riffStart);
                dataLength = input.readInt64();
                input.setPosition(chunkEnd);
            }
        }
        static const int known[] = {chunkName("fmt "), chunkName("data"), chunkName("bext"), chunkName("smpl"),
                                    chunkName("inst"), chunkName("INST"), chunkName("cue "), chunkName("axml"),
                                    chunkName("iXML"), chunkName("LIST"), chunkName("acid"), chunkName("Trkn")};
        while (result.fit && static_cast<juce::uint64>(input.getPosition()) < end && !input.isExhausted()) {
            const int chunk = input.readInt();
            const auto length = static_cast<juce::uint32>(input.readInt());
            const juce::int64 body = input.getPosition();
            juce::int64 chunkEnd = body + length + (length & 1);
            if (chunk == chunkName("fmt ")) {
                // The reader stops at a WAV that wraps Ogg Vorbis.
                const auto format = static_cast<juce::uint16>(input.readShort());
                if (format == 0x674f || format == 0x6750 || format == 0x6751 || format == 0x676f || format == 0x6770 ||
                    format == 0x6771) {
                    break;
                }
            } else if (chunk == chunkName("data")) {
                result.dataStart = body;
                if (rf64 && dataLength > 0) {
                    // Nothing after sound that runs past the stream's end is read.
                    const juce::int64 room = total >= 0 ? total : std::numeric_limits<juce::int64>::max() / 2;
                    if (dataLength > room - body) break;
                    chunkEnd = body + dataLength + (dataLength & 1);
                }
            } else if (chunk == chunkName("bext") || chunk == chunkName("smpl") || chunk == chunkName("inst") ||
                       chunk == chunkName("INST") || chunk == chunkName("cue ")) {
                result.fit = total < 0 || static_cast<juce::int64>(length) <= total - body;
            } else if (std::find(std::begin(known), std::end(known), chunk) == std::end(known) &&
                       chunkEnd <= input.getPosition()) {
                break;
            }
            input.setPosition(chunkEnd);
        }
    }
    input.setPosition(origin);
    return result;
}

bool chunksFit(juce::InputStream& input) { return aiffChunksFit(input) && wavChunks(input).fit; }

// JUCE 7's WAV and AIFF readers read whole frames through a 5,760-byte buffer: a frame larger
// than that never finishes reading, and one of no byte divides by zero. Frames of at most 64
// channels of at most 64 bits each (512 bytes) are read; files of more channels are no layer's.
bool framesReadable(const juce::AudioFormatReader& reader) {
    if (reader.numChannels > gyre::max_file_channels) return false;
    const juce::String format = reader.getFormatName();
    if (format != "WAV file" && format != "AIFF file") return true;
    return reader.bitsPerSample <= 64 && reader.numChannels * reader.bitsPerSample >= 8;
}

}  // namespace

juce::AudioFormatManager& audioFormats() {
    // Built once under the thread-safe initialisation of a local static; destroyed when the
    // module unloads (before the framework's leak counters of the formats, which it outlives
    // otherwise).
    struct Formats : juce::AudioFormatManager {
        Formats() { registerBasicFormats(); }
    };
    static Formats manager;
    return manager;
}

SamplePtr loadSampleFile(const juce::File& file, juce::String& error) {
    const juce::String name = fileNameOfPath(file.getFullPathName());
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (file.existsAsFile()) {
        for (auto* format : audioFormats()) {
            if (!format->canHandleFile(file)) continue;
            auto stream = std::make_unique<juce::FileInputStream>(file);
            if (!stream->openedOk() || !chunksFit(*stream)) continue;
            reader.reset(format->createReaderFor(stream.release(), true));
            if (reader != nullptr) break;
        }
    }
    if (reader == nullptr) {
        error = "not a WAV / AIFF / FLAC file: " + name;
        return {};
    }
    return sampleFromReader(*reader, name, file.getFullPathName(), error);
}

std::unique_ptr<juce::AudioFormatReader> openSampleBytes(const void* data, size_t size, const juce::String& name,
                                                         juce::String& error) {
    auto stream = std::make_unique<juce::MemoryInputStream>(data, size, false);
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (chunksFit(*stream)) {
        const juce::int64 start = stream->getPosition();
        for (auto* format : audioFormats()) {
            reader.reset(format->createReaderFor(stream.get(), false));
            if (reader != nullptr) {
                (void)stream.release();  // the reader owns it now
                break;
            }
            stream->setPosition(start);
        }
    }
    if (reader == nullptr) error = "unreadable audio: " + name;
    return reader;
}

SamplePtr loadSampleBytes(const void* data, size_t size, const juce::String& name, const juce::String& path,
                          juce::String& error) {
    const auto reader = openSampleBytes(data, size, name, error);
    if (reader == nullptr) return {};
    return sampleFromReader(*reader, name, path, error);
}

SamplePtr sampleFromReader(juce::AudioFormatReader& reader, const juce::String& name, const juce::String& path,
                           juce::String& error) {
    const double rate = reader.sampleRate;
    if (!(rate >= gyre::min_sample_rate && rate <= gyre::max_sample_rate) || reader.lengthInSamples < 2 ||
        reader.numChannels < 1 || !framesReadable(reader)) {
        error = "not audio";
        return {};
    }
    const int kept = reader.numChannels > 1 ? 2 : 1;
    auto frames = static_cast<juce::int64>(
        std::min(static_cast<double>(reader.lengthInSamples), std::trunc(rate * gyre::max_sample_seconds)));
    // A WAV header may claim more frames than its file holds: never read past the bytes there are
    // after the sound's start (the reader would give silence for the rest).
    if (reader.getFormatName() == "WAV file" && reader.input != nullptr && reader.bitsPerSample >= 8) {
        const juce::int64 bytesPerFrame = static_cast<juce::int64>(reader.numChannels) * (reader.bitsPerSample / 8);
        const juce::int64 total = reader.input->getTotalLength();
        const juce::int64 position = reader.input->getPosition();
        reader.input->setPosition(0);
        const juce::int64 dataStart = std::max<juce::int64>(0, wavChunks(*reader.input).dataStart);
        reader.input->setPosition(position);
        if (total >= 0) frames = std::min(frames, (total - std::min(total, dataStart)) / bytesPerFrame);
    }
    if (frames < 2) {
        error = "not audio";
        return {};
    }
    auto sample = std::make_shared<gyre::SampleData>();
    sample->name = name;
    sample->path = path;
    sample->sampleRate = rate;
    sample->numChannels = kept;
    // Read in chunks, so memory follows the frames really read rather than what a header claims
    // up front; only the channels kept are read out of the file's.
    std::vector<float> chunk(static_cast<size_t>(kept) * read_chunk);
    float* dest[2] = {chunk.data(), chunk.data() + read_chunk};
    for (juce::int64 at = 0; at < frames; at += read_chunk) {
        const int n = static_cast<int>(std::min<juce::int64>(read_chunk, frames - at));
        if (!reader.read(dest, kept, at, n)) {
            error = "could not read the audio";
            return {};
        }
        sample->channel0.insert(sample->channel0.end(), dest[0], dest[0] + n);
        if (kept == 2) sample->channel1.insert(sample->channel1.end(), dest[1], dest[1] + n);
    }
    sample->detected = detectPitch(*sample);
    sample->encodeEmbedded();
    return sample;
}

float detectPitch(const gyre::SampleData& sample) {
    const auto n = static_cast<int64_t>(sample.channel0.size());
    if (n < 4096) return -1.0f;
    std::vector<float> x(static_cast<size_t>(n));
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = sample.numChannels == 2 && sample.channel1.size() == x.size()
                   ? (sample.channel0[i] + sample.channel1[i]) * 0.5f
                   : sample.channel0[i];
    }
    const int64_t nb = n / 1024;
    std::vector<float> r(static_cast<size_t>(nb));
    int64_t best = 0;
    for (int64_t j = 0; j < nb; ++j) {
        double sum = 0.0;
        for (int64_t m = 0; m < 1024; ++m) {
            const double v = x[static_cast<size_t>(j * 1024 + m)];
            sum += v * v;
        }
        r[static_cast<size_t>(j)] = static_cast<float>(std::sqrt(sum / 1024.0));
        if (r[static_cast<size_t>(j)] > r[static_cast<size_t>(best)]) best = j;
    }
    const float peak = r[static_cast<size_t>(best)];
    if (!(peak >= 0.0001f)) return -1.0f;
    int64_t last = best;
    while (last + 1 < nb && r[static_cast<size_t>(last + 1)] > 0.2f * peak) ++last;
    const double rate = sample.sampleRate;
    const int minLag = std::max(2, static_cast<int>(rate / 2000.0));
    const int maxLag = std::min(static_cast<int>(rate / 40.0), 2048);
    const int64_t limit = n - maxLag - 2049;
    const int64_t start = std::min(limit, (best + 1) * 1024);
    if (start < 0) return -1.0f;
    const int64_t end = std::max(start, std::min(limit, last * 1024));
    const int64_t span = end - start;
    std::vector<float> estimates;
    std::vector<double> d(static_cast<size_t>(maxLag) + 1);
    for (int k = 0; k < 3; ++k) {
        const int64_t p = start + (k * span) / 3;
        const float* w = x.data() + p;
        d[0] = 1.0;
        double running = 0.0;
        for (int tau = 1; tau <= maxLag; ++tau) {
            double sum = 0.0;
            for (int m = 0; m < 2048; ++m) {
                const double diff = static_cast<double>(w[m]) - static_cast<double>(w[m + tau]);
                sum += diff * diff;
            }
            running += sum;
            d[static_cast<size_t>(tau)] = running > 0.0 ? tau * sum / running : 1.0;
        }
        int tau = -1;
        for (int t = minLag; t < maxLag; ++t) {
            if (d[static_cast<size_t>(t)] < 0.15) {
                tau = t;
                break;
            }
        }
        if (tau < 0) continue;
        while (tau + 1 < maxLag && d[static_cast<size_t>(tau)] > d[static_cast<size_t>(tau + 1)]) ++tau;
        const double a = d[static_cast<size_t>(tau - 1)];
        const double b = d[static_cast<size_t>(tau)];
        const double c = d[static_cast<size_t>(tau + 1)];
        const double den = a - 2.0 * b + c;
        const double delta = std::fabs(den) > 1e-12 ? 0.5 * (a - c) / den : 0.0;
        const double f = rate / (tau + delta);
        estimates.push_back(static_cast<float>(69.0 + 12.0 * std::log2(f / 440.0)));
    }
    if (estimates.empty()) return -1.0f;
    std::sort(estimates.begin(), estimates.end());
    const float e = estimates[estimates.size() / 2];
    return std::isnan(e) ? -1.0f : std::clamp(e, 0.0f, 127.0f);
}

void gyre::SampleData::encodeEmbedded() {
    const int frameCount = static_cast<int>(channel0.size());
    constexpr int encode_chunk = 65536;
    const float* channels[2] = {channel0.data(), numChannels == 2 ? channel1.data() : nullptr};
    juce::FlacAudioFormat flac;
    juce::WavAudioFormat wav;
    juce::AudioFormat* const formats[2] = {&flac, &wav};
    for (auto* format : formats) {
        juce::MemoryBlock block;
        auto stream = std::make_unique<juce::MemoryOutputStream>(block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format->createWriterFor(stream.get(), sampleRate, static_cast<unsigned>(numChannels), 24, {}, 0));
        if (writer == nullptr) continue;
        auto* const written = stream.release();  // the writer owns it now
        // Written in pieces, so that a copy growing past the limit stops there instead of
        // encoding the rest of the sample for nothing; it is dropped and WAV, larger still, is
        // not tried. A failed write goes on with the next format.
        bool writeOk = true;
        for (int at = 0; at < frameCount && writeOk; at += encode_chunk) {
            const int n = std::min(encode_chunk, frameCount - at);
            const float* piece[2] = {channels[0] + at, channels[1] != nullptr ? channels[1] + at : nullptr};
            if (!writer->writeFromFloatArrays(piece, numChannels, n)) writeOk = false;
            else if (written->getDataSize() > max_embedded_bytes) return;
        }
        if (!writeOk) continue;
        writer.reset();  // completes the file in the block
        if (block.getSize() <= max_embedded_bytes) embedded = std::move(block);
        return;
    }
}

bool resolvePatch(const PatchRef& reference, qze_patch_t& patch) {
    if (reference.qzp.isNotEmpty() && reference.qzp.length() < 8192) {
        juce::MemoryBlock bytes;
        if (decodeStrictBase64(reference.qzp, bytes) &&
            qze_preset_read(&patch, static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize()) == 0) {
            return true;
        }
    }
    for (const auto& program : factoryPrograms) {
        if (reference.name.equalsIgnoreCase(program.name)) {
            return qze_preset_read(&patch, program.image, sizeof program.image) == 0;
        }
    }
    return false;
}

}  // namespace fernhollow
