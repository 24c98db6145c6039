// The GYRE preset document: the element and its samples, embedded or found by name in the
// allowed folders only.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gyre_document.hpp"
#include <juce_audio_formats/juce_audio_formats.h>

#include "json_writer.hpp"
#include "layer_samples.hpp"
#include "preset_store.hpp"
#include "shell_support.hpp"

namespace gyre_document_test {

namespace {

using namespace fernhollow;
namespace fs = std::filesystem;

// Each test works on real files below the data folder. That folder is cleared both before and
// after a test, so a kick.wav left by one test, or by an earlier run that stopped halfway, cannot
// make a lookup succeed in another.
class GyreDocument : public ::testing::Test {
protected:
    void SetUp() override { fernhollow_test::clear_data_folder(); }
    void TearDown() override { fernhollow_test::clear_data_folder(); }

    // Creates the folder on each call, since SetUp has just cleared the data folder. The tests
    // build expected paths from the returned value, so it must be the same folder that the reader
    // searches first.
    static fs::path samplesFolder() {
        const fs::path folder = PresetStore::dataFolder("samples").getFullPathName().toStdString();
        fs::create_directories(folder);
        return folder;
    }
    // Writes the sample as a 16-bit WAV file.
    static void writeFile(const SamplePtr& sample, const fs::path& path) {
        // Callers pass scratch folders that may not exist yet, and the output stream needs its
        // parent folder in place.
        fs::create_directories(path.parent_path());
        auto stream = std::make_unique<juce::FileOutputStream>(juce::File(path.string()));
        // A fatal assertion needs a function returning void and leaves only this helper. The
        // calling test runs on and would then fail at its lookup.
        ASSERT_TRUE(stream->openedOk());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            stream.get(), sample->sampleRate, static_cast<unsigned>(sample->numChannels), 16, {}, 0));
        // After success the writer owns the stream, so the unique_ptr has to let go of it or the
        // stream would be deleted twice. Releasing only after this check keeps the stream owned by
        // the unique_ptr when no writer was made.
        ASSERT_NE(writer, nullptr);
        (void)stream.release();
        // The writer reads as many pointers as numChannels says, so for a mono sample the second
        // one is passed along but not used.
        const float* channels[2] = {sample->channel0.data(), sample->channel1.data()};
        ASSERT_TRUE(writer->writeFromFloatArrays(channels, sample->numChannels, static_cast<int>(sample->frames())));
    }
    // Gives a sample that is decoded but has no file bytes to embed, which makes the document
    // store its name without audio. The bytes are dropped on a copy because the caller still holds
    // the original and may write or compare it later.
    static SamplePtr withoutCopy(const SamplePtr& sample) {
        auto copy = std::make_shared<gyre::SampleData>(*sample);
        copy->embedded.reset();
        return copy;
    }
    // Kind 1 with from 0 is a sample taken from a file, the one combination here for which the
    // document stores a source sample. Tests of the lookup pass a null sample and set only the
    // path, so that the reader has nothing but a name to go by.
    static GyreSettings withSourceSample(const SamplePtr& sample, int layer = 0) {
        GyreSettings s;
        s.source[static_cast<size_t>(layer)].kind = 1;
        s.source[static_cast<size_t>(layer)].from = 0;
        s.source[static_cast<size_t>(layer)].sample = sample;
        return s;
    }
    // Uses the framework's own XML parser, which is enough for text the writer has just made. The
    // DocumentText test hides this helper behind a lambda that calls parsePresetDocument instead.
    static std::unique_ptr<juce::XmlElement> parse(const juce::String& text) { return juce::XmlDocument::parse(text); }
    static bool read(const juce::XmlElement& e, GyreSettings& s, juce::StringArray& warnings) {
        return readPresetDocument(e, s, warnings);
    }
};

TEST_F(GyreDocument, ElementShape) {
    const auto plain = writePresetDocument(GyreSettings());
    EXPECT_EQ(plain->getTagName(), "GYRE");
    EXPECT_EQ(plain->getNumAttributes(), 2);
    // Attributes are fetched by index, so their order is checked as well as their names.
    EXPECT_EQ(plain->getAttributeName(0), "version");
    EXPECT_EQ(plain->getStringAttribute("version"), "1");
    EXPECT_EQ(plain->getAttributeName(1), "settings");
    EXPECT_EQ(plain->getStringAttribute("settings"), toJson(writeGyreSettings(GyreSettings())));
    EXPECT_EQ(plain->getNumChildElements(), 0);

    const auto sample = fernhollow_test::make_sample("loop.wav", 4800);
    // Ids count layers from one: source index 1 is stored as S2, and impulse index 2 further down
    // as I3.
    GyreSettings s = withSourceSample(sample, 1);
    s.source[0].kind = 1;
    s.source[0].from = 1;  // printed from a patch: never stored
    s.source[0].sample = sample;
    s.impulse[2].kind = 1;
    s.impulse[2].from = 0;
    // Without embedded bytes the sample still gets its child element, marked embedded="0" and with
    // no audio attribute at all, rather than an empty one.
    s.impulse[2].sample = withoutCopy(sample);
    s.impulse[1].kind = 1;
    s.impulse[1].from = 0;  // no decoded sample: nothing to store
    s.impulse[1].path = "/somewhere/gone.wav";
    const auto element = writePresetDocument(s);
    // Four slots were filled but only two are stored. Source 1 is printed from a patch and impulse
    // 2 has a path but no decoded sample, which leaves S2 and I3, sources before impulses.
    ASSERT_EQ(element->getNumChildElements(), 2);
    const auto* s2 = element->getChildElement(0);
    EXPECT_EQ(s2->getTagName(), "SAMPLE");
    juce::StringArray names;
    for (int i = 0; i < s2->getNumAttributes(); ++i) names.add(s2->getAttributeName(i));
    EXPECT_EQ(names.joinIntoString(","), "id,name,path,embedded,audio");
    EXPECT_EQ(s2->getStringAttribute("id"), "S2");
    EXPECT_EQ(s2->getStringAttribute("name"), "loop.wav");
    EXPECT_EQ(s2->getStringAttribute("path"), "loop.wav");
    EXPECT_EQ(s2->getStringAttribute("embedded"), "1");
    // The audio text holds the bytes of the original file, not the decoded channels, so writing a
    // document does not encode the sound again.
    EXPECT_EQ(s2->getStringAttribute("audio"), juce::Base64::toBase64(sample->embedded.getData(), sample->embedded.getSize()));
    const auto* i3 = element->getChildElement(1);
    EXPECT_EQ(i3->getStringAttribute("id"), "I3");
    EXPECT_EQ(i3->getStringAttribute("embedded"), "0");
    EXPECT_FALSE(i3->hasAttribute("audio"));
    // No folder of the machine leaves it in the document.
    const juce::String text = element->toString();
    // The sample made by the helper has a path below /home/someone, and impulse 2 one below
    // /somewhere. Both are cut to the file name, and gone.wav survives in the settings even though
    // it has no child element.
    EXPECT_FALSE(text.contains("/home/someone")) << text;
    EXPECT_FALSE(text.contains("/somewhere"));
    EXPECT_TRUE(text.contains("gone.wav"));
}

TEST_F(GyreDocument, RoundTripWithEmbeddedSamples) {
    // The two samples differ in length, rate, channel count and pitch, so swapping them or falling
    // back to some default format would show in the checks below.
    const auto source = fernhollow_test::make_sample("voice.wav", 24000, 24000.0, 2, 330.0);
    const auto impulse = fernhollow_test::make_sample("room.wav", 12000, 48000.0, 1, 1000.0);
    GyreSettings s = withSourceSample(source, 2);
    s.impulse[2].kind = 1;
    s.impulse[2].from = 0;
    s.impulse[2].sample = impulse;
    s.layerName[2] = "THIRD";
    s.core[5] = 0.25f;
    // Goes through text and back instead of reading the element directly, so the escaping of the
    // JSON inside the settings attribute is covered too.
    const auto element = parse(writePresetDocument(s)->toString());
    ASSERT_NE(element, nullptr);
    GyreSettings back;
    juce::StringArray warnings;
    ASSERT_TRUE(read(*element, back, warnings));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.joinIntoString("; ");
    ASSERT_NE(back.source[2].sample, nullptr);
    ASSERT_NE(back.impulse[2].sample, nullptr);
    EXPECT_EQ(back.source[2].sample->name, "voice.wav");
    EXPECT_EQ(back.source[2].sample->path, "voice.wav");
    // The layer's own path is filled only while its sample is missing. Once a sample is restored,
    // the name lives in sample->path and this one is empty.
    EXPECT_EQ(back.source[2].path, "");
    EXPECT_EQ(back.source[2].sample->numChannels, 2);
    EXPECT_EQ(back.source[2].sample->sampleRate, 24000.0);
    ASSERT_EQ(back.source[2].sample->frames(), 24000);
    // The second channel is compared because it is the one that a mono decode would lose. A step
    // of 101 frames samples the whole length with 238 comparisons.
    for (size_t i = 0; i < 24000; i += 101) EXPECT_NEAR(back.source[2].sample->channel1[i], source->channel1[i], 1e-6f);
    EXPECT_EQ(back.impulse[2].sample->frames(), 12000);
    EXPECT_EQ(back.layerName[2], "THIRD");
    EXPECT_FLOAT_EQ(back.core[5], 0.25f);
    // Everything but the samples equals the original.
    back.source[2].sample = nullptr;
    // The samples were checked field by field above. Clearing them on both sides leaves the
    // comparison to judge the remaining settings alone.
    back.impulse[2].sample = nullptr;
    s.source[2].sample = nullptr;
    s.impulse[2].sample = nullptr;
    EXPECT_EQ(back, s);
}

TEST_F(GyreDocument, SamplesByNameInTheSamplesFolder) {
    const auto sample = fernhollow_test::make_sample("kick.wav", 9600);
    // The element is built once and read twice, so only the content of the samples folder differs
    // between the two reads.
    const auto element = writePresetDocument(withSourceSample(withoutCopy(sample)));
    GyreSettings back;
    juce::StringArray warnings;
    ASSERT_TRUE(read(*element, back, warnings));
    // The warning names the sample first and then the path that was tried. Here both come out as
    // kick.wav, as the stored path is only a file name.
    EXPECT_EQ(warnings, juce::StringArray("kick.wav is not embedded and not found at kick.wav"));
    EXPECT_EQ(back.source[0].sample, nullptr);
    // A missing sample does not make the read fail. Its name stays in the layer, so the user can
    // be told and a later read or save still knows which file belongs there.
    EXPECT_EQ(back.source[0].path, "kick.wav");
    // Present in the samples folder: loaded from there, with the file's name and full path.
    writeFile(sample, samplesFolder() / "kick.wav");
    warnings.clear();
    // Reads into the same settings as before, which also shows that the path left by the failed
    // lookup is cleared again.
    ASSERT_TRUE(read(*element, back, warnings));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.joinIntoString("; ");
    ASSERT_NE(back.source[0].sample, nullptr);
    // A sample loaded from disk carries its full path, unlike an embedded one, which keeps the
    // bare name from the document.
    EXPECT_EQ(back.source[0].sample->path, juce::String((samplesFolder() / "kick.wav").string()));
    EXPECT_EQ(back.source[0].path, "");
}

TEST_F(GyreDocument, OnlyAllowedFoldersAreSearched) {
    const auto sample = fernhollow_test::make_sample("x.wav", 9600);
    const fs::path outside = fernhollow_test::scratch_path("outside");
    // The files are planted where a faulty lookup would find them, so a null sample below means
    // that the place was not searched and not merely that nothing was there.
    writeFile(sample, outside / "x.wav");
    writeFile(sample, outside / "plate.wav");
    // Joining "../x.wav" to the samples folder as it stands would reach exactly this file.
    writeFile(sample, samplesFolder().parent_path() / "x.wav");  // beside the samples folder
    // The name looked up for "/etc/passwd" is "passwd" without an extension. This file shows that
    // the reader does not add ".wav" to make a match.
    writeFile(sample, samplesFolder() / "passwd.wav");
    struct Case {
        const char* path;
        bool loads;
    };
    const Case cases[] = {
        {"/etc/passwd", false},
        {"../x.wav", false},
        {"..\\x.wav", false},
        {"C:\\kits\\plate.wav", false},
        {"", false},
        {"..", false},
    };
    const juce::String outsidePath = juce::String((outside / "x.wav").string());
    for (const auto& c : cases) {
        // The absolute path of a file that really exists is tried beside each listed one. It must
        // not load either, because its folder has not been chosen yet.
        for (const juce::String& path : {juce::String(c.path), outsidePath}) {
            juce::XmlElement e("GYRE");
            // No SAMPLE child is added to the element, so the path in the settings is the only
            // lead the reader gets.
            GyreSettings s = withSourceSample(nullptr);
            s.source[0].path = path;
            e.setAttribute("settings", toJson(writeGyreSettings(s)));
            GyreSettings back;
            juce::StringArray warnings;
            ASSERT_TRUE(read(e, back, warnings));
            EXPECT_EQ(back.source[0].sample, nullptr) << path;
            // For an empty path and for ".." only the missing sample is checked. The others must
            // give exactly one warning that ends in the file name alone, so "..\x.wav" ends in
            // "x.wav".
            if (path.isNotEmpty() && path != "..") {
                EXPECT_EQ(warnings.size(), 1) << path;
                EXPECT_TRUE(warnings[0].endsWith(" is not embedded and not found at " + fileNameOfPath(path))) << warnings[0];
            }
        }
    }
    // Once the user chose a file from that folder, names found there load; Windows paths give
    // their file name.
    rememberSampleFolder(juce::File(outside.string()));
    // The folder part of each path is ignored: "C:\kits\plate.wav" becomes plate.wav, which is
    // then found in the chosen folder. The samples folder is searched as well but holds neither of
    // these names.
    for (const char* path : {"C:\\kits\\plate.wav", "/elsewhere/x.wav", "x.wav"}) {
        juce::XmlElement e("GYRE");
        GyreSettings s = withSourceSample(nullptr);
        s.source[0].path = path;
        e.setAttribute("settings", toJson(writeGyreSettings(s)));
        GyreSettings back;
        juce::StringArray warnings;
        ASSERT_TRUE(read(e, back, warnings));
        ASSERT_NE(back.source[0].sample, nullptr) << path;
        // The loaded sample reports where the file was found, not the path the settings asked for.
        EXPECT_EQ(back.source[0].sample->path.toStdString(), (outside / fileNameOfPath(path).toStdString()).string());
    }
}

TEST_F(GyreDocument, ChosenFoldersAreKeptMostRecentFirstAndBounded) {
    std::vector<fs::path> folders;
    // Twenty folders are more than the list keeps. After the loop it holds the last sixteen, from
    // 19 down to 4.
    for (int i = 0; i < 20; ++i) {
        folders.push_back(fernhollow_test::scratch_path("chosen" + std::to_string(i)));
        fs::create_directories(folders.back());
        rememberSampleFolder(juce::File(folders.back().string()));
    }
    // Choosing a known folder again moves it to the front instead of adding a second entry, so
    // nothing drops off the end.
    rememberSampleFolder(juce::File(folders[10].string()));
    // A folder that does not exist must not take a place. If it did, it would stand at index 1 and
    // push folder 4 out.
    rememberSampleFolder(juce::File("/no/such/folder"));
    const auto search = sampleSearchFolders();
    // Sixteen chosen folders plus the samples folder, which comes first and is not counted in the
    // limit. The order is samples, 10, 19, 18 and so on down to 4, with 10 left out of its old
    // position.
    ASSERT_EQ(search.size(), 17);
    EXPECT_EQ(search[0].getFullPathName().toStdString(), samplesFolder().string());
    EXPECT_EQ(search[1].getFullPathName().toStdString(), folders[10].string());
    EXPECT_EQ(search[2].getFullPathName().toStdString(), folders[19].string());
    EXPECT_EQ(search[16].getFullPathName().toStdString(), folders[4].string());
}

TEST_F(GyreDocument, ChildLookupAndWarnings) {
    const auto sample = fernhollow_test::make_sample("snare.wav", 9600);
    const juce::String audio = juce::Base64::toBase64(sample->embedded.getData(), sample->embedded.getSize());
    // The length of 16 leaves out the string's terminator. This is valid Base64 that decodes to
    // something other than audio, whereas "@@@@" in the table below fails one step earlier.
    const juce::String textAudio = juce::Base64::toBase64("hello, not audio", 16);
    GyreSettings s = withSourceSample(nullptr);
    s.source[0].path = "/old/place/snare.wav";
    const juce::String settings = toJson(writeGyreSettings(s));
    // Each inner list holds the attributes of one child. An attribute that is not listed is not
    // set at all, which is how missing names and paths are tried.
    struct Case {
        const char* what;
        std::vector<std::vector<std::pair<const char*, juce::String>>> children;
        bool restored;
        juce::String name;
        juce::StringArray warnings;
    };
    // A child is matched by its exact id, and the first match wins. Bytes that decode but are not
    // audio give a warning of their own before the search by name, while bad Base64 goes straight
    // to that search. The path tried is the child's, or the one in the settings if the child has
    // none: the "not base64" case looks for p.wav, the "text bytes" case for snare.wav.
    const Case cases[] = {
        {"first of two S1 wins", {{{"id", "S1"}, {"name", "first"}, {"audio", audio}}, {{"id", "S1"}, {"name", "second"}, {"audio", audio}}}, true, "first", {}},
        {"lower-case id", {{{"id", "s1"}, {"name", "lower"}, {"audio", audio}}}, false, "", {"snare.wav is not embedded and not found at snare.wav"}},
        {"no name: from the path", {{{"id", "S1"}, {"audio", audio}}}, true, "snare.wav", {}},
        {"text bytes", {{{"id", "S1"}, {"name", "n.wav"}, {"audio", textAudio}}}, false, "", {"embedded n.wav: unreadable audio: n.wav", "n.wav is not embedded and not found at snare.wav"}},
        {"not base64", {{{"id", "S1"}, {"name", "n.wav"}, {"path", "p.wav"}, {"audio", "@@@@"}}}, false, "", {"n.wav is not embedded and not found at p.wav"}},
        {"any tag", {{{"id", "S1"}, {"name", "tagless"}, {"audio", audio}}}, true, "tagless", {}},
    };
    for (const auto& c : cases) {
        juce::XmlElement e("GYRE");
        // The version attribute is not what decides whether a document is read: 7 is accepted
        // although the writer puts 1.
        e.setAttribute("version", "7");
        e.setAttribute("settings", settings);
        bool first = true;
        for (const auto& attributes : c.children) {
            // Comparing with a std::string compares the characters and not the pointers. Only the
            // first child of that one case gets the other tag.
            auto* child = e.createNewChildElement(c.what == std::string("any tag") && first ? "OTHER" : "SAMPLE");
            first = false;
            for (const auto& [key, value] : attributes) child->setAttribute(key, value);
        }
        GyreSettings back;
        juce::StringArray warnings;
        ASSERT_TRUE(read(e, back, warnings)) << c.what;
        EXPECT_EQ(warnings, c.warnings) << c.what << ": " << warnings.joinIntoString("; ");
        EXPECT_EQ(back.source[0].sample != nullptr, c.restored) << c.what;
        if (c.restored) {
            EXPECT_EQ(back.source[0].sample->name, c.name) << c.what;
        }
    }
}

TEST_F(GyreDocument, RefusedSettings) {
    // The last two are valid JSON and still refused, one being an object with an unaccepted "v"
    // and the other an array.
    for (const char* settings : {"", "not json", "{\"v\": 2}", "[1, 2]"}) {
        juce::XmlElement e("GYRE");
        // The empty string stands for a missing attribute, so the first round has an element with
        // no settings at all.
        if (*settings != 0) e.setAttribute("settings", settings);
        GyreSettings target;
        target.presetName = "kept";
        juce::StringArray warnings;
        EXPECT_FALSE(read(e, target, warnings)) << settings;
        EXPECT_EQ(warnings, juce::StringArray("not an GYRE preset")) << settings;
        // A refused document must leave the target as it was, so a failed load cannot damage the
        // preset in use.
        EXPECT_EQ(target.presetName, "kept");
    }
}

TEST_F(GyreDocument, DocumentText) {
    // Passes a pointer and a length, so a NUL inside the text counts as a byte and does not end
    // it.
    const auto parse = [](const std::string& text) { return parsePresetDocument(text.data(), text.size()); };
    const juce::String written = writePresetDocument(GyreSettings())->toString();
    const auto parsed = parse(written.toStdString());
    ASSERT_NE(parsed, nullptr);
    // The false argument makes the order of the attributes count in the comparison.
    EXPECT_TRUE(parsed->isEquivalentTo(writePresetDocument(GyreSettings()).get(), false));
    std::string deep, fits;
    // One level beyond the limit: 64 nested elements are accepted below and 65 are refused.
    for (int i = 0; i < 65; ++i) deep = "<a>" + deep + "</a>";
    // The attribute value contains "/>", so a depth count that does not respect quotes would take
    // these tags for closed ones and go wrong.
    for (int i = 0; i < 64; ++i) fits = "<a x=\"b/>\">" + fits + "</a>";
    EXPECT_EQ(parse(deep), nullptr);
    std::string many;
    // None of these tags is closed. The text has to be turned down without following it to its
    // full depth, since a recursive parser could run out of stack.
    for (int i = 0; i < 200000; ++i) many += "<a>";
    EXPECT_EQ(parse(many), nullptr);
    EXPECT_NE(parse(fits), nullptr);
    EXPECT_NE(parse("<?xml version=\"1.0\"?><!-- note --><GYRE><SAMPLE/><SAMPLE/></GYRE>"), nullptr);
    // The bytes C3 A9 form one complete UTF-8 character. The next two checks cut it after C3, once
    // before the closing quote and once at the very end of the input, where reading on would leave
    // the buffer.
    EXPECT_NE(parse("<GYRE name=\"caf\xC3\xA9\"/>"), nullptr);
    EXPECT_EQ(parse("<GYRE name=\"caf\xC3\"/>"), nullptr);  // a sequence cut short
    EXPECT_EQ(parse("<GYRE name=\"\xC3"), nullptr);
    EXPECT_EQ(parse("plain text"), nullptr);
    EXPECT_EQ(parse("otcor"), nullptr);  // text the framework's own parser never finishes
    EXPECT_EQ(parse("<GYRE><x></GYRE>"), nullptr);
    EXPECT_EQ(parse("<GYRE a=\"<\"/>"), nullptr);
    // A document type is refused as a whole, so entities declared by the document itself are not
    // expanded.
    EXPECT_EQ(parse("<!DOCTYPE g [<!ENTITY e \"x\">]><GYRE a=\"&e;\"/>"), nullptr);
    // The element takes 13 bytes, and the given length of 14 adds the NUL behind it. A document
    // followed by such a byte is refused.
    EXPECT_EQ(parse(std::string("<GYRE a=\"1\"/>\0", 14)), nullptr);
    // Character references and the predefined entities are decoded; text children are dropped.
    const auto decoded = parse("<GYRE a=\"caf&#233; &amp; &lt;x&gt;\">text<SAMPLE id=\"S1\"/><!-- c --></GYRE>");
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->getStringAttribute("a"), juce::String::fromUTF8("caf\xC3\xA9 & <x>"));
    // Of the text, the SAMPLE element and the comment inside GYRE, only the element is left, so
    // callers can go through the children without meeting text nodes.
    ASSERT_EQ(decoded->getNumChildElements(), 1);
    EXPECT_EQ(decoded->getChildElement(0)->getStringAttribute("id"), "S1");
}

TEST_F(GyreDocument, AudioTextOverTheCapIsNotDecoded) {
    const auto sample = fernhollow_test::make_sample("big.wav", 4800);
    // The embedded file followed by zeros: decoders read the file and stop at its end.
    const auto padded = [&sample](size_t bytes) {
        juce::MemoryBlock block(sample->embedded);
        // The second argument fills the added bytes with zeros, so the padded block is the same on
        // each run.
        block.setSize(bytes, true);
        return juce::Base64::toBase64(block.getData(), block.getSize());
    };
    // Base64 turns three bytes into four characters, so three bytes more lengthen the text
    // whatever the remainder was. One byte more could fit into the same last group and leave the
    // length unchanged.
    for (const auto& [bytes, loads] : {std::pair<size_t, bool>{gyre::max_embedded_bytes, true},
                                       std::pair<size_t, bool>{gyre::max_embedded_bytes + 3, false}}) {
        juce::XmlElement e("GYRE");
        GyreSettings s = withSourceSample(nullptr);
        s.source[0].path = "big.wav";
        e.setAttribute("settings", toJson(writeGyreSettings(s)));
        auto* child = e.createNewChildElement("SAMPLE");
        child->setAttribute("id", "S1");
        child->setAttribute("audio", padded(bytes));
        GyreSettings back;
        juce::StringArray warnings;
        ASSERT_TRUE(read(e, back, warnings));
        EXPECT_EQ(back.source[0].sample != nullptr, loads) << bytes;
        if (!loads) {
            // Text over the limit counts as no audio at all. There is no warning about unreadable
            // audio, only the failed search by name, because big.wav was not written to a folder.
            EXPECT_EQ(warnings, juce::StringArray("big.wav is not embedded and not found at big.wav"));
        }
    }
}

}  // namespace

}  // namespace gyre_document_test
