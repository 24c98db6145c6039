/*
 * Plays the first launch after a change of data folder on real files in a temporary folder, and
 * checks which files are copied, what the marker file says and when nothing happens at all. Most
 * tests build a Bases, fill its earlier folder, and call migrate() once per simulated launch, so
 * state passes from one launch to the next only through the disk. The last two tests call
 * migrate_old_data with a hand-made Environment instead, which adds the choice of the base folders
 * to what is checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/environment.hpp"
#include "app/migration.hpp"
#include "file_size_limit.hpp"
#include "temp_folder.hpp"

namespace migration_test {

using namespace ortle::desktop;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEarlier = "com.nadrel.ortle";
constexpr std::string_view kCurrent = "com.nadrel.tunvale";

// An output stream does not create folders, so the parents are made first. The stream is a
// temporary, closed at the end of the statement, so the text is on disk before the next step looks
// for it.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Bases {
    // Members are initialised in this order and each path builds on the one before, so temp must
    // stay first. No folder below it is made here; a test creates just those it needs.
    ortle::base::testing::TempFolder temp{"migration"};
    fs::path base = temp.path / "share";
    fs::path earlier = base / std::string(kEarlier);
    fs::path current = base / std::string(kCurrent);
    fs::path marker = current / std::string(kMigrationMarker);

    void migrate() const { migrate_base(base, kEarlier, kCurrent); }
};

using ortle::desktop::testing::FileSizeLimit;

}  // namespace

TEST(Migration, CopiesSettingsButNotTheWebViewCachesAndWritesTheMarker) {
    Bases b;
    write(b.earlier / "settings.json", "{\"a\":1}");
    write(b.earlier / "Presets" / "lead.tnvpreset", "preset");
    write(b.earlier / "Cache" / "blob", "x");
    write(b.earlier / "GPUCache" / "blob", "x");
    write(b.earlier / "ShaderCache" / "blob", "x");
    // A cache folder is left out at any depth, not just at the top of the earlier folder.
    write(b.earlier / "Presets" / "Web" / "Code Cache" / "js" / "blob", "x");
    // Only the exact names are caches: these are copied.
    write(b.earlier / "cache" / "kept.txt", "kept");
    write(b.earlier / "Cache.txt", "file named like a cache");
    write(b.earlier / "Presets" / "Cache", "a file named Cache");

    b.migrate();

    EXPECT_EQ(read(b.current / "settings.json"), "{\"a\":1}");
    EXPECT_EQ(read(b.current / "Presets" / "lead.tnvpreset"), "preset");
    EXPECT_EQ(read(b.current / "cache" / "kept.txt"), "kept");
    EXPECT_TRUE(fs::is_regular_file(b.current / "Cache.txt"));
    EXPECT_TRUE(fs::is_regular_file(b.current / "Presets" / "Cache"));
    EXPECT_FALSE(fs::exists(b.current / "Cache"));
    EXPECT_FALSE(fs::exists(b.current / "GPUCache"));
    EXPECT_FALSE(fs::exists(b.current / "ShaderCache"));
    EXPECT_FALSE(fs::exists(b.current / "Presets" / "Web" / "Code Cache"));
    // The five are settings.json, lead.tnvpreset, kept.txt, Cache.txt and the file Presets/Cache;
    // skipped cache files are not counted.
    EXPECT_EQ(read(b.marker), "Copied 5 files from " + b.earlier.string() + " on the first launch as Tunvale.\n");
}

TEST(Migration, LinksAreNeitherFollowedNorCopied) {
    Bases b;
    write(b.temp.path / "outside" / "secret.txt", "outside");
    write(b.earlier / "real.txt", "real");
    fs::create_directories(b.earlier);
    fs::create_directory_symlink(b.temp.path / "outside", b.earlier / "linked-folder");
    fs::create_symlink(b.temp.path / "outside" / "secret.txt", b.earlier / "linked-file.txt");

    b.migrate();

    EXPECT_TRUE(fs::exists(b.current / "real.txt"));
    // symlink_status looks at the link itself. A plain exists() follows it and would miss a copied
    // link whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(b.current / "linked-folder")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(b.current / "linked-file.txt")));
    EXPECT_EQ(read(b.marker), "Copied 1 files from " + b.earlier.string() + " on the first launch as Tunvale.\n");
}

TEST(Migration, ExistingFilesKeepTheirContentAndAreNotCounted) {
    Bases b;
    write(b.earlier / "settings.json", "old");
    write(b.earlier / "new.json", "new");
    // The current folder exists here without a marker, which shows that the folder alone does not
    // stop the copying.
    write(b.current / "settings.json", "mine");

    b.migrate();

    EXPECT_EQ(read(b.current / "settings.json"), "mine");
    EXPECT_EQ(read(b.current / "new.json"), "new");
    EXPECT_EQ(read(b.marker), "Copied 1 files from " + b.earlier.string() + " on the first launch as Tunvale.\n");
}

TEST(Migration, TheSecondLaunchCopiesNothingEvenWhenTheEarlierFolderChanged) {
    Bases b;
    write(b.earlier / "a.txt", "a");
    b.migrate();
    // Added after the first launch has left its marker, so this file must stay behind.
    write(b.earlier / "b.txt", "b");
    b.migrate();
    EXPECT_TRUE(fs::exists(b.current / "a.txt"));
    EXPECT_FALSE(fs::exists(b.current / "b.txt"));
}

TEST(Migration, AnEmptyEarlierFolderStillLeavesAMarkerWithNoFiles) {
    Bases b;
    fs::create_directories(b.earlier / "empty");
    b.migrate();
    // The count is of files: the folder named empty adds nothing to it.
    EXPECT_EQ(read(b.marker), "Copied 0 files from " + b.earlier.string() + " on the first launch as Tunvale.\n");
}

TEST(Migration, NothingHappensWithoutAnEarlierFolderOrWhenItIsAFile) {
    Bases b;
    b.migrate();
    EXPECT_FALSE(fs::exists(b.current));
    // Puts a regular file at the path of the earlier folder itself.
    write(b.earlier, "a file where the folder would be");
    b.migrate();
    EXPECT_FALSE(fs::exists(b.current));
}

TEST(Migration, AMarkerThatCannotBeWrittenMeansTheNextStartCopiesWhatIsStillMissing) {
    Bases b;
    write(b.earlier / "a.txt", "aaaa");
    write(b.earlier / "b.txt", "bbbb");
    write(b.current / "a.txt", "mine");
    {
        // Under a limit of 0 neither the four bytes of b.txt nor the marker can be written. The
        // inner block ends the limit before the second launch.
        const FileSizeLimit no_writes(0);
        b.migrate();
    }
    EXPECT_FALSE(fs::exists(b.marker));
    // A copy that failed half-way leaves nothing behind.
    EXPECT_FALSE(fs::exists(b.current / "b.txt"));

    b.migrate();
    EXPECT_EQ(read(b.current / "a.txt"), "mine");
    EXPECT_EQ(read(b.current / "b.txt"), "bbbb");
    // Counts this launch alone: b.txt was copied, a.txt was already there.
    EXPECT_EQ(read(b.marker), "Copied 1 files from " + b.earlier.string() + " on the first launch as Tunvale.\n");
}

TEST(Migration, BothBasesComeFromTheXdgFoldersOrHome) {
    ortle::base::testing::TempFolder temp("migration-bases");
    const fs::path home = temp.path / "home";
    const fs::path data = temp.path / "data";
    write(data / std::string(kEarlier) / "roaming.txt", "r");
    write(home / ".local" / "state" / std::string(kEarlier) / "local.txt", "l");

    // XDG_STATE_HOME unset: the local base is below HOME.
    migrate_old_data(Environment::of({{"HOME", home.string()}, {"XDG_DATA_HOME", data.string()}}));
    EXPECT_TRUE(fs::exists(data / std::string(kCurrent) / "roaming.txt"));
    EXPECT_TRUE(fs::exists(data / std::string(kCurrent) / std::string(kMigrationMarker)));
    EXPECT_TRUE(fs::exists(home / ".local" / "state" / std::string(kCurrent) / "local.txt"));
    // XDG_DATA_HOME replaces the default below HOME, so that default must not appear.
    EXPECT_FALSE(fs::exists(home / ".local" / "share"));
}

TEST(Migration, IsSkippedWhenNeitherTheVariablesNorHomeAreSet) {
    ortle::base::testing::TempFolder temp("migration-unset");
    write(temp.path / std::string(kEarlier) / "a.txt", "a");
    // A relative value is no folder either.
    migrate_old_data(Environment::of({{"XDG_DATA_HOME", "relative/share"}}));
    migrate_old_data(Environment::of({}));
    EXPECT_FALSE(fs::exists(temp.path / std::string(kCurrent)));
    // Looks in the working directory, where a relative value would have ended up.
    EXPECT_FALSE(fs::exists("relative"));
}

}  // namespace migration_test
