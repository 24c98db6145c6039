// The theme and workspace commands through the dispatcher, over an application data folder in a
// temporary HOME: the store's ids, listing, lookups, the chosen theme, saving, copies, import,
// export and deletion with their sentences; the workspace files' limits and format check; and
// that every file is replaced through a temporary name, never written in place.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/folders.hpp"
#include "commands/themes/theme_commands.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/io.hpp"
#include "recording_emitter.hpp"
#include "scratch_platform.hpp"
#include "temp_folder.hpp"
#include "themes/builtin_themes.hpp"
#include "themes/theme_store.hpp"
#include "workspaces/workspace_files.hpp"

namespace ortle::desktop::theme_commands_test {
namespace {

namespace fs = std::filesystem;

// The text as a quoted, escaped JSON string, for building arguments and for comparing with replies
// that are JSON strings.
std::string js(std::string_view text) { return json::write_compact(std::string(text)); }

// The text with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // A missing `from` fails the test, since the caller would otherwise go on with unchanged text
    // and check nothing.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A missing file reads as empty text.
std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the parent folders and writes in place, as an edit by hand would. It plays no part in the
// commands' own way of replacing files.
void write_text(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The file names in a folder.
std::set<std::string> names_in(const fs::path& folder) {
    // A set, because the order in which a folder is listed is not specified.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Runs the theme and workspace commands through a real dispatcher and pool over a temporary data
// folder. The themes folder is not created here; several tests rely on its absence to show that a
// call wrote nothing.
struct ThemeRig {
    ThemeRig() : app(events, testing::scratch_platform(temp.path)) { register_theme_commands(commands); }
    // Stops the workers first. Members are destroyed in reverse order, so dispatcher, commands and
    // app would otherwise be gone before the pool that runs the commands.
    ~ThemeRig() { pool.shut_down(); }

    // args must be valid JSON, as the parsed value is unwrapped right after the check.
    Outcome call(std::string_view name, std::string_view args = "{}") {
        auto payload = json::parse_text(args);
        EXPECT_TRUE(payload) << args;
        return call_and_wait(dispatcher, name, std::move(*payload));
    }
    // The reply of a call that must succeed, read as a T.
    template <class T>
    T ok(std::string_view name, std::string_view args = "{}") {
        // Failures are recorded without stopping the test, and a default T is returned so that the
        // caller can carry on.
        const Outcome o = call(name, args);
        EXPECT_TRUE(o.ok) << name << " " << args << ": " << o.json;
        auto read = json::read_text<T>(o.json);
        EXPECT_TRUE(read) << o.json;
        return read ? std::move(*read) : T{};
    }
    // The sentence of a call that must fail.
    std::string refusal(std::string_view name, std::string_view args) {
        // An error is a JSON string. If the reply is something else, its raw text is returned, so
        // the caller's comparison shows what came back.
        const Outcome o = call(name, args);
        EXPECT_FALSE(o.ok) << name << " " << args << ": " << o.json;
        auto read = json::read_text<std::string>(o.json);
        return read ? *read : o.json;
    }
    std::string save(const Theme& theme) { return "{\"theme\":" + theme_to_compact_json(theme) + "}"; }

    // Declaration order matters: themes and app use temp's path, app uses events, commands uses
    // app, and dispatcher uses commands and pool.
    base::testing::TempFolder temp{"themes"};
    fs::path themes = temp.path / "data" / "com.nadrel.tunvale" / "themes";
    testing::RecordingEmitter events;
    TaskPool pool{2, 1, "test"};
    App app;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};
};

// A user theme that passes the check without a warning.
Theme user_theme(const std::string& id, const std::string& name) {
    // Entry 5 is Studio Dark. Its colours are complete, so a theme made from it needs nothing
    // filled in; the author is changed so that it can be told from the built-in one.
    Theme t = builtin_themes()[5];
    t.id = id;
    t.name = name;
    t.author = "Someone";
    return t;
}

TEST(ThemeSlug, Ids) {
    const std::string letters60(60, 'a');
    // ASCII letters are lowered, each run of other characters becomes one hyphen, hyphens at the
    // ends go, and the result is cut to 48 characters; if nothing is left it is "theme". Bytes
    // outside ASCII count as separators, so the accented "Ünïcode" starts at its n. That literal
    // is split in two because the "c" after \xAF would be read as another hex digit.
    const std::pair<std::string, std::string> cases[] = {
        {"Studio Dark", "studio-dark"},
        {"STUDIO-DARK", "studio-dark"},
        {"My Theme!", "my-theme"},
        {"\xC3\x9Cn\xC3\xAF" "code Theme", "n-code-theme"},
        {"---", "theme"},
        {"", "theme"},
        {"  a -- b__c  ", "a-b-c"},
        {letters60, std::string(48, 'a')},
        // The cut leaves no hyphen at the end.
        {std::string(47, 'b') + " tail", std::string(47, 'b')},
        {std::string(48, 'c') + "-d", std::string(48, 'c')},
    };
    for (const auto& [text, slug] : cases) EXPECT_EQ(theme_slug(text), slug) << text;
}

TEST(ThemeStore, WithoutAThemesFolder) {
    ThemeRig rig;
    // The built-in themes come first and in a fixed order. Other tests rely on there being ten,
    // and on the positions 5 and 8 used below.
    const auto list = rig.ok<std::vector<ThemeListEntry>>("themes_list");
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0], (ThemeListEntry{"blackface-65", "Blackface '65", true, true, true}));
    EXPECT_EQ(list[5], (ThemeListEntry{"studio-dark", "Studio Dark", true, true, false}));
    EXPECT_EQ(list[9], (ThemeListEntry{"midnight", "Midnight", true, true, false}));
    EXPECT_EQ(rig.ok<Theme>("theme_current"), builtin_themes()[5]);
    EXPECT_EQ(rig.ok<Theme>("theme_get", R"({"id":"high-contrast"})"), builtin_themes()[8]);
    EXPECT_EQ(rig.refusal("theme_delete", R"({"id":"mine"})"), "No theme mine.");
    // Lookups compare the id exactly: a name is not turned into a slug and a leading space is not
    // trimmed, which is why the next sentence has two spaces.
    EXPECT_EQ(rig.refusal("theme_get", R"({"id":"Studio Dark"})"), "No theme Studio Dark.");  // no slug, no case
    EXPECT_EQ(rig.refusal("theme_get", R"({"id":" midnight"})"), "No theme  midnight.");
    EXPECT_EQ(rig.refusal("theme_set_current", R"({"id":"mine"})"), "No theme mine.");
    EXPECT_EQ(rig.refusal("theme_export", R"({"id":"mine","path":"/tmp/x.json"})"), "No theme mine.");
    EXPECT_EQ(rig.refusal("theme_duplicate", R"({"id":"mine","name":"Copy"})"), "No theme mine.");
    EXPECT_EQ(rig.refusal("theme_delete", R"({"id":"studio-light"})"), "Built-in themes can't be deleted.");
    EXPECT_FALSE(fs::exists(rig.themes));  // reading makes no folder

    const Outcome tokens = rig.call("theme_tokens");
    ASSERT_TRUE(tokens.ok);
    // Checks the order of the tokens at both ends of the reply; the count of 25 below covers the
    // middle.
    EXPECT_TRUE(tokens.json.starts_with(R"([["editor","tab area background"],["panel","panels and toolbars"],)"));
    EXPECT_TRUE(tokens.json.ends_with(R"(["hardware","nameplate and metal trim"],["pilot","pilot-light jewel"]])"));
    EXPECT_EQ(rig.ok<std::vector<std::vector<std::string>>>("theme_tokens").size(), 25u);
}

TEST(ThemeStore, SavingNamesTheFileByTheSlug) {
    struct Case {
        std::string id, name, file;
    };
    // The id's slug names the file, and a blank id falls back to the name. A slug that belongs to
    // a built-in theme gets "-custom", so "Studio Dark" becomes studio-dark-custom. The last row
    // shows the cut from 60 to 48 characters.
    const Case cases[] = {
        {"Studio Dark", "Mine", "studio-dark-custom"},
        {"STUDIO-DARK", "Mine", "studio-dark-custom"},
        {"midnight", "Mine", "midnight-custom"},
        {"  ", "My Theme!", "my-theme"},
        {"", "\xC3\x9Cn\xC3\xAF" "code Theme", "n-code-theme"},
        {"sunset", "Sunset", "sunset"},
        {std::string(60, 'z'), "Long", std::string(48, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A rig for each row, so that the folder must hold exactly the one file.
        ThemeRig rig;
        const auto stored = rig.ok<ThemeWithWarnings>("theme_save", rig.save(user_theme(c.id, c.name)));
        EXPECT_EQ(stored.theme.id, c.file);
        EXPECT_EQ(stored.warnings, std::vector<std::string>{});
        EXPECT_EQ(names_in(rig.themes), std::set<std::string>{c.file + ".json"});
        // The file is the pretty form of the theme that was returned, so the caller knows what was
        // stored, including the id it was given.
        EXPECT_EQ(text_of(rig.themes / (c.file + ".json")), theme_to_pretty_json(stored.theme));
        EXPECT_EQ(rig.ok<Theme>("theme_get", "{\"id\":" + js(c.file) + "}"), stored.theme);
        // Saving never changes the chosen theme.
        EXPECT_FALSE(fs::exists(rig.themes / "current.txt"));
    }
    ThemeRig rig;
    // With id and name both blank there is nothing to make a slug from, so the save is refused and
    // the fallback "theme" is not used.
    EXPECT_EQ(rig.refusal("theme_save", rig.save(user_theme(" ", "\t"))), "The theme needs a name.");
    Theme bad = user_theme("x", "X");
    // A colour that is present but malformed is refused, unlike a missing one, which is filled in
    // with a warning.
    bad.colors["ink"] = "black";
    EXPECT_EQ(rig.refusal("theme_save", rig.save(bad)), "\"ink\" isn't a colour: black (use #rrggbb).");
    // An angle the file form cannot hold is refused, not stored as a file no reader takes back.
    const std::string huge = replaced(rig.save(user_theme("huge", "Huge")), R"("texture":"none")",
                                      R"("texture":"none","gradients":{"header":{"angle":1e39,"stops":[["#000",0],["#fff",1]]}})");
    // 1e39 is readable JSON and fits a double, but lies above the largest 32-bit float, about
    // 3.4e38. The range check has to refuse it, as the parser does not.
    EXPECT_EQ(rig.refusal("theme_save", huge), "Gradient \"header\": the angle is out of range.");
    // None of the refusals so far has created the folder, so checking comes before any writing.
    EXPECT_FALSE(fs::exists(rig.themes));
    // A value of the wrong type is turned away while the arguments are read, with a sentence that
    // names the argument and the command.
    EXPECT_EQ(rig.refusal("theme_save", R"({"theme":5})"),
              "invalid args `theme` for command `theme_save`: invalid type: integer `5`, expected struct Theme");
}

TEST(ThemeStore, SavingAgainReplacesTheFileAndReturnsTheNormalisedTheme) {
    ThemeRig rig;
    Theme theme = user_theme("Studio Dark", "Mine");
    // Three things to normalise: a higher format number is accepted and stored as 1, the missing
    // "pilot" is filled from Studio Dark with a warning, and "shadow", which is no known token, is
    // dropped without one.
    theme.format = "ortle-theme/3";
    theme.colors.erase("pilot");
    theme.colors["shadow"] = "#000";
    const auto first = rig.ok<ThemeWithWarnings>("theme_save", rig.save(theme));
    EXPECT_EQ(first.warnings, std::vector<std::string>{"\"pilot\" wasn't set; using Studio Dark's."});
    EXPECT_EQ(first.theme.format, "ortle-theme/1");
    EXPECT_EQ(first.theme.colors.at("pilot"), "#72c7cd");
    EXPECT_FALSE(first.theme.colors.contains("shadow"));
    theme.name = "Mine again";
    // The theme sent still has the id "Studio Dark", so it leads to the same slug and the same
    // file. Saving overwrites, where duplicating would pick a new number.
    const auto second = rig.ok<ThemeWithWarnings>("theme_save", rig.save(theme));
    EXPECT_EQ(second.theme.id, "studio-dark-custom");
    EXPECT_EQ(names_in(rig.themes), std::set<std::string>{"studio-dark-custom.json"});
    EXPECT_EQ(rig.ok<Theme>("theme_get", R"({"id":"studio-dark-custom"})").name, "Mine again");
}

TEST(ThemeStore, ListingReadsTheFolderAnew) {
    ThemeRig rig;
    const auto put = [&](const std::string& file, const Theme& t) { write_text(rig.themes / file, theme_to_pretty_json(t)); };
    put("beta.json", user_theme("beta", "beta"));
    // These two names differ only in case, so sorting treats them as equal and their order has to
    // come from the folder.
    put("a1.json", user_theme("a1", "Alpha"));
    put("a2.json", user_theme("a2", "alpha"));
    // The extension must be exactly ".json" in lower case. The next file, with the ending of a
    // temporary name, is passed over as well.
    put("Theme.JSON", user_theme("upper", "Upper"));
    put("notes.json.saving", user_theme("saving", "Saving"));
    Theme bad = user_theme("bad", "Bad");
    bad.colors["ink"] = "ink";
    put("bad.json", bad);
    // Only four colours, yet the theme is listed: a gap does not disqualify a file, while the
    // malformed colour in bad.json does.
    Theme partial = user_theme("partial", "Partial");
    partial.colors = {{"editor", "#000000"}, {"ink", "#ffffff"}, {"panel", "#000000"}, {"muted", "#ffffff"}};
    put("partial.json", partial);
    // A user file that carries a built-in id. It still appears in the list, but asking for that id
    // gives the built-in theme.
    put("shadow.json", user_theme("midnight", "Shadow"));
    // Unreadable JSON, a byte-order mark and a folder with a matching name are each skipped
    // without failing the listing.
    write_text(rig.themes / "broken.json", "{");
    write_text(rig.themes / "bom.json", "\xEF\xBB\xBF" + theme_to_pretty_json(user_theme("bom", "Bom")));
    fs::create_directories(rig.themes / "folder.json");

    // Alpha and alpha keep their order in the folder's listing.
    std::vector<std::string> alphas;
    for (const auto& entry : fs::directory_iterator(rig.themes))
        if (entry.path().stem().string().starts_with("a")) alphas.push_back(entry.path().stem().string());
    // The folder's order is read here and not assumed, because it depends on the file system. Only
    // a1 and a2 start with "a"; another such file would break this count.
    ASSERT_EQ(alphas.size(), 2u);

    const auto list = rig.ok<std::vector<ThemeListEntry>>("themes_list");
    std::vector<std::string> users;
    // The user themes follow the ten built-in ones.
    for (std::size_t i = 10; i < list.size(); ++i) {
        EXPECT_FALSE(list[i].built_in);
        users.push_back(list[i].id);
    }
    // Sorted by name without regard to case, not by id: "midnight" comes last because that theme
    // is called Shadow.
    EXPECT_EQ(users, (std::vector<std::string>{alphas[0], alphas[1], "beta", "partial", "midnight"}));
    // Listed as written, without the check's fill-ins; a built-in id finds the built-in theme.
    EXPECT_EQ(rig.ok<Theme>("theme_get", R"({"id":"partial"})"), partial);
    // user_theme writes "Someone" as the author, so "Tunvale" shows that the built-in theme was
    // found.
    EXPECT_EQ(rig.ok<Theme>("theme_get", R"({"id":"midnight"})").author, "Tunvale");
    // A file the listing skips cannot be reached by its id either.
    EXPECT_EQ(rig.refusal("theme_get", R"({"id":"upper"})"), "No theme upper.");
    EXPECT_EQ(rig.refusal("theme_get", R"({"id":"bad"})"), "No theme bad.");
    EXPECT_EQ(rig.refusal("theme_get", R"({"id":"bom"})"), "No theme bom.");
}

TEST(ThemeStore, TheChosenTheme) {
    ThemeRig rig;
    rig.ok<ThemeWithWarnings>("theme_save", rig.save(user_theme("dusk", "Dusk")));
    EXPECT_EQ(rig.ok<Theme>("theme_set_current", R"({"id":"dusk"})").id, "dusk");
    // The file holds the bare id, with no line break.
    EXPECT_EQ(text_of(rig.themes / "current.txt"), "dusk");
    EXPECT_EQ(rig.ok<Theme>("theme_current").id, "dusk");
    // An id no theme has keeps the choice.
    EXPECT_EQ(rig.refusal("theme_set_current", R"({"id":"gone"})"), "No theme gone.");
    EXPECT_EQ(text_of(rig.themes / "current.txt"), "dusk");

    // White space around the id is ignored. A byte-order mark, an unknown id, an empty file and a
    // byte that is not UTF-8 each give studio-dark without an error, so a spoiled file cannot keep
    // the program from having a theme. The last row chooses dusk again, which the deletion below
    // needs.
    const std::pair<std::string, std::string> hand_edited[] = {
        {"  midnight \r\n", "midnight"}, {"\xEF\xBB\xBFmidnight", "studio-dark"}, {"gone", "studio-dark"},
        {"", "studio-dark"}, {"midnight\xff", "studio-dark"}, {"\tdusk\n\n", "dusk"},
    };
    for (const auto& [text, id] : hand_edited) {
        write_text(rig.themes / "current.txt", text);
        EXPECT_EQ(rig.ok<Theme>("theme_current").id, id) << text;
    }
    // Deleting the chosen theme leaves current.txt; the choice falls back to studio-dark.
    EXPECT_EQ(rig.call("theme_delete", R"({"id":"dusk"})"), (Outcome{true, "null"}));
    // The file still names dusk, so the fallback comes from the failed lookup when the theme is
    // read, not from a rewritten choice.
    EXPECT_TRUE(fs::exists(rig.themes / "current.txt"));
    EXPECT_EQ(rig.ok<Theme>("theme_current").id, "studio-dark");
    EXPECT_EQ(rig.refusal("theme_delete", R"({"id":"dusk"})"), "No theme dusk.");
    // Choosing a built-in theme makes the folder.
    ThemeRig fresh;
    EXPECT_EQ(fresh.ok<Theme>("theme_set_current", R"({"id":"tweed-57"})").name, "Tweed '57");
    EXPECT_EQ(text_of(fresh.themes / "current.txt"), "tweed-57");
}

TEST(ThemeStore, DeletingFindsTheFileByTheSlugOfTheId) {
    ThemeRig rig;
    rig.ok<ThemeWithWarnings>("theme_save", rig.save(user_theme("my-theme", "My Theme")));
    // Deletion, unlike theme_get, turns the id into a slug: "My Theme" finds my-theme.json.
    EXPECT_EQ(rig.call("theme_delete", R"({"id":"My Theme"})"), (Outcome{true, "null"}));
    EXPECT_EQ(names_in(rig.themes), std::set<std::string>{});
    // The built-in sentence is given for the exact id only. "Studio Dark" is not an exact id, and
    // its slug names no file in the folder, so the answer is that there is no such theme.
    EXPECT_EQ(rig.refusal("theme_delete", R"({"id":"Studio Dark"})"), "No theme Studio Dark.");
}

TEST(ThemeStore, CopiesGetUniqueIds) {
    ThemeRig rig;
    // The name is trimmed, and its slug is the id of a built-in theme, so the copy takes the
    // number 2. Saving would have used "-custom" here.
    const Theme first = rig.ok<Theme>("theme_duplicate", R"({"id":"studio-dark","name":"  Studio Dark "})");
    EXPECT_EQ(first.id, "studio-dark-2");
    EXPECT_EQ(first.name, "Studio Dark");
    EXPECT_EQ(first.author, "");
    // Apart from id and author, the copy must equal its source; the author is emptied because the
    // copy is no longer that author's work.
    Theme expected = builtin_themes()[5];
    expected.id = "studio-dark-2";
    expected.author = "";
    EXPECT_EQ(first, expected);
    // Both studio-dark and studio-dark-2 are taken by now, so counting goes on to 3.
    EXPECT_EQ(rig.ok<Theme>("theme_duplicate", R"({"id":"studio-dark","name":"Studio Dark"})").id, "studio-dark-3");
    // A copy of a user theme, under a name of its own.
    EXPECT_EQ(rig.ok<Theme>("theme_duplicate", R"({"id":"studio-dark-3","name":"Night Drive"})").id, "night-drive");
    EXPECT_EQ(rig.ok<Theme>("theme_duplicate", R"({"id":"night-drive","name":"Night Drive"})").id, "night-drive-2");
    EXPECT_EQ(rig.refusal("theme_duplicate", R"({"id":"night-drive","name":"  "})"), "The theme needs a name.");
    // A long name's copies keep to 48 characters, with single hyphens.
    const std::string long_name = std::string(47, 'L') + " x";
    const std::string args = "{\"id\":\"midnight\",\"name\":" + js(long_name) + "}";
    // The slug is 47 letters followed by "-x". Cutting it to 48 leaves a hyphen at the end, which
    // is dropped, so 47 letters remain.
    EXPECT_EQ(rig.ok<Theme>("theme_duplicate", args).id, std::string(47, 'l'));
    // The number has to fit within the limit too: 46 letters and "-2" make 48, so the base loses
    // one more letter.
    EXPECT_EQ(rig.ok<Theme>("theme_duplicate", args).id, std::string(46, 'l') + "-2");
    EXPECT_EQ(names_in(rig.themes),
              (std::set<std::string>{"studio-dark-2.json", "studio-dark-3.json", "night-drive.json", "night-drive-2.json",
                                     std::string(47, 'l') + ".json", std::string(46, 'l') + "-2.json"}));
    // Copying shows the theme but does not choose it.
    EXPECT_FALSE(fs::exists(rig.themes / "current.txt"));
}

TEST(ThemeStore, Import) {
    ThemeRig rig;
    // The id in an imported file is not used: the new id comes from the name, so this theme
    // becomes "night" and cannot collide with the built-in studio-light.
    Theme night = user_theme("studio-light", "Night");
    night.colors.erase("knob");
    const std::string file = (rig.temp.path / "Night.json").string();
    write_text(file, theme_to_pretty_json(night));
    const std::string args = "{\"path\":" + js(file) + "}";
    const auto first = rig.ok<ThemeWithWarnings>("theme_import", args);
    EXPECT_EQ(first.theme.id, "night");
    EXPECT_EQ(first.warnings, std::vector<std::string>{"\"knob\" wasn't set; using Studio Dark's."});
    EXPECT_TRUE(fs::exists(rig.themes / "night.json"));
    // Again: a new id; with a byte-order mark: read all the same.
    write_text(file, "\xEF\xBB\xBF" + theme_to_pretty_json(night));
    EXPECT_EQ(rig.ok<ThemeWithWarnings>("theme_import", args).theme.id, "night-2");
    // An import keeps the author, where a duplicate clears it.
    EXPECT_EQ(rig.ok<Theme>("theme_get", R"({"id":"night-2"})").author, "Someone");

    write_text(file, "not json");
    // The parser takes the "n" as the start of null and stops at the "o", column 2.
    EXPECT_EQ(rig.refusal("theme_import", args), "Not a Tunvale theme: expected ident at line 1 column 2");
    write_text(file, R"({"format":"ortle-theme/1"})");
    // Column 26 is the closing brace, where the object ends without the required field.
    EXPECT_EQ(rig.refusal("theme_import", args), "Not a Tunvale theme: missing field `id` at line 1 column 26");
    Theme foreign = night;
    // The name before the slash must match. A different number after it is accepted, as saving
    // "ortle-theme/3" showed.
    foreign.format = "other/1";
    write_text(file, theme_to_pretty_json(foreign));
    EXPECT_EQ(rig.refusal("theme_import", args), "Not a Tunvale theme.");
    const std::string missing = (rig.temp.path / "none.json").string();
    EXPECT_EQ(rig.refusal("theme_import", "{\"path\":" + js(missing) + "}"),
              "Could not read " + missing + ": No such file or directory (os error 2)");
    // A theme is a few kilobytes: a file past the bound is not read whole.
    write_text(file, theme_to_pretty_json(night) + std::string(kMaxThemeFileBytes, ' '));
    // Trailing spaces would leave the JSON readable, so only the size can be the reason for this
    // refusal.
    EXPECT_EQ(rig.refusal("theme_import", args), "Could not read " + file + ": File too large (os error 27)");
    // None of the refused imports left a file behind.
    EXPECT_EQ(names_in(rig.themes), (std::set<std::string>{"night.json", "night-2.json"}));
}

TEST(ThemeStore, Export) {
    ThemeRig rig;
    const fs::path out = rig.temp.path / "out" / "Studio Dark.json";
    const std::string args = "{\"id\":\"studio-dark\",\"path\":" + js(out.string()) + "}";
    // An export does not create missing folders; it reports them with the system's message.
    EXPECT_EQ(rig.refusal("theme_export", args),
              "Could not write " + out.string() + ": No such file or directory (os error 2)");
    fs::create_directories(out.parent_path());
    write_text(out, "an older file");
    EXPECT_EQ(rig.call("theme_export", args), (Outcome{true, "null"}));
    const std::string text = text_of(out);
    EXPECT_EQ(text, theme_to_pretty_json(builtin_themes()[5]));
    EXPECT_NE(text.find("\"format\": \"ortle-theme/1\""), std::string::npos);
    EXPECT_NE(text.find("\"author\": \"Tunvale\""), std::string::npos);
    // The older file was replaced and no temporary file remains beside it.
    EXPECT_EQ(names_in(out.parent_path()), std::set<std::string>{"Studio Dark.json"});
    // A user theme exports as stored, and imports back as a copy.
    rig.ok<ThemeWithWarnings>("theme_save", rig.save(user_theme("dusk", "Dusk")));
    EXPECT_TRUE(rig.call("theme_export", "{\"id\":\"dusk\",\"path\":" + js(out.string()) + "}").ok);
    EXPECT_EQ(text_of(out), text_of(rig.themes / "dusk.json"));
    // dusk is still in the store, so the imported copy is numbered.
    EXPECT_EQ(rig.ok<ThemeWithWarnings>("theme_import", "{\"path\":" + js(out.string()) + "}").theme.id, "dusk-2");
}

// A file the store or an export replaces is a new file put in its place: a hard link to the old
// one keeps the old bytes, which a write in place would have changed (and a crash in the middle
// of it would have broken).
TEST(ThemeStore, FilesAreReplacedNotWrittenInPlace) {
    ThemeRig rig;
    rig.ok<ThemeWithWarnings>("theme_save", rig.save(user_theme("dusk", "Dusk")));
    rig.ok<Theme>("theme_set_current", R"({"id":"dusk"})");
    // The links stand outside the themes folder, so that the check of its file names below sees
    // only what the store wrote. Hard links need one file system, which the shared temporary
    // folder provides.
    const fs::path links = rig.temp.path / "links";
    fs::create_directories(links);
    const std::string old_theme = text_of(rig.themes / "dusk.json");
    fs::create_hard_link(rig.themes / "dusk.json", links / "dusk.json");
    fs::create_hard_link(rig.themes / "current.txt", links / "current.txt");
    const fs::path exported = rig.temp.path / "exported.json";
    write_text(exported, "mine");
    fs::create_hard_link(exported, links / "exported.json");

    // Saving, choosing and exporting are each repeated over an existing file, one for each link
    // made above.
    rig.ok<ThemeWithWarnings>("theme_save", rig.save(user_theme("dusk", "Dusk 2")));
    rig.ok<Theme>("theme_set_current", R"({"id":"midnight"})");
    EXPECT_TRUE(rig.call("theme_export", "{\"id\":\"dusk\",\"path\":" + js(exported.string()) + "}").ok);
    EXPECT_NE(text_of(rig.themes / "dusk.json"), old_theme);
    // A hard link shares the file's contents, not its name. It would show the new text if the file
    // had been rewritten in place.
    EXPECT_EQ(text_of(links / "dusk.json"), old_theme);
    EXPECT_EQ(text_of(rig.themes / "current.txt"), "midnight");
    EXPECT_EQ(text_of(links / "current.txt"), "dusk");
    EXPECT_EQ(text_of(links / "exported.json"), "mine");
    EXPECT_EQ(names_in(rig.themes), (std::set<std::string>{"dusk.json", "current.txt"}));

    // A write that cannot finish leaves the old current.txt whole.
    fs::create_directories(rig.themes / "current.txt.saving");
    // A folder now occupies the temporary name, so the write fails before current.txt is touched.
    EXPECT_FALSE(rig.call("theme_set_current", R"({"id":"dusk"})").ok);
    EXPECT_EQ(text_of(rig.themes / "current.txt"), "midnight");
}

TEST(ThemeStore, WithoutAnApplicationDataFolder) {
    base::testing::TempFolder temp("themes-nohome");
    testing::RecordingEmitter events;
    AppPlatform platform;
    // An empty environment names no data folder. Commands that need the store must answer with
    // that sentence, while the token list does not depend on it and still works.
    platform.environment = Environment::of({});
    App app(events, std::move(platform));
    CommandSet commands(app);
    register_theme_commands(commands);
    TaskPool pool(1, 1, "test");
    Dispatcher dispatcher(commands, pool);
    const Outcome listed = call_and_wait(dispatcher, "themes_list", json::Value(json::Object{}));
    EXPECT_EQ(listed, (Outcome{false, js(kNoDataFolderText)}));
    EXPECT_TRUE(call_and_wait(dispatcher, "theme_tokens", json::Value(json::Object{})).ok);
    pool.shut_down();
}

// ---- workspace files

// A workspace text of exactly `size` bytes.
std::string workspace_of_size(std::size_t size, std::string_view format = "tunvale-workspace") {
    std::string text = "{\"format\":\"" + std::string(format) + "\",\"pad\":\"\"}";
    // Pads between the last two quotes, two characters before the end. With the default format the
    // fixed text is 39 bytes, so a size of 262144 adds 262105 letters. A size below the fixed
    // length would make the subtraction wrap around.
    text.insert(text.size() - 2, std::string(size - text.size(), 'x'));
    return text;
}

TEST(WorkspaceFiles, Export) {
    ThemeRig rig;
    const fs::path out = rig.temp.path / "Mine.tunvale-workspace";
    const auto args = [&](const std::string& text) { return "{\"path\":" + js(out.string()) + ",\"text\":" + js(text) + "}"; };
    // 262144 bytes, or 256 KiB, is the largest text accepted; the first refused row below is one
    // byte longer.
    const std::string full = workspace_of_size(262144);
    ASSERT_EQ(full.size(), 262144u);
    EXPECT_EQ(rig.call("workspace_export", args(full)), (Outcome{true, "null"}));
    EXPECT_EQ(text_of(out), full);

    struct Case {
        std::string text, sentence;
    };
    // The second row is both too long and unreadable, and gets the size sentence, so the size is
    // checked before parsing. The format must be a string with the exact spelling at the top level
    // of an object. Text that is not one complete JSON value, including one with something after
    // it, gets the longer sentence.
    const Case refused[] = {
        {workspace_of_size(262145), "That workspace is too big to save as a file."},
        {"x" + std::string(262144, ' '), "That workspace is too big to save as a file."},
        {R"({"version":1,"name":"A"})", "That file isn't a Tunvale workspace."},
        {R"({"format":"Tunvale-Workspace"})", "That file isn't a Tunvale workspace."},
        {R"({"format":["tunvale-workspace"]})", "That file isn't a Tunvale workspace."},
        {R"([{"format":"tunvale-workspace"}])", "That file isn't a Tunvale workspace."},
        {R"("tunvale-workspace")", "That file isn't a Tunvale workspace."},
        {R"({"format":"tunvale-workspace")", "That file isn't a Tunvale workspace (it isn't readable as one)."},
        {R"({"format":"tunvale-workspace"} {})", "That file isn't a Tunvale workspace (it isn't readable as one)."},
        {"", "That file isn't a Tunvale workspace (it isn't readable as one)."},
    };
    for (const Case& c : refused) {
        // Only the first 60 characters are shown on failure, since some texts are 256 KiB long.
        EXPECT_EQ(rig.refusal("workspace_export", args(c.text)), c.sentence) << c.text.substr(0, 60);
        EXPECT_EQ(text_of(out), full);  // nothing written
    }
    // Any version or none, and no layout: the front end decides. The text goes out unchanged.
    const std::string odd = "{\n  \"version\": 99,\n  \"format\" : \"tunvale-workspace\",\"z\":[1, 2]\n}\n";
    EXPECT_TRUE(rig.call("workspace_export", args(odd)).ok);
    EXPECT_EQ(text_of(out), odd);
    EXPECT_EQ(names_in(rig.temp.path), std::set<std::string>{"Mine.tunvale-workspace"});  // no temporary left

    const fs::path nowhere = rig.temp.path / "no folder" / "x.json";
    EXPECT_EQ(rig.refusal("workspace_export", "{\"path\":" + js(nowhere.string()) + ",\"text\":" + js(odd) + "}"),
              "Could not write " + nowhere.string() + ": No such file or directory (os error 2)");

    // The old file stays whole: the export is a new file put in its place.
    const fs::path link = rig.temp.path / "link";
    fs::create_hard_link(out, link);
    EXPECT_TRUE(rig.call("workspace_export", args(full)).ok);
    // The link was made while the file held odd, so it must still read odd after full has taken
    // over the name.
    EXPECT_EQ(text_of(link), odd);
    EXPECT_EQ(text_of(out), full);
}

TEST(WorkspaceFiles, Import) {
    ThemeRig rig;
    const fs::path file = rig.temp.path / "in.json";
    const std::string args = "{\"path\":" + js(file.string()) + "}";
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string bytes;
        bool ok;
        std::string reply;  // the text, or the sentence
    };
    const std::string odd = "{ \"format\": \"tunvale-workspace\", \"version\": 7 }\n";
    // The limit counts the file's bytes with the byte-order mark: 3 + 262141 = 262144 is accepted,
    // 3 + 262142 is one too many. One mark is removed from the reply; a second one stays in the
    // text and makes it unreadable, as does the byte FF, which is not UTF-8.
    const Case cases[] = {
        {odd, true, odd},
        {bom + odd, true, odd},
        {workspace_of_size(262144), true, workspace_of_size(262144)},
        {bom + workspace_of_size(262141), true, workspace_of_size(262141)},
        {bom + workspace_of_size(262142), false, "That file is too big to be a Tunvale workspace."},
        {workspace_of_size(262145), false, "That file is too big to be a Tunvale workspace."},
        {R"([{"format":"tunvale-workspace"}])", false, "That file isn't a Tunvale workspace."},
        {R"({"format":1})", false, "That file isn't a Tunvale workspace."},
        {R"({"format":"tunvale-workspace","name":")" "\xff" R"("})", false,
         "That file isn't a Tunvale workspace (it isn't readable as one)."},
        {bom + bom + odd, false, "That file isn't a Tunvale workspace (it isn't readable as one)."},
        {"", false, "That file isn't a Tunvale workspace (it isn't readable as one)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 60));
        write_text(file, c.bytes);
        const Outcome o = rig.call("workspace_import", args);
        // Text and sentence are both JSON strings, so one comparison serves for success and
        // failure.
        EXPECT_EQ(o, (Outcome{c.ok, js(c.reply)}));
    }
    const std::string missing = (rig.temp.path / "none.json").string();
    EXPECT_EQ(rig.refusal("workspace_import", "{\"path\":" + js(missing) + "}"),
              "Could not read " + missing + ": No such file or directory (os error 2)");
    // A folder gets the sentence for unreadable content and not the "Could not read" one, which
    // the missing file above received.
    EXPECT_EQ(rig.refusal("workspace_import", "{\"path\":" + js(rig.temp.path.string()) + "}"),
              "That file isn't a Tunvale workspace (it isn't readable as one).");
}

}  // namespace
}  // namespace ortle::desktop::theme_commands_test
