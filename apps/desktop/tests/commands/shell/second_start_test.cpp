/*
 * Starts a second instance on paper and checks what the running program does about it, then checks
 * what the program answers about its own start arguments. A second start's arguments enter through
 * on_second_instance, which expects the program path first, or through handle_second_instance,
 * which takes the list without it. Results are read back from the recorded events and window
 * calls. The import functions are passed in through DocumentImports, so a test decides whether a
 * preset or package import succeeds without needing such a file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "program/program.hpp"
#include "commands/shell/second_start.hpp"
#include "dispatch/call.hpp"
#include "dispatch/task_pool.hpp"
#include "recording_emitter.hpp"
#include "recording_windows.hpp"
#include "temp_folder.hpp"

namespace second_start_test {

using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;
namespace fs = std::filesystem;

namespace {

// The running program as a second start finds it: a HOME with a Documents folder (no
// xdg-user-dir on PATH), a recording emitter and recorded windows.
struct Running {
    // Members are built in this order, and app depends on the three before it: its environment
    // names temp's path, and it is handed events and a pointer to windows. Moving app up would let
    // it use members that do not exist yet.
    ortle::base::testing::TempFolder temp{"second-start"};
    dt::RecordingEmitter events;
    dt::RecordingWindows windows;
    App app;

    explicit Running(bool with_home = true, std::vector<std::string> own_args = {"/usr/bin/ortle-desktop"})
        : app(events, AppPlatform{std::move(own_args), environment(with_home), &windows}) {}

    // Runs while app is being initialized, so it may read only members declared before app.
    Environment environment(bool with_home) const {
        if (!with_home) return Environment::of({{"PATH", temp.path.string()}});
        return Environment::of({{"HOME", temp.path.string()}, {"PATH", temp.path.string()}});
    }
};

}  // namespace

TEST(SecondStart, TheProgramPathIsDroppedAndARelativeDocumentResolvesAgainstTheSecondStartsFolder) {
    Running r;
    // One list, several rules: the first entry is dropped, the option is passed over, and
    // "./songs/Riff.KVE" loses its "./" and is joined to the folder. The upper-case extension is
    // recognised and kept as written. other.kve gives no event, since one start opens one
    // document.
    on_second_instance(r.app, {"/usr/bin/ortle-desktop", "--flag", "./songs/Riff.KVE", "other.kve"}, "/home/ana/work",
                       DocumentImports{});
    // Payloads are recorded as JSON text, hence the quotes inside the string.
    EXPECT_EQ(r.events.events(),
              (std::vector<dt::RecordedEvent>{{"open-file", "\"/home/ana/work/songs/Riff.KVE\""}}));
    EXPECT_EQ(r.windows.calls(), std::vector<std::string>{"present main"});
}

TEST(SecondStart, ArgumentsAreResolvedOnlyWhenTheyAreRelativeFilesOfTheProgramsKinds) {
    struct Case {
        std::string argument, folder, expected;
    };
    // A trailing slash on the folder is not doubled and repeated leading "./" parts go, but ".."
    // is kept as written. Absolute paths, options and kinds the program does not open come back
    // unchanged, and so does a relative file when the folder is empty or itself relative, since
    // joining could not make it absolute.
    const Case cases[] = {
        {"a.kve", "/w", "/w/a.kve"},
        {"a.kve", "/w/", "/w/a.kve"},
        {"././a.tnv", "/w", "/w/a.tnv"},
        {"../up/p.tnvpkg", "/w/x", "/w/x/../up/p.tnvpkg"},
        {"/abs/a.kve", "/w", "/abs/a.kve"},
        {"notes.pdf", "/w", "notes.pdf"},
        {"tabs/riff.gp5", "/w", "/w/tabs/riff.gp5"},
        {"score.musicxml", "/w", "/w/score.musicxml"},
        {"--open", "/w", "--open"},
        {"a.kve", "", "a.kve"},
        {"a.kve", "relative", "a.kve"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_against(c.argument, c.folder), c.expected) << c.argument;
}

TEST(SecondStart, PresetThenDocumentThenTheWindowInThatOrder) {
    Running r;
    std::vector<std::string> imported;
    DocumentImports imports;
    imports.import_preset = [&](App&, const std::string& path) -> ortle::base::Result<ImportedPreset> {
        imported.push_back(path);
        return ImportedPreset{"chain", "Lead", "", {}};
    };
    // The song comes first in the list, yet the preset's event must come first. Only the first
    // preset is imported: q.tnvpreset never reaches the import function.
    handle_second_instance(r.app, {"s.kve", "p.tnvpreset", "q.tnvpreset"}, "/w", imports);
    EXPECT_EQ(imported, std::vector<std::string>{"/w/p.tnvpreset"});
    EXPECT_EQ(r.events.events(),
              (std::vector<dt::RecordedEvent>{{"preset-imported", "{\"kind\":\"chain\",\"name\":\"Lead\",\"of\":\"\",\"missing\":[]}"},
                                              {"open-file", "\"/w/s.kve\""}}));
    EXPECT_EQ(r.windows.calls(), std::vector<std::string>{"present main"});
}

TEST(SecondStart, FailuresBecomeErrorEvents) {
    Running r;
    DocumentImports imports;
    imports.import_preset = [](App&, const std::string&) -> ortle::base::Result<ImportedPreset> {
        return ortle::base::fail("The preset file is damaged.");
    };
    imports.unpack_package = [](const std::string&, const fs::path&) -> ortle::base::Result<std::string> {
        return ortle::base::fail("Not a Tunvale package (no meta.json).");
    };
    // The two failures are independent: a damaged preset does not keep the package from being
    // tried, and each is reported under an event name of its own.
    handle_second_instance(r.app, {"/p.tnvpreset", "/a.tnvpkg"}, "/w", imports);
    EXPECT_EQ(r.events.events(),
              (std::vector<dt::RecordedEvent>{{"preset-import-error", "\"The preset file is damaged.\""},
                                              {"open-file-error", "\"Not a Tunvale package (no meta.json).\""}}));
}

TEST(SecondStart, WithoutADocumentsFolderEvenASongIsAnUnknownPath) {
    // With no HOME there is no Documents folder, so even an absolute path to a song is refused.
    // The window still comes to the front, so the refusal does not end the handling early.
    Running r(false);
    handle_second_instance(r.app, {"/s.kve"}, "/w", DocumentImports{});
    EXPECT_EQ(r.events.events(), (std::vector<dt::RecordedEvent>{{"open-file-error", "\"unknown path\""}}));
    EXPECT_EQ(r.windows.calls(), std::vector<std::string>{"present main"});
}

TEST(SecondStart, NoArgumentsOnlyBringsMainToTheFront) {
    Running r;
    on_second_instance(r.app, {"/usr/bin/ortle-desktop"}, "/w", DocumentImports{});
    EXPECT_TRUE(r.events.events().empty());
    EXPECT_EQ(r.windows.calls(), std::vector<std::string>{"present main"});
}

TEST(SecondStart, ArgumentsThatAreNotUtf8AreReadWithReplacementCharacters) {
    Running r;
    // The byte E9 announces a three-byte UTF-8 sequence, but a full stop follows, so it becomes
    // one U+FFFD, the bytes EF BF BD. The extension survives, and the name still counts as a
    // document and is resolved against /w.
    on_second_instance(r.app, {"/usr/bin/ortle-desktop", "caf\xE9.kve"}, "/w", DocumentImports{});
    EXPECT_EQ(r.events.events(), (std::vector<dt::RecordedEvent>{{"open-file", "\"/w/caf\xEF\xBF\xBD.kve\""}}));
}

TEST(StartupPath, AnswersTheFirstDocumentOfTheStartArgumentsThenTheOpenedFiles) {
    ortle::base::testing::TempFolder temp("startup-path");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> opened;
        bool home;
        Outcome expected;
    };
    // Relative paths are answered as given here, not joined to a folder as for a second start.
    // Having no document is a success that answers null, while a refused path or a package that
    // cannot be unpacked is a failed call.
    const Case cases[] = {
        {{"/bin/ortle-desktop", "Song.KVE"}, {}, true, {true, "\"Song.KVE\""}},
        // A file of an import format is answered for the front end to import.
        {{"/bin/ortle-desktop", "--automation", "/in/Riff.gp5"}, {}, true, {true, "\"/in/Riff.gp5\""}},
        {{"/bin/ortle-desktop"}, {"later.tnv"}, true, {true, "\"later.tnv\""}},
        // A package is unpacked: this one does not exist.
        {{"/bin/ortle-desktop", "a.tnvpkg"}, {}, true, {false, "\"No such file or directory (os error 2)\""}},
        {{"/bin/ortle-desktop"}, {}, true, {true, "null"}},
        {{"/bin/ortle-desktop", "Song.kve"}, {}, false, {false, "\"unknown path\""}},
    };
    for (const auto& c : cases) {
        dt::RecordingEmitter events;
        TaskPool pool(1, 1, "test");
        auto env = c.home ? Environment::of({{"HOME", temp.path.string()}, {"PATH", temp.path.string()}})
                          : Environment::of({{"PATH", temp.path.string()}});
        Program program(events, pool, AppPlatform{c.args, env, nullptr});
        // Opened files are state held by the program, so they can be added only once it is built,
        // and must be added before the call that reads them.
        for (const auto& p : c.opened) program.app().states().find<OpenedFiles>()->add(p);
        EXPECT_EQ(call_and_wait(program.dispatcher(), "startup_path", ortle::json::Value(ortle::json::Object{})), c.expected);
        // Stops the pool while program is still alive: locals are destroyed in reverse order, so
        // program goes before the pool its dispatcher uses.
        pool.shut_down();
    }
}

TEST(StartupPreset, ImportsTheFirstPresetOfTheStartArgumentsOrAnswersNothing) {
    std::vector<std::string> imported;
    DocumentImports imports;
    imports.import_preset = [&](App&, const std::string& path) -> ortle::base::Result<ImportedPreset> {
        // Recorded before the outcome is decided, so the list shows attempts, including the one
        // that fails.
        imported.push_back(path);
        if (path == "bad.tnvpreset") return ortle::base::fail("This preset file is damaged.");
        return ImportedPreset{"chain", "Warm", "", {}};
    };
    struct Case {
        std::vector<std::string> args;
        bool importer;
        bool ok;
        std::string answer;  // the summary's JSON text, "" for none, or the sentence
        std::vector<std::string> imported;
    };
    const Case cases[] = {
        {{"/bin/ortle-desktop", "song.kve", "a.TNVPRESET", "b.tnvpreset"}, true, true,
         R"({"kind":"chain","name":"Warm","of":"","missing":[]})", {"a.TNVPRESET"}},
        {{"/bin/ortle-desktop", "song.kve"}, true, true, "", {}},
        {{"/bin/ortle-desktop", "bad.tnvpreset"}, true, false, "This preset file is damaged.", {"bad.tnvpreset"}},
        // Without a preset import, preset files are passed over.
        {{"/bin/ortle-desktop", "a.tnvpreset"}, false, true, "", {}},
    };
    for (const auto& c : cases) {
        // The list is shared by all rows through the lambda's reference, so it must be emptied
        // before each.
        imported.clear();
        Running r(true, c.args);
        const auto result = startup_preset_body(r.app, c.importer ? imports : DocumentImports{});
        ASSERT_EQ(result.has_value(), c.ok) << c.args.back();
        // There are two layers to unwrap: the result says whether the import worked, the optional
        // inside says whether there was a preset at all. The assertion above keeps a failed result
        // from being unwrapped here.
        if (c.ok) EXPECT_EQ(result->has_value() ? ortle::json::write_compact(**result) : "", c.answer);
        else EXPECT_EQ(result.error(), c.answer);
        EXPECT_EQ(imported, c.imported);
    }
}

}  // namespace second_start_test
