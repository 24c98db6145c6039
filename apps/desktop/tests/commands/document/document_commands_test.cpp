// The document commands: new, open, status, view state, project settings, saving with its two
// mends, and the demo song.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "document_fixture.hpp"
#include "file_bytes.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/document/demo_song.hpp"
#include "ortle/document/files.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/container/project_file.hpp"
#include "programs.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"
#include "test_program.hpp"

namespace document_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;
using base::testing::read_file_bytes;
using base::testing::TempFolder;
using base::testing::write_file_bytes;

namespace {

// Builds the status afresh from the open document on each call and returns it by value. A status
// taken before an operation can therefore be compared with one taken after it, as SaveSnapshot
// does.
DocStatus status_of(DocumentFixture& f) {
    return f.with([](OpenDocument& d) { return build_status(d); });
}

// Counts the spaces of the whole first track, not of one bar: the note bytes divided by the bytes
// one space takes. One bar of 64 spaces gives 64, and 32 bars of 16 give 512. The at(0) throws if
// the song has no track.
std::size_t song_spaces(DocumentFixture& f) {
    return f.with([](OpenDocument& d) { return d.song().tracks.at(0).notes.size() / core::kSpaceBytes; });
}

std::string path_text(const std::filesystem::path& p) { return p.string(); }

// A saved song file of a small guitar song.
std::vector<std::uint8_t> song_file(std::uint32_t bars = 2) {
    auto bytes = core::write_kve_song(core::testing::guitar_song(1, bars));
    EXPECT_TRUE(bytes.has_value());
    return *bytes;
}

project::Project project_with_setups(std::size_t count) {
    project::Project p;
    // The ids run from "t-1" upwards. The plug-in state keys used further down, such as
    // "t-1.fx-1", are written by hand to match them, so a change to this pattern has to be made
    // there too.
    for (std::size_t i = 0; i < count; ++i) p.tracks.push_back(project::TrackSetup{.id = "t-" + std::to_string(i + 1)});
    return p;
}

}  // namespace

TEST(NewDocument, SizesAreClamped) {
    struct Case {
        std::optional<std::uint32_t> bars, spaces;
        std::uint32_t want_bars, want_spaces;
    };
    // Each row is bars, spaces, wanted bars, wanted spaces. A missing value takes the default (32
    // bars, 16 spaces), while a given 0 is raised to 1 and so isn't treated as missing. Values
    // past the top come down to 1000 bars and 64 spaces; the UINT32_MAX row shows that the largest
    // input is held at the same limits.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 32, 16}, {0, 16, 1, 16},     {5000, 16, 1000, 16}, {1000, 64, 1000, 64},
        {4, 0, 4, 1},                         {4, 100, 4, 64},    {1, 1, 1, 1},         {UINT32_MAX, UINT32_MAX, 1000, 64},
    };
    for (const Case& c : cases) {
        const NewDocumentSize size = new_document_size(c.bars, c.spaces);
        EXPECT_EQ(size.bars, c.want_bars);
        EXPECT_EQ(size.spaces, c.want_spaces);
    }
    DocumentFixture f;
    // The same limits have to hold when the document is really made: 0 bars and 100 spaces become
    // 1 bar of 64 spaces, so the track holds 64 spaces. The new document has no path and counts as
    // dirty before any edit.
    const DocumentView view = create_new_document(f.docs, 0, 100);
    EXPECT_EQ(song_spaces(f), 64u);
    EXPECT_FALSE(view.status.path.has_value());
    EXPECT_TRUE(view.status.dirty);
    EXPECT_EQ(view.status.kind, "kve");
    create_new_document(f.docs, std::nullopt, std::nullopt);
    EXPECT_EQ(song_spaces(f), 32u * 16u);
}

TEST(OpenDocument, KindByThePathAlone) {
    TempFolder dir("open_kind");
    const auto song = song_file();
    struct Case {
        const char* name;
        bool opens;
        const char* failure_start;
    };
    // Every file gets the same valid song bytes, so a different result can only come from the
    // name. A .tnv or .ortle ending in any letter case sends the bytes to the project reader,
    // which refuses them; other endings, or none, are read as a song.
    const Case cases[] = {
        {"a.kve.bak", true, ""},
        {"plain", true, ""},
        {"b.TNV", false, "Could not open "},
        {"c.Ortle", false, "Could not open "},
        {"d.tnv", false, "Could not open "},
    };
    DocumentFixture f;
    // The path "/kept.kve" is a marker for the document that is open before each case. A refused
    // open must leave it in place. A successful open replaces it, so the loop installs it again
    // for the next case.
    f.open(core::testing::guitar_song(1, 1), {}, "/kept.kve");
    for (const Case& c : cases) {
        const auto path = dir.path / c.name;
        ASSERT_TRUE(write_file_bytes(path, song));
        auto view = open_document_file(f.docs, path_text(path));
        EXPECT_EQ(view.has_value(), c.opens) << c.name;
        if (c.opens) {
            EXPECT_EQ(view->status.path, path_text(path));
            EXPECT_EQ(view->status.kind, "kve");
            EXPECT_FALSE(view->status.dirty);
            f.open(core::testing::guitar_song(1, 1), {}, "/kept.kve");
        } else {
            // rfind with start position 0 can match only at the beginning, so comparing its result
            // with 0 means "starts with". The rest of the message, the reader's own reason, is
            // left open here.
            EXPECT_EQ(view.error().rfind(std::string(c.failure_start) + path_text(path) + ": ", 0), 0u) << view.error();
            EXPECT_EQ(status_of(f).path, "/kept.kve") << "the previous document stays open";
        }
    }
}

TEST(OpenDocument, FailuresAndWarnings) {
    TempFolder dir("open_fail");
    DocumentFixture f;
    const auto missing = dir.path / "missing.kve";
    auto r = open_document_file(f.docs, path_text(missing));
    ASSERT_FALSE(r);
    // The whole sentence is compared, including the system's text and number for a missing file.
    // The junk file and the folder below are checked by the start of their message only.
    EXPECT_EQ(r.error(), "Could not read " + path_text(missing) + ": No such file or directory (os error 2)");

    const auto junk = dir.path / "junk.kve";
    ASSERT_TRUE(write_file_bytes(junk, std::vector<std::uint8_t>{'n', 'o', 'p', 'e'}));
    r = open_document_file(f.docs, path_text(junk));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("Not a readable .kve file: ", 0), 0u) << r.error();

    r = open_document_file(f.docs, path_text(dir.path));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("Could not read " + path_text(dir.path) + ": ", 0), 0u) << r.error();

    // One byte more than the header says: the length and the data checksum fail; the song opens.
    auto longer = song_file();
    longer.push_back(0);
    const auto padded = dir.path / "padded.kve";
    ASSERT_TRUE(write_file_bytes(padded, longer));
    r = open_document_file(f.docs, path_text(padded));
    ASSERT_TRUE(r) << r.error();
    // A changed length isn't fatal: the open succeeds and the warnings travel with the song. The
    // header bytes are untouched, so no header warning comes, and the order, data before length,
    // is part of what is compared.
    EXPECT_EQ(r->song.warnings, (std::vector<std::string>{"Data checksum does not match.",
                                                           "File length differs from the length in its header."}));

    struct Case {
        bool header, data, length;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {true, true, true, {}},
        {false, true, true, {"Header checksum does not match."}},
        {true, false, true, {"Data checksum does not match."}},
        {false, false, false,
         {"Header checksum does not match.", "Data checksum does not match.",
          "File length differs from the length in its header."}},
    };
    // In the three flags true means that the check passed, so three times true gives an empty
    // list. Each false adds its own sentence, in the fixed order header, data, length.
    for (const Case& c : cases) EXPECT_EQ(integrity_warnings(c.header, c.data, c.length), c.want);
}

TEST(DocumentCommands, ThroughTheDispatcher) {
    TempFolder dir("doc_commands");
    TestProgram p;
    // With no document open the two queries succeed and answer null, while the commands that need
    // a document fail with a sentence. The replies are JSON text, which is why the quotation marks
    // belong to the expected strings.
    EXPECT_EQ(p.call("document_status"), (Outcome{true, "null"}));
    EXPECT_EQ(p.call("current_document"), (Outcome{true, "null"}));
    EXPECT_EQ(p.call("set_view_state", R"({"view":null})"), (Outcome{false, R"("No song is open.")"}));
    EXPECT_EQ(p.call("project_settings"), (Outcome{false, R"("No song is open.")"}));
    EXPECT_EQ(p.call("save", R"({"path":null})"), (Outcome{false, R"("No song is open.")"}));
    // A negative or fractional count is refused as an argument and doesn't reach the clamping,
    // unlike 0, which becomes 1 bar.
    EXPECT_FALSE(p.call("new_document", R"({"bars":-1})").ok);
    EXPECT_FALSE(p.call("new_document", R"({"bars":1.5})").ok);

    const Outcome created = p.call("new_document", R"({"bars":null,"spaces":null})");
    ASSERT_TRUE(created.ok) << created.json;
    EXPECT_EQ(created.json.rfind(R"({"song":{"path":"",)", 0), 0u);
    // The new document has no path of its own and the call gives none, so the save has no target
    // and is refused with a request for one.
    EXPECT_EQ(p.call("save", "{}"), (Outcome{false, R"("Choose where to save this song (Save As).")"}));

    // Counted after the document was made, so that events of the earlier calls don't matter. The
    // same number serves twice: it must stand still after set_view_state and must have grown after
    // the save.
    const std::size_t events = p.events().events().size();
    EXPECT_EQ(p.call("set_view_state", R"({"view":{"zoom":2}})"), (Outcome{true, "null"}));
    EXPECT_EQ(p.events().events().size(), events) << "set_view_state emits nothing";
    const Outcome settings = p.call("project_settings");
    ASSERT_TRUE(settings.ok);
    EXPECT_NE(settings.json.find(R"("view":{"zoom":2})"), std::string::npos) << settings.json;

    const auto target = dir.path / "a.kve";
    // The path is put between the quotes without escaping, so the temporary folder's name must
    // hold no quotation mark or backslash.
    const Outcome saved = p.call("save", R"({"path":")" + path_text(target) + R"("})");
    ASSERT_TRUE(saved.ok) << saved.json;
    EXPECT_NE(saved.json.find(R"("dirty":false)"), std::string::npos);
    EXPECT_GT(p.events().events().size(), events) << "the save changed the stamp";

    const Outcome song = p.call("open_song", R"({"path":")" + path_text(target) + R"("})");
    ASSERT_TRUE(song.ok) << song.json;
    // open_song answers the song itself with sorted keys, so "album" comes first.
    // current_document, checked below, answers an object that begins with "song" and the path.
    EXPECT_EQ(song.json.rfind(R"({"album":"",)", 0), 0u) << "value form, keys sorted: " << song.json.substr(0, 80);
    const Outcome status = p.call("document_status");
    EXPECT_NE(status.json.find(R"("path":")" + path_text(target) + "\""), std::string::npos) << status.json;
    const Outcome current = p.call("current_document");
    EXPECT_EQ(current.json.rfind(R"({"song":{"path":")" + path_text(target), 0), 0u);
    const Outcome opened = p.call("open_document", R"({"path":")" + path_text(target) + R"("})");
    EXPECT_TRUE(opened.ok);
}

TEST(ProjectSettings, MixesComeFromThePracticeMixer) {
    DocumentFixture f;
    project::Project p = project_with_setups(3);
    p.tracks[0].mix = project::Mix{100, 20, true, true};
    p.view = json::Value(true);
    f.open(core::testing::guitar_song(3, 1), p);
    PracticeState practice;
    // The entries are matched by track index. Entry 1 gives the second track 90 with its two
    // flags, which stand before the numbers here and after them in Mix. Entry 7 has no track among
    // the three and is dropped. Track 0 has no entry, so it gets the default mix and not the 100
    // and 20 stored in its set-up.
    practice.mixes = {MixEntry{1, true, false, 90, std::nullopt}, MixEntry{7, false, true, 10, 3}};
    f.audio.set_practice(practice);
    auto settings = project_settings(f.docs);
    ASSERT_TRUE(settings);
    // The answer is written out and read again with the project reader, so the test compares typed
    // values and shows at the same time that the settings are a readable project.
    auto read = project::read_project_json(json::write_compact(*settings));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->tracks.size(), 3u);
    EXPECT_EQ(read->tracks[0].mix, project::Mix{});
    EXPECT_EQ(read->tracks[1].mix, (project::Mix{90, std::nullopt, true, false}));
    EXPECT_EQ(read->tracks[2].mix, project::Mix{});
    EXPECT_EQ(read->view, json::Value(true));
    EXPECT_EQ(f.with([](OpenDocument& d) { return d.project.tracks[0].mix; }), (project::Mix{100, 20, true, true}))
        << "the open document is not changed";
}

TEST(Save, SongFileAndItsFailures) {
    TempFolder dir("save_song");
    DocumentFixture f;
    f.open(core::testing::guitar_song(1, 2));
    // The edit makes the document dirty first. Without it the checks after the failed saves
    // couldn't tell whether a failure had wrongly marked the document as saved.
    ASSERT_TRUE(f.edit({fret_edit(0, 5)}));
    ASSERT_TRUE(status_of(f).dirty);

    // A folder where the file should go: nothing changes.
    const auto folder_target = dir.path / "taken.kve";
    std::filesystem::create_directory(folder_target);
    auto failed = save_document(f.docs, path_text(folder_target));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().rfind("Could not save " + path_text(folder_target) + ": ", 0), 0u) << failed.error();
    EXPECT_TRUE(std::filesystem::is_directory(folder_target));
    EXPECT_FALSE(std::filesystem::exists(path_text(folder_target) + ".saving"));
    EXPECT_TRUE(status_of(f).dirty);
    EXPECT_FALSE(status_of(f).path.has_value());

    // The superuser may write into a folder whatever its permission bits say, so this part would
    // not fail as wanted and is left out for that user. For others the folder can be read and
    // entered, but no file in it can be made or replaced.
    if (::geteuid() != 0) {
        const auto locked = dir.path / "locked";
        std::filesystem::create_directory(locked);
        ASSERT_TRUE(write_file_bytes(locked / "s.kve", std::vector<std::uint8_t>{1, 2, 3}));
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        failed = save_document(f.docs, path_text(locked / "s.kve"));
        EXPECT_FALSE(failed);
        EXPECT_EQ(read_file_bytes(locked / "s.kve"), (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_TRUE(status_of(f).dirty);
    }

    const auto target = dir.path / "a.kve";
    // The target already holds one byte, so this save also shows that an existing file is
    // replaced, with no ".saving" file left beside it.
    ASSERT_TRUE(write_file_bytes(target, std::vector<std::uint8_t>{9}));
    auto saved = save_document(f.docs, path_text(target));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_FALSE(saved->dirty);
    EXPECT_EQ(saved->path, path_text(target));
    EXPECT_FALSE(std::filesystem::exists(path_text(target) + ".saving"));
    auto back = core::read_kve_song(read_file_bytes(target));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->song.tracks.at(0).notes, f.with([](OpenDocument& d) { return d.song().tracks.at(0).notes; }));

    // Save with no path writes to the document's own.
    ASSERT_TRUE(f.edit({fret_edit(1, 7)}));
    saved = save_document(f.docs, std::nullopt);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->path, path_text(target));
}

TEST(Save, UpgradedFromIsForgotten) {
    TempFolder dir("save_upgrade");
    DocumentFixture f;
    // The document is put together by hand so that upgraded_from can be set before it is
    // installed. The value must be reported until a save succeeds, and be empty from then on.
    OpenDocument record = new_document_state(core::new_song_session(1, 16), std::nullopt, {}, {});
    record.session.upgraded_from = 110;
    install_document(f.docs, std::move(record), {});
    EXPECT_EQ(status_of(f).upgraded_from, std::optional<std::uint8_t>(110));
    ASSERT_TRUE(save_document(f.docs, path_text(dir.path / "u.kve")));
    EXPECT_EQ(status_of(f).upgraded_from, std::nullopt);
}

TEST(Save, ProjectOnlyDocumentSavedAsSongStaysDirty) {
    TempFolder dir("save_project_only");
    DocumentFixture f;
    project::Project p = project_with_setups(1);
    // An effect belongs to the project and not to the song file, which makes the document
    // project-only. Saving it as .kve writes the file and takes over the path but leaves it dirty;
    // the following save as .tnv holds the effect and clears the flag.
    p.tracks[0].effects.push_back(effect("fx-1", "gain"));
    f.open(core::testing::guitar_song(1, 1), p);
    ASSERT_TRUE(status_of(f).project_only);
    auto saved = save_document(f.docs, path_text(dir.path / "only.kve"));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(saved->dirty) << "the effects are in no file yet";
    EXPECT_EQ(saved->path, path_text(dir.path / "only.kve"));
    EXPECT_TRUE(std::filesystem::exists(dir.path / "only.kve"));
    saved = save_document(f.docs, path_text(dir.path / "only.tnv"));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_FALSE(saved->dirty);
}

TEST(Save, ProjectRoundTripKeepsUnreportedPluginStates) {
    TempFolder dir("save_project");
    DocumentFixture f;
    project::Project p = project_with_setups(1);
    p.tracks[0].effects.push_back(plugin_effect("fx-1", "t-1.fx-1"));
    p.tracks[0].effects.push_back(plugin_effect("fx-2", "t-1.fx-2"));
    // Three states, three outcomes. The first plug-in reports {10}, which replaces {1}. The second
    // reports nothing, but its effect is still in the project, so {2} is kept. No effect refers to
    // "gone", so it is not written.
    p.plugin_states = {{"t-1.fx-1", {1}}, {"t-1.fx-2", {2}}, {"gone", {3}}};
    f.open(core::testing::guitar_song(1, 1), p);
    // Only the first plug-in runs here; the second is missing and reports nothing.
    f.slots.set_states({{"t-1.fx-1", {10}}});
    PracticeState practice;
    // The practice side and the project file count the loop in different units: 480 to 960 here is
    // stored as 2.0 to 4.0, a factor of 240.
    practice.loop = std::pair{480.0, 960.0};
    practice.stretch = SlowDownQuality::Fast;
    practice.mixes = {MixEntry{0, false, true, 77, 5}};
    f.audio.set_practice(practice);

    const auto target = dir.path / "Song.TNV";
    auto saved = save_document(f.docs, path_text(target));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->kind, "ortle");
    EXPECT_FALSE(saved->dirty);
    auto opened = project::open_project(target);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->project.plugin_states,
              (project::PluginStates{{"t-1.fx-1", {10}}, {"t-1.fx-2", {2}}}));
    EXPECT_EQ(opened->project.app, "Tunvale 0.1.0");
    EXPECT_EQ(opened->project.practice.loop_range, (std::pair{2.0, 4.0}));
    EXPECT_TRUE(opened->project.practice.fast_stretch);
    EXPECT_EQ(opened->project.tracks.at(0).mix, (project::Mix{77, 5, false, true}));

    // The container's entries as zipinfo lists them.
    if (const auto zipinfo = base::testing::find_program("zipinfo")) {
        const auto listing = base::testing::program_output(*zipinfo, {"-1", target});
        ASSERT_TRUE(listing.has_value());
        EXPECT_NE(listing->find("project.json\n"), std::string::npos) << *listing;
        EXPECT_NE(listing->find("song.kve\n"), std::string::npos) << *listing;
        EXPECT_NE(listing->find("plugins/t-1.fx-2.state\n"), std::string::npos) << *listing;
        EXPECT_EQ(listing->find("gone"), std::string::npos) << *listing;
    } else {
        std::cout << "zipinfo is not installed: the container listing is not checked\n";
    }

    // Saved again with no path: the same container.
    const auto first = read_file_bytes(target);
    saved = save_document(f.docs, std::nullopt);
    ASSERT_TRUE(saved);
    EXPECT_EQ(read_file_bytes(target), first);

    // Reopened through the command's body it is the same project again.
    auto view = open_document_file(f.docs, path_text(target));
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->status.kind, "ortle");
    EXPECT_FALSE(view->status.dirty);
}

TEST(SaveSnapshot, LeavesTheDocumentAsItWas) {
    DocumentFixture f;
    EXPECT_EQ(save_snapshot(f.docs).error(), "No song is open.");
    core::Song song = core::testing::guitar_song(1, 1);
    // A title of blanks counts as no title, and with no path there is no file name to use either,
    // so the snapshot is called "Untitled". With "/songs/Blues.kve" below, the name comes from the
    // file, without folder and ending.
    song.title = "  \t ";
    project::Project p = project_with_setups(1);
    p.tracks[0].effects.push_back(plugin_effect("fx-1", "t-1.fx-1"));
    p.plugin_states = {{"t-1.fx-1", {1}}};
    f.open(song, p);
    ASSERT_TRUE(f.edit({fret_edit(0, 3)}));
    // The running plug-in reports {5} while the document still holds {1}. The snapshot must carry
    // the fresh state, and the document must keep the old one along with its unchanged status.
    f.slots.set_states({{"t-1.fx-1", {5}}});
    const DocStatus before = status_of(f);
    auto snap = save_snapshot(f.docs);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->title, "Untitled");
    EXPECT_EQ(snap->project.app, "Tunvale 0.1.0");
    EXPECT_EQ(snap->project.plugin_states.at("t-1.fx-1"), std::vector<std::uint8_t>{5});
    EXPECT_TRUE(core::read_kve_song(snap->song_bytes).has_value());
    EXPECT_EQ(status_of(f), before);
    EXPECT_EQ(f.with([](OpenDocument& d) { return d.project.plugin_states; }),
              (project::PluginStates{{"t-1.fx-1", {1}}}));

    f.open(core::testing::guitar_song(1, 1), {}, "/songs/Blues.kve");
    EXPECT_EQ(save_snapshot(f.docs)->title, "Blues");
}

TEST(DemoSong, BuiltInBytes) {
    const auto bytes = demo_song_bytes();
    // The exact size is fixed here and again in MadeOnceAndNeverReplaced, so a new demo song needs
    // both numbers changed, besides the title, artist and string counts below.
    ASSERT_EQ(bytes.size(), 1978u);
    auto song = core::read_kve_song(bytes);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->facts, (core::KveFileFacts{true, true, true, 114}));
    EXPECT_EQ(song->song.title, "Stressed");
    EXPECT_EQ(song->song.artist, "N/A");
    std::vector<int> strings;
    for (const auto& track : song->song.tracks) strings.push_back(track.strings);
    EXPECT_EQ(strings, (std::vector<int>{6, 7, 6, 6, 4}));
    // Our own writer made it: written again it is the same bytes.
    auto again = core::write_kve_song(song->song);
    ASSERT_TRUE(again);
    // With both end positions given, std::equal compares the lengths as well, so extra or missing
    // bytes at the end fail too.
    EXPECT_TRUE(std::equal(again->begin(), again->end(), bytes.begin(), bytes.end()));
}

TEST(DemoSong, MadeOnceAndNeverReplaced) {
    TempFolder dir("demo");
    // The folder isn't made beforehand: ensure_demo_song has to create it and "Demo songs" inside
    // it.
    const auto data = dir.path / "data";
    auto path = ensure_demo_song(data);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, data / "Demo songs" / "Stressed.kve");
    EXPECT_EQ(read_file_bytes(*path).size(), 1978u);
    ASSERT_TRUE(write_file_bytes(*path, std::vector<std::uint8_t>{7, 7}));
    auto second = ensure_demo_song(data);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *path);
    EXPECT_EQ(read_file_bytes(*path), (std::vector<std::uint8_t>{7, 7})) << "the user's copy stays";

    const auto blocked = dir.path / "blocked";
    std::filesystem::create_directory(blocked);
    // A plain file takes the name the folder needs, so making the folder fails and the message
    // names that path.
    ASSERT_TRUE(write_file_bytes(blocked / "Demo songs", std::vector<std::uint8_t>{1}));
    auto failed = ensure_demo_song(blocked);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().rfind("Could not make " + path_text(blocked / "Demo songs") + ": ", 0), 0u)
        << failed.error();
}

}  // namespace document_commands_test
