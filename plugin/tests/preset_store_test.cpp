// The user preset store: folder names, safeName, save, list and delete, and the one-time
// migration of the older product's presets (older QZP1 versions rewritten as current images).

#include <gtest/gtest.h>

#include <fstream>

#include "file_bytes.hpp"
#include "preset_store.hpp"
#include "qze_old_record.hpp"
#include "shell_support.hpp"

namespace preset_store_test {

namespace {

using fernhollow::PresetStore;
namespace fs = std::filesystem;

// Fixture for tests that call PresetStore's static functions and then look at the files they
// leave. The disk is the state that would carry over from one test to the next, so SetUp clears
// the data folder first, and a test that needs an older folder or a presets folder has to create
// it itself.
class PresetStoreTest : public ::testing::Test {
protected:
    void SetUp() override { fernhollow_test::clear_data_folder(); }
    fs::path data() const { return fernhollow_test::test_home() / "data"; }
    fs::path presets() const { return data() / "Fernhollow" / "presets"; }
    // Creates the missing parent folders, so writing a file can also bring a presets folder into
    // being. The ASSERT needs a void function and returns from this helper alone: after a failure
    // the calling test goes on.
    static void write(const fs::path& path, std::size_t size, std::uint8_t fill = 7) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(ortle::base::testing::write_file_bytes(path, std::vector<std::uint8_t>(size, fill)));
    }
    // Keeps the order of the list, so comparing the result also checks the sorting. The list must
    // hold an array: getArray() is null for other kinds of value and is dereferenced here.
    static std::vector<std::string> names(const juce::var& list) {
        std::vector<std::string> out;
        for (const auto& entry : *list.getArray()) out.push_back(entry["name"].toString().toStdString());
        return out;
    }
};

TEST_F(PresetStoreTest, SafeName) {
    // Trimming comes before the test for an empty name, so three spaces end as UNTITLED. One or
    // two dots, which name folders, are replaced as well, while three dots stay.
    const std::pair<const char*, const char*> cases[] = {
        {"My Patch #1", "My Patch _1"}, {"  padded  ", "padded"}, {"", "UNTITLED"}, {".", "UNTITLED"},
        {"..", "UNTITLED"},             {"...", "..."},           {"a/b:c", "a_b_c"}, {"   ", "UNTITLED"},
        {"x.qzp", "x.qzp"},             {"A-b_c.9", "A-b_c.9"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(PresetStore::safeName(in), out) << in;
    // One underscore stands for a character, not for a byte: the two UTF-8 bytes of the u-umlaut
    // give one, and so do the four bytes in the next check.
    EXPECT_EQ(PresetStore::safeName(juce::String::fromUTF8("Gr\xC3\xBCn")), "Gr_n");
    EXPECT_EQ(PresetStore::safeName(juce::String::fromUTF8("a\xF0\x9F\x8E\xB8z")), "a_z");
    EXPECT_EQ(PresetStore::safeName(juce::String::repeatedString("k", 70)), juce::String::repeatedString("k", 64));
}

TEST_F(PresetStoreTest, Folders) {
    EXPECT_EQ(PresetStore::baseFolder().getFullPathName().toStdString(), data().string());
    EXPECT_EQ(PresetStore::dataFolder("gyre").getFullPathName().toStdString(), (data() / "Fernhollow" / "gyre").string());
    // Asking for the folder paths must not create them.
    EXPECT_FALSE(fs::exists(data() / "Fernhollow"));
    // Only the older folder exists: presets live there and no Fernhollow folder is made.
    fs::create_directories(data() / "Gorsebox" / "presets");
    // AQID is base64 for the bytes 1, 2, 3.
    EXPECT_EQ(PresetStore::savePreset("kept", "AQID"), "ok");
    EXPECT_TRUE(fs::exists(data() / "Gorsebox" / "presets" / "kept.qzp"));
    EXPECT_EQ(names(PresetStore::listPresets()), std::vector<std::string>{"kept"});
    EXPECT_FALSE(fs::exists(data() / "Fernhollow"));
    // Both exist: Fernhollow wins.
    fs::create_directories(presets());
    // The two folders are not merged: "kept" still lies in Gorsebox and is no longer listed.
    EXPECT_TRUE(names(PresetStore::listPresets()).empty());
}

TEST_F(PresetStoreTest, SaveListDelete) {
    EXPECT_EQ(PresetStore::savePreset("bass", "AQID"), "ok");
    // Saving under a name in use replaces the content: BAUGBw== decodes to 4, 5, 6, 7, and the
    // list still has one entry.
    EXPECT_EQ(PresetStore::savePreset("bass", "BAUGBw=="), "ok");
    const auto list = PresetStore::listPresets();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]["name"].toString(), "bass");
    EXPECT_EQ(list[0]["b64"].toString(), "BAUGBw==");
    EXPECT_EQ(ortle::base::testing::read_file_bytes(presets() / "bass.qzp"), (std::vector<std::uint8_t>{4, 5, 6, 7}));

    // The extension is added even when the name already ends in it; listing removes one extension
    // again and shows "x.qzp".
    EXPECT_EQ(PresetStore::savePreset("x.qzp", "AA=="), "ok");
    EXPECT_TRUE(fs::exists(presets() / "x.qzp.qzp"));
    EXPECT_EQ(PresetStore::savePreset("My Patch #1", "AA=="), "ok");
    EXPECT_TRUE(fs::exists(presets() / "My Patch _1.qzp"));

    // The limit counts decoded bytes and is inclusive: 4096 are saved, 4097 are refused.
    const juce::String max = juce::Base64::toBase64(std::string(4096, 'z').data(), 4096);
    EXPECT_EQ(PresetStore::savePreset("max", max), "ok");
    const juce::String over = juce::Base64::toBase64(std::string(4097, 'z').data(), 4097);
    // Besides the oversized data: empty text, a line break inside, a length that is no multiple of
    // four, and padding anywhere but at the end.
    for (const juce::String& bad : {over, juce::String(), juce::String("AQID\nBAUG"), juce::String("AQI"),
                                    juce::String("A=ID"), juce::String("AQ==AQID"), juce::String("AQ=A")}) {
        EXPECT_EQ(PresetStore::savePreset("bad", bad), "save failed: bad data") << bad;
    }
    EXPECT_FALSE(fs::exists(presets() / "bad.qzp"));

    write(presets() / "Pad.QZP", 10);
    // Above 4096 bytes, so the list leaves it out, as it does notes.txt and the directory
    // folder.qzp. The upper-case extension of Pad.QZP counts as a preset.
    write(presets() / "huge.qzp", 5000);
    write(presets() / "notes.txt", 10);
    write(presets() / ".hidden.qzp", 3);
    write(presets() / "Bass 2.qzp", 3);
    write(presets() / "_x.qzp", 3);
    write(presets() / "Zed.qzp", 3);
    write(presets() / "a.qzp", 3);
    fs::create_directories(presets() / "folder.qzp");
    // The order fits file names compared in upper case with their extension. "Bass 2.qzp" precedes
    // "bass.qzp" because a space sorts before a dot, and "_x" comes last because the underscore
    // follows Z; in lower case it would precede a.
    EXPECT_EQ(names(PresetStore::listPresets()),
              (std::vector<std::string>{".hidden", "a", "Bass 2", "bass", "max", "My Patch _1", "Pad", "x.qzp", "Zed",
                                        "_x"}));

    EXPECT_EQ(PresetStore::deletePreset("nothing"), "not found");
    EXPECT_EQ(PresetStore::deletePreset("folder"), "not found");
    // Deleting passes the name through the same cleaning as saving, so the name the user typed
    // finds "My Patch _1.qzp".
    EXPECT_EQ(PresetStore::deletePreset("My Patch #1"), "ok");
    EXPECT_FALSE(fs::exists(presets() / "My Patch _1.qzp"));
    // No temporary file is left beside the presets.
    for (const auto& entry : fs::directory_iterator(presets())) EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos);
}

TEST_F(PresetStoreTest, FailedWriteKeepsThePreviousFile) {
    EXPECT_EQ(PresetStore::savePreset("keep", "AQID"), "ok");
    // Without write permission on the folder no new file can be created in it, though keep.qzp
    // itself stays writable.
    fs::permissions(presets(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto answer = PresetStore::savePreset("keep", "BAUG");
    // Restored before any check or skip can leave the test, since later tests have to clear this
    // folder.
    fs::permissions(presets(), fs::perms::owner_all);
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions do not bind";
    EXPECT_EQ(answer.toStdString(), "save failed: cannot write " + (presets() / "keep.qzp").string());
    EXPECT_EQ(ortle::base::testing::read_file_bytes(presets() / "keep.qzp"), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(PresetStoreTest, MigrationRunsOnce) {
    const fs::path legacy = data() / "Pellorane" / "presets";
    write(legacy / "a.qzp", 500);
    // Too large to be a preset, so it is not migrated.
    write(legacy / "b.qzp", 5000);
    write(legacy / "c.QZP", 20, 1);
    write(legacy / "readme.txt", 20);
    // The same name is already in the new folder: its four bytes of 9 must survive, not the twenty
    // bytes of 1 from the older one.
    write(presets() / "c.QZP", 4, 9);
    // Listing is what sets off the migration here.
    EXPECT_EQ(names(PresetStore::listPresets()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(ortle::base::testing::read_file_bytes(presets() / "a.qzp"), std::vector<std::uint8_t>(500, 7));
    EXPECT_EQ(ortle::base::testing::read_file_bytes(presets() / "c.QZP"), std::vector<std::uint8_t>(4, 9));
    const auto marker = ortle::base::testing::read_file_bytes(presets() / ".migrated-from-pellorane");
    // The count is 1 for a.qzp alone: b.qzp is too large, c.QZP was already present and readme.txt
    // is no preset.
    const std::string expected = "1 presets copied from " + legacy.string() + "\r\n";
    EXPECT_EQ(std::string(marker.begin(), marker.end()), expected);
    // Later uses copy nothing, even new files.
    write(legacy / "d.qzp", 10);
    // The marker file stops a direct call too, not just the one made by listing.
    EXPECT_EQ(PresetStore::migratePresets(juce::File(legacy.string()), juce::File(presets().string())), 0);
    PresetStore::listPresets();
    EXPECT_FALSE(fs::exists(presets() / "d.qzp"));
}

TEST_F(PresetStoreTest, NoOlderFolderNoMarker) {
    // Listing creates the presets folder even with nothing to migrate; the marker appears only
    // once an older folder has been found.
    PresetStore::listPresets();
    EXPECT_TRUE(fs::is_directory(presets()));
    EXPECT_FALSE(fs::exists(presets() / ".migrated-from-pellorane"));
}

// Older images the engine reads become current (version 5) images; others are copied unchanged.
TEST_F(PresetStoreTest, MigrationRewritesOlderVersions) {
    const fs::path legacy = data() / "Pellorane" / "presets";
    qze_patch_t source = fernhollow_test::factory_patch(9);
    const std::int16_t words[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    fs::create_directories(legacy);
    for (unsigned version = 1; version <= 4; ++version) {
        const auto record = qze_test::old_record(version, source, words);
        ASSERT_TRUE(ortle::base::testing::write_file_bytes(legacy / ("v" + std::to_string(version) + ".qzp"), record));
    }
    auto broken = qze_test::old_record(2, source, words);
    broken[10] ^= 1;  // wrong checksum: not read, copied as it is
    ASSERT_TRUE(ortle::base::testing::write_file_bytes(legacy / "broken.qzp", broken));
    // Without the target folder the call copies nothing and leaves no marker, so the listing that
    // follows can still migrate.
    EXPECT_EQ(PresetStore::migratePresets(juce::File(legacy.string()), juce::File(presets().string())), 0);  // no folder yet
    PresetStore::listPresets();
    for (unsigned version = 1; version <= 4; ++version) {
        SCOPED_TRACE(version);
        const auto bytes = ortle::base::testing::read_file_bytes(presets() / ("v" + std::to_string(version) + ".qzp"));
        // A current image is 508 bytes whichever version it came from, with the version number in
        // byte 4.
        ASSERT_EQ(bytes.size(), 508u);
        EXPECT_EQ(bytes[4], 5);
        qze_patch_t fromOld, fromNew;
        const auto record = qze_test::old_record(version, source, words);
        // The reference is what the reader makes of the old record, not the source patch, since an
        // older version need not hold all of its fields.
        ASSERT_EQ(qze_preset_read(&fromOld, record.data(), record.size()), 0);
        ASSERT_EQ(qze_preset_read(&fromNew, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(std::memcmp(&fromOld, &fromNew, sizeof fromNew), 0);
    }
    EXPECT_EQ(ortle::base::testing::read_file_bytes(presets() / "broken.qzp"), broken);
    const auto marker = ortle::base::testing::read_file_bytes(presets() / ".migrated-from-pellorane");
    // Four rewritten images plus the broken one copied as it was make five.
    EXPECT_EQ(std::string(marker.begin(), marker.begin() + 2), "5 ");
}

}  // namespace

}  // namespace preset_store_test
