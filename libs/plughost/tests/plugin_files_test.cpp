/*
 * Checks how plugin files are classified from their names, bundle layouts and first bytes, and how
 * a file's size and time become its stamp. The helpers write small files into temporary folders,
 * with headers holding little more than the fields under test, so no real plugin is needed. Bundle
 * tests add files step by step: each new file should either win over the earlier choice or leave
 * it alone, so the order of writes and checks is part of the test. One test also runs whatever
 * compilers it finds, to compare the hand-made headers with real output.
 */
#include "ortle/plughost/bundle/plugin_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using Tag = std::optional<std::string>;

// An existing file is replaced, which lets a test rewrite Info.plist or reuse one name for many
// headers. The temporary stream closes at the end of its statement, so the bytes can be read as
// soon as this returns.
void write_bytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The ELF header of the running test program's processor, cut to what the tag reads.
std::string elf(unsigned char cls, unsigned char data, std::uint16_t machine) {
    std::string h(64, '\0');
    h[0] = 0x7F, h[1] = 'E', h[2] = 'L', h[3] = 'F', h[4] = static_cast<char>(cls), h[5] = static_cast<char>(data);
    // The machine number follows the byte order named by the data field: 21 becomes the bytes 0,
    // 21 when data is 2, and 62 becomes 62, 0 otherwise.
    const bool big = data == 2;
    h[18] = static_cast<char>(big ? machine >> 8 : machine & 0xFF);
    h[19] = static_cast<char>(big ? machine & 0xFF : machine >> 8);
    return h;
}

// Most significant byte first, whatever the machine's own order. The braces build the string from
// four characters, so zero bytes are kept: 2 gives 0, 0, 0, 2.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
            static_cast<char>(v & 0xFF)};
}

// The count is passed apart from the list so that a header can promise more entries than it holds.
// Each entry is the processor number followed by zeros up to the entry size.
std::string fat(std::uint32_t magic, std::vector<std::uint32_t> cpus, std::size_t entry, std::uint32_t count) {
    std::string out = be32(magic) + be32(count);
    for (std::uint32_t cpu : cpus) out += be32(cpu) + std::string(entry - 4, '\0');
    return out;
}

// The offset must be at least 64, because its own four bytes are written at 60 to 63, lowest
// first. An offset of 128 gives 0x80, 0, 0, 0, and the header then starts at byte 128.
std::string pe(std::uint32_t offset, std::string_view header) {
    std::string out(offset, '\0');
    out[0] = 'M', out[1] = 'Z';
    for (int i = 0; i < 4; ++i) out[60 + i] = static_cast<char>(offset >> (8 * i) & 0xFF);
    return out + std::string(header);
}

TEST(PluginFormat, ByExtensionInAsciiLowerCase) {
    struct Case {
        const char* path;
        Tag format;
    };
    // Only the last extension counts, so x.so.1 has no format, and a name that is nothing but a
    // dot and letters has no extension at all. Bytes outside ASCII are never folded or dropped to
    // make a match.
    for (const Case& c : std::initializer_list<Case>{
             {"/p/Plugin.DLL", "vst2"}, {"/p/Plugin.Vst3", "vst3"}, {"/p/x.clap", "clap"}, {"/p/a.b.LV2", "lv2"},
             {"/usr/lib/vst/synth.so", "vst2"}, {"/p/x.SO", "vst2"}, {"/p/x.so.1", std::nullopt},
             {"/p/.vst3", std::nullopt}, {"/p/..", std::nullopt}, {"/p/x.", std::nullopt}, {"/p/x", std::nullopt},
             {"/p/x.v\xFF", std::nullopt}, {"/p/x.VST\xC3\x9F", std::nullopt},
         }) {
        EXPECT_EQ(plugin_format_of(c.path), c.format) << c.path;
    }
}

TEST(PluginKind, WholePartsOfTheSubCategories) {
    struct Case {
        const char* text;
        const char* kind;
    };
    // Parts are split at the bar and compared without regard to case, but not trimmed: "Instrument
    // " with its space is no instrument, so the Fx beside it decides. An instrument part wins even
    // when Fx comes first.
    for (const Case& c : std::initializer_list<Case>{
             {"Fx|Instrument", "instrument"}, {"Fx|Delay", "effect"}, {"fx", "effect"}, {"FX|instrument", "instrument"},
             {"Effect", "other"}, {"", "other"}, {"Instrument |Fx", "effect"}, {"||Fx", "effect"}, {"Fxx", "other"},
         }) {
        EXPECT_EQ(plugin_kind_of(c.text), c.kind) << c.text;
    }
}

TEST(PlistValue, PlainTextRules) {
    struct Case {
        const char* plist;
        Tag value;
    };
    // The string must be the next element after the key, with only white space between; an integer
    // there ends the search even if a string follows. The value is trimmed, and one that is empty,
    // is ".." or holds a slash of either kind is refused, so it can only be a plain file name.
    for (const Case& c : std::initializer_list<Case>{
             {"<dict><key>CFBundleExecutable</key>\n\t<string> Synth </string></dict>", "Synth"},
             {"<key>CFBundleExecutable</key><string>a/b</string>", std::nullopt},
             {"<key>CFBundleExecutable</key><string>a\\b</string>", std::nullopt},
             {"<key>CFBundleExecutable</key><string>..</string>", std::nullopt},
             {"<key>CFBundleExecutable</key><string>  </string>", std::nullopt},
             {"<key>CFBundleExecutable</key><integer>1</integer><string>x</string>", std::nullopt},
             {"<key>CFBundleExecutable</key><string>x", std::nullopt},
             {"<key>Other</key><string>x</string>", std::nullopt},
             {"<key>CFBundleExecutable</key>\xE2\x80\x83<string>Wide</string>", "Wide"},  // an em space
         }) {
        EXPECT_EQ(plist_string_value(c.plist, "CFBundleExecutable"), c.value) << c.plist;
    }
}

TEST(BundleBinary, LayoutsAndTheStampBinary) {
    TempFolder tmp("bundle");
    const fs::path b = tmp.path / "Foo.vst3";
    // Linux: the stem's .so, else the first .so by path; x86_64 before aarch64.
    write_bytes(b / "Contents/aarch64-linux/Foo.so", "x");
    // From here the x86_64 folder wins although only the aarch64 one has a file named after the
    // bundle: the folder is chosen before the name.
    write_bytes(b / "Contents/x86_64-linux/b.so", "x");
    write_bytes(b / "Contents/x86_64-linux/a.so", "x");
    // "0.SO" sorts before "a.so" yet is not picked, so inside a bundle the extension is matched in
    // lower case only, unlike in plugin_format_of.
    write_bytes(b / "Contents/x86_64-linux/0.SO", "x");
    EXPECT_EQ(linux_bundle_binary(b), b / "Contents/x86_64-linux/a.so");
    write_bytes(b / "Contents/x86_64-linux/Foo.so", "x");
    EXPECT_EQ(linux_bundle_binary(b), b / "Contents/x86_64-linux/Foo.so");
    EXPECT_EQ(linux_bundle_binary(tmp.path / "None.vst3"), std::nullopt);

    EXPECT_EQ(windows_bundle_binary(b), std::nullopt);
    // The 32-bit folder serves only until a file appears in the 64-bit one.
    write_bytes(b / "Contents/x86-win/Foo.vst3", "x");
    EXPECT_EQ(windows_bundle_binary(b), b / "Contents/x86-win/Foo.vst3");
    write_bytes(b / "Contents/x86_64-win/Foo.vst3", "x");
    EXPECT_EQ(windows_bundle_binary(b), b / "Contents/x86_64-win/Foo.vst3");

    // Mac: the plist's executable, then the stem, then the first file.
    const fs::path m = tmp.path / "Bar.vst";
    write_bytes(m / "Contents/MacOS/zz", "x");
    write_bytes(m / "Contents/MacOS/yy", "x");
    // A folder that sorts before both files, to show that only files are candidates.
    fs::create_directories(m / "Contents/MacOS/aa");
    EXPECT_EQ(mac_bundle_binary(m), m / "Contents/MacOS/yy");
    // The slash makes this value unusable, so the choice falls to the file named after the bundle.
    write_bytes(m / "Contents/Info.plist", "<key>CFBundleExecutable</key><string>../zz</string>");
    write_bytes(m / "Contents/MacOS/Bar", "x");
    EXPECT_EQ(mac_bundle_binary(m), m / "Contents/MacOS/Bar");
    // A usable name in the plist wins although Bar is still there.
    write_bytes(m / "Contents/Info.plist", "<key>CFBundleExecutable</key><string>zz</string>");
    EXPECT_EQ(mac_bundle_binary(m), m / "Contents/MacOS/zz");

    // The bundle now holds Linux and Windows binaries, and the Linux one is taken. A path that is
    // missing or is itself a plain file comes back unchanged.
    EXPECT_EQ(bundle_binary_path(b), b / "Contents/x86_64-linux/Foo.so");
    EXPECT_EQ(bundle_binary_path(tmp.path / "Gone.vst3"), tmp.path / "Gone.vst3");
    EXPECT_EQ(bundle_binary_path(b / "Contents/x86_64-linux/a.so"), b / "Contents/x86_64-linux/a.so");
}

TEST(PlatformTag, HandMadeHeaders) {
    TempFolder tmp("tags");
    struct Case {
        const char* what;
        std::string bytes;
        Tag tag;
    };
    // Strings with zero bytes are given their length, since a plain literal would end at the first
    // zero. The cut cases stop just short of a needed field: 19 bytes of ELF lack the second
    // machine byte, and 63 bytes of PE lack the last offset byte. The cut fat header promises two
    // entries of 20 bytes, 48 bytes with its own 8, but has 28. Counts of 0 and 17 are refused
    // even though the 17 entries are all present.
    const std::vector<Case> cases{
        {"elf x64", elf(2, 1, 62), "linux-x64"},
        {"elf arm64", elf(2, 1, 183), "linux-arm64"},
        {"elf x86", elf(1, 1, 3), "linux-x86"},
        {"elf big-endian x86", elf(1, 2, 3), "linux-x86"},
        {"elf ppc64", elf(2, 2, 21), "linux-other"},
        {"elf class 3", elf(3, 1, 62), "linux-other"},
        {"elf cut short", elf(2, 1, 62).substr(0, 19), std::nullopt},
        {"pe x64", pe(128, std::string("PE\0\0\x64\x86", 6)), "x64"},
        {"pe arm", pe(64, std::string("PE\0\0\xC4\x01", 6)), std::nullopt},
        {"pe header cut", pe(64, std::string("PE\0\0\x64", 5)), std::nullopt},
        {"pe offset past the end", pe(64, "").substr(0, 64), std::nullopt},
        {"pe shorter than 64", pe(64, "").substr(0, 63), std::nullopt},
        {"pe bad signature", pe(64, std::string("PX\0\0\x64\x86", 6)), std::nullopt},
        {"thin mac x64", std::string("\xCF\xFA\xED\xFE\x07\0\0\x01", 8), "mac-x64"},
        {"thin mac arm64", std::string("\xCF\xFA\xED\xFE\x0C\0\0\x01", 8), "mac-arm64"},
        {"thin mac ppc", std::string("\xCF\xFA\xED\xFE\x12\0\0\x01", 8), "mac-other"},
        {"32-bit mac", std::string("\xCE\xFA\xED\xFE\x07\0\0\0", 8), std::nullopt},
        {"fat universal", fat(0xCAFEBABE, {0x01000007, 0x0100000C}, 20, 2), "mac-universal"},
        {"fat64 arm", fat(0xCAFEBABF, {0x0100000C}, 32, 1), "mac-arm64"},
        {"fat ppc only", fat(0xCAFEBABE, {0x12, 0x12}, 20, 2), "mac-other"},
        {"fat 0 entries", fat(0xCAFEBABE, {}, 20, 0), std::nullopt},
        {"fat 17 entries", fat(0xCAFEBABE, std::vector<std::uint32_t>(17, 0x01000007), 20, 17), std::nullopt},
        {"fat entries cut", fat(0xCAFEBABE, {0x01000007}, 20, 2), std::nullopt},
        {"seven bytes", "abcdefg", std::nullopt},
        {"text", "hello, world", std::nullopt},
    };
    for (const Case& c : cases) {
        const fs::path file = tmp.path / "bin";
        write_bytes(file, c.bytes);
        EXPECT_EQ(binary_platform_tag(file), c.tag) << c.what;
    }
    EXPECT_EQ(binary_platform_tag(tmp.path / "missing"), std::nullopt);
}

// Objects and libraries made by the real tool chains: whatever is installed is checked.
TEST(PlatformTag, FilesOfRealToolChains) {
    TempFolder tmp("tags");
    const fs::path source = tmp.path / "a.c";
    write_bytes(source, "int plugin_entry(void) { return 1; }\n");
    // Needs no compiler, so it is checked even where the rest is skipped. The path and tag hold on
    // an x86-64 Linux that uses this library folder layout.
    EXPECT_EQ(binary_platform_tag("/usr/lib/x86_64-linux-gnu/libc.so.6"), "linux-x64");
    struct Made {
        const char* program;
        std::vector<std::string> arguments;
        const char* output;
        const char* tag;
    };
    const std::vector<Made> made{
        {"clang", {"--target=i386-linux-gnu", "-c"}, "x86.o", "linux-x86"},
        {"clang", {"--target=aarch64-linux-gnu", "-c"}, "arm64.o", "linux-arm64"},
        {"clang", {"--target=x86_64-apple-macos", "-c"}, "mac-x64.o", "mac-x64"},
        {"clang", {"--target=arm64-apple-macos", "-c"}, "mac-arm64.o", "mac-arm64"},
        {"x86_64-w64-mingw32-gcc", {"-shared"}, "x64.dll", "x64"},
        {"i686-w64-mingw32-gcc", {"-shared"}, "x86.dll", "x86"},
    };
    int checked = 0;
    for (const Made& m : made) {
        const auto program = base::testing::find_program(m.program);
        // A missing compiler is passed over, but one that is found must succeed, or the assertion
        // below ends the test.
        if (!program) continue;
        std::vector<fs::path> args(m.arguments.begin(), m.arguments.end());
        args.insert(args.end(), {source, "-o", tmp.path / m.output});
        ASSERT_EQ(base::testing::run_program(*program, args), 0) << m.output;
        EXPECT_EQ(binary_platform_tag(tmp.path / m.output), m.tag) << m.output;
        ++checked;
    }
    std::optional<fs::path> lipo = base::testing::find_program("llvm-lipo");
    if (!lipo && fs::exists("/usr/lib/llvm-14/bin/llvm-lipo")) lipo = "/usr/lib/llvm-14/bin/llvm-lipo";
    // Both inputs come from the clang rows above, so without clang there is nothing to join.
    if (lipo && fs::exists(tmp.path / "mac-x64.o") && fs::exists(tmp.path / "mac-arm64.o")) {
        ASSERT_EQ(base::testing::run_program(*lipo, {"-create", tmp.path / "mac-x64.o", tmp.path / "mac-arm64.o",
                                                     "-output", tmp.path / "fat.o"}),
                  0);
        EXPECT_EQ(binary_platform_tag(tmp.path / "fat.o"), "mac-universal");
        // A fat file with a single entry is tagged by that entry's processor, not as universal.
        ASSERT_EQ(base::testing::run_program(*lipo, {"-create", tmp.path / "mac-arm64.o", "-output", tmp.path / "fat1.o"}), 0);
        EXPECT_EQ(binary_platform_tag(tmp.path / "fat1.o"), "mac-arm64");
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "no cross tool chain is installed";
}

TEST(PluginArch, ThisSystemsLayoutFirstAndTheReasons) {
    TempFolder tmp("arch");
    const fs::path both = tmp.path / "Both.vst3";
    write_bytes(both / "Contents/x86_64-win/Both.vst3", pe(64, std::string("PE\0\0\x64\x86", 6)));
    EXPECT_EQ(plugin_binary_arch(both), "x64");
    // Adding the Linux binary changes the answer for the same bundle, though the Windows one stays
    // in place.
    write_bytes(both / "Contents/x86_64-linux/Both.so", elf(2, 1, 62));
    EXPECT_EQ(plugin_binary_arch(both), "linux-x64");
    const fs::path single = tmp.path / "Single.vst3";
    write_bytes(single, elf(2, 1, 183));
    EXPECT_EQ(plugin_binary_arch(single), "linux-arm64");
    const fs::path lv2 = tmp.path / "x.lv2";
    // The manifest names z.so first, so the result below shows that its order does not decide.
    write_bytes(lv2 / "manifest.ttl", "<urn:p> <http://lv2plug.in/ns/lv2core#binary> <z.so> , <a.dll> .");
    write_bytes(lv2 / "a.dll", pe(64, std::string("PE\0\0\x4C\x01", 6)));
    write_bytes(lv2 / "z.so", elf(2, 1, 62));
    EXPECT_EQ(plugin_binary_arch(lv2), "x86");  // the first by path
    EXPECT_EQ(plugin_binary_arch(tmp.path / "none.lv2"), std::nullopt);

    struct Case {
        Tag tag;
        Tag reason;
    };
    const Tag windows = "A Windows plugin: it can't run on this PC.";
    // No tag, and tags that settle nothing such as "other" and "linux-other", give no reason.
    // Neither does "linux-x86", while each Windows tag here does, "x64" included.
    for (const Case& c : std::initializer_list<Case>{
             {std::nullopt, std::nullopt}, {"linux-x64", std::nullopt}, {"linux-other", std::nullopt},
             {"linux-x86", std::nullopt}, {"linux-arm64", "An ARM plugin: it can't run on this PC."}, {"x64", windows},
             {"x86", windows}, {"arm64", windows}, {"mac-x64", "A Mac plugin: it can't run on this PC."},
             {"mac-universal", "A Mac plugin: it can't run on this PC."}, {"other", std::nullopt},
         }) {
        EXPECT_EQ(cannot_run_reason(c.tag), c.reason) << c.tag.value_or("none");
    }
}

TEST(PluginStamp, WholeSecondsOfTheBinary) {
    TempFolder tmp("stamp");
    // Sets access and modification time alike. A fatal assertion returns from the function it is
    // in, so the lambda must return void, and a failure here does not by itself stop the test.
    const auto set_time = [](const fs::path& p, time_t seconds, long nanos) {
        const timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    };
    const fs::path b = tmp.path / "Foo.vst3";
    write_bytes(b / "Contents/x86_64-linux/Foo.so", "12345");
    // One nanosecond short of the next second: the stamp must drop the fraction, not round it up
    // to 1'700'000'001.
    set_time(b / "Contents/x86_64-linux/Foo.so", 1'700'000'000, 999'999'999);
    EXPECT_EQ(plugin_file_stamp(b), (PluginStamp{5, 1'700'000'000}));

    const fs::path x86_only = tmp.path / "Old.vst3";
    write_bytes(x86_only / "Contents/x86-win/Old.vst3", pe(64, std::string("PE\0\0\x4C\x01", 6)));
    // A bundle with only a 32-bit Windows binary has no stamp, yet its architecture is still
    // reported.
    EXPECT_EQ(plugin_file_stamp(x86_only), std::nullopt);
    EXPECT_EQ(plugin_binary_arch(x86_only), "x86");

    const fs::path old = tmp.path / "old.so";
    write_bytes(old, "ab");
    // A time before 1970 gives no stamp, whereas second 0 is a valid one; the 5 ns set next are
    // dropped, leaving 0.
    set_time(old, -1, 0);
    EXPECT_EQ(plugin_file_stamp(old), std::nullopt);
    set_time(old, 0, 5);
    EXPECT_EQ(plugin_file_stamp(old), (PluginStamp{2, 0}));

    const fs::path lv2 = tmp.path / "s.lv2";
    write_bytes(lv2 / "manifest.ttl", "<urn:p> <http://lv2plug.in/ns/lv2core#binary> <b.so> , <a.so> .");
    // Only a.so is created, although the manifest lists b.so before it; the stamp holds its 3
    // bytes and its time of one day.
    write_bytes(lv2 / "a.so", "abc");
    set_time(lv2 / "a.so", 86'400, 0);
    EXPECT_EQ(plugin_file_stamp(lv2), (PluginStamp{3, 86'400}));
}

}  // namespace
}  // namespace ortle::plughost
