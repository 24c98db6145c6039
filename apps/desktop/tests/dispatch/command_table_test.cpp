/*
 * Checks the command set of a started test program against a text table, and checks how a command
 * set accepts, refuses and finds commands. The table tests turn the program's commands into a map
 * by name and compare it with rows parsed from command_table.txt, or count over it. The
 * registration test fills an empty set of its own, while the lookup tests probe the program's set
 * with exact and nearly right names. The last test derives its expectation from the same rows and
 * compares it with a section of the README. Each test builds its own program, so no state passes
 * between them.
 */
#include "alloc_counter.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/declaration.hpp"
#include "test_program.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace command_table_test {

using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;

namespace {

struct GoldenRow {
    std::string name;
    std::string mode;
    std::string answer;
    std::vector<std::string> keys;
    int family = 0;
    std::string family_name;
};

// The table as the list of commands describes it, kept as text beside the tests.
std::vector<GoldenRow> golden_rows() {
    std::ifstream in(TUNVALE_TEST_DATA "/command_table.txt");
    // ASSERT_TRUE returns without a value, so it cannot be used in a function that returns one. A
    // missing file is reported here and gives an empty list, which the row count stops in the
    // first test.
    EXPECT_TRUE(in) << "command_table.txt is missing";
    std::vector<GoldenRow> rows;
    int family = 0;
    std::string family_name;
    std::string line;
    while (std::getline(in, line)) {
        // "# {family number} {family name}" starts a family's rows.
        if (line.size() > 2 && line.rfind("# ", 0) == 0 && std::isdigit(static_cast<unsigned char>(line[2]))) {
            // The header "# 3 Some Name" gives family 3 and "Some Name": the number is read first,
            // then std::ws drops the blank before the name, which may itself hold spaces.
            std::istringstream header(line.substr(2));
            header >> family;
            std::getline(header >> std::ws, family_name);
            continue;
        }
        // Family headers also start with '#', so they have to be handled before this line drops
        // comments.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        GoldenRow row;
        words >> row.name >> row.mode >> row.answer;
        // Whatever follows the first three words is a key. The keys stay in file order, and the
        // comparison with the handler's keys depends on that order.
        for (std::string k; words >> k;) row.keys.push_back(k);
        // A row takes the family of the nearest header above it; a row before any header would get
        // family 0 and an empty name.
        row.family = family;
        row.family_name = family_name;
        rows.push_back(row);
    }
    return rows;
}

// Every declared command of the program, by name.
std::map<std::string, const CommandSet::Command*> declared(const CommandSet& commands) {
    // The map points at entries of the command set, so the program that owns the set must outlive
    // it. Two entries of one name would leave a single map entry, the later one.
    std::map<std::string, const CommandSet::Command*> out;
    for (std::size_t i = 0; i < commands.size(); ++i)
        out[std::string(commands.at(i).declaration.name)] = &commands.at(i);
    return out;
}

std::string mode_word(CallMode m) { return m == CallMode::Sync ? "sync" : "async"; }
std::string answer_word(AnswerKind a) {
    switch (a) {
        case AnswerKind::DocumentView: return "view";
        case AnswerKind::Blocking: return "blocking";
        case AnswerKind::Plain: return "-";
    }
    return "?";
}

}  // namespace

// The declarations beside the bodies, against the list of commands kept beside the tests.
TEST(CommandTable, TheDeclaredCommandsAreTheListedOnes) {
    dt::TestProgram t;
    const auto commands = declared(t.program().commands());
    const auto golden = golden_rows();
    // Without this count an empty or shortened table would make the loop below check little or
    // nothing.
    ASSERT_EQ(golden.size(), 347u);
    std::set<std::string> listed;
    for (const GoldenRow& g : golden) {
        SCOPED_TRACE(g.name);
        listed.insert(g.name);
        const auto it = commands.find(g.name);
        // This has to be an ASSERT, since the iterator is dereferenced on the next line.
        ASSERT_NE(it, commands.end());
        const Declaration& d = it->second->declaration;
        EXPECT_EQ(mode_word(d.mode), g.mode);
        EXPECT_EQ(answer_word(d.answer), g.answer);
        const auto& keys = it->second->handler.keys();
        EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()), g.keys);
        EXPECT_EQ(static_cast<int>(d.family), g.family);
        EXPECT_EQ(family_name(d.family), g.family_name);
    }
    // The loop above finds listed commands that are not declared; this one covers the other
    // direction.
    for (const auto& [name, c] : commands)
        EXPECT_TRUE(listed.count(name)) << name << " is declared but not listed";
}

TEST(CommandTable, HasTheListedCountsOfEachKind) {
    dt::TestProgram t;
    const auto commands = declared(t.program().commands());
    auto count = [&](auto pred) {
        return std::count_if(commands.begin(), commands.end(),
                             [&](const auto& c) { return pred(c.second->declaration); });
    };
    EXPECT_EQ(commands.size(), 347u);
    // The two mode counts add up to the whole table: 103 + 244 = 347. The view and blocking counts
    // below do not, as 105 + 16 leaves 226 plain commands.
    EXPECT_EQ(count([](const Declaration& r) { return r.mode == CallMode::Sync; }), 103);
    EXPECT_EQ(count([](const Declaration& r) { return r.mode == CallMode::Async; }), 244);
    EXPECT_EQ(count([](const Declaration& r) { return r.answer == AnswerKind::DocumentView; }), 105);
    EXPECT_EQ(count([](const Declaration& r) { return r.answer == AnswerKind::Blocking; }), 16);
    // Blocking work is only ever async; the view commands that run on the delivering thread are three.
    EXPECT_EQ(count([](const Declaration& r) {
                  return r.answer == AnswerKind::Blocking && r.mode == CallMode::Sync;
              }),
              0);
    std::set<std::string> sync_views;
    for (const auto& [name, c] : commands)
        if (c->declaration.answer == AnswerKind::DocumentView && c->declaration.mode == CallMode::Sync)
            sync_views.insert(name);
    EXPECT_EQ(sync_views, (std::set<std::string>{"collab_join", "collab_receive", "set_automation_point"}));
}

TEST(CommandTable, KeysOfACommandDiffer) {
    dt::TestProgram t;
    for (const auto& [name, c] : declared(t.program().commands())) {
        const auto& keys = c->handler.keys();
        // The set drops repeats, so keys a, b, a would give 2 against 3. The views point into the
        // handler's own keys, which outlive the expression.
        EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), keys.size())
            << name << " names a key twice";
    }
}

// A declaration whose name is no command name, a name declared twice, a sync command on a
// blocking-work thread and a handler taking a state that is not managed are refused, and leave
// nothing registered.
TEST(CommandTable, RegistrationRefusesWhatCannotBeDispatched) {
    dt::TestProgram t;
    // A new set on the same app starts empty, so names the program already uses, such as
    // open_song, can be declared again here.
    CommandSet commands(t.program().app());
    // The type is local to this test, so no other code can have put it under management.
    struct Unmanaged {};
    struct Case {
        Declaration declaration;
        bool unmanaged_state;
        std::string refusal;
    };
    // Each case breaks one rule: a capital in a name of sufficient length, three letters where
    // four are needed, a hyphen, a blocking command marked Sync, and a state the app does not
    // hold.
    const Case cases[] = {
        {{"Edit", Async, Family::SongEditing, View},
         false,
         "Edit is no command name: 4 to 30 lower-case letters and underscores"},
        {{"abc", Async, Family::SongEditing, View},
         false,
         "abc is no command name: 4 to 30 lower-case letters and underscores"},
        {{"open-url", Sync, Family::Shell, Plain},
         false,
         "open-url is no command name: 4 to 30 lower-case letters and underscores"},
        {{"export_audio", Sync, Family::Export, Blocking},
         false,
         "export_audio runs on a blocking-work thread, so it must be async"},
        {{"open_song", Sync, Family::OpenDocument, Plain},
         true,
         "state `unmanaged` of command `open_song` is not managed"},
    };
    for (const Case& c : cases) {
        // Only the chosen branch is evaluated, so each case makes one attempt to register.
        auto refused =
            c.unmanaged_state
                ? commands.add(c.declaration, make_handler([](Unmanaged&) {}, state<Unmanaged>("unmanaged")))
                : commands.add(c.declaration, make_handler([] {}));
        ASSERT_FALSE(refused) << c.declaration.name;
        EXPECT_EQ(refused.error(), c.refusal);
    }
    EXPECT_EQ(commands.size(), 0u);
    ASSERT_TRUE(commands.add({"open_song", Sync, Family::OpenDocument, Plain}, make_handler([] {})));
    // The second declaration differs from the first in its mode, so the Sync check at the end
    // shows that the first entry was kept and not overwritten.
    auto twice = commands.add({"open_song", Async, Family::OpenDocument, Plain}, make_handler([] {}));
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), "open_song is declared already");
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands.find("open_song")->declaration.mode, CallMode::Sync);
}

TEST(CommandTable, MatchesNamesExactly) {
    dt::TestProgram t;
    const CommandSet& commands = t.program().commands();
    const std::string longest(31, 'a');
    // Near misses in case, blanks, length and spelling. The explicit length 5 keeps the NUL in
    // "edit\0" as part of the name. The last literal is split because d is a hex digit and would
    // otherwise be read into the \xA9 escape.
    const std::vector<std::string> not_names = {
        "Edit", "EDIT", "edit ", " edit", "edit\n", std::string("edit\0", 5), "", "abc", longest,
        std::string(30, 'z'), "midi_output", "midi_outputss", "midi_outputs_", "open-url", "openurl",
        "set_launch_quantize", "\xC3\xA9" "dit"};
    for (const std::string& n : not_names)
        EXPECT_EQ(commands.find(n), nullptr) << n;
    // Names of exactly 4 and 30 bytes are found.
    ASSERT_NE(commands.find("edit"), nullptr);
    EXPECT_EQ(commands.find("edit")->declaration.name, "edit");
    EXPECT_NE(commands.find("remove_master_automation_point"), nullptr);
    EXPECT_EQ(std::string_view("remove_master_automation_point").size(), 30u);
    // Comparing addresses, not names, proves that find returns the very entry at that index.
    for (std::size_t i = 0; i < commands.size(); ++i)
        EXPECT_EQ(commands.find(commands.at(i).declaration.name), &commands.at(i))
            << commands.at(i).declaration.name;
}

// Looking a name up among the declared commands allocates nothing.
TEST(CommandTable, LookingUpANameAllocatesNothing) {
    dt::TestProgram t;
    const CommandSet& commands = t.program().commands();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string_view name = commands.at(i).declaration.name;
        names.emplace_back(name);
        // Each command adds three variants beside its own name; for edit they are editx, edi and
        // Edit.
        names.push_back(std::string(name) + "x");
        names.push_back(std::string(name).substr(0, name.size() - 1));
        std::string upper(name);
        // The arithmetic relies on the first character being a lower-case letter: 'e' - 'a' + 'A'
        // is 'E'.
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        names.push_back(upper);
    }
    names.insert(names.end(), {"", "abc", std::string(31, 'a'), std::string(4096, 'z'), std::string("edit\0", 5)});
    // A shortened or lengthened name may happen to be another command's, so the expected hits are
    // counted by plain comparison, not assumed to equal the number of commands.
    std::size_t expected = 0;
    for (const std::string& n : names)
        for (std::size_t i = 0; i < commands.size(); ++i)
            expected += commands.at(i).declaration.name == n;
    std::size_t found = 0;
    // The counter starts after the names are built, because building those strings allocates; only
    // the lookups fall between it and the check.
    ortle::base::testing::AllocationCounter counter;
    for (const std::string& n : names)
        found += commands.find(n) != nullptr;
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(found, expected);
    EXPECT_GE(found, commands.size());
}

TEST(CommandTable, KnowsTheFifteenCommandsThatFailWithTheHubError) {
    dt::TestProgram t;
    std::vector<std::string> hub;
    for (const auto& [name, c] : declared(t.program().commands()))
        if (answers_hub_errors(name)) {
            hub.push_back(name);
            EXPECT_EQ(c->declaration.family, Family::Hub) << name;
        }
    // The count also catches a predicate that answers false for every name, in which case the loop
    // would have checked nothing.
    EXPECT_EQ(hub.size(), 15u);
    // Of the Hub family, these fail with a sentence like every other command.
    for (std::string_view n : {"hub_live_ticket", "hub_session", "hub_status", "open_package", "share_package", "package_info"})
        EXPECT_EQ(answers_hub_errors(n), n == "hub_live_ticket") << n;
}

TEST(CommandTable, EveryDeclaredHandlerHasItsStates) {
    dt::TestProgram t;
    // The state is looked up by its type; the parameter name serves only the failure message.
    for (const auto& [name, c] : declared(t.program().commands()))
        for (const StateNeed& need : c->handler.states())
            EXPECT_TRUE(t.program().app().states().contains(need.type)) << name << ": " << need.param;
}

// The README's list of the families that are not all there yet, against the list of commands.
TEST(CommandTable, ReadmeListsTheFamiliesNotRegisteredYet) {
    std::ifstream in(TUNVALE_TEST_DATA "/../../../../README.md");
    ASSERT_TRUE(in) << "README.md not found";
    std::map<std::string, std::string> listed;
    bool in_section = false;
    for (std::string line; std::getline(in, line);) {
        // Every "## " heading sets the flag again, so the next heading ends the section.
        if (line.rfind("## ", 0) == 0) in_section = line == "## Commands not there yet";
        // "- {family name}: {missing} of {all}"
        const auto colon = line.rfind(": ");
        // For "- Export: 2 of 12" the last ": " is at 8, which gives the key "Export" and the text
        // "2 of 12". Searching from the end lets a family name contain ": " itself.
        if (in_section && line.rfind("- ", 0) == 0 && colon != std::string::npos)
            listed[line.substr(2, colon - 2)] = line.substr(colon + 2);
    }

    dt::TestProgram t;
    const auto commands = declared(t.program().commands());
    std::map<std::string, std::pair<int, int>> counts; // family → (missing, all)
    for (const GoldenRow& g : golden_rows()) {
        // The first row of a family creates its pair as (0, 0).
        auto& c = counts[g.family_name];
        ++c.second;
        if (!commands.count(g.name))
            ++c.first;
    }
    std::map<std::string, std::string> expected;
    for (const auto& [family, c] : counts)
        if (c.first > 0)
            expected[family] = std::to_string(c.first) + " of " + std::to_string(c.second);
    // Families with nothing missing are left out of the expected map, so a "0 of 12" line in the
    // README would fail. Once every listed command is declared, the section must name no family.
    EXPECT_EQ(listed, expected);
}

}  // namespace command_table_test
