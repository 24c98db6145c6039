/*
 * Tests how a plug-in file or bundle becomes a list of classes or presets by running the host
 * program as a child and reading its answer. The first tests give the helpers fixed input, and the
 * later ones call the scan and listing functions on installed plug-ins and on small libraries
 * compiled on the spot. Those runs are handed the test's temporary folder, and has_scan_folder
 * then checks that no work folder stayed behind, after failures as well as successes. Installed
 * plug-ins and cross compilers are optional, but the test of bad files needs a working "cc".
 */
#include "ortle/plughost/client/scan_runs.hpp"
#include "ortle/base/sanitizers.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <future>

#include "ortle/json/write/writer.hpp"
#include "ortle/plughost/client/work_folders.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using namespace std::chrono_literals;

// The host program's path is compiled in through a macro that the build has to define.
const fs::path host = TUNVALE_PLUGHOST;

// The stream is a temporary that closes at the end of the statement, so the text is written out
// before a compiler or scanner opens the file.
void write_text(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Builds a small shared object from C source with the system compiler; none when it is missing.
std::optional<fs::path> build_library(const fs::path& folder, std::string_view name, std::string_view source,
                                      const std::string& compiler = "cc", std::vector<fs::path> flags = {"-shared", "-fPIC"}) {
    const auto program = base::testing::find_program(compiler);
    if (!program) return std::nullopt;
    const fs::path c = folder / (std::string(name) + ".c");
    write_text(c, source);
    const fs::path out = folder / name;
    // The flags are a copy, so adding to them leaves the caller's list alone. With the defaults,
    // "crash.so" is built by: cc -shared -fPIC crash.so.c -o crash.so.
    flags.insert(flags.end(), {c, "-o", out});
    // A compiler that runs but fails, say for want of the wanted target, gives nullopt just as a
    // missing one does.
    if (base::testing::run_program(*program, flags) != 0) return std::nullopt;
    fs::remove(c);
    return out;
}

// Looks one level below the plug-in work root for a name that contains the mark of a scan or a
// preset listing. A root that doesn't exist counts as nothing left behind.
bool has_scan_folder(const fs::path& temp) {
    const fs::path root = plugin_work_root(temp);
    if (!fs::exists(root)) return false;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.find("-scan-") != std::string::npos || name.find("-presets-") != std::string::npos) return true;
    }
    return false;
}

TEST(ScanRuns, HashAndEndTexts) {
    EXPECT_EQ(scan_hash(""), 0u);
    // Each byte is added after multiplying by 31, starting from 0: 8 * 31 + 7 = 255.
    EXPECT_EQ(scan_hash("\x08\x07"), 255u);
    EXPECT_EQ(scan_hash("ab"), 97u * 31 + 98);
    // Bytes count as unsigned, so "\xff" adds 255 and not -1. Twenty rounds overflow 64 bits, and
    // the unsigned arithmetic wraps in a defined way.
    EXPECT_EQ(scan_hash(std::string(20, '\xff')) , [] {
        std::uint64_t h = 0;
        for (int i = 0; i < 20; ++i) h = h * 31 + 255;  // wraps
        return h;
    }());
    // W_EXITCODE packs an exit code and a signal into a status as wait() would report it, so no
    // child has to run or die here.
    EXPECT_EQ(child_end_text(W_EXITCODE(3, 0)), "exit code: 3");
    EXPECT_EQ(child_end_text(W_EXITCODE(0, SIGSEGV)), "signal: 11 (SIGSEGV)");
    EXPECT_EQ(child_end_text(W_EXITCODE(0, SIGKILL)), "signal: 9 (SIGKILL)");
}

// The readers of the host's answers, as the scan and listing runs use them.
TEST(ScanRuns, ResultReaders) {
    // Of the five entries two survive. C2 says it is no plug-in, C3 doesn't say, and 5 is not an
    // object. C4 stays although its name is a number, which reads as empty text. Format and path
    // come from the arguments, not from the answer.
    const auto listed = read_scan_result(
        R"({"classes":[{"category":"Audio Module Class","cid":"C1","name":"Amp","plugin":true,"subCategories":"Fx|stereo","vendor":"V","version":"1"},)"
        R"({"cid":"C2","plugin":false},{"cid":"C3"},5,{"cid":"C4","plugin":true,"name":7}]})",
        "/p/x.so", "vst2");
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0], (ScannedPlugin{"vst2", "/p/x.so", "C1", "Amp", "V", "1", "effect", {"Fx", "stereo"}}));
    // Absent subCategories give one empty category rather than an empty list, and the kind falls
    // back to "other".
    EXPECT_EQ((*listed)[1], (ScannedPlugin{"vst2", "/p/x.so", "C4", "", "", "", "other", {""}}));
    EXPECT_EQ(read_scan_result(R"({"classes":[]})", "p", "lv2")->size(), 0u);
    // Only an "error" that is text makes the read fail; with any other type the answer counts as
    // one without classes.
    EXPECT_EQ(read_scan_result(R"({"error":5})", "p", "lv2")->size(), 0u);
    EXPECT_EQ(read_scan_result(R"({"error":"Nope."})", "p", "lv2").error(), "Nope.");
    EXPECT_TRUE(read_scan_result("{", "p", "lv2").error().starts_with("Bad scan result: "));

    const auto presets = read_preset_result(R"({"dirs":["/a",3,"/b"],"presets":[{"id":"1"}]})");
    ASSERT_TRUE(presets);
    // The number among the folders is skipped without failing the read, while the presets are
    // handed on as JSON, unchanged.
    EXPECT_EQ(presets->dirs, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(json::write_compact(presets->presets), R"([{"id":"1"}])");
    // Neither member is required: "dirs" of the wrong type is no error, and absent presets are
    // null, not an empty array.
    EXPECT_TRUE(read_preset_result(R"({"dirs":"x"})")->presets.is_null());
    EXPECT_EQ(read_preset_result(R"({"error":"No presets for au plugins."})").error(), "No presets for au plugins.");
    EXPECT_FALSE(read_preset_result("[").has_value());
}

// Real host children over a tree of links to Debian's plug-ins and the DPF CLAP instrument built
// here: an LV2 version is minor.micro, a VST2 one the decimal number (DPF's 1.0.0 is 65536), and
// DPF leaves a CLAP descriptor's version unset. LSP's VST2 files are small loaders of one shared
// library, which the child loads as well.
TEST(ScanRuns, RealPluginsAreScannedInChildren) {
    TempFolder temp("scan_runs");
    const fs::path tree = temp.path / "tree";
    fs::create_directories(tree);
    // "target" is the installed file or bundle and "link" its place inside the tree. The rest is
    // the one class that the scan must report.
    struct Case {
        fs::path target;
        std::string link;
        std::string format, cid, name, vendor, version, kind;
        std::vector<std::string> categories;
    };
    std::vector<Case> cases{
        {"/usr/lib/lv2/eg-amp.lv2", "eg-amp.lv2", "lv2", "http://lv2plug.in/plugins/eg-amp", "Simple Amplifier", "", "", "effect", {"Fx"}},
        {"/usr/lib/lv2/3BandEQ.lv2", "3BandEQ.lv2", "lv2", "http://distrho.sf.net/plugins/3BandEQ", "3 Band EQ", "DISTRHO", "2.0",
         "effect", {"Fx"}},
        {"/usr/lib/vst/3BandEQ-vst.so", "3BandEQ-vst.so", "vst2", "44334551", "3BandEQ", "DISTRHO", "65536", "effect", {"Fx"}},
        {"/usr/lib/vst/lsp-plugins/compressor-mono.so", "lsp/compressor-mono.so", "vst2", "62677379", "LSP Compressor Mono [VST]",
         "LSP VST", "1012", "effect", {"Fx"}},
        {"/usr/lib/clap/ZamComp.clap", "ZamComp.clap", "clap", "com.zamaudio.ZamComp", "ZamComp", "Damien Zammit", "", "effect",
         {"Fx", "audio-effect", "compressor", "mono"}},
    };
#ifdef TUNVALE_TEST_DPF_CLAP
    cases.push_back({TUNVALE_TEST_DPF_CLAP, "DpfSynth.clap", "clap", "org.tunvale.tests.dpf-synth", "DPF Synth", "Tunvale Tests",
                     "", "instrument", {"Instrument", "instrument", "synthesizer", "stereo"}});
#endif
    int checked = 0;
    for (const Case& c : cases) {
        // Plug-ins that aren't installed are passed over, and "checked" counts the ones that were
        // scanned.
        if (!fs::exists(c.target)) continue;
        const fs::path link = tree / c.link;
        // A link may sit in a folder of its own, as "lsp/compressor-mono.so" does, so that folder
        // has to exist first.
        fs::create_directories(link.parent_path());
        if (fs::is_directory(c.target)) {
            fs::create_directory_symlink(c.target, link);
        } else {
            fs::create_symlink(c.target, link);
        }
        auto scanned = scan_plugin_file(host, std::nullopt, link, 60s, {temp.path});
        ASSERT_TRUE(scanned) << c.link << ": " << scanned.error();
        // This has to be an assertion that ends the test, since front() on an empty list is
        // undefined.
        ASSERT_EQ(scanned->size(), 1u) << c.link;
        const ScannedPlugin& p = scanned->front();
        EXPECT_EQ(p.format, c.format);
        // The path reported is the link that was passed in, not the file it leads to.
        EXPECT_EQ(p.path, link.string());
        EXPECT_EQ(p.cid, c.cid);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.vendor, c.vendor);
        EXPECT_EQ(p.version, c.version) << c.link;
        EXPECT_EQ(p.kind, c.kind) << c.link;
        EXPECT_EQ(p.categories, c.categories) << c.link;
        ++checked;
    }
    EXPECT_FALSE(has_scan_folder(temp.path));
    // A run that found nothing to scan shows as skipped, so it can't be mistaken for a pass.
    if (checked == 0) GTEST_SKIP() << "no Debian plug-ins installed";
}

// Files that cannot be scanned: refused before a process starts (the host given does not
// exist, so a start would say so), a crash, a hang, and a text file that holds no plug-in.
TEST(ScanRuns, BadFilesGiveTheirSentences) {
    TempFolder temp("scan_runs");
    const fs::path none = temp.path / "no-host";
    const auto pe = build_library(temp.path, "x.dll", "int f(void) { return 1; }\n", "x86_64-w64-mingw32-gcc", {"-shared"});
    if (pe) {
        EXPECT_EQ(scan_plugin_file(none, std::nullopt, *pe, 30s, {temp.path}).error(),
                  "A Windows plugin: it can't run on this PC.");
    }
    // With "-c" clang stops at an object file, so no 32-bit linker or C library is needed to get a
    // 32-bit x86 file. The scan has nullopt as its second argument and answers with
    // missing_helper_text.
    const auto x86 = build_library(temp.path, "x.so", "int f(void) { return 1; }\n", "clang", {"--target=i386-linux-gnu", "-c"});
    if (x86) {
        EXPECT_EQ(scan_plugin_file(none, std::nullopt, *x86, 30s, {temp.path}).error(), missing_helper_text);
        fs::remove(*x86);
    }
    // A 64-bit library gets past those checks and as far as starting the host that doesn't exist.
    // This shows that the two refusals above came before any start.
    EXPECT_TRUE(scan_plugin_file(none, std::nullopt, "/usr/lib/x86_64-linux-gnu/libc.so.6", 30s, {temp.path})
                    .error()
                    .starts_with("Could not start the scanner: "));

    // The store goes through a volatile pointer so that the compiler keeps it and the child really
    // faults.
    const auto crash = build_library(temp.path, "crash.so",
                                     "void* VSTPluginMain(void* host) { (void)host; *(volatile int*)0 = 1; return 0; }\n");
    ASSERT_TRUE(crash) << "no C compiler";
    // A host built with AddressSanitizer catches the fault itself, reports it and ends: GCC's
    // run-time aborts, clang's exits with its error code.
    const std::string crashed = scan_plugin_file(host, std::nullopt, *crash, 60s, {temp.path}).error();
#if defined(ORTLE_ADDRESS_SANITIZER)
    EXPECT_TRUE(crashed == "Crashed while loading (signal: 6 (SIGABRT))." || crashed == "Crashed while loading (exit code: 1).")
        << crashed;
#else
    EXPECT_EQ(crashed, "Crashed while loading (signal: 11 (SIGSEGV)).");
#endif

    const auto sleeper = build_library(temp.path, "sleep.so",
                                       "#include <unistd.h>\n"
                                       "void* VSTPluginMain(void* host) { (void)host; sleep(600); return 0; }\n");
    ASSERT_TRUE(sleeper);
    // The library would sleep for 600 s. Returning within 30 s shows that the 1 s limit ended the
    // wait, with ample room for a slow machine.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(scan_plugin_file(host, std::nullopt, *sleeper, 1s, {temp.path}).error(), "Took longer than 1 s to load.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // Covers the crash and the timeout together: neither may leave its work folder behind.
    EXPECT_FALSE(has_scan_folder(temp.path));

    const fs::path text = temp.path / "text.so";
    write_text(text, "not a library\n");
    // A file that is no library is not an error: the scan succeeds with an empty list, unlike the
    // crash and the hang above.
    auto listed = scan_plugin_file(host, std::nullopt, text, 60s, {temp.path});
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_TRUE(listed->empty());
    EXPECT_FALSE(has_scan_folder(temp.path));
}

// Listings of different plug-ins running at the same time each get their own presets.
TEST(ScanRuns, PresetListingsAtOnceKeepTheirOwnPresets) {
    const fs::path a = "/usr/lib/lv2/MVerb.lv2", b = "/usr/lib/lv2/3BandEQ.lv2";
    if (!fs::exists(a) || !fs::exists(b)) GTEST_SKIP() << "DPF's LV2 plug-ins are not installed";
    TempFolder temp("scan_runs");
    // Several rounds give the two listings more chances to overlap and mix up their results.
    for (int round = 0; round < 3; ++round) {
        // std::launch::async gives each listing its own thread. With the default policy a listing
        // could be put off until get(), and the two might then run one after the other.
        auto first = std::async(std::launch::async, [&] { return list_plugin_presets(host, "lv2", a, "", 120s, {temp.path}); });
        auto second = std::async(std::launch::async, [&] { return list_plugin_presets(host, "lv2", b, "", 120s, {temp.path}); });
        const auto one = first.get(), two = second.get();
        ASSERT_TRUE(one) << one.error();
        ASSERT_TRUE(two) << two.error();
        const std::string one_text = json::write_compact(one->presets), two_text = json::write_compact(two->presets);
        // Each answer must hold its own first preset and no trace of the other bundle's name.
        EXPECT_NE(one_text.find("MVerb#preset001"), std::string::npos);
        EXPECT_EQ(one_text.find("3BandEQ"), std::string::npos);
        EXPECT_NE(two_text.find("3BandEQ#preset001"), std::string::npos);
        EXPECT_EQ(two_text.find("MVerb"), std::string::npos);
        EXPECT_TRUE(one->dirs.empty());
    }
    EXPECT_EQ(list_plugin_presets(host, "au", a, "", 60s, {temp.path}).error(), "No presets for au plugins.");
    // The listings above passed an empty URI and succeeded, but a URI that the bundle doesn't hold
    // is an error.
    EXPECT_EQ(list_plugin_presets(host, "lv2", a, "urn:none", 60s, {temp.path}).error(), "No such plugin in the bundle.");
    EXPECT_TRUE(list_plugin_presets(temp.path / "no-host", "lv2", a, "", 60s, {temp.path})
                    .error()
                    .starts_with("Could not start the preset scanner: "));
    EXPECT_FALSE(has_scan_folder(temp.path));
}

}  // namespace
}  // namespace ortle::plughost
