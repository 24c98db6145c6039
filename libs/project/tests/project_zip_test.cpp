/*
 * Checks the zip container of a project from both sides: what the writer puts into an archive, and
 * how the reader treats damaged or odd ones. Python's zipfile serves as an independent reader of
 * written archives and as the maker of archives the project's own writer would not produce. The
 * Python scripts run before the C++ checks that depend on them, and both sides share files through
 * a temporary folder. The last test covers the naming rules and the error prefixes without any
 * archive.
 */
#include "ortle/project/container/project_zip.hpp"

#include <gtest/gtest.h>

#include <string>

#include "file_bytes.hpp"
#include "python_scripts.hpp"
#include "temp_folder.hpp"

namespace ortle::project {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

// Copies the characters without a terminator. A literal passed here ends at its first zero byte,
// since the view's length is taken from the C string.
std::vector<std::uint8_t> text_bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ProjectZip, LayoutSeenByAnOutsideReader) {
    if (!testing::have_python()) GTEST_SKIP() << "python3 is not installed";
    TempFolder dir("project_zip");
    // The states are listed out of order on purpose: the archive must hold them sorted by byte
    // value, with the capital A-1_b.c before alpha. The empty alpha state must still get an entry,
    // and the 5000 repeated bytes give deflate something to shrink.
    PluginStates states{{"zeta", text_bytes("z state")}, {"A-1_b.c", text_bytes(std::string(5000, 'q'))}, {"alpha", {}}};
    const std::string json = "{\n  \"format\": 1\n}";
    auto zip = write_project_zip(json, text_bytes("KVE song bytes"), states);
    ASSERT_TRUE(zip) << project_error_text(zip.error());
    // The script opens p.tnv by its bare name, so the file has to be in the folder handed to
    // run_python.
    ASSERT_TRUE(base::testing::write_file_bytes(dir.path / "p.tnv", *zip));
    // Entry order, methods, dates and the absence of folders, as Python's zipfile reads them.
    const int status = testing::run_python(dir.path, R"(
import zipfile, sys
z = zipfile.ZipFile('p.tnv')
names = [i.filename for i in z.infolist()]
want = ['project.json', 'song.kve', 'plugins/A-1_b.c.state', 'plugins/alpha.state', 'plugins/zeta.state']
assert names == want, names
for i in z.infolist():
    assert i.date_time == (1980, 1, 1, 0, 0, 0), (i.filename, i.date_time)
    assert not i.is_dir()
    assert i.flag_bits & 1 == 0
    # No permissions and no extra fields (no 64-bit size extension, no alignment padding).
    assert (i.create_system, i.external_attr, i.extra) == (0, 0, b''), (i.filename, i.create_system, i.external_attr)
    want_method = zipfile.ZIP_STORED if i.filename == 'song.kve' else zipfile.ZIP_DEFLATED
    assert i.compress_type == want_method, (i.filename, i.compress_type)
assert z.comment == b''
assert z.read('song.kve') == b'KVE song bytes'
assert z.read('project.json') == b'{\n  "format": 1\n}'
assert z.read('plugins/A-1_b.c.state') == b'q' * 5000
assert z.testzip() is None
)");
    // A failed Python assert ends the script with a non-zero status, so this one check stands for
    // all the asserts above.
    EXPECT_EQ(status, 0);

    auto reader = ProjectZip::open(dir.path / "p.tnv");
    ASSERT_TRUE(reader);
    auto song = reader->read_required("song.kve");
    ASSERT_TRUE(song);
    EXPECT_EQ(*song, text_bytes("KVE song bytes"));
    auto read_states = reader->plugin_states();
    ASSERT_TRUE(read_states);
    EXPECT_EQ(*read_states, states);

    // Written twice, the bytes are the same.
    auto again = write_project_zip(json, text_bytes("KVE song bytes"), states);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *zip);
}

TEST(ProjectZip, BadStateNameRefusedBeforeWriting) {
    // The space makes the name invalid. The writer returns an error instead of leaving the state
    // out, whereas the reader skips entries with such names.
    auto zip = write_project_zip("{}", text_bytes("x"), PluginStates{{"bad name", text_bytes("s")}});
    ASSERT_FALSE(zip);
    EXPECT_EQ(zip.error().kind, ProjectError::Kind::UnreadableSettings);
    EXPECT_EQ(project_error_text(zip.error()),
              "the project settings can't be read: bad plugin state name \"bad name\"");
}

TEST(ProjectZip, HostileArchives) {
    if (!testing::have_python()) GTEST_SKIP() << "python3 is not installed";
    TempFolder dir("project_zip");
    // The patches use find, which stops at the first match, so the song has to be the first entry
    // in crc.zip, lies.zip and huge.zip. The uncompressed size is 22 bytes into a local header and
    // 24 bytes into a central directory record, and both are changed so that they agree. huge.zip
    // is made from the already patched lies.zip; its size, 0xFFFFFFF0, stays below 0xFFFFFFFF, the
    // value that marks a 64-bit size.
    const int status = testing::run_python(dir.path, R"(
import zipfile, struct
def make(path, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, 'w', method) as z:
        for name, data in entries:
            z.writestr(name, data)
make('nosong.zip', [('project.json', b'{}')])
make('names.zip', [('project.json', b'{}'), ('song.kve', b'S'), ('plugins/sub/a.state', b'1'),
                   ('plugins/a.state', b'2'), ('plugins/.x.state', b'3'), ('plugins/.state', b'4'),
                   ('plugins/a b.state', b'5'), ('Plugins/b.state', b'6'), ('plugins/a.STATE', b'7'),
                   ('plugins/\u00e9.state', b'8'), ('plugins/' + 'n' * 101 + '.state', b'9'),
                   ('plugins/' + 'm' * 100 + '.state', b'10'), ('notes.txt', b'n'), ('plugins/', b''),
                   ('plugins/A-1_b.c.state', b'11')])
make('twice.zip', [('project.json', b'{}'), ('song.kve', b'S'), ('plugins/a.state', b'1'), ('plugins/a.state', b'2')])
# A stored song whose bytes no longer match their checksum.
make('crc.zip', [('song.kve', b'ABCDEFGH' * 4), ('project.json', b'{}')], zipfile.ZIP_STORED)
data = bytearray(open('crc.zip', 'rb').read())
at = data.find(b'ABCDEFGH')
data[at] ^= 0xFF
open('crc.zip', 'wb').write(bytes(data))
# A deflated song that declares far fewer bytes than it holds, and one that declares 4 GiB.
make('lies.zip', [('song.kve', b'Z' * 100000), ('project.json', b'{}')])
data = bytearray(open('lies.zip', 'rb').read())
for sig, off in ((b'PK\x03\x04', 22), (b'PK\x01\x02', 24)):
    at = data.find(sig)
    data[at + off:at + off + 4] = struct.pack('<I', 10)
open('lies.zip', 'wb').write(bytes(data))
data = bytearray(open('lies.zip', 'rb').read())
for sig, off in ((b'PK\x03\x04', 22), (b'PK\x01\x02', 24)):
    at = data.find(sig)
    data[at + off:at + off + 4] = struct.pack('<I', 0xFFFFFFF0)
open('huge.zip', 'wb').write(bytes(data))
open('text.zip', 'wb').write(b'this is no zip archive at all')
)");
    // The checks below need these archives, so a failed script ends the test here.
    ASSERT_EQ(status, 0);

    // Opening succeeds without a song; the absence is reported only when the entry is asked for.
    auto nosong = ProjectZip::open(dir.path / "nosong.zip");
    ASSERT_TRUE(nosong);
    auto missing = nosong->read_required("song.kve");
    ASSERT_FALSE(missing);
    EXPECT_EQ(project_error_text(missing.error()), "not a Tunvale project: song.kve is missing");
    // The archive does hold project.json, so this shows that entry names are matched with their
    // case.
    auto wrong_case = nosong->read_required("PROJECT.JSON");
    ASSERT_FALSE(wrong_case);
    EXPECT_EQ(wrong_case.error().kind, ProjectError::Kind::NotProject);

    auto names = ProjectZip::open(dir.path / "names.zip");
    ASSERT_TRUE(names);
    auto states = names->plugin_states();
    ASSERT_TRUE(states) << project_error_text(states.error());
    // Of the fifteen entries only three count as states. The others are passed over without an
    // error: a subfolder, a leading dot, an empty name, a space, a non-ASCII letter, 101
    // characters, or different case in the folder or the ending. State a holds "2", so neither
    // plugins/sub/a.state nor plugins/a.STATE replaced it.
    const PluginStates want{{"a", text_bytes("2")}, {"A-1_b.c", text_bytes("11")}, {std::string(100, 'm'), text_bytes("10")}};
    EXPECT_EQ(*states, want);

    // A state named twice keeps the bytes of its later entry.
    auto twice = ProjectZip::open(dir.path / "twice.zip");
    ASSERT_TRUE(twice) << project_error_text(twice.error());
    auto twice_states = twice->plugin_states();
    ASSERT_TRUE(twice_states) << project_error_text(twice_states.error());
    EXPECT_EQ(*twice_states, (PluginStates{{"a", text_bytes("2")}}));

    auto crc = ProjectZip::open(dir.path / "crc.zip");
    ASSERT_TRUE(crc);
    // The directory is intact, so the archive opens; the flipped byte is noticed only when the
    // entry's data is read and its checksum compared.
    auto bad = crc->read_required("song.kve");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ProjectError::Kind::Io);
    EXPECT_EQ(bad.error().text, "Invalid checksum");

    for (const char* lying : {"lies.zip", "huge.zip"}) {
        SCOPED_TRACE(lying);
        auto zip = ProjectZip::open(dir.path / lying);
        // The refusal may come at either step: from open as NotProject, or from the read as Io.
        // What must not happen is that a song is returned.
        if (!zip) {
            EXPECT_EQ(zip.error().kind, ProjectError::Kind::NotProject);
            continue;
        }
        auto song = zip->read_required("song.kve");
        ASSERT_FALSE(song);
        EXPECT_EQ(song.error().kind, ProjectError::Kind::Io) << song.error().text;
    }

    auto text = ProjectZip::open(dir.path / "text.zip");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, ProjectError::Kind::NotProject);
    // Searching backwards from position 0 can match only at the start, so this compares the prefix
    // and leaves the rest of the zip error open.
    EXPECT_EQ(project_error_text(text.error()).rfind("not a Tunvale project: invalid Zip archive: ", 0), 0u)
        << project_error_text(text.error());

    // A file that isn't there is an Io error carrying the system's text, unlike a file that exists
    // but is no zip, which is NotProject.
    auto absent = ProjectZip::open(dir.path / "absent.tnv");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error(), (ProjectError{ProjectError::Kind::Io, "No such file or directory (os error 2)"}));
}

TEST(ProjectFileNames, StateNamesAndSavingPath) {
    EXPECT_TRUE(is_valid_state_name("a"));
    EXPECT_TRUE(is_valid_state_name("A-1_b.c"));
    EXPECT_TRUE(is_valid_state_name(std::string(100, 'x')));
    // The length 3 keeps the zero byte in the last name; without it the string would be just "a",
    // which is valid. The 101 characters are one more than the longest name accepted above.
    for (const std::string& bad : std::vector<std::string>{"", ".x", "a b", "sub/a", "\xc3\xa9", std::string(101, 'x'), std::string("a\0b", 3)})
        EXPECT_FALSE(is_valid_state_name(bad)) << bad;
    // Only the last extension is replaced, so a.b.tnv keeps its a.b, and a name without one simply
    // gains the ending. A leading dot belongs to the name, so .tnv is kept whole.
    EXPECT_EQ(saving_path("Songs/Blues.tnv"), fs::path("Songs/Blues.ortle.saving"));
    EXPECT_EQ(saving_path("Songs/a.b.tnv"), fs::path("Songs/a.b.ortle.saving"));
    EXPECT_EQ(saving_path("Songs/Blues"), fs::path("Songs/Blues.ortle.saving"));
    EXPECT_EQ(saving_path("Songs/.tnv"), fs::path("Songs/.tnv.ortle.saving"));
    EXPECT_EQ(project_error_text({ProjectError::Kind::UnreadableSong, "bad"}),
              "the song inside the project can't be read: bad");
    // Io text is shown as it is, while the other kinds put a sentence of their own in front.
    EXPECT_EQ(project_error_text({ProjectError::Kind::Io, "disk full"}), "disk full");
}

}  // namespace
}  // namespace ortle::project
