// Running add-ins on the open song: the request's bytes, the options resolved, the sample
// transposing a real song as one undo step, every refusal of the run (with modules made from WAT
// by wat2wasm), and the run that comes back to a song whose tracks changed meanwhile.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "addins/addin_runner.hpp"
#include "addins/addin_store.hpp"
#include "app/document_names.hpp"
#include "commands/edit/edit_commands.hpp"
#include "document_fixture.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/history.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/io.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::addin_runner_test {
namespace {

namespace fs = std::filesystem;
using core::testing::SongBuilder;

// The text as a WAT string: every byte escaped.
std::string wat_string(std::string_view bytes) {
    // A byte becomes a backslash and two hex digits: 'A' is written \41 and a quote \22, so
    // nothing in the text can end the WAT string early. The loop takes unsigned char because a
    // negative value, from a byte above 0x7F, would index before the digits.
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : bytes) {
        out += '\\';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + "\"";
}

// A module that answers `answer` from its data, reserving the request at `request_at`.
std::string answering(std::string_view answer, std::uint64_t pages = 8, std::uint32_t request_at = 4096) {
    // The locator packs the answer's address in the high 32 bits and its length in the low 32: for
    // "{}" it is 1024 * 2^32 + 2 = 4398046511106. The data is in place before the request is
    // written, so with the default request_at of 4096 an answer longer than 3072 bytes would be
    // overwritten in part; a long one needs a higher request_at and enough pages.
    const std::uint64_t locator = (std::uint64_t{1024} << 32) | answer.size();
    return "(module (memory (export \"memory\") " + std::to_string(pages) + ") (data (i32.const 1024) " +
           wat_string(answer) + ") (func (export \"ortle_alloc\") (param i32) (result i32) i32.const " +
           std::to_string(request_at) + ") (func (export \"ortle_run\") (param i32 i32) (result i64) i64.const " +
           std::to_string(locator) + "))";
}

// A module whose ortle_run gives this locator and runs `body` first.
std::string locating(std::uint64_t locator, std::string_view body = "", std::uint64_t pages = 1) {
    // ortle_alloc gives 0, so the request is written at the start of memory, where a locator with
    // address 0 reads it back. The body must leave nothing on the stack, as the constant after it
    // is the function's one result.
    return "(module (memory (export \"memory\") " + std::to_string(pages) +
           ") (func (export \"ortle_alloc\") (param i32) (result i32) i32.const 0)"
           " (func (export \"ortle_run\") (param i32 i32) (result i64) " +
           std::string(body) + " i64.const " + std::to_string(locator) + "))";
}

// A two-track song opened in a document fixture, with an add-in store of its own in a temporary
// folder. Tests install WAT modules into it, run them on the song and then look at cells and undo
// steps.
struct Rig {
    Rig() {
        SongBuilder b;
        // Four bars of 16 spaces make 64, which is why run and refusal select 0 to 64 unless told
        // otherwise. The fret calls below give track, space, string and fret, in that order.
        b.bars(4, 16).guitar(6).bass(4);
        b.fret(0, 0, 1, 3).letter(0, 0, 1, 'h').fret(0, 2, 0, 20).cell(0, 3, 0, core::NoteValue::Muted{});
        b.fret(0, 4, 5, 0).fret(0, 20, 2, 7).fret(1, 0, 0, 5);
        fixture.open(b.build());
    }

    // Installs an add-in of this WAT module under `id`.
    void install(const std::string& id, const std::string& wat, bool edit_notes = true) {
        // The sources are kept apart from the store, so that the add-in goes in through
        // install_addin and its checks, as a user's would. The id names the source folder too,
        // which keeps the fixtures of one Rig from overwriting one another.
        const fs::path folder = temp.path / "sources" / id;
        testing::write_text_file(folder / "m.wat", wat);
        // The paths are quoted for the shell, as the temporary folder's path may hold spaces.
        const std::string command = std::string(TUNVALE_WAT2WASM) + " \"" + (folder / "m.wat").string() + "\" -o \"" +
                                    (folder / "addin.wasm").string() + "\"";
        // An ASSERT in a helper returns from the helper alone, so the test goes on and its later
        // checks fail as well; the start of the WAT in the message tells which fixture was at
        // fault.
        ASSERT_EQ(std::system(command.c_str()), 0) << wat.substr(0, 300);
        // The manifest has no params, so choices given to these modules have nothing to resolve
        // against. With edit_notes false the permission list is empty, which is what the
        // permission test needs.
        testing::write_text_file(folder / "manifest.json",
                   R"({"format":"ortle-addin/1","id":")" + id + R"(","name":"T","version":"1","kind":"transform",)"
                   R"("entry":"addin.wasm","permissions":)" + (edit_notes ? "[\"editNotes\"]" : "[]") + "}");
        auto installed = install_addin(env, folder);
        ASSERT_TRUE(installed) << installed.error();
    }

    // Choices are JSON text that must hold an object. The tests use the hook to change the song,
    // or to cancel, after the module has answered and before its edits are applied.
    base::Result<AddinRunResult> run(const std::string& id, std::uint64_t track = 0, std::uint64_t from = 0,
                                     std::uint64_t to = 64, std::string_view choices = "{}",
                                     const std::function<void()>& hook = {}) {
        auto parsed = json::parse_text(choices);
        EXPECT_TRUE(parsed && parsed->is_object());
        return run_addin(env, fixture.docs, AddinRunRequest{id, *parsed->as_object(), track, from, to}, hook);
    }

    // The error of a run that must fail. When it succeeds instead, the test fails here and the
    // empty string makes the caller's comparison fail too.
    std::string refusal(const std::string& id, std::uint64_t track = 0, std::uint64_t from = 0, std::uint64_t to = 64) {
        auto r = run(id, track, from, to);
        EXPECT_FALSE(r) << id;
        return r ? std::string() : r.error();
    }

    // The song is read inside the fixture's with and the cell's value handed out, so no reference
    // into the document is kept. A track number past the end throws, through at.
    core::NoteValue cell(std::size_t track, std::uint32_t space, std::uint8_t string) {
        return fixture.with([&](OpenDocument& d) { return core::testing::cell_at(d.song().tracks.at(track), space, string); });
    }
    std::size_t undo_steps() {
        return fixture.with([](OpenDocument& d) { return d.undo_stack.size(); });
    }

    // Declared before env and the fixture, because env is built from its path; members are made in
    // this order and destroyed in reverse, so the folder outlasts both.
    base::testing::TempFolder temp{"addin-run"};
    // Both variables point into the temporary folder, which keeps the installs out of the user's
    // own data folder.
    Environment env = Environment::of({{"HOME", temp.path.string()}, {"XDG_DATA_HOME", (temp.path / "data").string()}});
    testing::DocumentFixture fixture;
};

TEST(AddinRequest, BytesAndResolvedOptions) {
    SongBuilder b;
    // One bar of 8 spaces. The request below selects 1 to 5, so the cells on spaces 1 to 4 are
    // candidates for its notes.
    b.bars(1, 8).guitar(6).tempo(96);
    b.fret(0, 1, 0, 12).letter(0, 1, 0, 'h').cell(0, 2, 3, core::NoteValue::Muted{});
    // The stop on space 3 has no entry in the expected notes. The technique byte 0xE9 comes out as
    // the character é, in UTF-8, and the quotes put into the title below come out escaped.
    b.cell(0, 3, 1, core::NoteValue::Stop{}).letter(0, 4, 2, static_cast<char>(0xE9)).fret(0, 4, 2, 0);
    core::Song song = b.build();
    song.title = "Tëst \"q\"";
    auto manifest = read_addin_manifest(std::string_view(R"({"format":"ortle-addin/1","id":"x","name":"X","version":"1",
        "kind":"transform","entry":"a.wasm","params":[
        {"id":"a","label":"A","type":"number","min":-24,"max":24,"step":1,"default":12},
        {"id":"b","label":"B","type":"number","min":-24,"max":24,"step":1,"default":0},
        {"id":"c","label":"C","type":"number","step":0.5,"default":0},
        {"id":"d","label":"D","type":"number","default":0},
        {"id":"e","label":"E","type":"number","min":5,"max":1,"step":1,"default":0},
        {"id":"f","label":"F","type":"number","step":1,"default":0},
        {"id":"g","label":"G","type":"choice","options":["x","y"],"default":"z"},
        {"id":"h","label":"H","type":"choice","options":["x"],"default":3},
        {"id":"i","label":"I","type":"bool","default":"yes"},
        {"id":"j","label":"J","type":"bool","default":true},
        {"id":"j","label":"J2","type":"bool","default":false}]})"));
    ASSERT_TRUE(manifest) << manifest.error();
    // The numbers: 30 is cut to a's maximum, 24; at step 1, 2.5 and -2.5 round away from zero to 3
    // and -3; at step 0.5, 2.25 stays as it is; d has no step and is written 5.0. For e the
    // minimum 5 exceeds the maximum 1, and 3 ends at 1 because the maximum is applied last.
    auto choices = json::parse_text(R"({"a":30,"b":2.5,"c":2.25,"d":5,"e":3,"f":-2.5,"g":"q","h":"x","i":1,"zz":1})");
    ASSERT_TRUE(choices);
    // What doesn't fit falls back: "q" is no option of g, so its default "z" is taken though that
    // is no option either; i gets 1, its default "yes" is no bool, and false is left. The two
    // parameters named j share one key, where the later one's default stands, and zz has no
    // parameter and is dropped.
    const json::Value params = resolve_addin_params(manifest->params, *choices->as_object());
    EXPECT_EQ(json::write_compact(params),
              R"({"a":24,"b":3,"c":2.25,"d":5.0,"e":1,"f":-3,"g":"z","h":"x","i":false,"j":false})");
    // The keys stand in alphabetical order at each level of the request. A muted note has a null
    // fret, and the index in "track" counts from zero while the track's name here counts from one.
    EXPECT_EQ(addin_request("x", params, song, 0, 1, 5),
              R"({"addin":"x","api":1,"notes":[)"
              R"({"fret":12,"muted":false,"space":1,"string":0,"technique":"h"},)"
              R"({"fret":null,"muted":true,"space":2,"string":3,"technique":null},)"
              R"({"fret":0,"muted":false,"space":4,"string":2,"technique":"é"}],)"
              R"("params":{"a":24,"b":3,"c":2.25,"d":5.0,"e":1,"f":-3,"g":"z","h":"x","i":false,"j":false},)"
              R"("selection":{"from":1,"to":5},"song":{"tempo":96,"title":"Tëst \"q\""},)"
              R"x("track":{"drums":false,"index":0,"name":"Track 1 - Electric Guitar (clean)","strings":6,)x"
              R"("tuning":[40,45,50,55,59,64]}})");
    // The match ignores case and text in front of it; other failures are passed on behind a fixed
    // opening.
    EXPECT_EQ(run_failure_text("out of fuel"), "The add-in took too long and was stopped.");
    EXPECT_EQ(run_failure_text("Ran out of FUEL"), "The add-in took too long and was stopped.");
    EXPECT_EQ(run_failure_text("unreachable executed"), "The add-in stopped with an error: unreachable executed");
}

TEST(AddinRun, TheSampleTransposesTheSelectionAsOneUndoStep) {
    Rig rig;
    const auto before = rig.fixture.with([](OpenDocument& d) { return d.song(); });
    // Nothing is installed first: the sample can be run in a fresh store.
    auto r = rig.run("transpose-frets", 0, 0, 64, R"({"frets":5,"keepTechniques":false})");
    ASSERT_TRUE(r) << r.error();
    // 3 → 8 (its h dropped), 20 stays, the muted note is passed over, 0 → 5, 7 → 12.
    EXPECT_EQ(r->edits, 4u);
    // 20 + 5 = 25 is past the neck, so that note is counted here and not among the edits. The four
    // edits are three setNote, for 3, 0 and 7, and one setTechnique that takes the h away.
    EXPECT_EQ(r->message, "1 note(s) stayed: they'd go past the neck.");
    EXPECT_EQ(rig.cell(0, 0, 1), core::NoteValue::Fret{8});
    EXPECT_EQ(rig.cell(0, 2, 0), core::NoteValue::Fret{20});
    EXPECT_EQ(rig.cell(0, 3, 0), core::NoteValue::Muted{});
    EXPECT_EQ(rig.cell(0, 4, 5), core::NoteValue::Fret{5});
    EXPECT_EQ(rig.cell(0, 20, 2), core::NoteValue::Fret{12});
    EXPECT_EQ(rig.cell(1, 0, 0), core::NoteValue::Fret{5}) << "another track is not touched";
    // The technique of space 0, string 1, the cell that began with 'h'; zero means that none is
    // set.
    EXPECT_EQ(rig.fixture.with([](OpenDocument& d) { return d.song().tracks[0].notes[core::kTechniqueOffset + 1]; }), 0);
    EXPECT_EQ(rig.undo_steps(), 1u);
    ASSERT_TRUE(undo(rig.fixture.docs));
    // One undo must bring back the whole song, the dropped technique included, not just the last
    // of the four edits.
    EXPECT_EQ(rig.fixture.with([](OpenDocument& d) { return d.song(); }), before);

    // Only the part asked for; techniques kept; a shift past the neck leaves notes where they are.
    auto part = rig.run("transpose-frets", 0, 3, 10, R"({"frets":-1})");
    ASSERT_TRUE(part) << part.error();
    // Spaces 3 to 9 hold the muted note and the open string on space 4. The muted one is passed
    // over, and 0 - 1 lies below the neck, so one note stays and no edit remains.
    EXPECT_EQ(part->edits, 0u);
    EXPECT_EQ(part->message, "1 note(s) stayed: they'd go past the neck.");
    // The undo above emptied the stack, so a step recorded by this run would show as 1.
    EXPECT_EQ(rig.undo_steps(), 0u) << "an answer without edits records no step";
    auto kept = rig.run("transpose-frets", 0, 0, 1, R"({"frets":2})");
    ASSERT_TRUE(kept);
    // The selection 0 to 1 holds the one note at fret 3, and 3 + 2 = 5. keepTechniques was not
    // given, and its default keeps the h.
    EXPECT_EQ(rig.cell(0, 0, 1), core::NoteValue::Fret{5});
    EXPECT_EQ(rig.fixture.with([](OpenDocument& d) { return d.song().tracks[0].notes[core::kTechniqueOffset + 1]; }), 'h');
}

TEST(AddinRun, FiveHundredEditsAreOneStep) {
    Rig rig;
    SongBuilder b;
    b.bars(32, 16).guitar(6);
    // One note on each of the first 500 spaces of 32 * 16 = 512, all at fret 2, so a shift of 3
    // leaves none behind and gives 500 edits.
    for (std::uint32_t space = 0; space < 500; ++space) b.fret(0, space, static_cast<std::uint8_t>(space % 6), 2);
    const core::Song song = b.build();
    // This song takes the place of the one the Rig opened; the single undo step counted below
    // belongs to it.
    rig.fixture.open(song);
    auto r = rig.run("transpose-frets", 0, 0, 512, R"({"frets":3})");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->edits, 500u);
    // The last note, on string 499 % 6 = 1, shows that the edits reached the end of the list: 2 +
    // 3 = 5.
    EXPECT_EQ(rig.cell(0, 499, 499 % 6), core::NoteValue::Fret{5});
    EXPECT_EQ(rig.undo_steps(), 1u);
    ASSERT_TRUE(undo(rig.fixture.docs));
    EXPECT_EQ(rig.fixture.with([](OpenDocument& d) { return d.song(); }), song);
}

TEST(AddinRun, ACancelledRunStopsTheModuleAndChangesNothing) {
    Rig rig;
    const auto before = rig.fixture.with([](OpenDocument& d) { return d.song(); });
    struct Case {
        std::string name;
        std::string wat;
        bool once_answered = false;  // cancelled when the module has answered, before its edits apply
    };
    // Three moments for the cancel: while ortle_run loops, while the start function loops before
    // ortle_run can be called, and after a good answer whose edit must then not be applied.
    const std::vector<Case> cases = {
        {"spinning", locating(0, "(loop br 0)")},
        {"spinning-start", "(module (memory (export \"memory\") 1) (func $s (loop br 0)) (start $s)"
                           " (func (export \"ortle_alloc\") (param i32) (result i32) i32.const 0)"
                           " (func (export \"ortle_run\") (param i32 i32) (result i64) i64.const 0))"},
        {"answering", answering(R"({"edits":[{"op":"setNote","track":0,"space":0,"string":0,"value":{"fret":1}}]})"),
         true},
    };
    for (const Case& c : cases) {
        rig.install(c.name, c.wat);
        // A new source per case, because a stop that has been requested can't be taken back.
        std::stop_source stop;
        // The run on a thread of its own, as on the task pool. A spinning module ends only when
        // cancelled, which comes from this thread whether the module has started yet or not.
        base::Result<AddinRunResult> result = base::fail(std::string("not run"));
        // The thread writes result and this one reads it after the join, so the two need no lock.
        std::thread runner([&] {
            auto parsed = json::parse_text("{}");
            // Called on the runner's thread. In the answering case the stop comes from here, which
            // puts it exactly between the answer and its edits.
            const auto answered = [&] {
                if (c.once_answered) stop.request_stop();
            };
            result = run_addin(rig.env, rig.fixture.docs, AddinRunRequest{c.name, *parsed->as_object(), 0, 0, 64},
                               answered, stop.get_token());
        });
        // Left out for the answering case: a stop from this thread could come before the module
        // has answered, and the later moment would go untested.
        if (!c.once_answered) stop.request_stop();
        runner.join();
        // The asserts come after the join, since leaving the loop with a thread still joinable
        // would end the program.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), kAddinCancelled) << c.name;
    }
    EXPECT_EQ(rig.fixture.with([](OpenDocument& d) { return d.song(); }), before);
    EXPECT_EQ(rig.undo_steps(), 0u);
}

TEST(AddinRun, RefusalsBeforeTheModuleRuns) {
    Rig rig;
    EXPECT_EQ(rig.refusal("nothing"), "No add-in nothing.");
    // Tracks are counted from zero in the request and from one in the sentence, so index 2 is
    // "track 3".
    EXPECT_EQ(rig.refusal("transpose-frets", 2), "No track 3.");
    // 2^64 - 1 plus one is 2^64, which 64 bits can't hold; a plain addition would wrap round and
    // say "No track 0."
    EXPECT_EQ(rig.refusal("transpose-frets", UINT64_MAX), "No track 18446744073709551616.");
    // A selection runs up to "to" without including it, so 4 to 4 is empty. The next one starts at
    // 64, just past the song's last space, 63.
    EXPECT_EQ(rig.refusal("transpose-frets", 0, 4, 4), "Select some of the track first.");
    EXPECT_EQ(rig.refusal("transpose-frets", 0, 64, 80), "Select some of the track first.");
    EXPECT_EQ(rig.refusal("transpose-frets", 0, 0, 0), "Select some of the track first.");
    // A module replaced by one with an import no longer validates: the add-in is gone.
    rig.install("later", answering("{}"));
    testing::write_text_file(*addins_folder(rig.env) / "later" / "addin.wasm", "\0asm\x01\0\0\0");
    EXPECT_EQ(rig.refusal("later"), "No add-in later.");
}

TEST(AddinRun, WhatTheModuleDoesWrong) {
    Rig rig;
    const auto before = rig.fixture.with([](OpenDocument& d) { return d.song(); });
    // Expected holds the start of the error; the loop compares it as a prefix, so a longer message
    // may carry a position or other detail.
    struct Case {
        std::string wat;
        std::string expected;
    };
    // The longest answer that is read. One byte more is refused by its length; a locator of
    // exactly this length is read and fails as JSON instead. Both cases reserve 300 pages,
    // 19,660,800 bytes, so that the answer lies inside the memory.
    const std::uint64_t sixteen_mib = 16'777'216;
    // The other bounds are at the edge of one page, 65,536 bytes: a request put at 65535 has room
    // for a single byte, and an answer of 100 bytes at 65500 would end at 65600. An "error" in the
    // answer wins over the edits beside it, which would otherwise be valid.
    const std::vector<Case> cases = {
        // Every bulk fill costs its length, so a loop of them runs out of fuel quickly.
        {locating(0, "(loop (memory.fill (i32.const 0) (i32.const 1) (i32.const 65536)) (br 0))"),
         "The add-in took too long and was stopped."},
        {locating(0, "unreachable"), "The add-in stopped with an error: unreachable executed"},
        {"(module (func (export \"memory\")) (memory 1) (func (export \"ortle_alloc\") (param i32) (result i32) i32.const 0)"
         " (func (export \"ortle_run\") (param i32 i32) (result i64) i64.const 0))",
         "The add-in has no memory."},
        {"(module (memory (export \"memory\") 1) (func (export \"ortle_alloc\") (param i64) (result i32) i32.const 0)"
         " (func (export \"ortle_run\") (param i32 i32) (result i64) i64.const 0))",
         "the add-in's ortle_alloc is not a function (i32) -> i32"},
        {"(module (memory (export \"memory\") 1) (global (export \"ortle_alloc\") i32 (i32.const 0))"
         " (func (export \"ortle_run\") (param i32 i32) (result i64) i64.const 0))",
         "the add-in's ortle_alloc is not a function (i32) -> i32"},
        {"(module (memory (export \"memory\") 1) (func (export \"ortle_alloc\") (param i32) (result i32) i32.const 0)"
         " (func (export \"ortle_run\") (param i32 i32) (result i32) i32.const 0))",
         "the add-in's ortle_run is not a function (i32, i32) -> i64"},
        {answering("{}", 1, 65535), "The add-in gave a bad buffer."},
        {locating((std::uint64_t{0} << 32) | (sixteen_mib + 1), "", 300), "The add-in's answer is too large."},
        // Read whole (the request lies at its start, zeros after it).
        {locating((std::uint64_t{0} << 32) | sixteen_mib, "", 300), "The add-in's answer isn't JSON: trailing characters"},
        {locating((std::uint64_t{65500} << 32) | 100), "The add-in's answer is outside its memory."},
        {answering(""), "The add-in's answer isn't JSON: EOF while parsing a value at line 1 column 0"},
        {answering("{\"edits\":[] } x"), "The add-in's answer isn't JSON: trailing characters at line 1 column 15"},
        {answering(R"({"error":"no strings","edits":[{"op":"setNote","track":0,"space":0,"string":0,"value":{"fret":1}}]})"),
         "The add-in reported: no strings"},
        {answering(R"({"edits":[)" + [] {
             // k runs up to 100,000 inclusive, so the list holds 100,001 edits. The answer is
             // about 300 KB long and starts at 1024, so the request is put at 900,000, beyond its
             // end and inside the 16 pages.
             std::string many;
             for (int k = 0; k <= 100'000; ++k) many += k ? ",{}" : "{}";
             return many;
         }() + "]}", 16, 900'000),
         "The add-in returned too many edits."},
        {answering(R"({"edits":[{"op":"setNote","track":0,"space":0,"string":0}]})"),
         "The add-in's edits don't fit the edit format: missing field `value`"},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // An id of its own for each case, so that a failed install can't leave the case before it
        // to be run instead.
        const std::string id = "case" + std::to_string(k);
        rig.install(id, cases[k].wat);
        const std::string got = rig.refusal(id);
        EXPECT_TRUE(got.starts_with(cases[k].expected)) << cases[k].wat.substr(0, 200) << "\n got: " << got;
    }
    EXPECT_EQ(rig.fixture.with([](OpenDocument& d) { return d.song(); }), before);
    EXPECT_EQ(rig.undo_steps(), 0u);

    // A memory that grows to the cap sees -1 and goes on; an array answer changes nothing.
    rig.install("grow", locating((std::uint64_t{1024} << 32) | 2,
                                 "(block (loop (br_if 1 (i32.eq (memory.grow (i32.const 1)) (i32.const -1))) (br 0)))"
                                 " (i32.store16 (i32.const 1024) (i32.const 0x5d5b))"));
    // The module stored 0x5d5b, which memory holds low byte first as 5b 5d: the two bytes at 1024,
    // where the locator points, read "[]".
    auto grown = rig.run("grow");
    ASSERT_TRUE(grown) << grown.error();
    EXPECT_EQ(grown->edits, 0u);
    // Counted before the run, because opening the song and earlier runs may have sent events of
    // their own.
    const std::size_t events = rig.fixture.emitter.events().size();
    rig.install("plain", answering(R"({"message":"hello","edits":"none"})"));
    // "edits" is a string here, not a list; it counts as no edits and the message still comes
    // through.
    auto plain = rig.run("plain");
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->message, "hello");
    EXPECT_EQ(rig.fixture.emitter.events().size(), events) << "no document-changed without a change";
}

TEST(AddinRun, EditsOutsideTheRunAreRefused) {
    Rig rig;
    // The runs below cover spaces 4 to 15 of track 0. Of the clears, one begins at 3, a space
    // early, and one ends at 17, a space late; the one with [0,0] keeps within the spaces and
    // differs from an allowed clear only in naming the track twice.
    const std::vector<std::string> refused = {
        R"({"op":"setNote","track":0,"space":16,"string":0,"value":{"fret":1}})",  // the selection's "to"
        R"({"op":"setNote","track":0,"space":3,"string":6,"value":{"fret":1}})",   // the string count
        R"({"op":"setNote","track":0.0,"space":3,"string":0,"value":{"fret":1}})",
        R"({"op":"setNote","track":1,"space":3,"string":0,"value":{"fret":1}})",
        R"({"op":"setNote","track":0,"space":1,"string":-1,"value":{"fret":1}})",
        R"({"op":"setNote","track":0,"space":1e0,"string":0,"value":{"fret":1}})",
        R"({"op":"setTechnique","track":0,"space":2,"technique":null})",
        R"({"op":"clear","tracks":[0,0],"from":4,"to":8})",
        R"({"op":"clear","tracks":[0],"from":3,"to":8})",
        R"({"op":"clear","tracks":[0],"from":4,"to":17})",
        R"({"op":"addTrack","kind":"guitar"})",
        R"([1,2])",
    };
    for (std::size_t k = 0; k < refused.size(); ++k) {
        const std::string id = "scope" + std::to_string(k);
        // An allowed clear goes ahead of the refused edit, so the check has to look past the first
        // edit, and the sentence has to name the one at fault.
        rig.install(id, answering(R"({"edits":[{"op":"clear","tracks":[0],"from":4,"to":5},)" + refused[k] + "]}"));
        const auto normal = json::parse_text(refused[k]);
        ASSERT_TRUE(normal);
        // The sentence quotes the edit as written anew from parsed JSON, its keys in alphabetical
        // order, so the expected text is made by the same round trip.
        EXPECT_EQ(rig.refusal(id, 0, 4, 16), "The add-in tried an edit it isn't allowed: " + json::write_compact(*normal))
            << refused[k];
    }
    // Without the permission even an edit in scope is refused; with it, the same answer applies.
    const std::string in_scope = R"({"edits":[{"op":"setNote","track":0,"space":5,"string":0,"value":{"fret":9}}]})";
    // The last argument leaves "editNotes" out of the manifest; the answer is the same as the
    // allowed one's below.
    rig.install("bare", answering(in_scope), false);
    EXPECT_EQ(rig.refusal("bare", 0, 4, 16),
              R"(The add-in tried an edit it isn't allowed: {"op":"setNote","space":5,"string":0,"track":0,"value":{"fret":9}})");
    rig.install("allowed", answering(in_scope));
    auto applied = rig.run("allowed", 0, 4, 16);
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(applied->edits, 1u);
    EXPECT_EQ(rig.cell(0, 5, 0), core::NoteValue::Fret{9});
}

TEST(AddinRun, TheTracksMustStillBeTheOnesItRanOn) {
    Rig rig;
    const std::string answer = R"({"edits":[{"op":"setNote","track":0,"space":5,"string":0,"value":{"fret":9}}]})";
    rig.install("late", answering(answer));
    // The user deletes the first track while the add-in runs: its edit would land on the bass.
    auto delete_first = json::parse_text(R"([{"op":"deleteTrack","track":0}])");
    // The deletion is prepared before the run, so the hook has nothing to do but apply it.
    auto ops = core::editjson::read_edit_json_list(*delete_first);
    ASSERT_TRUE(ops) << ops.error();
    auto r = rig.run("late", 0, 0, 64, "{}", [&] { ASSERT_TRUE(apply_edit_json(rig.fixture.docs, *ops)); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kAddinTracksChanged);
    // Track 0 is the former bass by now; its string 0 on space 5 must still be empty.
    EXPECT_EQ(rig.cell(0, 5, 0), core::NoteValue{}) << "nothing applied";
    // An edit elsewhere meanwhile does not stop it.
    Rig other;
    other.install("late", answering(answer));
    // The user's edit and the add-in's fall on the same track but different spaces. The set of
    // tracks stays the same, so both must be in the song afterwards.
    auto ok = other.run("late", 0, 0, 64, "{}", [&] { ASSERT_TRUE(other.fixture.edit({testing::fret_edit(40, 3)})); });
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(other.cell(0, 5, 0), core::NoteValue::Fret{9});
    EXPECT_EQ(other.cell(0, 40, 0), core::NoteValue::Fret{3});
}

}  // namespace
}  // namespace ortle::desktop::addin_runner_test
