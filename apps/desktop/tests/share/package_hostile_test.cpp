// Packages made to hurt, built at test time with python's zipfile and struct: each is refused
// with its sentence and leaves nothing below the unpack folder; folder entries are passed over
// and a symbolic link entry becomes a plain file of its bytes.

#include <gtest/gtest.h>

#include <fstream>

#include "file_bytes.hpp"
#include "programs.hpp"
#include "share/package.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::package_hostile_test {
namespace {

namespace fs = std::filesystem;
using base::testing::program_output;
using base::testing::python_with_modules;
using base::testing::TempFolder;

// Writes one package per case into argv[1].
constexpr const char* kBuilder = R"PY(
import io, os, struct, sys, zipfile, warnings
warnings.simplefilter('ignore')
out = sys.argv[1]
META = b'{"format":"ortle-package/1","title":"Hostile","artist":"","tempo":120,"tracks":[],"containsAi":false,"aiTracks":[],"audio":[],"app":"x","created":"x"}'
SONG = [('song.ortle', b's' * 100), ('meta.json', META)]

def central(b):
    i = b.find(b'PK\x01\x02')
    while i >= 0:
        n, e, c = struct.unpack_from('<HHH', b, i + 28)
        yield i, bytes(b[i + 46:i + 46 + n])
        i = b.find(b'PK\x01\x02', i + 46 + n + e + c)

def local(b, name):
    i = b.find(b'PK\x03\x04' + b'', 0)
    while i >= 0:
        n, e = struct.unpack_from('<HH', b, i + 26)
        if bytes(b[i + 30:i + 30 + n]) == name: return i
        i = b.find(b'PK\x03\x04', i + 30 + n + e)

def sizes(b, name, size, in_local):
    for i, n in central(b):
        if n == name: struct.pack_into('<I', b, i + 24, size)
    if in_local: struct.pack_into('<I', b, local(b, name) + 22, size)

def make(file, entries, patch=None):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in entries: z.writestr(name, data)
    b = bytearray(buf.getvalue())
    if patch: patch(b)
    open(os.path.join(out, file), 'wb').write(b)

def total_patch(extra):
    def patch(b):
        others = sum(len(d) for _, d in SONG)
        sizes(b, b'audio/big.wav', 2**31 - others + extra, False)
    return patch

def rename(old, new):
    def patch(b):
        b[:] = b.replace(old, new)
    return patch

def bad_crc(b):
    i = local(b, b'audio/a.wav')
    struct.pack_into('<I', b, i + 14, struct.unpack_from('<I', b, i + 14)[0] ^ 1)
    for j, n in central(b):
        if n == b'audio/a.wav': struct.pack_into('<I', b, j + 16, struct.unpack_from('<I', b, j + 16)[0] ^ 1)

make('extra.tnvpkg', SONG + [('notes.txt', b'n')])
make('deep.tnvpkg', SONG + [('audio/sub/x.wav', b'x')])
make('dot.tnvpkg', SONG + [('song Audio/.x', b'x')])
make('colon.tnvpkg', SONG + [('audio/a:b.wav', b'x')])
make('case.tnvpkg', SONG + [('Audio/x.wav', b'x')])
make('cp437.tnvpkg', SONG + [('sXng.ortle', b'x')], rename(b'sXng.ortle', b's\x94ng.ortle'))
make('duplicate.tnvpkg', SONG + [('audio/a.wav', b'one'), ('audio/a.wav', b'two')])
make('total_over.tnvpkg', SONG + [('audio/big.wav', b'b' * 1000)], total_patch(1))
make('total_exact.tnvpkg', SONG + [('audio/big.wav', b'b' * 1000)], total_patch(0))
make('understated.tnvpkg', SONG + [('audio/big.wav', b'b' * 100000)],
     lambda b: sizes(b, b'audio/big.wav', 10, True))
make('nosong.tnvpkg', [('meta.json', META), ('audio/a.wav', b'a')])
make('badcrc.tnvpkg', SONG + [('audio/a.wav', b'a' * 5000)], bad_crc)
make('whole.tnvpkg', SONG + [('audio/a.wav', b'a' * 5000)])
b = open(os.path.join(out, 'whole.tnvpkg'), 'rb').read()
open(os.path.join(out, 'truncated.tnvpkg'), 'wb').write(b[:len(b) - 30])

buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
    for name, data in SONG: z.writestr(name, data)
    z.writestr('audio/', b'')
    z.writestr('song Audio/', b'')
    link = zipfile.ZipInfo('audio/link.wav')
    link.create_system = 3
    link.external_attr = 0o120777 << 16
    z.writestr(link, '/etc/passwd')
    z.writestr('audio/cafX.wav', b'cafe')
b = buf.getvalue().replace(b'audio/cafX.wav', b'audio/caf\x82.wav')
open(os.path.join(out, 'kind.tnvpkg'), 'wb').write(b)
)PY";

// Each test builds its own set of packages in a fresh temporary folder. The members' order
// matters: temp comes first because packages and base are initialised from its path. built turns
// true only after the script has run through, so without python, or with a failed script, it stays
// false and the tests skip.
struct Hostile {
    TempFolder temp{"hostile"};
    fs::path packages = temp.path / "packages";
    fs::path base = temp.path / "Downloads";
    bool built = false;

    // Both folders have to be there beforehand. The script opens its output files without creating
    // their folder, and left_below_base would throw on a base that does not exist.
    Hostile() {
        fs::create_directories(packages);
        fs::create_directories(base);
        if (const auto python = python_with_modules("zipfile, struct"))
            built = program_output(*python, {"-c", kBuilder, packages}).has_value();
    }

    // Gives one string for either outcome, so that a package that opens against expectation fails
    // the comparison and shows its folder. An opened package stays unpacked below base, which
    // later counts then see.
    std::string refusal(const std::string& file) {
        auto opened = read_package(packages / file, base);
        return opened ? "opened " + opened->folder : opened.error();
    }
    // Counts only the direct entries of base, files and folders alike, so a temporary unpack
    // folder left behind counts as much as a finished one.
    std::size_t left_below_base() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(base), fs::directory_iterator{}));
    }
};

TEST(PackageHostile, EachIsRefusedWithItsSentenceAndLeavesNothing) {
    Hostile h;
    if (!h.built) GTEST_SKIP() << "python3 with zipfile is not installed";
    // The sentence carries the entry's whole name with its folders, not just the last part.
    const auto unexpected = [](const std::string& name) {
        return "This package has an unexpected file (" + name + "); it wasn't opened.";
    };
    const std::string too_large = "This package is too large to open.";
    // Some cases differ from a plain package by little. The song and the description take up part
    // of the 2^31 bytes, and total_over declares a big.wav that brings the sum to 2^31 + 1.
    // understated says 10 bytes in both of its headers but inflates to 100000, so adding up
    // declared sizes would not catch it. badcrc flips the same bit in both headers, which leaves
    // them agreeing with each other and only the data at odds. truncated loses its last 30 bytes,
    // and with them the 22-byte end record a zip reader starts from.
    const std::pair<const char*, std::string> cases[] = {
        {"extra.tnvpkg", unexpected("notes.txt")},
        {"deep.tnvpkg", unexpected("audio/sub/x.wav")},
        {"dot.tnvpkg", unexpected("song Audio/.x")},
        {"colon.tnvpkg", unexpected("audio/a:b.wav")},
        {"case.tnvpkg", unexpected("Audio/x.wav")},
        {"cp437.tnvpkg", unexpected("söng.ortle")},
        {"duplicate.tnvpkg", unexpected("audio/a.wav")},
        {"total_over.tnvpkg", too_large},
        {"understated.tnvpkg", too_large},
        {"nosong.tnvpkg", "This package has no song in it."},
        {"badcrc.tnvpkg", "CRC error"},
        {"truncated.tnvpkg", "Not a Tunvale package."},
    };
    // All cases share one base, so the count is taken after each to show which package left
    // something. The package that does open has to come after this loop, because its folder would
    // make the count 1.
    for (const auto& [file, sentence] : cases) {
        EXPECT_EQ(h.refusal(file), sentence) << file;
        EXPECT_EQ(h.left_below_base(), 0u) << file;
    }
    // Declared sizes of exactly 2^31 in all are accepted.
    EXPECT_EQ(h.refusal("total_exact.tnvpkg"), "opened " + (h.base / "Hostile").string());
    // Only unpacking checks the entries: the description of a refused package still reads.
    EXPECT_TRUE(package_meta(h.packages / "extra.tnvpkg"));
}

// The one package here mixes two folder entries, a link entry and a name in code page 437, and it
// has to open as a whole. The link entry's mode marks it as a symbolic link and its data is the
// path it would point to.
TEST(PackageHostile, FolderEntriesArePassedOverAndALinkBecomesAPlainFile) {
    Hostile h;
    if (!h.built) GTEST_SKIP() << "python3 with zipfile is not installed";
    auto opened = read_package(h.packages / "kind.tnvpkg", h.base);
    ASSERT_TRUE(opened) << opened.error();
    const fs::path folder = opened->folder;
    // The folder is named after the title in meta.json, not after the file kind.tnvpkg.
    EXPECT_EQ(folder, h.base / "Hostile");
    const fs::path link = folder / "audio" / "link.wav";
    // symlink_status does not follow links, so a real link would show up here as a symlink. status
    // would report the type of the target and could pass wrongly.
    EXPECT_EQ(fs::symlink_status(link).type(), fs::file_type::regular);
    // A followed link would give the content of the system's file. The 11 characters of the path
    // show that the entry's own bytes were written.
    const auto bytes = base::testing::read_file_bytes(link);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "/etc/passwd");
    // A name that is not UTF-8 is read as code page 437.
    EXPECT_TRUE(fs::is_regular_file(folder / "audio" / "café.wav"));
    // No file in this package lies in song Audio, so the folder has to be there without one to
    // bring it along.
    EXPECT_TRUE(fs::is_directory(folder / "song Audio"));
    // The one entry is the unpacked folder itself; a temporary folder beside it would make this 2.
    EXPECT_EQ(h.left_below_base(), 1u);
}

}  // namespace
}  // namespace ortle::desktop::package_hostile_test
