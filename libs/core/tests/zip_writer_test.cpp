/*
 * Writes archives into a temporary folder with ZipWriter and checks them from several sides: read
 * back through ZipReader from memory and from the file, examined by outside tools where these are
 * installed, and compared byte for byte between two ways of writing. A writer goes through create,
 * then its entries, then finish, which puts the archive at its target; one dropped before finish
 * leaves the target alone. Several tests share write_sample, and its order of entries matters
 * because they address entries by index.
 */
#include "ortle/core/archive/zip_writer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "ortle/core/archive/zip_reader.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::core {
namespace {

namespace fs = std::filesystem;
using base::testing::find_program;
using base::testing::program_output;
using base::testing::read_file_bytes;
using base::testing::run_program;
using base::testing::TempFolder;

// A view, not a copy: the string must outlive the span. A temporary passed inside a call lasts
// until that whole expression ends, which is enough for the calls here.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Bytes that compress somewhat, unlike random noise, and differ along the file.
std::string take_bytes(std::size_t size) {
    std::string out(size, '\0');
    // A fixed seed makes the bytes the same on each run, so a failure can be repeated.
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Each seventh byte is the top byte of the generator's state; the others hold the number
        // of their 64-byte block, modulo 256. Byte 130 is not a multiple of 7 and gets 130 / 64 =
        // 2.
        out[i] = static_cast<char>((i % 7 == 0) ? (x >> 24) : (i / 64) & 0xFF);
    }
    return out;
}

// The paths point into the caller's TempFolder, so the files last only as long as that folder
// does.
struct Sample {
    fs::path folder;
    fs::path archive;
    fs::path take;  // streamed from its file
    std::string take_content;
};

// An archive with a text entry, a non-ASCII name, an empty entry and a take of several
// compression buffers streamed from its file.
Sample write_sample(const TempFolder& dir) {
    Sample s{dir.path, dir.path / "a.tnvpkg", dir.path / "take 1.wav", take_bytes(300'000)};
    // The unnamed stream is closed at the end of this statement, so the whole take is on disk
    // before add_file reads it.
    std::ofstream(s.take, std::ios::binary) << s.take_content;
    auto zip = ZipWriter::create(s.archive);
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which a function
    // returning a Sample cannot do.
    EXPECT_TRUE(zip) << zip.error();
    EXPECT_TRUE(zip->add("song.ortle", bytes_of(std::string(5000, 's'))));
    EXPECT_TRUE(zip->add_file("song Audio/take 1.wav", s.take));
    // The content is five bytes, as the last letter takes two in UTF-8; the listing from Python
    // further down counts on that length.
    EXPECT_TRUE(zip->add("audio/Café.wav", bytes_of("caf\xc3\xa9")));
    EXPECT_TRUE(zip->add("empty.txt", {}));
    EXPECT_TRUE(zip->finish());
    return s;
}

TEST(ZipWriter, ArchiveReadsBackThroughOurReaderWithEveryByte) {
    TempFolder dir("zip_writer");
    const Sample s = write_sample(dir);
    const auto bytes = read_file_bytes(s.archive);
    auto zip = ZipReader::open(bytes);
    ASSERT_TRUE(zip) << zip.error();
    EXPECT_EQ(zip->entry_names(),
              (std::vector<std::string>{"song.ortle", "song Audio/take 1.wav", "audio/Café.wav", "empty.txt"}));
    const auto take = zip->read("song Audio/take 1.wav", 1 << 20);
    ASSERT_TRUE(take);
    EXPECT_EQ(std::string(take->begin(), take->end()), s.take_content);
    const auto empty = zip->read("empty.txt", 10);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Only the archive is left in the folder: the temporary file went with the rename.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++files;
    // The two files are the archive and the take it was made from.
    EXPECT_EQ(files, 2);
}

// The same archive read from its file, entry by entry in pieces: the declared sizes, the names,
// and a cap that stops a stream after exactly that many bytes.
TEST(ZipWriter, ArchiveStreamsFromItsFileThroughOurReader) {
    TempFolder dir("zip_writer");
    const Sample s = write_sample(dir);
    auto zip = ZipReader::open_file(s.archive);
    ASSERT_TRUE(zip);
    ASSERT_EQ(zip->entry_names().size(), 4u);
    // Indexes follow the order of adding: 0 is the song, 1 the take, 2 the non-ASCII name, 3 the
    // empty entry.
    EXPECT_EQ(zip->decoded_name(2), "audio/Café.wav");
    EXPECT_EQ(zip->declared_size(1), s.take_content.size());
    EXPECT_TRUE(zip->check_opens(1));
    std::string streamed;
    std::size_t pieces = 0;
    const auto sink = [&](std::span<const std::uint8_t> piece) -> base::Result<void> {
        streamed.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        ++pieces;
        return {};
    };
    const auto copied = zip->copy(1, s.take_content.size(), sink, 8192);
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, s.take_content.size());
    EXPECT_EQ(streamed, s.take_content);
    // 300,000 / 8192 rounds down to 36. The bound is loose, but it rules out the entry arriving in
    // one large piece.
    EXPECT_GE(pieces, s.take_content.size() / 8192);
    // The sink appends to this string by reference, so it has to be emptied before the next copy.
    streamed.clear();
    auto cut = zip->copy(1, 1000, sink, 8192);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, ZipCopyError::Kind::TooLong);
    // The bytes up to the cap have already reached the sink when TooLong comes back, so a caller
    // of copy must expect partial output on failure.
    EXPECT_EQ(streamed, s.take_content.substr(0, 1000));
    // The cap exceeds the take's size, so the sink alone can end this copy; its sentence comes
    // back unchanged.
    auto refused = zip->copy(1, 1 << 20, [](auto) -> base::Result<void> { return base::fail("full"); }, 8192);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ZipCopyError::Kind::Sink);
    EXPECT_EQ(refused.error().text, "full");

    auto missing = ZipReader::open_file(dir.path / "none.zip");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ZipOpenError::Kind::Io);
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
    // The take exists and can be read, so the failure must be told apart from an Io one.
    auto not_zip = ZipReader::open_file(s.take);
    ASSERT_FALSE(not_zip);
    EXPECT_EQ(not_zip.error().kind, ZipOpenError::Kind::NotAZip);
}

TEST(ZipWriter, OutsideToolsAcceptTheArchive) {
    TempFolder dir("zip_writer");
    const Sample s = write_sample(dir);
    // A tool that isn't installed skips its block, and the test can still pass without it.
    if (const auto unzip = find_program("unzip")) {
        EXPECT_EQ(run_program(*unzip, {"-tq", s.archive}), 0);
    }
    if (const auto zipinfo = find_program("zipinfo")) {
        const auto info = program_output(*zipinfo, {"-v", s.archive});
        ASSERT_TRUE(info);
        EXPECT_NE(info->find("minimum software version required to extract:   4.5"), std::string::npos) << *info;
        EXPECT_NE(info->find("compression method:                             deflated"), std::string::npos);
        EXPECT_NE(info->find("1980 Jan 1 00:00:00"), std::string::npos) << *info;
    }
    if (const auto zipdetails = find_program("zipdetails")) {
        const auto details = program_output(*zipdetails, {s.archive});
        ASSERT_TRUE(details);
        const auto count = [&](const std::string& needle) {
            std::size_t n = 0;
            // Searching on from `at` + 1 steps past the hit just counted, so the loop moves
            // forward and ends.
            for (auto at = details->find(needle); at != std::string::npos; at = details->find(needle, at + 1)) ++n;
            return n;
        };
        // Four local and four central headers; every one needs version 4.5, every local size is
        // 0xFFFFFFFF and carries the ZIP64 extra; the date is the DOS date 0x0021 with time 0.
        // (The ninth version 4.5 is the ZIP64 end record's.)
        EXPECT_EQ(count("Extract Zip Spec      2D '4.5'"), 9u) << *details;
        // Eight is a local and a central header for each of four entries: FFFFFFFF in both places
        // sends a reader to the ZIP64 extra for the real size.
        EXPECT_EQ(count("Compressed Length     FFFFFFFF"), 8u);
        EXPECT_EQ(count("Uncompressed Length   FFFFFFFF"), 8u);
        EXPECT_EQ(count("Extra ID #0001        0001 'ZIP64'"), 8u);
        EXPECT_EQ(count("Last Mod Time         00210000"), 8u);
        // Bit 11 marks a UTF-8 name. Just the "Café" entry has it, once in its local and once in
        // its central header.
        EXPECT_EQ(count("[Bit 11]              1 'Language Encoding'"), 2u);
        EXPECT_NE(details->find("ZIP64 END CENTRAL DIR 06064B50"), std::string::npos);
        EXPECT_NE(details->find("ZIP64 END CENTRAL DIR 07064B50"), std::string::npos);
    }
    if (const auto python = base::testing::python_with_modules("zipfile, zlib")) {
        const fs::path script = dir.path / "check.py";
        // An entry's line is printed after its checks, so an assertion failing in the loop cuts
        // the output short and the comparison below fails.
        std::ofstream(script) << R"(import sys, zipfile, zlib
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist():
    data = z.read(i)
    assert zlib.crc32(data) == i.CRC, i.filename
    assert i.compress_type == zipfile.ZIP_DEFLATED and i.date_time == (1980, 1, 1, 0, 0, 0)
    assert i.external_attr == 0
    print(i.filename, i.flag_bits, i.extract_version, len(data))
assert open(sys.argv[2], 'rb').read() == z.read('song Audio/take 1.wav')
)";
        const auto out = program_output(*python, {script, s.archive, s.take});
        ASSERT_TRUE(out);
        // The columns are name, flags, version and length: 2048 is bit 11 (1 << 11), and 45 stands
        // for version 4.5.
        EXPECT_EQ(*out,
                  "song.ortle 0 45 5000\n"
                  "song Audio/take 1.wav 0 45 300000\n"
                  "audio/Café.wav 2048 45 5\n"
                  "empty.txt 0 45 0\n");
    }
}

TEST(ZipWriter, StreamingInPiecesChangesNoByte) {
    TempFolder dir("zip_writer");
    const std::string content = take_bytes(200'000);
    {
        auto whole = ZipWriter::create(dir.path / "whole.zip");
        ASSERT_TRUE(whole && whole->add("t.wav", bytes_of(content)) && whole->finish());
    }
    {
        auto pieces = ZipWriter::create(dir.path / "pieces.zip");
        ASSERT_TRUE(pieces && pieces->begin_entry("t.wav"));
        // The steps run 1, 4, 13, 40, 121, 364, 1093, 3280, 1650 and so on, staying between 1 and
        // 8191, so the loop always advances. `at` must move by the length just written before
        // `step` changes; substr shortens the last piece.
        for (std::size_t at = 0, step = 1; at < content.size(); at += step, step = step * 3 % 8191 + 1)
            ASSERT_TRUE(pieces->write(bytes_of(content.substr(at, step))));
        // The entry begun above is still open here; finish closes it along with the archive.
        ASSERT_TRUE(pieces->finish());
    }
    const auto whole = read_file_bytes(dir.path / "whole.zip");
    // Without this, two empty results would compare equal and prove nothing.
    EXPECT_FALSE(whole.empty());
    EXPECT_EQ(whole, read_file_bytes(dir.path / "pieces.zip"));
}

TEST(ZipWriter, RefusalsAndFailuresLeaveTheTargetAsItWas) {
    TempFolder dir("zip_writer");
    const fs::path target = dir.path / "a.tnvpkg";
    // Known content in the target lets the end of the test tell an untouched file from a replaced
    // one.
    std::ofstream(target) << "old";
    {
        auto zip = ZipWriter::create(target);
        ASSERT_TRUE(zip);
        ASSERT_TRUE(zip->add("audio/x.wav", bytes_of("x")));
        const auto twice = zip->add("audio/x.wav", bytes_of("y"));
        ASSERT_FALSE(twice);
        EXPECT_EQ(twice.error(), "The archive already holds an entry named \"audio/x.wav\".");
        // A name ending in a slash, which zip uses for folders, is refused, and so is an empty
        // one.
        EXPECT_FALSE(zip->begin_entry("audio/"));
        EXPECT_FALSE(zip->begin_entry(""));
        const auto missing = zip->add_file("audio/none.wav", dir.path / "none.wav");
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
        EXPECT_TRUE(fs::exists(zip->temporary_path()));
        // Dropped unfinished: the temporary file goes, the target stays.
    }
    std::ifstream in(target);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "old");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++files;
    // Only the old target remains.
    EXPECT_EQ(files, 1);
    // A folder that cannot be written to gives the system's sentence.
    const auto nowhere = ZipWriter::create(dir.path / "no such folder" / "a.tnvpkg");
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ortle::core
