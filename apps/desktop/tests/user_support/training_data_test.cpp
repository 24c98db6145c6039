// Training exercises and kept training takes: the built-in summaries, an exercise written as a
// song file, the exercise list files, a take kept from a project with a linked audio track and
// a WAV made by sox (its copy, notes and provenance checked by cmp and python3), the refusals
// in their order, and the listing of kept takes.

#include "support/training.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "app/folders.hpp"
#include "media_take_rig.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/project/root/media_folder.hpp"
#include "programs.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::training_data_test {
namespace {

namespace fs = std::filesystem;
using project::Sharing;

// Parent folders are created first because an output stream does not make them. Binary mode keeps
// the bytes exactly as given, which the byte order mark and the cut-off JSON below rely on. An
// existing file is replaced.
void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison or parse in the caller.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The two variables point at different folders under the temp folder, so the paths expected below,
// which lie under "data", also show that XDG_DATA_HOME wins over HOME.
Environment data_home(const fs::path& temp) {
    return Environment::of({{"HOME", (temp / "home").string()}, {"XDG_DATA_HOME", (temp / "data").string()}});
}

TEST(TrainingExercises, TheBuiltInSixInTableOrder) {
    const auto list = training_exercises(std::nullopt);
    ASSERT_TRUE(list) << list.error();
    std::vector<std::string> ids;
    for (const ExerciseInfo& e : *list) {
        ids.push_back(e.id);
        EXPECT_EQ(e.instrument, "guitar6");
    }
    // Comparing whole vectors fixes the number of exercises as well as their order; adding or
    // moving a built-in one has to be matched here and in the index checks below.
    EXPECT_EQ(ids, (std::vector<std::string>{"open-strings", "frets-every-string", "legato", "slides", "bends-vibrato",
                                             "mutes-and-harmonics"}));
    // The exact text pins the key names and their order as well as the values.
    EXPECT_EQ(json::write_compact(list->front()),
              R"({"id":"open-strings","title":"Open strings, soft then hard","instrument":"guitar6","tempo":70,"bars":8,"notes":12})");
    // The indexes follow the order checked above: 1 is frets-every-string and 5 is
    // mutes-and-harmonics.
    EXPECT_EQ((*list)[1].notes, 36u);
    EXPECT_EQ((*list)[1].bars, 12u);
    EXPECT_EQ((*list)[5].notes, 10u);
}

TEST(TrainingExercises, ListFilesAndTheirFailures) {
    base::testing::TempFolder temp("exercise-files");
    const fs::path one = temp.path / "one.json";
    // One bare object stands where a list could be, behind a UTF-8 byte order mark, and its id is
    // blank. The expected summary shows that the mark is skipped and the blank id becomes
    // "exercise-1". With 16 spaces to a bar, space 40 lies in the third bar (40 / 16 = 2.5), hence
    // 3 bars and 1 note.
    write_file(one, "\xEF\xBB\xBF{\"id\": \" \", \"title\": \"Mine\", \"tempo\": 90, \"instrument\": \"bass4\", "
                    "\"notes\": [{\"space\": 40, \"string\": 1, \"fret\": 3}]}");
    const auto mine = training_exercises(one.string());
    ASSERT_TRUE(mine) << mine.error();
    EXPECT_EQ(*mine, (std::vector<ExerciseInfo>{{"exercise-1", "Mine", "bass4", 90, 3, 1}}));

    const fs::path bad = temp.path / "bad.json";
    // The id has the wrong type. The comparison stops after 18 characters, the length of the fixed
    // prefix, so the detail after it may change freely.
    write_file(bad, "{\"id\": 3}");
    EXPECT_EQ(training_exercises(bad.string()).error().substr(0, 18), "bad exercise JSON:");
    const std::string gone = (temp.path / "gone.json").string();
    EXPECT_EQ(training_exercises(gone).error(), "Could not read " + gone + ": No such file or directory (os error 2)");
}

TEST(TrainingExercises, AnExerciseOpensAsASongFile) {
    base::testing::TempFolder temp("exercise-open");
    const Environment env = data_home(temp.path);
    const auto path = training_open_exercise(env, "legato", std::nullopt);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, (temp.path / "data" / "com.nadrel.tunvale" / "Training" / "exercises" / "legato.kve").string());
    const std::string bytes = read_file(*path);
    // The span only views the bytes, so the string has to stay alive for the whole call. Reading
    // the file back through the song reader shows it is a complete song and not just a file with
    // the right name.
    const auto song = core::read_kve_song(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->song.title, "Hammer-ons and pull-offs");
    // The result is a string, so this appends to the file name and looks for legato.kve.saving; no
    // such leftover may remain beside the finished file.
    EXPECT_FALSE(fs::exists(*path + ".saving"));
    // Written again over the first.
    ASSERT_TRUE(training_open_exercise(env, "legato", std::nullopt));

    const std::string long_id(65, 'a');
    struct Case {
        std::string id;
        std::string error;
    };
    // Quotes inside an id come back escaped with a backslash in the message. "nope" is well
    // formed, so it gets as far as the lookup and is given the built-in list; with the absent list
    // file it would report the read failure instead.
    for (const Case& c : std::vector<Case>{{"a b", "No exercise \"a b\"."},
                                           {long_id, "No exercise \"" + long_id + "\"."},
                                           {"", "No exercise \"\"."},
                                           {"../legato", "No exercise \"../legato\"."},
                                           {"say\"hi\"", "No exercise \"say\\\"hi\\\"\"."},
                                           {"nope", "No exercise \"nope\"."}}) {
        // The malformed ones are refused before the list file is read (it does not exist).
        const auto refused = training_open_exercise(env, c.id, c.id == "nope" ? std::nullopt
                                                                              : std::optional<std::string>("/gone.json"));
        ASSERT_FALSE(refused) << c.id;
        EXPECT_EQ(refused.error(), c.error);
    }
    // The id is a valid one, so the lack of any home or data variable is what makes this fail.
    EXPECT_EQ(training_open_exercise(Environment::of({}), "legato", std::nullopt).error(), kNoDataFolderText);
}

TEST(TrainingExamples, KeptTakesNewestFirstAndWhatIsLeftOut) {
    base::testing::TempFolder temp("training-examples");
    const fs::path root = temp.path / "Training data";
    // Only provenance.json is written, without audio or notes, so the listing is shown to depend
    // on that file alone. The initialiser is positional and follows the field order of the
    // provenance text expected further down.
    auto keep = [&](std::string profile, std::string folder, std::string take, std::string at) {
        project::Provenance p{take, "recorded", profile, Sharing::Private, "Mic", at, true, "Song", 48000, 1};
        write_file(root / profile / folder / "provenance.json", project::provenance_file_text(p));
    };
    // This has to run before the first keep, while the root folder does not exist yet: a missing
    // root gives an empty list and not an error.
    EXPECT_TRUE(list_training_examples(root, std::nullopt).empty());  // nothing kept yet
    keep("warm", "take-1-1", "take-1", "2025-01-02T10:00:00Z");
    keep("warm", "take-2-1", "take-2", "2025-01-10T09:00:00Z");
    keep("bright", "take-3-1", "take-3", "");
    keep("bright", "take-4-1", "take-4", "2024-05-01T10:00:00Z");
    keep("bright", "take-5-1", "take-5", "2024-04-30T23:59:59Z");
    // From here on come entries that must be passed over without spoiling the rest: cut-off JSON,
    // a loose file inside a profile, a loose file in the root, and a take folder with no
    // provenance.
    write_file(root / "warm" / "take-6-1" / "provenance.json", "{\"take_id\": ");
    write_file(root / "warm" / "loose.json", "{}");
    write_file(root / "loose.txt", "x");
    fs::create_directories(root / "warm" / "empty");

    std::vector<std::string> takes;
    for (const auto& p : list_training_examples(root, std::nullopt)) takes.push_back(p.take_id);
    // The order runs across profiles by recording time and not by folder: 2025-01-10, 2025-01-02,
    // 2024-05-01, then 2024-04-30 one second before midnight.
    EXPECT_EQ(takes, (std::vector<std::string>{"take-2", "take-1", "take-4", "take-5", "take-3"}));
    takes.clear();
    for (const auto& p : list_training_examples(root, "warm")) takes.push_back(p.take_id);
    EXPECT_EQ(takes, (std::vector<std::string>{"take-2", "take-1"}));
    // Profile names are matched with their case, and an unknown profile gives an empty list.
    EXPECT_TRUE(list_training_examples(root, "Warm").empty());
    EXPECT_TRUE(list_training_examples(root, "cold").empty());
}

// A project whose audio track a-1, linked to the second tab track t-2, holds recorded take
// take-1 (file take-1.wav, made by sox) at 1.05 s for 1.5 s; t-2 has notes at 0, 1, 2 and 5 s.
struct KeepRig {
    testing::MediaTakeRig media;
    // Members are initialised in the order they are declared, and the next two read temp.path, so
    // this one has to stay above them.
    base::testing::TempFolder temp{"keep-take"};
    Environment env = data_home(temp.path);
    // Where the kept takes are expected. It is not passed to the code under test, which has to
    // reach the same folder through env.
    fs::path training = temp.path / "data" / "com.nadrel.tunvale" / "Training data";

    // The optional change edits the finished take and track, so each refusal can start from a
    // project that would otherwise be accepted.
    explicit KeepRig(std::function<void(project::Take&, project::AudioTrack&)> change = {}) {
        core::testing::SongBuilder b;
        b.bars(4, 16).guitar().guitar().tempo(120);
        // At tempo 120 a bar of 16 spaces lasts 2 s, so one space is 0.125 s: spaces 8, 16 and 40
        // fall at 1, 2 and 5 s. The leading 1 picks the second guitar track.
        b.fret(1, 0, 0, 3).fret(1, 8, 1, 5).fret(1, 16, 2, 7).fret(1, 40, 0, 3);
        project::Take take;
        take.id = "take-1";
        take.file = "take-1.wav";
        take.start = 1.05;
        take.length = 1.5;
        take.sample_rate = 44100;
        // The provenance expected below says 1 channel, so that number cannot be a plain copy of
        // this field.
        take.channels = 0;
        take.created = "2025-03-04T05:06:07Z";
        media.open(b.build(), {take}, {});
        // The guard lives until the constructor ends, so the edits are finished before keep() can
        // use the documents.
        auto guard = media.rig.docs().lock();
        project::AudioTrack& track = (**guard).project.arrangement.audio_tracks[0];
        track.linked_track = "t-2";
        // Runs after the link is set, so that a change can remove or redirect it.
        if (change) change(track.takes[0], track);
    }
    // The defaults describe a take that is accepted; a test passes just the arguments it wants to
    // vary.
    base::Result<KeptTake> keep(std::string take = "take-1", std::string profile = "warm",
                                Sharing sharing = Sharing::Shared, bool consent = true) {
        return training_keep_take(env, media.rig.docs(), media.rig.audio, take, profile, sharing, consent);
    }
};

TEST(TrainingKeepTake, ATakeIsKeptWithItsAudioNotesAndProvenance) {
    KeepRig rig;
    if (!rig.media.sox) GTEST_SKIP() << "sox is not installed";
    const fs::path wav = rig.media.media / "take-1.wav";
    // Makes 1.5 s of a 440 Hz sine, mono, 16 bit at 44100 Hz, matching the length and rate stored
    // in the take.
    ASSERT_TRUE(rig.media.run_sox({"-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "1.5", "sine", "440"}));

    const auto kept = rig.keep();
    ASSERT_TRUE(kept) << kept.error();
    // The folder name joins the take id and the digits of its creation time: 2025-03-04T05:06:07Z
    // becomes 20250304050607.
    const fs::path folder = rig.training / "warm" / "take-1-20250304050607";
    EXPECT_EQ(kept->dir, folder.string());
    EXPECT_EQ(kept->take, "take-1");
    EXPECT_EQ(kept->profile, "warm");
    // Exact comparison works because 1.5 has an exact binary form.
    EXPECT_EQ(kept->seconds, 1.5);
    EXPECT_EQ(json::write_compact(*kept).substr(0, 7), "{\"dir\":");

    const auto cmp = base::testing::find_program("cmp");
    ASSERT_TRUE(cmp);
    // cmp exits with 0 only for identical bytes, so the audio has to be copied and not encoded
    // again.
    EXPECT_EQ(base::testing::run_program(*cmp, {wav, folder / "audio.wav"}), 0);

    // The note at 1 s still sounds when the take starts (its onset 0.05 s before it), the one at
    // 2 s lies inside; the one at 5 s comes after the take's end.
    auto notes = json::parse_text(read_file(folder / "notes.json"));
    ASSERT_TRUE(notes);
    ASSERT_TRUE(notes->is_array());
    EXPECT_EQ(notes->as_array()->size(), kept->notes);
    std::vector<double> onsets;
    // Onsets count from the start of the take at 1.05 s: the note at 1 s gives -0.05, the one at 2
    // s gives 0.95, and the one at 5 s would give 3.95.
    for (const json::Value& n : *notes->as_array()) onsets.push_back(*n.get("onset")->as_f64());
    auto has = [&](double onset) {
        // The tolerance is needed because 1.05 has no exact binary form, so the subtraction leaves
        // a tiny remainder.
        return std::any_of(onsets.begin(), onsets.end(), [&](double o) { return std::abs(o - onset) < 1e-9; });
    };
    EXPECT_TRUE(has(-0.05));
    EXPECT_TRUE(has(0.95));
    EXPECT_FALSE(std::any_of(onsets.begin(), onsets.end(), [](double o) { return o >= 1.5; }));

    const std::string provenance = read_file(folder / "provenance.json");
    // The whole text is compared, including the indentation and the missing newline at the end, so
    // a new or reordered field has to be added here too.
    EXPECT_EQ(provenance, R"({
  "take_id": "take-1",
  "source": "recorded",
  "profile": "warm",
  "sharing": "shared",
  "device": "unknown input",
  "recorded_at": "2025-03-04T05:06:07Z",
  "consent_confirmed": true,
  "song": "",
  "sample_rate": 44100,
  "channels": 1
})");
    // The same text is also written beside the original recording in the media folder.
    EXPECT_EQ(read_file(rig.media.media / "take-1.wav.provenance.json"), provenance);

    // This second opinion on the JSON is skipped where python3 is absent, whereas cmp above is
    // required.
    if (auto python = base::testing::find_program("python3")) {
        // With -c the extra arguments start at sys.argv[1]: the notes, the provenance, then the
        // expected count. A failed assert gives a non-zero exit. The key set must match exactly,
        // so a new note field has to be listed here.
        const std::string script =
            "import json, sys\n"
            "n = json.load(open(sys.argv[1]))\n"
            "p = json.load(open(sys.argv[2]))\n"
            "assert isinstance(n, list) and len(n) == int(sys.argv[3]), n\n"
            "assert set(n[0]) == {'onset', 'offset', 'string', 'fret', 'pitch', 'velocity', 'techniques', 'glide'}, n[0]\n"
            "assert p['channels'] == 1 and p['consent_confirmed'] is True, p\n";
        EXPECT_EQ(base::testing::run_program(*python, {"-c", script, folder / "notes.json", folder / "provenance.json",
                                                       std::to_string(kept->notes)}),
                  0);
    }

    // Kept again: the same folder, the files replaced; another profile: a second folder.
    ASSERT_TRUE(rig.keep("take-1", "warm", Sharing::Private));
    EXPECT_NE(read_file(folder / "provenance.json").find("\"private\""), std::string::npos);
    ASSERT_TRUE(rig.keep("take-1", "bright"));
    EXPECT_TRUE(fs::exists(rig.training / "bright" / "take-1-20250304050607" / "audio.wav"));
    const auto listed = training_examples(rig.env, std::nullopt);
    ASSERT_TRUE(listed);
    // Three keeps leave two entries, because the second one replaced the first in its folder.
    EXPECT_EQ(listed->size(), 2u);
}

TEST(TrainingKeepTake, RefusalsInTheirOrder) {
    using Change = std::function<void(project::Take&, project::AudioTrack&)>;
    // An empty change leaves the rig's project as it is, and name labels the failing row in the
    // test output.
    struct Case {
        const char* name;
        Change change;
        std::string take;
        std::string profile;
        bool consent;
        std::string error;
    };
    // Imported, bounced and AI takes share one refusal text.
    const std::string imported = std::string(kTrainingTakeKindText);
    // Rows with two faults show the order: take-9 does not exist, yet missing consent is reported
    // first. The "../../escape" take does exist under that id, so it is refused for its form.
    // Starting at 30 s puts a take far past the last note at 5 s. No WAV is made here, so a row
    // that slipped past its check would report a copy failure instead.
    const std::vector<Case> cases = {
        {"consent before the take", {}, "take-9", "warm", false, std::string(kTrainingConsentText)},
        {"empty profile", {}, "take-1", "", true, std::string(kTrainingProfileText)},
        {"profile with a blank", {}, "take-1", "my tone", true, std::string(kTrainingProfileText)},
        {"profile too long", {}, "take-1", std::string(65, 'p'), true, std::string(kTrainingProfileText)},
        {"profile not ASCII", {}, "take-1", "t\xC3\xB6n", true, std::string(kTrainingProfileText)},
        {"no such take", {}, "take-9", "warm", true, "No take take-9."},
        {"a take id that names a folder",
         [](project::Take& t, project::AudioTrack&) { t.id = "../../escape"; }, "../../escape", "warm", true,
         "No take ../../escape."},
        {"imported", [](project::Take& t, project::AudioTrack&) { t.source = project::ImportedTake{"/x.wav"}; },
         "take-1", "warm", true, imported},
        {"bounced", [](project::Take& t, project::AudioTrack&) { t.source = project::BouncedTake{}; }, "take-1",
         "warm", true, imported},
        {"AI", [](project::Take& t, project::AudioTrack&) { t.ai = true; }, "take-1", "warm", true, imported},
        {"unlinked", [](project::Take&, project::AudioTrack& a) { a.linked_track.reset(); }, "take-1", "warm", true,
         std::string(kTrainingLinkText)},
        {"linked to no set-up", [](project::Take&, project::AudioTrack& a) { a.linked_track = "t-9"; }, "take-1",
         "warm", true, std::string(kTrainingLinkText)},
        {"no note inside", [](project::Take& t, project::AudioTrack&) { t.start = 30; }, "take-1", "warm", true,
         std::string(kTrainingNoNotesText)},
        {"file outside the media folder", [](project::Take& t, project::AudioTrack&) { t.file = "../take-1.wav"; },
         "take-1", "warm", true, project::not_a_media_file("Take", "../take-1.wav")},
    };
    for (const Case& c : cases) {
        // A fresh rig for each row keeps one change from leaking into the next and gives the
        // folder check below a clean start.
        KeepRig rig(c.change);
        const auto refused = rig.keep(c.take, c.profile, Sharing::Private, c.consent);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error(), c.error) << c.name;
        // A refusal must come before any folder is created, not just before the files are written.
        EXPECT_FALSE(fs::exists(rig.training)) << c.name;
    }

    // With the default arguments every earlier check passes, so the failure comes from the copy
    // itself.
    KeepRig missing;  // no take file was made
    const auto refused = missing.keep();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Could not copy " + (missing.media.media / "take-1.wav").string() +
                                   ": No such file or directory (os error 2)");

    // The take file is absent here as well, so getting this text shows that the data folder is
    // settled before the copy is tried.
    KeepRig no_folder;
    no_folder.env = Environment::of({});
    EXPECT_EQ(no_folder.keep().error(), kNoDataFolderText);

    testing::MixerRig empty;
    // The environment passed in still has no data folder, so this answer shows that the open song
    // is checked before it.
    EXPECT_EQ(training_keep_take(no_folder.env, empty.docs(), empty.audio, "take-1", "warm", Sharing::Private, true)
                  .error(),
              "No song is open.");
    // A sharing word other than the two fails as an argument, before anything is looked at.
    const Outcome out = empty.call(
        "training_keep_take", R"({"take": "take-1", "profile": "warm", "sharing": "public", "consentConfirmed": true})");
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.json.find("sharing"), std::string::npos) << out.json;
}

}  // namespace
}  // namespace ortle::desktop::training_data_test
