// The manifests a stop writes beside its passes, and the sets of left passes the list of
// unfinished takes finds in "incoming": with a manifest, and loose pass files without one.

#include "audio/pass_manifest.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "ortle/audio/record/float_wav.hpp"
#include "ortle/json/record/io.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::pass_manifest_test {
namespace {

namespace fs = std::filesystem;

// Round-trips one manifest through the reader and writer, refuses altered copies of it, then lists
// a folder that mixes this take with loose pass files and strays. Both tests build on this text:
// the first edits it by string replacement, the second writes its parsed form beside matching WAV
// files. Channels count from 0 while file names count inputs from 1, so channels 0 and 3 pair with
// "input 1" and "input 4".
constexpr const char* kManifest =
    R"({"id":"take-5000000000","started":5,"passes":[{"start":1.5,"frames":4800,"sampleRate":48000,)"
    R"("channels":[0,3],"files":["take-5000000000 pass 1 input 1.wav","take-5000000000 pass 1 input 4.wav"]}]})";

TEST(PassManifest, ReadsOnlyWhatItWrites) {
    const auto manifest = read_pass_manifest(kManifest);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->id, "take-5000000000");
    ASSERT_EQ(manifest->passes.size(), 1u);
    EXPECT_EQ(manifest->passes[0].channels, (std::vector<std::uint16_t>{0, 3}));
    EXPECT_EQ(read_pass_manifest(json::write_compact(*manifest)), manifest);
    const std::string m = kManifest;
    // Replaces the first match in a fresh copy, so each refused case differs from the valid text
    // in one place. `from` must occur in the manifest: otherwise find gives npos and replace
    // throws.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = m;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const std::pair<const char*, std::string> refused[] = {
        {"a file outside the folder", with("take-5000000000 pass 1 input 4.wav", "../x.wav")},
        {"a file that is no WAV", with("take-5000000000 pass 1 input 4.wav", "x.txt")},
        {"a hidden file", with("take-5000000000 pass 1 input 4.wav", ".wav")},
        {"more files than channels", with("[0,3]", "[0]")},
        {"an id with a folder", with(R"("id":"take-5000000000")", R"("id":"a/b")")},
        {"no started", with(R"("started":5,)", "")},
        {"a channel past 16 bits", with("[0,3]", "[0,70000]")},
        {"trailing text", m + "x"},
        {"not JSON", "take"},
    };
    for (const auto& [name, text] : refused) EXPECT_FALSE(read_pass_manifest(text)) << name;
}

struct Incoming {
    Incoming() { fs::create_directories(folder); }
    void wav(const std::string& name, std::size_t frames) {
        const auto bytes = audio::mono_wav_bytes(48000, std::vector<float>(frames, 0.25f));
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    base::testing::TempFolder temp{"pass-manifest"};
    // Must stay declared after `temp`, because members initialize in declaration order and this
    // path is built from temp.path. Both are ready before the constructor body creates the folder.
    fs::path folder = temp.path / "incoming";
};

TEST(PassManifest, ListsSetsWithTheirManifestsAndLooseFilesFromZero) {
    Incoming in;
    in.wav("take-5000000000 pass 1 input 1.wav", 4800);
    in.wav("take-5000000000 pass 1 input 4.wav", 4800);
    ASSERT_TRUE(write_pass_manifest(in.folder, *read_pass_manifest(kManifest)));
    // Written out of order on purpose: the listing has to sort by pass and then by input, and put
    // this older take ahead of the one written first.
    in.wav("take-2000000000 pass 2 input 2.wav", 2400);
    in.wav("take-2000000000 pass 1 input 2.wav", 4800);
    in.wav("take-2000000000 pass 1 input 1.wav", 4800);
    in.wav("song.wav", 10);                                   // not a pass file
    in.wav("take-3 pass 0 input 1.wav", 10);                  // no pass 0
    std::ofstream(in.folder / "take-9.passes") << "broken";  // not a manifest

    const auto sets = list_left_passes(in.folder);
    ASSERT_EQ(sets.size(), 2u);
    const LeftPasses& loose = sets[0];
    EXPECT_EQ(loose.id, "take-2000000000");
    // No manifest gives a start time here, so it comes from the id: 2000000000 nanoseconds is 2
    // seconds.
    EXPECT_EQ(loose.started, 2u);
    // Each pass counts once however many inputs it has: (4800 + 2400) / 48000 = 0.15, not the 0.25
    // that adding all three files would give.
    EXPECT_DOUBLE_EQ(loose.seconds, 0.15);
    EXPECT_EQ(loose.channels, (std::vector<std::uint16_t>{0, 1}));
    ASSERT_EQ(loose.files.size(), 3u);
    EXPECT_EQ(loose.files[0].path.filename(), "take-2000000000 pass 1 input 1.wav");
    EXPECT_EQ(loose.files[2].path.filename(), "take-2000000000 pass 2 input 2.wav");
    // The place in the song is known from a manifest alone; a file name carries just the take,
    // pass and input.
    EXPECT_EQ(loose.files[2].start, std::nullopt);
    EXPECT_FALSE(loose.manifest);

    const LeftPasses& kept = sets[1];
    EXPECT_EQ(kept.id, "take-5000000000");
    EXPECT_EQ(kept.started, 5u);
    EXPECT_DOUBLE_EQ(kept.seconds, 0.1);
    EXPECT_EQ(kept.channels, (std::vector<std::uint16_t>{0, 3}));
    ASSERT_EQ(kept.files.size(), 2u);
    EXPECT_EQ(kept.files[1].channel, 3);
    EXPECT_EQ(kept.files[1].start, 1.5);
    ASSERT_TRUE(kept.manifest);

    // A manifest whose files are gone lists nothing; removing a set leaves the others.
    remove_left_passes(kept);
    // `kept` refers into `sets`, which the removal on disk leaves alone, so its manifest path can
    // still be read here.
    EXPECT_FALSE(fs::exists(*kept.manifest));
    EXPECT_FALSE(find_left_passes(in.folder, "take-5000000000"));
    ASSERT_TRUE(find_left_passes(in.folder, "take-2000000000"));
    EXPECT_TRUE(list_left_passes(in.temp.path / "none").empty());
}

}  // namespace
}  // namespace ortle::desktop::pass_manifest_test
