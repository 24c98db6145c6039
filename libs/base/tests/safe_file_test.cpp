/*
 * Tests writing a file through a temporary beside it, which a rename puts in the target's place,
 * so that the target holds either its old or its whole new content. write_file_safely does this in
 * one call; SafeFileWriter is opened, given pieces and ended by a commit, a discard, a failure or
 * its destructor. copy_file_safely is held to the same promise, also on a full disk. Each test
 * works in its own folder and checks the target, the error text and that no temporary is left.
 */
#include "ortle/base/safe_file.hpp"

#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include "file_bytes.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ortle::base {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;


using ortle::base::testing::bytes_of;

TEST(SafeFile, ReplacesTheTargetAndLeavesNoTemporary) {
    TempFolder dir("safe_file");
    const fs::path target = dir.path / "a.txt";
    const fs::path temp = dir.path / "a.saving";
    std::ofstream(target) << "old";
    // The stale temporary is longer than the new content: if it were reused without being
    // truncated, its tail would end up in the target.
    std::ofstream(temp) << "left over from an earlier failure, longer than the new content";
    const std::string content = "new content";
    ASSERT_TRUE(write_file_safely(target, temp, bytes_of(content)));
    EXPECT_EQ(testing::read_file_text(target), content);
    EXPECT_FALSE(fs::exists(temp));

    // Without a temporary path the name is the target's with ".saving" added.
    ASSERT_TRUE(write_file_safely(dir.path / "b.txt", bytes_of(content)));
    EXPECT_EQ(testing::read_file_text(dir.path / "b.txt"), content);
    EXPECT_FALSE(fs::exists(dir.path / "b.txt.saving"));
}

TEST(SafeFile, FailureKeepsTheTargetAndRemovesTheTemporary) {
    TempFolder dir("safe_file");
    // The rename fails: the target is a non-empty folder.
    const fs::path target = dir.path / "folder";
    // A file cannot be renamed over a folder, so the data is written in full and only the last
    // step fails.
    fs::create_directory(target);
    std::ofstream(target / "inside") << "x";
    const fs::path temp = dir.path / "folder.saving";
    auto r = write_file_safely(target, temp, bytes_of("data"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::is_directory(target));

    // The temporary cannot be created: the error is the system's text.
    auto missing = write_file_safely(dir.path / "no" / "such" / "x", bytes_of("data"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), os_error_text(ENOENT));
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}


TEST(SafeFileWriter, PiecesReachTheTargetOnlyAtTheCommit) {
    TempFolder dir("safe_file");
    const fs::path target = dir.path / "take.wav";
    std::ofstream(target) << "old";
    auto writer = SafeFileWriter::open(target);
    ASSERT_TRUE(writer) << writer.error();
    const fs::path temp = dir.path / "take.wav.saving";
    std::string whole;
    for (int piece = 0; piece < 50; ++piece) {
        // The pieces differ in length and neighbours differ in letter, so a lost, doubled or
        // swapped piece shows. Together they are 50 x 1000 + 1225 = 51225 bytes.
        const std::string bytes(1000 + piece, static_cast<char>('a' + piece % 26));
        ASSERT_TRUE(writer->write(bytes_of(bytes)));
        whole += bytes;
    }
    // An empty piece succeeds and adds nothing to the count.
    ASSERT_TRUE(writer->write({}));
    EXPECT_EQ(writer->bytes_written(), whole.size());
    // Until the commit the target keeps its old content and the pieces sit in the temporary file.
    EXPECT_EQ(testing::read_file_text(target), "old");
    // The file is read while the writer is still open, so the pieces must not be waiting in a
    // buffer inside the writer.
    EXPECT_EQ(testing::read_file_text(temp), whole);
    ASSERT_TRUE(writer->commit());
    EXPECT_EQ(testing::read_file_text(target), whole);
    EXPECT_FALSE(fs::exists(temp));
    // Nothing more goes through a committed writer, and dropping it removes nothing.
    EXPECT_FALSE(writer->write(bytes_of("late")));
    EXPECT_FALSE(writer->commit());
    // The assignment destroys the state of the committed writer; had it still counted the file as
    // its own, the target could be removed here.
    writer = SafeFileWriter::open(dir.path / "other", dir.path / "other.tmp");
    EXPECT_EQ(testing::read_file_text(target), whole);
}

TEST(SafeFileWriter, UniqueTemporariesOfTargetsSharingAStemNeverMeet) {
    TempFolder dir("safe_file");
    // a and c have the same target, and b differs only in its extension. With a name derived from
    // the target or its stem alone, two of the writers would share one temporary.
    auto a = SafeFileWriter::open_unique(dir.path / "a.tnvpkg");
    auto b = SafeFileWriter::open_unique(dir.path / "a.ortlepkg");
    auto c = SafeFileWriter::open_unique(dir.path / "a.tnvpkg");
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(a->write(bytes_of("header:????|data")));
    // write_at replaces bytes already written: offset 7 is just behind "header:", so the four
    // question marks become 0042 and "|data" stays.
    ASSERT_TRUE(a->write_at(7, bytes_of("0042")));
    // Like a failed write, this refusal ends the writer and removes its temporary.
    EXPECT_FALSE(c->write_at(0, bytes_of("past the end")));  // nothing written there yet
    ASSERT_TRUE(b->write(bytes_of("other")));
    int temporaries = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) temporaries += entry.path().extension() == ".saving";
    EXPECT_EQ(temporaries, 2);  // c's went with its failure
    ASSERT_TRUE(a->commit());
    ASSERT_TRUE(b->commit());
    EXPECT_EQ(testing::read_file_text(dir.path / "a.tnvpkg"), "header:0042|data");
    EXPECT_EQ(testing::read_file_text(dir.path / "a.ortlepkg"), "other");
    int left = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) left += entry.path().extension() == ".saving";
    EXPECT_EQ(left, 0);
}

TEST(SafeFileWriter, ACommitUnderANewNameNeverReplacesAFile) {
    TempFolder dir("safe_file");
    const fs::path first = dir.path / "Song - Mix.wav";
    auto writer = SafeFileWriter::open_unique(first);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write(bytes_of("new")));
    // A file that appeared after the name was chosen stays; the writer keeps its bytes.
    std::ofstream(first) << "appeared";
    // There are three outcomes: an error ends the writer, false means the name is taken and the
    // writer can try another, true means the file is in place. A plain commit would have replaced
    // the file.
    auto taken = writer->commit_new(first);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(*taken);
    EXPECT_EQ(testing::read_file_text(first), "appeared");
    const fs::path second = dir.path / "Song - Mix (2).wav";
    auto placed = writer->commit_new(second);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_TRUE(*placed);
    EXPECT_EQ(testing::read_file_text(second), "new");
    EXPECT_FALSE(writer->commit_new(dir.path / "third"));  // nothing after a commit
    int left = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) left += entry.path().extension() == ".saving";
    EXPECT_EQ(left, 0);
    // A folder that is gone ends the writer with the system's text and removes its file.
    auto lost = SafeFileWriter::open_unique(first);
    ASSERT_TRUE(lost);
    // The temporary lies in a folder that exists; only the new name's folder is missing, so the
    // failure comes at the commit.
    const auto failed = lost->commit_new(dir.path / "gone" / "x.wav");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
    // The path can still be asked for after the writer has ended.
    EXPECT_FALSE(fs::exists(lost->temporary_path()));
}

TEST(SafeFileWriter, DroppedOrDiscardedWritersLeaveTheTargetAlone) {
    TempFolder dir("safe_file");
    const fs::path target = dir.path / "mix.flac";
    std::ofstream(target) << "kept";
    {
        // Leaving this scope without a commit is the case under test: the destructor removes the
        // temporary.
        auto writer = SafeFileWriter::open(target);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->write(bytes_of("half of a file")));
    }
    EXPECT_EQ(testing::read_file_text(target), "kept");
    EXPECT_FALSE(fs::exists(dir.path / "mix.flac.saving"));

    auto writer = SafeFileWriter::open(target, dir.path / "t");
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write(bytes_of("more")));
    // A moved writer carries the file; the emptied one owns nothing.
    SafeFileWriter moved = std::move(*writer);
    // The failed commit of the emptied writer must not remove the temporary, which now belongs to
    // moved; the next check sees it still there.
    EXPECT_FALSE(writer->commit());
    EXPECT_TRUE(fs::exists(dir.path / "t"));
    moved.discard();
    EXPECT_FALSE(fs::exists(dir.path / "t"));
    // A discard ends the writer just as a commit does.
    EXPECT_FALSE(moved.commit());
    EXPECT_EQ(testing::read_file_text(target), "kept");

    // The temporary cannot be created: the system's text, nothing made.
    auto missing = SafeFileWriter::open(dir.path / "no" / "such" / "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), os_error_text(ENOENT));
}

TEST(SafeFileWriter, AFailedWriteRemovesTheTemporaryAndEndsTheWriter) {
    TempFolder dir("safe_file");
    const fs::path target = dir.path / "big.wav";
    std::ofstream(target) << "previous export";
    // A file size limit makes the second piece fail with EFBIG (its signal ignored, as the limit
    // is only this test process's).
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limit = old_limit;
    // The first 3000 bytes fit under 4096; the second piece would reach 6000. Only the soft limit
    // is lowered, so the process may raise it again afterwards.
    limit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    auto writer = SafeFileWriter::open(target);
    ASSERT_TRUE(writer);
    const std::string piece(3000, 'x');
    // The results are kept and looked at after the limit is restored. An ASSERT that failed in
    // between would leave the test at once, with the limit still in force for the tests that
    // follow.
    const auto first = writer->write(bytes_of(piece));
    const auto second = writer->write(bytes_of(piece));
    const auto third = writer->write(bytes_of("y"));
    const auto commit = writer->commit();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_TRUE(first);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), os_error_text(EFBIG));
    ASSERT_FALSE(third);
    // The writer remembers its first error and repeats it for later calls, so a caller that checks
    // only the commit still learns the real cause.
    EXPECT_EQ(third.error(), second.error());
    ASSERT_FALSE(commit);
    EXPECT_EQ(commit.error(), second.error());
    EXPECT_FALSE(fs::exists(dir.path / "big.wav.saving"));
    EXPECT_EQ(testing::read_file_text(target), "previous export");
}

TEST(SafeFileWriter, AFailedRenameKeepsTheTarget) {
    TempFolder dir("safe_file");
    const fs::path target = dir.path / "folder";
    fs::create_directory(target);
    std::ofstream(target / "inside") << "x";
    // Opening succeeds although the target is a folder, since only the temporary is made; the
    // rename in commit is the first step to touch the target.
    auto writer = SafeFileWriter::open(target);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write(bytes_of("data")));
    const auto r = writer->commit();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
    // A failed commit removes the temporary as a failed write does.
    EXPECT_FALSE(fs::exists(dir.path / "folder.saving"));
    EXPECT_TRUE(fs::is_directory(target));
}

}  // namespace
}  // namespace ortle::base

#include "ortle/base/safe_copy.hpp"
#include "small_disk.hpp"

namespace ortle::base {
namespace {


// The last argument says whether an existing target may be replaced. An error carries the system's
// text and a flag, reading, that tells whether the source or the target side failed.
TEST(CopyFileSafely, CopiesAndRefusesAsAsked) {
    TempFolder dir("copy_safely");
    const std::string text(3 << 20, 'x');  // more than one piece
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the copy starts.
    std::ofstream(dir.path / "source", std::ios::binary) << text;
    std::ofstream(dir.path / "older", std::ios::binary) << "older";

    ASSERT_TRUE(copy_file_safely(dir.path / "source", dir.path / "new", false));
    EXPECT_EQ(testing::read_file_text(dir.path / "new"), text);
    ASSERT_TRUE(copy_file_safely(dir.path / "source", dir.path / "older", true));
    EXPECT_EQ(testing::read_file_text(dir.path / "older"), text);

    std::ofstream(dir.path / "kept", std::ios::binary) << "kept";
    const auto exists = copy_file_safely(dir.path / "source", dir.path / "kept", false);
    ASSERT_FALSE(exists);
    // The source was fine and the target stood in the way, so the failure is not one of reading.
    EXPECT_FALSE(exists.error().reading);
    EXPECT_EQ(exists.error().text, os_error_text(EEXIST));
    EXPECT_EQ(testing::read_file_text(dir.path / "kept"), "kept");

    // Replacing is allowed here, which leaves the absent source as the only cause of failure.
    const auto missing = copy_file_safely(dir.path / "none", dir.path / "copy", true);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().reading);
    EXPECT_EQ(missing.error().text, os_error_text(ENOENT));
    // Nothing half-made was left anywhere.
    EXPECT_EQ(testing::names_in_folder(dir.path), (std::vector<std::string>{"kept", "new", "older", "source"}));
}

// A copy that meets a full disk says so (not "Input/output error") and leaves neither a partial
// new file nor a partial file in place of an older one.
TEST(CopyFileSafely, AFullDiskIsReportedAndLeavesNoPartialFile) {
    testing::SmallDisk disk(256);
    if (!disk.mounted) GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    TempFolder dir("copy_safely");
    const std::string text(1 << 20, 'y');
    // The source lies outside the small disk, so only writing the copy can run out of space.
    std::ofstream(dir.path / "take.wav", std::ios::binary) << text;
    std::ofstream(disk.path / "older.wav", std::ios::binary) << "older";
    // The first round must leave no new file, the second must keep the older one whole.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        const fs::path target = disk.path / (replace ? "older.wav" : "new.wav");
        const auto full = copy_file_safely(dir.path / "take.wav", target, replace);
        ASSERT_FALSE(full);
        EXPECT_FALSE(full.error().reading);
        EXPECT_EQ(full.error().text, "No space left on device (os error 28)");
        // The list is the same in both rounds: new.wav is gone after the first, and no temporary
        // remains after either.
        EXPECT_EQ(testing::names_in_folder(disk.path), std::vector<std::string>{"older.wav"});
        EXPECT_EQ(testing::read_file_text(disk.path / "older.wav"), "older");
    }
}

}  // namespace
}  // namespace ortle::base
