/*
 * Checks the command table from several sides: against a text file row by row, against fixed
 * counts and naming rules, through the name lookup, against the handlers a test program registers,
 * and against the README's list of missing commands. The table's order matters, because a row's
 * index is also what the lookup returns and what handlers are fetched by. Adding, moving or
 * registering a command therefore usually means updating the text file, the counts or the README
 * together with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "dispatch/command_table.hpp"
#include "test_program.hpp"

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
    // A file that can't be opened is reported but still gives an empty list, which then fails the
    // size check in the caller.
    std::ifstream in(TUNVALE_TEST_DATA "/command_table.txt");
    EXPECT_TRUE(in) << "command_table.txt is missing";
    std::vector<GoldenRow> rows;
    int family = 0;
    std::string family_name;
    std::string line;
    while (std::getline(in, line)) {
        // "# {family number} {family name}" starts a family's rows.
        if (line.size() > 2 && line.rfind("# ", 0) == 0 && std::isdigit(static_cast<unsigned char>(line[2]))) {
            std::istringstream header(line.substr(2));
            header >> family;
            // Skips the space after the number, then takes the rest of the line, so a family name
            // may contain spaces.
            std::getline(header >> std::ws, family_name);
            continue;
        }
        // Other lines starting with # are remarks; a remark must not begin with "# " and a digit,
        // or it would be read as a family.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        GoldenRow row;
        words >> row.name >> row.mode >> row.answer;
        // All words after the third are keys, in the order the row must list them; a command
        // without arguments has none.
        for (std::string k; words >> k;) row.keys.push_back(k);
        row.family = family;
        row.family_name = family_name;
        rows.push_back(row);
    }
    return rows;
}

std::string mode_word(CallMode m) { return m == CallMode::Sync ? "sync" : "async"; }
std::string answer_word(AnswerKind a) {
    switch (a) {
        case AnswerKind::DocumentView: return "view";
        case AnswerKind::Blocking: return "blocking";
        case AnswerKind::Plain: return "-";
    }
    // Reached only for a value outside the enum; it matches no word in the list.
    return "?";
}

}  // namespace

TEST(CommandTable, MatchesTheListOfCommandsRowByRow) {
    const auto golden = golden_rows();
    const auto table = command_table();
    // Stops the test here on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(golden.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const CommandRow& row = table[i];
        const GoldenRow& g = golden[i];
        SCOPED_TRACE(g.name);
        EXPECT_EQ(row.name, g.name);
        EXPECT_EQ(mode_word(row.mode), g.mode);
        EXPECT_EQ(answer_word(row.answer), g.answer);
        EXPECT_EQ(std::vector<std::string>(row.keys.begin(), row.keys.end()), g.keys);
        EXPECT_EQ(static_cast<int>(row.family), g.family);
        EXPECT_EQ(family_name(row.family), g.family_name);
    }
}

TEST(CommandTable, HasTheListedCountsOfEachKind) {
    const auto table = command_table();
    auto count = [&](auto pred) { return std::count_if(table.begin(), table.end(), pred); };
    // The numbers hang together: 103 sync and 243 async make 346, and 105 views and 16 blocking
    // leave 225 plain rows.
    EXPECT_EQ(table.size(), 346u);
    EXPECT_EQ(count([](const CommandRow& r) { return r.mode == CallMode::Sync; }), 103);
    EXPECT_EQ(count([](const CommandRow& r) { return r.mode == CallMode::Async; }), 243);
    EXPECT_EQ(count([](const CommandRow& r) { return r.answer == AnswerKind::DocumentView; }), 105);
    EXPECT_EQ(count([](const CommandRow& r) { return r.answer == AnswerKind::Blocking; }), 16);
    // Blocking work is only ever async; the view commands that run on the delivering thread are three.
    EXPECT_EQ(count([](const CommandRow& r) { return r.answer == AnswerKind::Blocking && r.mode == CallMode::Sync; }), 0);
    std::set<std::string_view> sync_views;
    for (const CommandRow& r : table)
        if (r.answer == AnswerKind::DocumentView && r.mode == CallMode::Sync) sync_views.insert(r.name);
    EXPECT_EQ(sync_views, (std::set<std::string_view>{"collab_join", "collab_receive", "set_automation_point"}));
}

TEST(CommandTable, NamesAreUniqueLowerCaseSnakeCaseOfFourToThirtyBytes) {
    std::set<std::string_view> seen;
    for (const CommandRow& r : command_table()) {
        EXPECT_TRUE(seen.insert(r.name).second) << r.name;
        EXPECT_GE(r.name.size(), min_command_name) << r.name;
        EXPECT_LE(r.name.size(), max_command_name) << r.name;
        EXPECT_TRUE(std::all_of(r.name.begin(), r.name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
            << r.name;
        // A set drops repeated keys, so a smaller size gives away a key named twice.
        std::set<std::string_view> keys(r.keys.begin(), r.keys.end());
        EXPECT_EQ(keys.size(), r.keys.size()) << r.name << " names a key twice";
    }
}

TEST(CommandTable, FindsEveryNameAtItsRow) {
    const auto table = command_table();
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(find_command(table[i].name), i) << table[i].name;
}

TEST(CommandTable, MatchesNamesExactly) {
    // One byte longer than the longest name allowed.
    const std::string longest(31, 'a');
    // Wrong case, stray spaces, an embedded zero byte, lengths just outside and at the limits,
    // near misses and a non-ASCII letter. The length is passed for the zero byte because the
    // string would otherwise end before it.
    const std::vector<std::string> not_names = {
        "Edit", "EDIT", "edit ", " edit", "edit\n", std::string("edit\0", 5), "", "abc", longest,
        std::string(30, 'z'), "midi_output", "midi_outputss", "midi_outputs_", "open-url", "openurl",
        "set_launch_quantize", "\xC3\xA9" "dit"};
    for (const std::string& n : not_names) EXPECT_FALSE(find_command(n).has_value()) << n;
    // Names of exactly 4 and 30 bytes are found.
    EXPECT_TRUE(find_command("edit").has_value());
    EXPECT_TRUE(find_command("remove_master_automation_point").has_value());
    EXPECT_EQ(std::string_view("remove_master_automation_point").size(), 30u);
}

// Looking a name up, in the table or among the registered commands, allocates nothing.
TEST(CommandTable, LookingUpANameAllocatesNothing) {
    dt::TestProgram t;
    const CommandSet& commands = t.program().commands();
    std::vector<std::string> names;
    // Each name is joined by three near misses: one letter more, one less, and a capital first
    // letter. A shortened name could itself be a command, so what should be found is worked out
    // below, not assumed.
    for (const CommandRow& r : command_table()) {
        names.emplace_back(r.name);
        names.push_back(std::string(r.name) + "x");
        names.push_back(std::string(r.name).substr(0, r.name.size() - 1));
        std::string upper(r.name);
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        names.push_back(upper);
    }
    names.insert(names.end(), {"", "abc", std::string(31, 'a'), std::string(4096, 'z'), std::string("edit\0", 5)});
    // Worked out by plain search: a name in the table counts 2 when its command is registered, 1
    // when it is only listed, and any other name 0.
    std::size_t expected = 0;
    for (const std::string& n : names) {
        const auto it = std::find_if(command_table().begin(), command_table().end(),
                                     [&](const CommandRow& r) { return r.name == n; });
        if (it != command_table().end()) expected += commands.handler(it - command_table().begin()) ? 2 : 1;
    }
    std::size_t found = 0;
    // Starts only after the names are built, because building them allocates. Nothing but the
    // lookups may go between here and the reading of the counter.
    ortle::base::testing::AllocationCounter counter;
    for (const std::string& n : names) {
        found += find_command(n).has_value();
        found += commands.find(n).has_value();
    }
    EXPECT_EQ(counter.allocations(), 0u);
    // Shows that the lookups really found what they should, so the zero above is not that of a
    // search that gave up early.
    EXPECT_EQ(found, expected);
}

// The last loop takes six names, of which only hub_live_ticket is expected to give the Hub's
// error.
TEST(CommandTable, KnowsTheFifteenCommandsThatFailWithTheHubError) {
    std::vector<std::string_view> hub;
    for (const CommandRow& r : command_table())
        if (answers_hub_errors(r.name)) hub.push_back(r.name);
    EXPECT_EQ(hub.size(), 15u);
    for (std::string_view n : hub) EXPECT_EQ(command_table()[*find_command(n)].family, Family::Hub) << n;
    // Of the Hub family, these fail with a sentence like every other command.
    for (std::string_view n : {"hub_live_ticket", "hub_session", "hub_status", "open_package", "share_package", "package_info"})
        EXPECT_EQ(answers_hub_errors(n), n == "hub_live_ticket") << n;
}

TEST(CommandTable, EveryRegisteredHandlerMatchesItsRowAndHasItsStates) {
    dt::TestProgram t;
    const CommandSet& commands = t.program().commands();
    const auto table = command_table();
    std::size_t registered = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Handler* h = commands.handler(i);
        // Commands without a handler are passed over here; the README test accounts for them.
        if (!h) continue;
        ++registered;
        SCOPED_TRACE(table[i].name);
        // Given both ends of both lists, equal also fails when their lengths differ.
        EXPECT_TRUE(std::equal(h->keys().begin(), h->keys().end(), table[i].keys.begin(), table[i].keys.end()));
        // Each state a handler asks for must already be held by the app, or it could not be
        // supplied when the command runs.
        for (const StateNeed& need : h->states())
            EXPECT_TRUE(t.program().app().states().contains(need.type)) << need.param;
    }
    EXPECT_GE(registered, 1u);
}

// The README's list of the families that are not all there yet, against the table.
TEST(CommandTable, ReadmeListsTheFamiliesNotRegisteredYet) {
    std::ifstream in(TUNVALE_TEST_DATA "/../../../../README.md");
    ASSERT_TRUE(in) << "README.md not found";
    std::map<std::string, std::string> listed;
    bool in_section = false;
    for (std::string line; std::getline(in, line);) {
        // Any second-level heading ends the section or starts it, so list items elsewhere in the
        // README are not picked up.
        if (line.rfind("## ", 0) == 0) in_section = line == "## Commands not there yet";
        // "- {family name}: {missing} of {all}"
        const auto colon = line.rfind(": ");
        // In "- Mixer: 3 of 40" the colon is at 7, so the name is the five characters from 2 and
        // the count starts at 9.
        if (in_section && line.rfind("- ", 0) == 0 && colon != std::string::npos)
            listed[line.substr(2, colon - 2)] = line.substr(colon + 2);
    }

    dt::TestProgram t;
    std::map<Family, std::pair<int, int>> counts;  // family → (missing, all)
    const auto table = command_table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        auto& c = counts[table[i].family];
        ++c.second;
        if (!t.program().commands().handler(i)) ++c.first;
    }
    std::map<std::string, std::string> expected;
    // A family with nothing missing is left out, so its README line has to go once its last
    // command is registered.
    for (const auto& [family, c] : counts)
        if (c.first > 0)
            expected[std::string(family_name(family))] = std::to_string(c.first) + " of " + std::to_string(c.second);
    EXPECT_EQ(listed, expected);
}
