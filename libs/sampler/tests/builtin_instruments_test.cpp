// The built-in list and the factory: five entries, the electric piano first; ids as exact text;
// a tape failure under its display name; nothing kept from a failed load; the electric piano
// built without any asset folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/sampler/builtin/builtin_instruments.hpp"
#include "temp_folder.hpp"

using namespace ortle;
using namespace ortle::sampler;
namespace bt = ortle::base::testing;
namespace fs = std::filesystem;

// Whole vectors are compared, so order counts as much as content: adding, renaming or moving an
// entry fails here.
TEST(BuiltinInstruments, TheListHasFiveEntriesWithTheirTables) {
    std::vector<std::string> ids, names;
    for (const BuiltinInstrument& b : builtin_instrument_list()) {
        ids.emplace_back(b.id);
        names.emplace_back(b.name);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"epiano", "tape-strings", "tape-cello", "tape-flute", "tape-brass"}));
    EXPECT_EQ(names, (std::vector<std::string>{"Electric Piano", "Tape Strings", "Tape Cello", "Tape Flute", "Tape Brass"}));
    const auto list = builtin_instrument_list();
    std::vector<std::string> piano, tape;
    for (const InstrumentParamSpec& p : list[0].params) piano.emplace_back(p.id);
    EXPECT_EQ(piano, (std::vector<std::string>{"bark", "bell", "decay", "release", "velocity", "tremRate", "tremDepth",
                                               "stereo", "drive", "volume"}));
    // Each entry after the first must expose the same eight tape ids in the same order. The
    // entry's id is printed on failure, as the loop would otherwise hide which one differs.
    for (std::size_t i = 1; i < list.size(); ++i) {
        tape.clear();
        for (const InstrumentParamSpec& p : list[i].params) tape.emplace_back(p.id);
        EXPECT_EQ(tape, (std::vector<std::string>{"wow", "tone", "hiss", "drive", "attack", "release", "velocity", "volume"}))
            << list[i].id;
    }
}

// The steps build on each other: the flute folder is first absent, then empty, then holds one
// tape, and each build must report the state at that moment.
TEST(BuiltinInstruments, TheFactoryRefusesOtherIdsAndNamesTheTapeThatFailed) {
    bt::TempFolder dir("builtin_factory");
    const std::optional<fs::path> assets = dir.path;
    // Near misses of real ids. Matching is exact, so a different case, a bare prefix, a trailing
    // space and an empty id are all refused with the id quoted as given.
    for (const char* id : {"Epiano", "tape-organ", "", "tape-", "EPIANO", "tape-flute "}) {
        const auto made = make_builtin_instrument_in(assets, id, {}, 48000);
        ASSERT_FALSE(made) << id;
        EXPECT_EQ(made.error(), "no built-in instrument \"" + std::string(id) + "\"");
    }
    const fs::path flute = dir.path / "tape" / "flute";
    const auto missing = make_builtin_instrument_in(assets, "tape-flute", {}, 48000);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "Tape Flute: the tapes in " + flute.string() + " are missing (No such file or directory (os error 2))");
    // A folder that exists but is empty can be opened, so the load fails later, on having no
    // samples, and with another message.
    fs::create_directories(flute);
    const auto empty = make_builtin_instrument_in(assets, "tape-flute", {}, 48000);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Tape Flute: no tapes in " + flute.string());
    // Nothing was kept: the next build reads the folder again.
    ASSERT_TRUE(bt::write_file_bytes(flute / "72.wav", audio::wav_bytes(44100, 1, std::vector<float>(100, 0.1f))));
    // Succeeds only if neither earlier failure was cached. A single tape is enough for a whole
    // instrument, since every key maps to the nearest note.
    const auto made = make_builtin_instrument_in(assets, "tape-flute", {}, 48000);
    ASSERT_TRUE(made) << made.error();
    // Without an assets folder the path stays relative, so the message names it as "tape/brass".
    // The test relies on the working directory having no such folder.
    const auto nowhere = make_builtin_instrument_in(std::nullopt, "tape-brass", {}, 48000);
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error(), "Tape Brass: the tapes in tape/brass are missing (No such file or directory (os error 2))");
    const auto cello = make_builtin_instrument_in(assets, "tape-cello", {}, 48000);
    ASSERT_FALSE(cello);
    // rfind with position 0 can match only at the very start, so this checks the prefix and leaves
    // the path open.
    EXPECT_EQ(cello.error().rfind("Tape Cello: the tapes in ", 0), 0u) << cello.error();
}

TEST(BuiltinInstruments, TheElectricPianoNeedsNoFolder) {
    // No folder at all and a folder that does not exist must both do, which shows that the piano
    // never depends on the assets path.
    for (const std::optional<fs::path>& assets : {std::optional<fs::path>(), std::optional<fs::path>("/nonexistent/x")}) {
        auto made = make_builtin_instrument_in(assets, "epiano", {{"volume", 100}}, 44100);
        ASSERT_TRUE(made) << made.error();
        (*made)->handle_midi(0, 0x90, 60, 100);
        std::vector<float> l(64), r(64);
        (*made)->render(l, r);
        // The last frame is tested rather than the first, because a note may begin at zero.
        EXPECT_NE(l[63], 0.0f);
    }
    EXPECT_TRUE(make_builtin_instrument("epiano", {}, 48000));
}
