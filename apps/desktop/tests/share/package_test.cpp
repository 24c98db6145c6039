// Song packages written from a song and its project, checked by outside zip readers, described
// and unpacked again; the writer's refusals leave the destination as it was.

#include "share/package.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "document_commands.hpp"
#include "file_bytes.hpp"
#include "ortle/core/archive/zip_writer.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/project/container/project_file.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::package_test {
namespace {

namespace fs = std::filesystem;
using base::testing::find_program;
using base::testing::program_output;
using base::testing::python_with_modules;
using base::testing::read_file_bytes;
using base::testing::run_program;
using base::testing::TempFolder;

// Replaces a file that is already there, and creates the folders above it, so callers can name a
// path in a folder that does not exist yet.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string file_text(const fs::path& path) {
    const auto bytes = read_file_bytes(path);
    return {bytes.begin(), bytes.end()};
}

// The blanks around title and artist are there on purpose: the description must come out as "My
// Song" and "Someone".
std::vector<std::uint8_t> song_bytes(std::string title = "  My Song  ") {
    core::Song song = testing::small_song();
    song.title = std::move(title);
    song.artist = " Someone ";
    song.tempo = 96;
    auto bytes = core::write_kve_song(song);
    EXPECT_TRUE(bytes) << bytes.error();
    return *bytes;
}

project::Take take(std::string id, std::string file, bool ai = false) {
    project::Take t;
    t.id = std::move(id);
    t.file = std::move(file);
    t.ai = ai;
    return t;
}

project::AudioClip clip(std::string id, std::string take) {
    project::AudioClip c;
    c.id = std::move(id);
    c.take = std::move(take);
    return c;
}

// Two tracks: two clips on one take, a transposed take made from a take no clip plays, an AI
// take, a take whose name may not travel; a sample of the same name as a take, and one of its own.
project::Project rich_project() {
    project::Project p = testing::small_project();
    // This folder name must not travel with the package; the unpacked project is checked to have
    // none. The files themselves come from the media folder handed to write_package.
    p.arrangement.media_folder = "Elsewhere";
    project::AudioTrack guitar;
    guitar.id = "a-1";
    guitar.name = "Guitar DI";
    guitar.takes = {take("take-1", "one.wav"), take("take-2", "source.wav"), take("take-3", "shifted.wav"),
                    take("take-4", ".hidden.wav")};
    // take-3 is played and was made from take-2. That is the only reason source.wav belongs in the
    // package, as no clip plays take-2.
    guitar.takes[2].transposed = project::Transposed{"take-2", 0.0, 2.0};
    // clip-1 and clip-2 share a take, which must be packed once. clip-5 names a take that no track
    // has, and this must not stop the writing.
    guitar.clips = {clip("clip-1", "take-1"), clip("clip-2", "take-1"), clip("clip-3", "take-3"),
                    clip("clip-4", "take-4"), clip("clip-5", "take-9")};
    project::AudioTrack vocals;
    vocals.id = "a-2";
    vocals.name = "Vocals";
    vocals.takes = {take("take-5", "voice.wav", true)};
    vocals.clips = {clip("clip-6", "take-5")};
    p.arrangement.audio_tracks = {guitar, vocals};
    // The same file name as take-1, so it must not become a second entry; pad.wav is reached
    // through a sample alone.
    p.tracks[0].source = project::Sample{"one.wav", {}};
    p.tracks[1].source = project::Sample{"pad.wav", {}};
    return p;
}

// The source files and the destination for one package. The chosen mix lies outside the media
// folder, and its name is not ASCII, to exercise the names in the archive. temp has to stay the
// first member, since the other paths are built from it.
struct Written {
    TempFolder temp{"package"};
    fs::path media = temp.path / "My Song Audio";
    fs::path chosen = temp.path / "chosen" / "Ünïcode mix.wav";
    fs::path dest = temp.path / "out" / "My Song.tnvpkg";

    Written() {
        // Each file starts with its own name, so bytes stored under the wrong entry are noticed.
        // The 20000 equal characters give the compression something to do.
        for (const char* name : {"one.wav", "source.wav", "shifted.wav", ".hidden.wav", "voice.wav", "pad.wav"})
            write_text(media / name, std::string("audio of ") + name + std::string(20000, 'x'));
        // Files that belong to another file by name: this one goes with a take, the credentials
        // below with the chosen mix. Both are expected in the archive right after the file they
        // belong to.
        write_text(media / "one.wav.provenance.json", R"({"take_id":"take-1"})");
        write_text(chosen, "the chosen mix");
        write_text(chosen.string() + ".credentials.json", "{}");
        fs::create_directories(dest.parent_path());
    }

    // The time is passed in as a fixed text, so the description does not depend on when the test
    // runs.
    base::Result<PackageMeta> write(project::ShareInfo info = {}, std::vector<fs::path> audio = {}) {
        return write_package(dest, song_bytes(), rich_project(), media, info, audio, "2026-03-07T09:05:00Z");
    }
};

TEST(Package, WritesTheEntriesInOrderWithTheDescription) {
    Written w;
    // Values that need tidying: the difficulty of 9 comes back as 5, " Rock " and "BLUES" lose
    // their blanks and capitals, and the empty tag is dropped.
    project::ShareInfo info{"desc", 9, {" Rock ", "", "BLUES"}, true};
    auto meta = w.write(info, {w.chosen});
    ASSERT_TRUE(meta) << meta.error();
    EXPECT_EQ(meta->title, "My Song");
    EXPECT_EQ(meta->artist, "Someone");
    EXPECT_EQ(meta->info, (project::ShareInfo{"desc", 5, {"rock", "blues"}, true}));
    EXPECT_EQ(meta->tempo, 96);
    // Named after the audio track, whose one take is marked as AI, and not after the take or its
    // file.
    EXPECT_EQ(meta->ai_tracks, std::vector<std::string>{"Vocals"});
    EXPECT_TRUE(meta->contains_ai);
    // Lists only the mix that was chosen. Its credentials file is in the archive but is not named
    // here, and neither are the takes.
    EXPECT_EQ(meta->audio, std::vector<std::string>{"audio/Ünïcode mix.wav"});
    ASSERT_EQ(meta->tracks.size(), 3u);
    EXPECT_EQ(meta->tracks[0].instrument, "guitar");
    EXPECT_EQ(meta->tracks[0].tuning, (std::vector<std::string>{"E", "A", "D", "G", "B", "E"}));
    EXPECT_EQ(meta->tracks[2].instrument, "drums");
    EXPECT_TRUE(meta->tracks[2].tuning.empty());
    EXPECT_EQ(meta->app, "Tunvale 0.1.0");
    EXPECT_EQ(meta->created, "2026-03-07T09:05:00Z");
    // Nothing but the package is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(w.dest.parent_path()), fs::directory_iterator{}), 1);

    // Without python the test ends here as skipped, together with the checks by unzip and zipinfo;
    // what was expected above has been checked by then.
    const auto python = python_with_modules("zipfile");
    if (!python) GTEST_SKIP() << "python3 is not installed";
    // Names, flags, CRCs and every byte against the sources, through python's own reader.
    const char* script = R"(
import sys, zipfile, zlib, os
z = zipfile.ZipFile(sys.argv[1])
media, chosen = sys.argv[2], sys.argv[3]
for i in z.infolist():
    data = z.read(i)
    assert zlib.crc32(data) == i.CRC, i.filename
    assert i.date_time == (1980, 1, 1, 0, 0, 0) and i.compress_type == 8 and i.extract_version == 45
    utf8 = bool(i.flag_bits & 0x800)
    assert utf8 == (not i.filename.isascii()), i.filename
    if i.filename.startswith('song Audio/'):
        assert data == open(os.path.join(media, i.filename[11:]), 'rb').read(), i.filename
    if i.filename == 'audio/Ünïcode mix.wav':
        assert data == open(chosen, 'rb').read()
print('\n'.join(z.namelist()))
)";
    auto names = program_output(*python, {"-c", script, w.dest, w.media, w.chosen});
    ASSERT_TRUE(names);
    // The song comes first and the description last. Between them are the played takes, track by
    // track and in clip order, then the take that the transposed one was made from, then the
    // samples, then the chosen mix. one.wav appears once although two clips and a sample use it,
    // and .hidden.wav is left out because of its leading dot.
    EXPECT_EQ(*names,
              "song.ortle\nsong Audio/one.wav\nsong Audio/one.wav.provenance.json\nsong Audio/shifted.wav\n"
              "song Audio/voice.wav\nsong Audio/source.wav\nsong Audio/pad.wav\naudio/Ünïcode mix.wav\n"
              "audio/Ünïcode mix.wav.credentials.json\nmeta.json\n");
    // Both outside tools are optional; where one is not installed its check is passed over without
    // a skip.
    if (const auto unzip = find_program("unzip")) {
        EXPECT_EQ(run_program(*unzip, {"-tq", w.dest}), 0);
    }
    if (const auto zipinfo = find_program("zipinfo")) {
        auto info = program_output(*zipinfo, {"-v", w.dest});
        ASSERT_TRUE(info);
        // The same version that python reads as 45, the one the zip format asks for with its
        // 64-bit extensions.
        EXPECT_NE(info->find("minimum software version required to extract:   4.5"), std::string::npos);
    }
}

TEST(Package, RefusalsLeaveTheDestinationAsItWas) {
    Written w;
    // The old content is what shows a touched destination: every refusal below works on this same
    // path, and the text is compared once at the end.
    write_text(w.dest, "the old package");
    const auto refused = [&](base::Result<PackageMeta> r) { return r ? std::string("written") : r.error(); };

    // Each removed file is put back before the next case, or the next refusal would name the
    // earlier file instead of its own.
    fs::remove(w.media / "shifted.wav");
    EXPECT_EQ(refused(w.write()), "A take is missing (" + (w.media / "shifted.wav").string() +
                                      "): No such file or directory (os error 2)");
    write_text(w.media / "shifted.wav", "back");
    fs::remove(w.media / "pad.wav");
    EXPECT_EQ(refused(w.write()), "A sample is missing (" + (w.media / "pad.wav").string() +
                                      "): No such file or directory (os error 2)");
    write_text(w.media / "pad.wav", "back");
    // This file does not exist either, yet the answer is not the one for a missing file: the colon
    // in the name is refused before anything is read.
    EXPECT_EQ(refused(w.write({}, {w.temp.path / "a:b.wav"})), "Not a file: " + (w.temp.path / "a:b.wav").string());
    EXPECT_EQ(refused(w.write({}, {w.temp.path / "gone.wav"})),
              "Could not read " + (w.temp.path / "gone.wav").string() + ": No such file or directory (os error 2)");
    // Two files from different folders with the same name would both become "audio/Ünïcode
    // mix.wav"; the second is refused rather than renamed or dropped.
    write_text(w.temp.path / "other" / "Ünïcode mix.wav", "another");
    EXPECT_EQ(refused(w.write({}, {w.chosen, w.temp.path / "other" / "Ünïcode mix.wav"})),
              "The archive already holds an entry named \"audio/Ünïcode mix.wav\".");
    // Three bytes that are no song at all: the refusal is the song reader's own message, passed on
    // unchanged.
    EXPECT_EQ(refused(write_package(w.dest, std::vector<std::uint8_t>{1, 2, 3}, {}, w.media, {}, {}, "")),
              "not a Kelvane file (missing KVE signature)");

    EXPECT_EQ(file_text(w.dest), "the old package");
    // Just the old package: a half-written file left beside it by one of the refusals would count
    // here.
    EXPECT_EQ(std::distance(fs::directory_iterator(w.dest.parent_path()), fs::directory_iterator{}), 1);
}

TEST(Package, UnpacksIntoNewFoldersFromWhichTheSongOpens) {
    Written w;
    ASSERT_TRUE(w.write({}, {w.chosen}));
    const fs::path base = w.temp.path / "Downloads";
    fs::create_directories(base);
    std::vector<std::string> folders;
    // The same package goes into the same base three times. An existing folder is never reused;
    // the first copy has the plain name and the numbers start at 2.
    for (int i = 0; i < 3; ++i) {
        auto opened = read_package(w.dest, base);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(opened->song_path, opened->folder + "/song.ortle");
        EXPECT_EQ(opened->meta.title, "My Song");
        folders.push_back(opened->folder);
    }
    EXPECT_EQ(folders, (std::vector<std::string>{(base / "My Song").string(), (base / "My Song (2)").string(),
                                                 (base / "My Song (3)").string()}));
    // Only the three folders: no temporary one is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator{}), 3);

    const fs::path folder = folders[0];
    EXPECT_EQ(file_text(folder / "song Audio" / "shifted.wav"),
              file_text(w.media / "shifted.wav"));
    EXPECT_EQ(file_text(folder / "audio" / "Ünïcode mix.wav"), "the chosen mix");
    // A take that was left out of the package does not come back as an empty file.
    EXPECT_FALSE(fs::exists(folder / "song Audio" / ".hidden.wav"));
    auto project = project::open_project(folder / "song.ortle");
    ASSERT_TRUE(project);
    // With no folder name of its own, the project no longer points at "Elsewhere". Both audio
    // tracks are kept, though one of their takes did not travel.
    EXPECT_FALSE(project->project.arrangement.media_folder);
    EXPECT_EQ(project->project.arrangement.audio_tracks.size(), 2u);

    auto meta = package_meta(w.dest);
    ASSERT_TRUE(meta);
    // The description read alone must equal the one found while unpacking. This read_package makes
    // one more folder below base, so it has to stay after the count of three.
    EXPECT_EQ(serialize_package_meta(*meta), serialize_package_meta(read_package(w.dest, base)->meta));
}

TEST(Package, TheDescriptionIsReadOnlyFromAPackage) {
    TempFolder temp{"package"};
    const auto refused = [](const fs::path& path) {
        auto r = package_meta(path);
        return r ? std::string("read") : r.error();
    };
    EXPECT_EQ(refused(temp.path / "missing.tnvpkg"), "No such file or directory (os error 2)");
    write_text(temp.path / "text.tnvpkg", "not a zip at all");
    EXPECT_EQ(refused(temp.path / "text.tnvpkg"), "Not a Tunvale package.");
    // A folder in place of a file gets the same answer as a file that is no zip.
    EXPECT_EQ(refused(temp.path), "Not a Tunvale package.");

    // Builds a small archive by hand, with an empty song, since only the description is looked at.
    // An empty meta leaves the entry out altogether, which is a different case from a meta.json
    // that does not parse.
    const auto package = [&](const std::string& name, const std::string& meta) {
        auto zip = core::ZipWriter::create(temp.path / name);
        EXPECT_TRUE(zip->add("song.ortle", {}));
        if (!meta.empty()) {
            EXPECT_TRUE(zip->add("meta.json", {reinterpret_cast<const std::uint8_t*>(meta.data()), meta.size()}));
        }
        EXPECT_TRUE(zip->finish());
        return temp.path / name;
    };
    EXPECT_EQ(refused(package("none.tnvpkg", "")), "Not a Tunvale package (no meta.json).");
    EXPECT_EQ(refused(package("bad.tnvpkg", "[1]")),
              "Not a Tunvale package: invalid type: sequence, expected struct PackageMeta at line 1 column 1");
    // Everything after the format member, so that the cases below differ only in the format.
    const std::string rest =
        R"("title":"t","artist":"","tempo":1,"tracks":[],"containsAi":false,"aiTracks":[],"audio":[],"app":"","created":""})";
    EXPECT_EQ(refused(package("other.tnvpkg", R"({"format":"other/1",)" + rest)), "Not a Tunvale package.");
    // The version after the slash is not held to 1: the 2 is read, while "other/1" above is
    // refused though its JSON is whole.
    EXPECT_EQ(refused(package("two.tnvpkg", R"({"format":"ortle-package/2",)" + rest)), "read");
    // A description longer than 1 MiB is cut there and no longer parses.
    const std::string padded = R"({"format":"ortle-package/1",)" + rest + std::string(1 << 20, ' ');
    EXPECT_EQ(refused(package("long.tnvpkg", padded)), "read");
    // Here the title alone is 1048576 characters long, so the cut falls inside it and its closing
    // quote is lost.
    const std::string cut = R"({"format":"ortle-package/1","title":")" + std::string(1 << 20, 'x') + "\"}";
    // The first 49 characters are the sentence up to "a string"; the position that follows is left
    // out of the comparison.
    EXPECT_EQ(refused(package("cut.tnvpkg", cut)).substr(0, 49), "Not a Tunvale package: EOF while parsing a string");
}

}  // namespace
}  // namespace ortle::desktop::package_test
