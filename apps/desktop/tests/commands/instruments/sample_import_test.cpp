// Sample import into the open document's media folder (names, bytes kept, the order of the
// checks, MP3 refused, a failed write leaving nothing) and the zone parameter table, against
// python's json over numpy's float32 widening.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "commands/instruments/sample_import.hpp"
#include "file_bytes.hpp"
#include "file_size_limit.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "ortle/json/json.hpp"
#include "programs.hpp"
#include "recording_rig.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::sample_import_test {
namespace {

namespace bt = ortle::base::testing;
namespace fs = std::filesystem;

// Gives the tests an app with an optional open song and a short way to import a file and list what
// arrived. Importing goes through the dispatcher with a JSON path, while the media folder is asked
// of the document engine, so the tests never spell out its location. open() has to run before
// media() or media_files(), since both read the open document; importing without it is allowed and
// is itself tested.
struct ImportRig {
    testing::RecordingRig rig;
    Docs& docs() { return *rig.app.states().find<Docs>(); }
    void open() {
        core::testing::SongBuilder builder;
        builder.bars(1, 16).guitar();
        install_document(docs(), new_document_state(core::edit_session_from_song(builder.build()),
                                                    (rig.temp.path / "Song.tnv").string(), {}, project::Project{}),
                         {});
    }
    fs::path media() {
        auto guard = docs().lock();
        return docs().engine().media_folder(**guard);
    }
    Outcome import(const fs::path& path) {
        return rig.call("import_sample", R"({"path":)" + json::write_compact(path.string()) + "}");
    }
    std::vector<std::string> media_files() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(media(), ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A 16-bit stereo kick from sox (so the stored file plainly keeps its own format), else a float one.
fs::path make_kick(const fs::path& folder) {
    // Both ways of making the kick give 0.2 s at 44100: sox writes 16-bit stereo, the fallback
    // 8820 mono floats.
    const fs::path kick = folder / "kick.wav";
    if (const auto sox = bt::find_program("sox"))
        if (bt::run_program(*sox, {"-V1", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", kick, "synth", "0.2",
                                   "sine", "60", "fade", "0", "0.2", "0.15"}) == 0)
            return kick;
    bt::write_file_bytes(kick, audio::mono_wav_bytes(44100, std::vector<float>(8820, 0.25f)));
    return kick;
}

// The second import of the same file must take a new name instead of replacing the first copy.
TEST(SampleImport, TwiceGivesTwoNamesWithTheBytesUnchanged) {
    ImportRig f;
    f.open();
    const fs::path kick = make_kick(f.rig.temp.path);
    // Counted after open(), so that events from installing the document don't disturb the
    // comparison at the end.
    const std::size_t opened = f.rig.events.named("document-changed").size();
    EXPECT_EQ(f.import(kick), testing::ok_outcome(R"("Sample - kick.wav")"));
    EXPECT_EQ(f.import(kick), testing::ok_outcome(R"("Sample - kick 2.wav")"));
    // In sorted order the numbered copy comes first, because a space sorts before a full stop.
    EXPECT_EQ(f.media_files(), (std::vector<std::string>{"Sample - kick 2.wav", "Sample - kick.wav"}));
    const auto cmp = bt::find_program("cmp");
    for (const char* name : {"Sample - kick.wav", "Sample - kick 2.wav"}) {
        EXPECT_EQ(bt::read_file_bytes(f.media() / name), bt::read_file_bytes(kick)) << name;
        if (cmp) {
            EXPECT_EQ(bt::run_program(*cmp, {"-s", kick, f.media() / name}), 0) << name;
        }
    }
    // Copying a file changes nothing in the document: no document-changed.
    EXPECT_EQ(f.rig.events.named("document-changed").size(), opened);
}

// The steps share one rig and depend on their order: first without a song, then with one, then
// with a limit on file size, and last with the media folder blocked.
TEST(SampleImport, Refusals) {
    ImportRig f;
    const fs::path kick = make_kick(f.rig.temp.path);
    const fs::path missing = f.rig.temp.path / "gone.wav";
    const fs::path mp3 = f.rig.temp.path / "kick.mp3";
    if (const auto ffmpeg = bt::find_program("ffmpeg")) {
        ASSERT_EQ(bt::run_program(*ffmpeg, {"-loglevel", "error", "-y", "-i", kick, mp3}), 0);
    } else {
        // An ID3 tag start is enough without ffmpeg, since the expected refusal is the same for
        // both files: not a WAV file.
        std::ofstream(mp3, std::ios::binary) << "ID3\x03";
    }
    const fs::path damaged = f.rig.temp.path / "damaged.wav";
    auto cut = bt::read_file_bytes(kick);
    // The RIFF header takes 12 bytes and a chunk header 8. Where the format chunk comes first, 30
    // bytes leave only 10 of its at least 16, so the file is still a WAV but has no usable format.
    cut.resize(30);
    bt::write_file_bytes(damaged, cut);

    // With no song open the file is still read and checked first.
    EXPECT_EQ(f.import(missing),
              testing::refused_outcome("Could not read " + missing.string() + ": No such file or directory (os error 2)"));
    EXPECT_EQ(f.import(mp3), testing::refused_outcome(mp3.string() + " isn't a WAV Tunvale can play: not a WAV file"));
    // Only a file that passes the WAV check gets as far as the question of an open song.
    EXPECT_EQ(f.import(kick), testing::refused_outcome("No song is open."));

    f.open();
    EXPECT_EQ(f.import(mp3), testing::refused_outcome(mp3.string() + " isn't a WAV Tunvale can play: not a WAV file"));
    EXPECT_EQ(f.import(damaged),
              testing::refused_outcome(damaged.string() + " isn't a WAV Tunvale can play: WAV has no format chunk"));
    // Neither opening the song nor a refused import may create the folder.
    EXPECT_FALSE(fs::exists(f.media()));

    // A write that fails part-way leaves no file behind.
    fs::create_directories(f.media());
    {
        // The limit lives only inside these braces; the checks and files after them need normal
        // writing again. At 16 bytes the copy can start but not finish.
        testing::FileSizeLimit limit(16);
        auto refused = import_sample(f.docs(), kick.string());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "Could not copy the sample: File too large (os error 27)");
    }
    EXPECT_TRUE(f.media_files().empty());

    // A media folder that cannot be made.
    fs::remove(f.media());
    // A plain file now holds the folder's name, so creating the folder fails with the system's
    // error 20.
    std::ofstream(f.media()) << "a file in the way";
    EXPECT_EQ(f.import(kick), testing::refused_outcome("Could not create " + f.media().string() +
                                                       ": Not a directory (os error 20)"));
}

// The velocity row is checked before python is looked for, so the widening of 0.7 to
// 0.699999988079071 is covered even without numpy.
TEST(SampleInstrumentParams, TheFifteenRowsWidenedToDouble) {
    testing::RecordingRig rig;
    const Outcome out = rig.call("sample_instrument_params");
    ASSERT_TRUE(out.ok) << out.json;
    EXPECT_NE(out.json.find(R"({"id":"velocity","label":"Velocity","min":0.0,"max":1.0,"default":0.699999988079071,)"
                            R"("unit":"%"})"),
              std::string::npos)
        << out.json;
    const auto python = bt::python_with_modules("numpy");
    if (!python) GTEST_SKIP() << "python3 with numpy is missing";
    // No sort_keys here, unlike the built-in tables: the keys must come in the order id, label,
    // min, max, default, unit.
    const auto expected = bt::program_output(*python, {"-c", R"(
import json, sys
import numpy as np
rows = [("root", "Root key", 0, 127, 60, "key"), ("transpose", "Transpose", -24, 24, 0, "st"),
        ("fine", "Fine tune", -100, 100, 0, "ct"), ("start", "Start", 0, 1, 0, "%"), ("end", "End", 0, 1, 1, "%"),
        ("loop", "Loop", 0, 1, 0, "toggle"), ("loopStart", "Loop start", 0, 1, 0, "%"),
        ("oneShot", "One shot", 0, 1, 0, "toggle"), ("attack", "Attack", 0, 5000, 1, "ms"),
        ("decay", "Decay", 1, 10000, 300, "ms"), ("sustain", "Sustain", 0, 1, 1, "%"),
        ("release", "Release", 1, 10000, 150, "ms"), ("velocity", "Velocity", 0, 1, 0.7, "%"),
        ("cutoff", "Filter", 20, 20000, 20000, "Hz"), ("resonance", "Resonance", 0, 1, 0.1, "%")]
w = lambda v: float(np.float32(v))
out = [{"id": i, "label": l, "min": w(lo), "max": w(hi), "default": w(d), "unit": u} for i, l, lo, hi, d, u in rows]
sys.stdout.write(json.dumps(out, separators=(",", ":")))
)"});
    ASSERT_TRUE(expected);
    EXPECT_EQ(out.json, *expected);
}

}  // namespace
}  // namespace ortle::desktop::sample_import_test
