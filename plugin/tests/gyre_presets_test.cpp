// The user's GYRE presets folder and the synth patch list.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "file_bytes.hpp"
#include "gyre_factory.hpp"
#include "gyre_presets.hpp"
#include "layer_samples.hpp"
#include "preset_store.hpp"
#include "programs.hpp"
#include "shell_support.hpp"

namespace gyre_presets_test {

namespace {

using namespace fernhollow;
namespace fs = std::filesystem;

// Gives each test an empty data folder and reads results back from disk, so the tests check the
// files themselves as well as what the preset functions report.
class GyrePresets : public ::testing::Test {
protected:
    // Clearing before as well as after covers files left by a run that stopped before its
    // TearDown.
    void SetUp() override { fernhollow_test::clear_data_folder(); }
    void TearDown() override { fernhollow_test::clear_data_folder(); }
    // The path is spelled out here and not taken from the code under test, so a change of the
    // storage location makes these tests fail.
    static fs::path folder() { return fernhollow_test::test_home() / "data" / "Fernhollow" / "gyre"; }
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        // The list stays in a named variable because getArray points into it; looping over a
        // temporary's array would leave that pointer dangling. An empty list must still be an
        // array, since the pointer is dereferenced unchecked.
        const juce::var list = listGyrePresets();
        for (const auto& entry : *list.getArray()) out.push_back(entry["name"].toString().toStdString());
        return out;
    }
    // Returns the bytes unchanged, so that the line endings can be checked.
    static std::string text(const fs::path& path) {
        const auto bytes = ortle::base::testing::read_file_bytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(GyrePresets, SaveListLoadDelete) {
    EXPECT_TRUE(names().empty());
    // Listing must cope with a folder that doesn't exist and must not create it.
    EXPECT_FALSE(fs::exists(folder()));
    GyreSettings live = buildGyreFactoryPreset(3);
    // The dirty mark and the altered core value make the save do visible work: the first must be
    // cleared in the file and the second kept.
    live.dirty = true;
    live.core[7] = 0.5f;
    EXPECT_EQ(saveGyrePreset("Rain/Storm", live), "ok");  // creates the folder with its parents
    EXPECT_TRUE(fs::is_regular_file(folder() / "Rain_Storm.gyre"));
    EXPECT_EQ(names(), std::vector<std::string>{"Rain_Storm"});
    const std::string saved = text(folder() / "Rain_Storm.gyre");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u) << saved.substr(0, 80);
    EXPECT_NE(saved.find("\r\n"), std::string::npos);
    // The settings are JSON inside an XML attribute, hence the escaped quotes. The stored name is
    // the safe one, and the record is written as a clean user preset although the live one was
    // dirty.
    EXPECT_NE(saved.find("&quot;name&quot;: &quot;Rain_Storm&quot;, &quot;kind&quot;: &quot;U&quot;, &quot;dirty&quot;: false"),
              std::string::npos);

    GyreSettings loaded;
    // A non-empty start value proves that a successful load clears the message.
    juce::String message = "before";
    // Loading applies the same name replacement as saving, so the name the user typed finds
    // Rain_Storm.gyre.
    ASSERT_TRUE(loadGyrePreset("Rain/Storm", loaded, message));
    EXPECT_EQ(message, "");
    EXPECT_EQ(loaded.presetName, "Rain_Storm");
    EXPECT_EQ(loaded.presetKind, "U");
    EXPECT_FALSE(loaded.dirty);
    EXPECT_EQ(loaded.core, live.core);
    EXPECT_EQ(loaded.source, live.source);

    // Saving again under the same safe name replaces the file without asking.
    live.core[7] = 0.75f;
    // The colon is replaced as the slash was, so both names lead to the same file and the list
    // keeps one entry.
    EXPECT_EQ(saveGyrePreset("Rain:Storm", live), "ok");
    ASSERT_TRUE(loadGyrePreset("Rain_Storm", loaded, message));
    EXPECT_FLOAT_EQ(loaded.core[7], 0.75f);
    EXPECT_EQ(names().size(), 1u);

    // Renamed by hand: the file's name is the preset's.
    fs::rename(folder() / "Rain_Storm.gyre", folder() / "Drizzle.gyre");
    // The renamed file still holds Rain_Storm in its settings, so the loader has to put the file's
    // name over the stored one.
    ASSERT_TRUE(loadGyrePreset("Drizzle", loaded, message));
    EXPECT_EQ(loaded.presetName, "Drizzle");

    EXPECT_EQ(deleteGyrePreset("Nope"), "not found");
    EXPECT_EQ(deleteGyrePreset("Drizzle"), "ok");
    EXPECT_TRUE(names().empty());
    // A folder with the right extension is not a preset, and deleting must not remove it.
    fs::create_directories(folder() / "dir.gyre");
    EXPECT_EQ(deleteGyrePreset("dir"), "not found");
}

TEST_F(GyrePresets, HandCopiedFilesAndOddNames) {
    ASSERT_EQ(saveGyrePreset("base", GyreSettings()), "ok");
    const std::string content = text(folder() / "base.gyre");
    // The extension matches in either case, a bare .gyre is listed under its full name, and the
    // .txt file is skipped although its content is valid.
    for (const char* name : {"Zeta.GYRE", "caf\xC3\xA9 #1.gyre", ".gyre", "alpha.gyre", "notes.txt"}) {
        std::ofstream(folder() / name, std::ios::binary) << content;
    }
    fs::create_directories(folder() / "sub");
    std::ofstream(folder() / "sub" / "inner.gyre") << content;
    // The order ignores case: by plain byte values Zeta would come before alpha. The file in the
    // subfolder is absent because the listing doesn't descend.
    EXPECT_EQ(names(), (std::vector<std::string>{".gyre", "alpha", "base", "caf\xC3\xA9 #1", "Zeta"}));
    GyreSettings s;
    juce::String message;
    // The list shows the file's real name, but loading and deleting go through the safe name. The
    // accented letter and the # each become an underscore, and no file is called caf_ _1.gyre.
    EXPECT_FALSE(loadGyrePreset(juce::String::fromUTF8("caf\xC3\xA9 #1"), s, message));
    EXPECT_EQ(message, "cannot read caf_ _1.gyre");
    EXPECT_EQ(deleteGyrePreset(juce::String::fromUTF8("caf\xC3\xA9 #1")), "not found");
    EXPECT_TRUE(loadGyrePreset("alpha", s, message));
    EXPECT_EQ(s.presetName, "alpha");
}

TEST_F(GyrePresets, RootsAndRefusals) {
    fs::create_directories(folder());
    const auto write = [](const char* name, const std::string& body) { std::ofstream(folder() / name, std::ios::binary) << body; };
    // The quotes are already escaped because this text goes straight into an XML attribute.
    const std::string settings = "{&quot;v&quot;: 2, &quot;core&quot;: []}";
    // The root element's name is matched without regard to case, so this lower-case one loads.
    write("lower.gyre", "<gyre settings=\"" + settings + "\"/>");
    write("other.gyre", "<PRESET settings=\"" + settings + "\"/>");
    write("broken.gyre", "plain text, not XML");
    write("nosettings.gyre", "<GYRE version=\"1\"/>");
    // One layer whose source and impulse both name samples that are neither in the file nor on
    // disk. The four backslashes become two in the file and one after the JSON is read, giving the
    // path C:\b.wav.
    write("missing.gyre",
          "<GYRE settings=\"{&quot;core&quot;: [], &quot;layers&quot;: [{&quot;src&quot;: {&quot;kind&quot;: &quot;sample&quot;,"
          " &quot;file&quot;: {&quot;path&quot;: &quot;a.wav&quot;}}, &quot;imp&quot;: {&quot;kind&quot;: &quot;sample&quot;,"
          " &quot;from&quot;: &quot;file&quot;, &quot;file&quot;: {&quot;path&quot;: &quot;C:\\\\b.wav&quot;}}}]}\"/>");
    GyreSettings s;
    s.presetName = "kept";
    juce::String message;
    EXPECT_TRUE(loadGyrePreset("lower", s, message));
    EXPECT_EQ(s.presetName, "lower");
    // A marker for the failures below: a refused load must leave the caller's record as it was.
    s.presetName = "kept";
    // Three causes share one message: a wrong root element, text that isn't XML, and a file that
    // doesn't exist.
    for (const char* name : {"other", "broken", "absent"}) {
        EXPECT_FALSE(loadGyrePreset(name, s, message)) << name;
        EXPECT_EQ(message, juce::String("cannot read ") + name + ".gyre");
        EXPECT_EQ(s.presetName, "kept");
    }
    EXPECT_FALSE(loadGyrePreset("nosettings", s, message));
    EXPECT_EQ(message, "not an GYRE preset");
    // Missing audio doesn't fail the load. The settings are applied and the message lists each
    // lost sample, joined with semicolons; the impulse keeps just its file name, without the drive
    // and folder.
    EXPECT_TRUE(loadGyrePreset("missing", s, message));
    EXPECT_EQ(message, "a.wav is not embedded and not found at a.wav; b.wav is not embedded and not found at b.wav");
    EXPECT_EQ(s.source[0].path, "a.wav");
    EXPECT_EQ(s.impulse[0].path, "b.wav");
}

TEST_F(GyrePresets, FailedSaves) {
    // The plug-in's data folder is a file: the preset folder cannot be made.
    fs::create_directories(fernhollow_test::test_home() / "data");
    // A plain file where a folder is needed makes creating the directories fail, whatever the
    // user's permissions.
    std::ofstream(fernhollow_test::test_home() / "data" / "Fernhollow") << "x";
    EXPECT_EQ(saveGyrePreset("p", GyreSettings()), "cannot create " + juce::String(folder().string()));
    // Removes the blocking file, without which the second half could not create its folders.
    fernhollow_test::clear_data_folder();
    // The target is a folder with content: the new file cannot be put in place, nothing is left.
    fs::create_directories(folder() / "p.gyre" / "inside");
    EXPECT_EQ(saveGyrePreset("p", GyreSettings()), "write failed");
    EXPECT_TRUE(fs::is_directory(folder() / "p.gyre"));
    // Counts leftover regular files, so a temporary file that stays behind after the failed
    // replacement is caught.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 0);
}

TEST_F(GyrePresets, XmllintReadsSavedFiles) {
    ASSERT_EQ(saveGyrePreset("lint", buildGyreFactoryPreset(0)), "ok");
    GyreSettings withSample;
    withSample.source[0].kind = 1;
    withSample.source[0].from = 0;
    withSample.source[0].sample = fernhollow_test::make_sample("tone.wav", 9600);
    // This save covers a preset with its audio embedded, which the queries below expect as a
    // SAMPLE element with the id S1.
    ASSERT_EQ(saveGyrePreset("with sample", withSample), "ok");
    const auto xmllint = ortle::base::testing::find_program("xmllint");
    // The skip comes after both saves, so those are checked even without the tool; the queries and
    // the reload below then don't run.
    if (!xmllint) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    for (const char* name : {"lint.gyre", "with sample.gyre"}) {
        const auto out = ortle::base::testing::program_output(*xmllint, {"--xpath", "string(/GYRE/@version)", folder() / name});
        // The line break comes from xmllint's own output, not from the attribute.
        EXPECT_EQ(out, "1\n") << name;
    }
    EXPECT_EQ(ortle::base::testing::program_output(*xmllint, {"--xpath", "string(/GYRE/SAMPLE/@id)", folder() / "with sample.gyre"}),
              "S1\n");
    GyreSettings back;
    juce::String message;
    ASSERT_TRUE(loadGyrePreset("with sample", back, message));
    EXPECT_EQ(message, "");
    // Fatal because the next line dereferences the sample.
    ASSERT_NE(back.source[0].sample, nullptr);
    EXPECT_EQ(back.source[0].sample->frames(), 9600);
}

TEST_F(GyrePresets, SynthPatchList) {
    const juce::var factoryOnly = synthPatchList();
    ASSERT_EQ(factoryOnly.size(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(factoryOnly[i]["name"].toString(), juce::String::fromUTF8(factoryPrograms[i].name));
        EXPECT_EQ(factoryOnly[i]["kind"].toString(), "F");
        // Factory entries carry no patch data, which sets them apart from user entries beyond the
        // kind letter.
        EXPECT_FALSE(factoryOnly[i].hasProperty("qzp"));
    }
    const juce::String b64 = fernhollow_test::qzp_base64(fernhollow_test::factory_patch(2));
    ASSERT_EQ(PresetStore::savePreset("Mine", b64), "ok");
    const juce::var withUser = synthPatchList();
    ASSERT_EQ(withUser.size(), 17);
    // User patches follow the factory ones, so the first user patch has index 16, and its data
    // must come back exactly as it was saved.
    EXPECT_EQ(withUser[16]["name"].toString(), "Mine");
    EXPECT_EQ(withUser[16]["kind"].toString(), "U");
    EXPECT_EQ(withUser[16]["qzp"].toString(), b64);
}

}  // namespace

}  // namespace gyre_presets_test
