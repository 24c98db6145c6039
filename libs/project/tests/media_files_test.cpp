// Copying a document's audio files into the media folder of the path it is saved to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "ortle/project/root/media_files.hpp"
#include "small_disk.hpp"
#include "temp_folder.hpp"

using namespace ortle;
using namespace ortle::project;
using base::testing::read_file_bytes;
using base::testing::TempFolder;
using base::testing::write_file_bytes;

namespace {

AudioTrack track_with_takes(std::vector<std::string> files) {
    AudioTrack track;
    track.id = "a-1";
    for (std::size_t i = 0; i < files.size(); ++i) track.takes.push_back(Take{.id = "take-" + std::to_string(i + 1), .file = files[i]});
    return track;
}

std::vector<std::uint8_t> three_bytes(std::uint8_t b) { return {b, b, b}; }

}  // namespace

TEST(CopyMediaFiles, CopiesOnlyPlainNamesInsideTheFolders) {
    TempFolder dir("media_files");
    const auto old_folder = dir.path / "old";
    const auto new_folder = dir.path / "new" / "Song Audio";
    std::filesystem::create_directories(old_folder / "sub");
    ASSERT_TRUE(write_file_bytes(old_folder / "take1.wav", three_bytes(1)));
    ASSERT_TRUE(write_file_bytes(old_folder / "sub" / "take2.wav", three_bytes(2)));
    ASSERT_TRUE(write_file_bytes(old_folder / "kit.wav", three_bytes(3)));
    ASSERT_TRUE(write_file_bytes(dir.path / "secret.wav", three_bytes(4)));
    ASSERT_TRUE(write_file_bytes(old_folder / "kept.wav", three_bytes(5)));
    std::filesystem::create_directories(new_folder);
    ASSERT_TRUE(write_file_bytes(new_folder / "kept.wav", three_bytes(6)));

    const std::vector<AudioTrack> tracks{
        track_with_takes({"take1.wav", "sub/take2.wav", "../secret.wav", (dir.path / "secret.wav").string(),
                          "missing.wav", "kept.wav", "take1.wav"})};
    const std::vector<std::string> further{"kit.wav", "sub/../../secret.wav"};
    auto r = copy_media_files(tracks, further, old_folder, new_folder);
    ASSERT_TRUE(r) << r.error();

    struct Case {
        const char* name;
        std::vector<std::uint8_t> want;  // empty: must not exist
    };
    const Case cases[] = {
        {"take1.wav", three_bytes(1)}, {"sub/take2.wav", three_bytes(2)}, {"kit.wav", three_bytes(3)},
        {"kept.wav", three_bytes(6)},  {"missing.wav", {}},
    };
    for (const Case& c : cases) {
        const auto path = new_folder / c.name;
        if (c.want.empty())
            EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        else
            EXPECT_EQ(read_file_bytes(path), c.want) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "new" / "secret.wav"));
    EXPECT_FALSE(std::filesystem::exists(new_folder / "secret.wav"));
    EXPECT_EQ(read_file_bytes(old_folder / "take1.wav"), three_bytes(1)) << "the old files stay";
}

TEST(CopyMediaFiles, NothingToDo) {
    TempFolder dir("media_files_none");
    const auto old_folder = dir.path / "old";
    std::filesystem::create_directories(old_folder);
    ASSERT_TRUE(write_file_bytes(old_folder / "t.wav", three_bytes(1)));
    const std::vector<AudioTrack> tracks{track_with_takes({"t.wav"})};

    // The same folder, written another way.
    EXPECT_TRUE(copy_media_files(tracks, {}, old_folder, dir.path / "old" / ""));
    // No names: the new folder is not even made.
    EXPECT_TRUE(copy_media_files({}, {}, old_folder, dir.path / "made"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "made"));
}

TEST(CopyMediaFiles, Failures) {
    TempFolder dir("media_files_fail");
    const auto old_folder = dir.path / "old";
    std::filesystem::create_directories(old_folder);
    ASSERT_TRUE(write_file_bytes(old_folder / "t.wav", three_bytes(1)));
    ASSERT_TRUE(write_file_bytes(dir.path / "file", three_bytes(2)));
    const std::vector<AudioTrack> tracks{track_with_takes({"t.wav"})};

    const auto blocked = dir.path / "file" / "Audio";
    auto r = copy_media_files(tracks, {}, old_folder, blocked);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("Could not create " + blocked.string() + ": ", 0), 0u) << r.error();

    // A folder where the copy should go is skipped as present; a source that is a folder is no file.
    std::filesystem::create_directories(old_folder / "dir.wav");
    const std::vector<AudioTrack> odd{track_with_takes({"dir.wav", "t.wav"})};
    r = copy_media_files(odd, {}, old_folder, dir.path / "new");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_file_bytes(dir.path / "new" / "t.wav"), three_bytes(1));
}

// Saving with media onto a disk that fills up: the sentence names the copy that could not be
// written and the disk's own reason; the copy that did not fit leaves nothing behind, so the next
// save copies it again instead of taking a partial file for a whole one.
TEST(CopyMediaFiles, AFullDiskNamesTheCopyAndLeavesNoPartialFile) {
    base::testing::SmallDisk disk(256);
    if (!disk.mounted) GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    TempFolder dir("media_files_full");
    const auto old_folder = dir.path / "old";
    std::filesystem::create_directories(old_folder);
    ASSERT_TRUE(write_file_bytes(old_folder / "small.wav", three_bytes(1)));
    ASSERT_TRUE(write_file_bytes(old_folder / "large.wav", std::vector<std::uint8_t>(1 << 20, 7)));
    const std::vector<AudioTrack> tracks{track_with_takes({"small.wav", "large.wav"})};
    const auto new_folder = disk.path / "Song Audio";
    const auto r = copy_media_files(tracks, {}, old_folder, new_folder);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Could not write " + (new_folder / "large.wav").string() + ": No space left on device (os error 28)");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(new_folder)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"small.wav"});
}
