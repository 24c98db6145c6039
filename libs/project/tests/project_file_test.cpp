/*
 * Tests saving and opening whole project files on disk. save_project takes song bytes and a
 * Project and writes one archive by way of a temporary file beside the target; open_project
 * returns the parsed song with settings fitted to its tracks. Round trips check that nothing is
 * lost or reordered, and Python scripts make or examine archives independently of the C++ code.
 * The remaining tests cover which error is reported first and what a failed save leaves on disk.
 */
#include "ortle/project/container/project_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ortle/core/kve/song_file.hpp"
#include "ortle/project/upkeep/upkeep.hpp"
#include "file_bytes.hpp"
#include "python_scripts.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::project {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

// Serialises a generated guitar song. The tests call it repeatedly with the same arguments and
// count on getting the same bytes each time.
std::vector<std::uint8_t> song_bytes(std::size_t tracks, std::uint32_t bars = 8) {
    auto bytes = core::write_kve_song(core::testing::guitar_song(tracks, bars));
    EXPECT_TRUE(bytes);
    return *bytes;
}

// A project of the size a long band song reaches: every list filled.
Project big_project(std::size_t tracks) {
    Project p;
    p.app = "Tunvale 0.1.0";
    p.practice.loop_range = std::pair{4.0, 20.5};
    for (std::size_t i = 0; i < tracks; ++i) {
        TrackSetup s;
        // Ids count from 1 while names count from 0. The lanes, the audio tracks' links and the
        // polymeter refer to tracks by these ids.
        s.id = "t-" + std::to_string(i + 1);
        s.name = "Track " + std::to_string(i);
        for (std::uint32_t w = 0; w < 200; ++w) s.lyrics.push_back(LyricWord{w * 4, "la"});
        p.tracks.push_back(std::move(s));
        p.arrangement.lanes.push_back(TabLane{"t-" + std::to_string(i + 1)});
    }
    for (int t = 0; t < 12; ++t) {
        AudioTrack a;
        a.id = "a-" + std::to_string(t + 1);
        // The quotes in the name must be escaped in the JSON and come back unchanged.
        a.name = "Audio \"" + std::to_string(t) + "\"";
        a.linked_track = "t-1";
        a.input = AudioInput{"USB Interface", static_cast<std::uint16_t>(t)};
        for (int k = 0; k < 20; ++k) {
            // Starts such as 3 * 0.1 have no short exact decimal form, so they show whether
            // numbers are written with enough digits to read back as the same double.
            Take take{.id = "take-" + std::to_string(k), .file = "take " + std::to_string(k) + ".wav", .start = k * 0.1,
                      .length = 30.25 + k, .sample_rate = 48000, .channels = 1, .created = "2026-01-02T03:04:05Z"};
            // The two optional parts fall on different takes: source on 1, 4, 7 and so on,
            // transposed on 2, 7, 12 and 17. Take 7 has both and take 0 neither. The é puts text
            // beyond ASCII into the file.
            if (k % 3 == 1) take.source = ImportedTake{"/home/u/riff é.wav"};
            if (k % 5 == 2) take.transposed = Transposed{"take-0", 0.125, -3.5};
            a.takes.push_back(std::move(take));
        }
        for (int c = 0; c < 150; ++c) {
            // Taking c modulo 20 keeps each clip on one of the 20 takes made above. The gain is a
            // float, which has to survive the trip through decimal text as well.
            AudioClip clip{.id = "clip-" + std::to_string(c), .take = "take-" + std::to_string(c % 20), .start = c * 2.0,
                           .length = 1.5, .gain_db = -0.1f * static_cast<float>(c), .fade_out = 0.01};
            a.clips.push_back(clip);
        }
        p.arrangement.audio_tracks.push_back(std::move(a));
    }
    p.arrangement.buses.push_back(Bus{.id = "b-1", .name = "Drums"});
    p.arrangement.lessons.push_back(Lesson{"vid", "Solo", {{16, 12.5}, {64, 80.0}}});
    p.arrangement.polymeters.push_back(Polymeter{0, 64, {{"t-1", 7, 8}, {"t-2", 4, 4}}});
    // The view is kept as a free JSON value rather than a typed record, so it gets nested objects,
    // a list, a flag and a fraction.
    auto view = json::parse_text(R"({"automation":{"t-1":{"open":true,"lanes":["volume"],"mode":"latch"}},"zoom":1.5})");
    p.view = *view;
    // 70000 bytes is more than a 16-bit length can count, and 0 and 255 show that states are raw
    // bytes, not text. The second name mixes capitals, an underscore, a digit and a dot, all
    // allowed.
    p.plugin_states = {{"amp-1", std::vector<std::uint8_t>(70000, 7)}, {"Delay_2.x", {0, 1, 2, 255}}};
    return p;
}

// Saves, opens and saves again. Comparing the records shows that nothing is lost; comparing the
// two files shows that the writing itself depends on nothing but its input.
TEST(ProjectFile, RoundTripIsExactAndStable) {
    TempFolder dir("project_file");
    const fs::path first = dir.path / "Blues.tnv";
    const fs::path second = dir.path / "again.ortle";
    const auto song = song_bytes(6, 300);
    const Project project = big_project(6);
    ASSERT_TRUE(save_project(first, song, project));
    // The temporary name replaces the target's extension: Blues.tnv is written as
    // Blues.ortle.saving first. It must be gone after a successful save.
    EXPECT_FALSE(fs::exists(dir.path / "Blues.ortle.saving"));

    auto opened = open_project(first);
    ASSERT_TRUE(opened) << project_error_text(opened.error());
    EXPECT_EQ(opened->project, project);
    // The song comes back parsed, so it is written out again to compare it with the original
    // bytes.
    auto song_again = core::write_kve_song(opened->song);
    ASSERT_TRUE(song_again);
    EXPECT_EQ(*song_again, song);

    ASSERT_TRUE(save_project(second, *song_again, opened->project));
    // The files have different names and were saved at different moments, so neither name nor time
    // may get into the bytes.
    EXPECT_EQ(base::testing::read_file_bytes(second), base::testing::read_file_bytes(first));
}

// The song decides how many track setups an opened project has: missing ones are added and surplus
// ones dropped.
TEST(ProjectFile, SettingsFittedToTheSong) {
    TempFolder dir("project_file");
    // Files made by hand: project.json as given, the song with three tracks.
    auto make = [&](const std::string& name, const std::string& json) {
        // The first save uses an empty project; the second one overwrites the same path with the
        // settings read from the given text.
        Project empty;
        const fs::path path = dir.path / name;
        EXPECT_TRUE(save_project(path, song_bytes(3), empty));
        // Replace project.json by re-saving through the reader of its text.
        auto p = read_project_json(json);
        EXPECT_TRUE(p) << p.error();
        EXPECT_TRUE(save_project(path, song_bytes(3), *p));
        return path;
    };
    // No tracks are given, so three setups appear with ids t-1 to t-3. Format 99 is opened and
    // kept, not refused, and so is the other app's name.
    auto padded = open_project(make("padded.tnv", R"({"format":99,"app":"Other 2"})"));
    ASSERT_TRUE(padded);
    EXPECT_EQ(track_setup_ids(padded->project), (std::vector<std::string>{"t-1", "t-2", "t-3"}));
    EXPECT_EQ(padded->project.format, 99u);
    EXPECT_EQ(padded->project.app, "Other 2");
    // Five setups for three tracks: y and z are cut, and the repeated t-5 becomes t-6, since ids
    // have to be unique. The first t-5 and x keep theirs.
    auto cut = open_project(make("cut.tnv", R"({"tracks":[{"id":"t-5"},{"id":"t-5"},{"id":"x"},{"id":"y"},{"id":"z"}]})"));
    ASSERT_TRUE(cut);
    EXPECT_EQ(track_setup_ids(cut->project), (std::vector<std::string>{"t-5", "t-6", "x"}));
}

TEST(ProjectFile, OpenErrors) {
    if (!testing::have_python()) GTEST_SKIP() << "python3 is not installed";
    TempFolder dir("project_file");
    {
        // The pointer and the size come from two separate calls, which works because equal
        // arguments give equal bytes. Both temporaries live until the end of the full statement,
        // so the pointer stays valid during the write.
        std::ofstream(dir.path / "song.kve", std::ios::binary)
            .write(reinterpret_cast<const char*>(song_bytes(2).data()), static_cast<std::streamsize>(song_bytes(2).size()));
    }
    // The archives are made in Python because save_project can't produce these broken layouts.
    ASSERT_EQ(testing::run_python(dir.path, R"(
import zipfile
song = open('song.kve', 'rb').read()
def make(path, entries):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
make('nosong.tnv', [('project.json', b'not json')])
make('badsong.tnv', [('project.json', b'not json'), ('song.kve', b'KVE?')])
make('nojson.tnv', [('song.kve', song)])
make('badjson.tnv', [('song.kve', song), ('project.json', b'{"format":"x"}')])
make('trailing.tnv', [('song.kve', song), ('project.json', b'{} x')])
make('extra.tnv', [('song.kve', song), ('project.json', b'{}'), ('notes.txt', b'n'), ('plugins/a.state', b'A')])
)"),
              0);
    struct Case {
        const char* file;
        ProjectError::Kind kind;
        const char* text;  // the start of the displayed text
    };
    using K = ProjectError::Kind;
    // The order of the checks shows in the first two rows: their project.json is broken too, yet
    // the song's error is reported. Columns count from 1: in {"format":"x"} the closing quote of
    // "x" is character 13, and in "{} x" the stray x is character 4. The raw song.kve isn't a zip
    // at all.
    const Case cases[] = {
        {"nosong.tnv", K::NotProject, "not a Tunvale project: song.kve is missing"},
        {"badsong.tnv", K::UnreadableSong, "the song inside the project can't be read: "},
        {"nojson.tnv", K::NotProject, "not a Tunvale project: project.json is missing"},
        {"badjson.tnv", K::UnreadableSettings,
         "the project settings can't be read: invalid type: string \"x\", expected u32 at line 1 column 13"},
        {"trailing.tnv", K::UnreadableSettings, "the project settings can't be read: trailing characters at line 1 column 4"},
        {"song.kve", K::NotProject, "not a Tunvale project: invalid Zip archive: "},
        {"absent.tnv", K::Io, "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto r = open_project(dir.path / c.file);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, c.kind);
        const std::string shown = project_error_text(r.error());
        // Some messages end in details from lower layers, so just the given start is compared. The
        // full text is printed on a mismatch.
        EXPECT_EQ(shown.substr(0, std::string_view(c.text).size()), c.text) << shown;
    }
    // Entries other than the song, the settings and valid states do not survive a save.
    auto extra = open_project(dir.path / "extra.tnv");
    ASSERT_TRUE(extra);
    // The state's key is the entry name without its folder and ".state" suffix.
    EXPECT_EQ(extra->project.plugin_states, (PluginStates{{"a", {'A'}}}));
    // Saving over the opened file writes a new archive instead of updating the old one, so
    // notes.txt disappears.
    ASSERT_TRUE(save_project(dir.path / "extra.tnv", song_bytes(2), extra->project));
    EXPECT_EQ(testing::run_python(dir.path, R"(
import zipfile
names = [i.filename for i in zipfile.ZipFile('extra.tnv').infolist()]
assert names == ['project.json', 'song.kve', 'plugins/a.state'], names
)"),
              0);
}

// Another writer's project.json that gives the arrangement's records as arrays of their fields
// (in the order of their keys) opens as the project it was made from.
TEST(ProjectFile, ArrangementGivenAsArraysOpens) {
    if (!testing::have_python()) GTEST_SKIP() << "python3 is not installed";
    TempFolder dir("project_file");
    Project project = big_project(2);
    // Two of the twelve audio tracks are enough here and keep the script's work small.
    project.arrangement.audio_tracks.resize(2);
    // From here on, the parts that big_project leaves empty are filled, so that their array forms
    // are tested with real values as well.
    project.arrangement.audio_tracks[1].fx_automation.push_back(BusAutomationPoint{2.5, "fx-1", "drive", 0.25f, true});
    project.arrangement.buses.push_back(Bus{.id = "b-2", .name = "Verb", .kind = BusKind::Return});
    MidiTrack keys{.id = "m-1", .name = "Keys", .program = 5};
    keys.clips.push_back(MidiClip{.id = "mc-1", .start = 4, .length = 8, .notes = {{0, 1, 60, 100}, {1, 0.5, 64, 90}}});
    project.arrangement.midi_tracks.push_back(keys);
    project.arrangement.session.launch_quantise = Quantise::Quarter;
    project.arrangement.session.launch_log.push_back(LaunchRecord{"m-1", 2, 1.5});
    const fs::path path = dir.path / "arrays.tnv";
    ASSERT_TRUE(save_project(path, song_bytes(2), project));
    // The helper positions() cuts each array after the last key present and fills gaps with an
    // empty list; an object without keys becomes []. Inner records are converted before their
    // parents, because a parent turned into a list can't be reached by key any more. All entries
    // are read before the archive is reopened for writing, which truncates it.
    ASSERT_EQ(testing::run_python(dir.path, R"(
import json, zipfile
KEYS = {
    'arrangement': ['audioTracks', 'lanes', 'mediaFolder', 'buses', 'sections', 'lessons', 'midiTracks', 'master',
                    'groups', 'session', 'polymeters'],
    'audio': ['id', 'name', 'color', 'linkedTrack', 'guide', 'input', 'monitor', 'mix', 'effects', 'routing', 'takes',
              'clips', 'automation', 'fxAutomation'],
    'take': ['id', 'file', 'start', 'length', 'sampleRate', 'channels', 'source', 'ai', 'created', 'transposed'],
    'clip': ['id', 'take', 'start', 'offset', 'length', 'gainDb', 'fadeIn', 'fadeOut', 'muted', 'reversed'],
    'bus': ['id', 'name', 'color', 'kind', 'mix', 'effects', 'routing', 'automation'],
    'midi': ['id', 'name', 'color', 'source', 'program', 'drums', 'mix', 'effects', 'midiEffects', 'automation',
             'routing', 'clips'],
    'note': ['at', 'length', 'key', 'velocity'],
    'master': ['effects', 'automation'],
    'session': ['launchQuantise', 'tracks', 'scenes', 'launchLog'],
    'launch': ['track', 'row', 'at'],
}
# Keys a writer leaves out stand as what reading them gives back: an empty list or session.
def positions(obj, kind):
    keys = KEYS[kind]
    last = max(i for i, k in enumerate(keys) if k in obj) if obj else -1
    return [obj.get(k, []) for k in keys[:last + 1]]
with zipfile.ZipFile('arrays.tnv') as z:
    entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]
out = []
for name, data in entries:
    if name == 'project.json':
        p = json.loads(data)
        a = p['arrangement']
        for t in a['audioTracks']:
            t['takes'] = [positions(x, 'take') for x in t['takes']]
            t['clips'] = [positions(x, 'clip') for x in t['clips']]
        a['audioTracks'] = [positions(t, 'audio') for t in a['audioTracks']]
        a['buses'] = [positions(b, 'bus') for b in a['buses']]
        for m in a['midiTracks']:
            for c in m['clips']:
                c['notes'] = [positions(n, 'note') for n in c['notes']]
        a['midiTracks'] = [positions(m, 'midi') for m in a['midiTracks']]
        a['master'] = positions(a['master'], 'master')
        s = a['session']
        s['launchLog'] = [positions(r, 'launch') for r in s['launchLog']]
        a['session'] = positions(s, 'session')
        p['arrangement'] = positions(a, 'arrangement')
        data = json.dumps(p).encode()
    out.append((name, data))
with zipfile.ZipFile('arrays.tnv', 'w', zipfile.ZIP_DEFLATED) as z:
    for name, data in out:
        z.writestr(name, data)
)"),
              0);
    auto opened = open_project(path);
    ASSERT_TRUE(opened) << project_error_text(opened.error());
    // The arrangement is compared on its own first, so a failure shows whether the fault lies
    // there or elsewhere in the project.
    EXPECT_EQ(opened->project.arrangement, project.arrangement);
    EXPECT_EQ(opened->project, project);
}

// A value tree holds its keys in byte order at every level, as python's json module sorts them;
// single floats come out widened, every other number and text as the direct writer gives it.
TEST(ProjectFile, ValueTreeKeysSortAsPythonSortsThem) {
    if (!testing::have_python()) GTEST_SKIP() << "python3 is not installed";
    TempFolder dir("project_file");
    Project project = big_project(2);
    project.arrangement.audio_tracks.resize(1);
    // An external source brings in a float next to text and a whole number. Widened to double,
    // -0.1f prints as -0.10000000149011612.
    project.arrangement.midi_tracks.push_back(
        MidiTrack{.id = "m-1", .name = "Ext", .source = External{.port = "Synth", .channel = 3, .gain_db = -0.1f}});
    // Goes through a value tree instead of the writer that save_project uses, so key order comes
    // from the tree and not from the order of the members.
    const std::string text = json::write_compact(json::to_value(project.arrangement));
    EXPECT_NE(text.find(R"({"channel":3,"gainDb":-0.10000000149011612,)"), std::string::npos);
    std::ofstream(dir.path / "tree.json", std::ios::binary) << text;
    // Python parses the text and writes it again with sorted keys, no spaces and é left unescaped.
    // Equal text therefore proves key order, number format and escaping in one comparison.
    EXPECT_EQ(testing::run_python(dir.path, R"(
import json, sys
text = open('tree.json', encoding='utf-8').read()
again = json.dumps(json.loads(text), sort_keys=True, separators=(',', ':'), ensure_ascii=False)
sys.exit(0 if again == text else 1)
)"),
              0);
}

TEST(ProjectFile, FailedSaveKeepsTheTarget) {
    TempFolder dir("project_file");
    const fs::path target = dir.path / "Blues.tnv";
    Project p;
    ASSERT_TRUE(save_project(target, song_bytes(1), p));
    // The bytes of a good save, for comparison after the failed one.
    const std::vector<std::uint8_t> before = base::testing::read_file_bytes(target);

    // The space makes this state name invalid, so the save fails while its contents are being put
    // together.
    p.plugin_states["bad name"] = {1};
    auto bad = save_project(target, song_bytes(1), p);
    ASSERT_FALSE(bad);
    EXPECT_EQ(project_error_text(bad.error()), "the project settings can't be read: bad plugin state name \"bad name\"");
    EXPECT_EQ(base::testing::read_file_bytes(target), before);
    // A failed save must not leave its temporary file behind either.
    EXPECT_FALSE(fs::exists(dir.path / "Blues.ortle.saving"));

    // A temporary file left from elsewhere is overwritten and renamed over the target.
    std::ofstream(dir.path / "Blues.ortle.saving") << "stale";
    // Removing the bad state makes the project savable again. The changed app name then proves
    // that the target holds the new contents and neither the old project nor the stale text.
    p.plugin_states.clear();
    p.app = "second";
    ASSERT_TRUE(save_project(target, song_bytes(1), p));
    EXPECT_FALSE(fs::exists(dir.path / "Blues.ortle.saving"));
    auto reopened = open_project(target);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->project.app, "second");

    // A folder that cannot be written: an I/O error, the target untouched.
    auto nowhere = save_project(dir.path / "missing" / "x.tnv", song_bytes(1), p);
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error(), (ProjectError{ProjectError::Kind::Io, "No such file or directory (os error 2)"}));
}

}  // namespace
}  // namespace ortle::project
