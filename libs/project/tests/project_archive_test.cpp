/*
 * Checks the bytes of a project archive and the refusal of bad plug-in state names.
 * write_project_archive appends a zip with the settings, the song and one entry per state to a
 * buffer. One test saves that zip and has Python's zipfile module inspect it, so reader and writer
 * share no code. The other makes sure a refusal leaves the buffer as it was.
 */
#include "ortle/project/sharing/project_archive.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "python_scripts.hpp"
#include "temp_folder.hpp"

namespace ortle::project {
namespace {

using base::testing::TempFolder;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Two tracks, one of them named, so that project.json has more than defaults in it.
Project project_with_states(PluginStates states) {
    Project p;
    p.app = "Tunvale 0.1.0";
    p.tracks.resize(2);
    p.tracks[1].name = "Bass";
    p.plugin_states = std::move(states);
    return p;
}

TEST(ProjectArchive, LayoutSeenByPython) {
    if (!testing::have_python()) GTEST_SKIP() << "python3 is not installed";
    TempFolder dir("project_archive");
    // The states are given as b, then a, while the script expects a first: entry order must not
    // depend on input order. The 3000 equal bytes give the deflated entry something to shrink.
    const Project project = project_with_states({{"b", bytes("state b")}, {"a", bytes(std::string(3000, 'a'))}});
    std::vector<std::uint8_t> buffer = {'P', 'K'};  // the archive is appended to what the buffer holds
    ASSERT_TRUE(write_project_archive(buffer, bytes("KVE bytes"), project));
    // Must hold before the subtraction below, which would wrap around on a shorter buffer.
    ASSERT_GT(buffer.size(), 2u);
    EXPECT_EQ(buffer[0], 'P');
    // The two leading bytes are left out, so the first local header sits at offset 0, where the
    // script starts counting. The temporary stream closes at the end of the statement, before
    // Python reads the file.
    std::ofstream(dir.path / "song.ortle", std::ios::binary)
        .write(reinterpret_cast<const char*>(buffer.data() + 2), static_cast<std::streamsize>(buffer.size() - 2));
    std::ofstream(dir.path / "expected.json", std::ios::binary) << write_project_json(project);

    // The script walks the local headers: 30 fixed bytes, name, extra field, data, plus 16 for a
    // data descriptor if flag bit 3 is set. Date 0x0021 is 1 January 1980 (year 0, month 1 << 5,
    // day 1). A fixed date keeps equal projects byte for byte equal.
    const int status = testing::run_python(dir.path, R"(
import zipfile, struct
data = open('song.ortle', 'rb').read()
z = zipfile.ZipFile('song.ortle')
infos = z.infolist()
assert [i.filename for i in infos] == ['project.json', 'song.kve', 'plugins/a.state', 'plugins/b.state'], infos
expected_method = {'song.kve': zipfile.ZIP_STORED}
offset = 0
for i in infos:
    assert i.compress_type == expected_method.get(i.filename, zipfile.ZIP_DEFLATED), (i.filename, i.compress_type)
    assert i.date_time == (1980, 1, 1, 0, 0, 0), i.date_time
    assert (i.create_system, i.external_attr) == (0, 0), (i.filename, i.create_system, i.external_attr)
    assert i.extra == b'', i.extra
    # Local headers follow one another with nothing between them: no padding, no extra field.
    assert i.header_offset == offset, (i.filename, i.header_offset, offset)
    sig, _, flags, method, mtime, mdate, crc, csize, usize, nlen, xlen = struct.unpack('<IHHHHHIIIHH', data[offset:offset + 30])
    assert sig == 0x04034b50 and (mtime, mdate) == (0, 0x0021) and xlen == 0, (mtime, mdate, xlen)
    offset += 30 + nlen + xlen + i.compress_size + (16 if flags & 8 else 0)
assert z.read('project.json') == open('expected.json', 'rb').read()
assert z.read('project.json').startswith(b'{\n  "format": 1,\n  "app": "Tunvale 0.1.0",\n')
assert z.read('song.kve') == b'KVE bytes'
assert z.read('plugins/a.state') == b'a' * 3000
assert z.read('plugins/b.state') == b'state b'
assert z.testzip() is None
)");
    EXPECT_EQ(status, 0);
}

TEST(ProjectArchive, StateNamesAreChecked) {
    const std::string long_name(101, 'x');
    struct Case {
        std::string name;
        std::string error;
    };
    // The names are refused for a leading dot, for 101 characters, for a slash and for being
    // empty. The limit is 100, accepted below.
    const Case cases[] = {{".hidden", "bad plugin state name .hidden"},
                          {long_name, "bad plugin state name " + long_name},
                          {"a/b", "bad plugin state name a/b"},
                          {"", "bad plugin state name "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> buffer = {1, 2, 3};
        // A valid state accompanies each bad one, so a single bad name is enough to refuse the
        // archive.
        auto r = write_project_archive(buffer, bytes("song"), project_with_states({{"ok", {}}, {c.name, {}}}));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(buffer, (std::vector<std::uint8_t>{1, 2, 3}));
    }
    std::vector<std::uint8_t> buffer;
    EXPECT_TRUE(write_project_archive(buffer, bytes("song"), project_with_states({{std::string(100, 'x'), {}}})));
    // An empty song is no error at this level; the archive writer doesn't look inside the song
    // bytes.
    EXPECT_TRUE(write_project_archive(buffer, {}, Project{}));
}

}  // namespace
}  // namespace ortle::project
