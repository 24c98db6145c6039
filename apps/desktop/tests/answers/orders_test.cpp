/*
 * Checks the sort orders of credits, library entries, folder listings and the plug-in list, mostly
 * by letting Python sort the same entries and comparing the results. Entries are numbered before
 * sorting, and both sides are compared as lists of those numbers, which also shows whether entries
 * with equal keys kept their order. The Python comparisons are skipped where python3 isn't
 * installed; the small cases worked out by hand run everywhere. The last test covers how a
 * plug-in's path and name lead to its place in the catalogue.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "answers/orders.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/record.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace orders_test {

using namespace ortle;
using namespace ortle::desktop;
namespace bt = ortle::base::testing;

namespace {

// One shape serves all the orders, so that a single Python script can read it; a test leaves the
// fields its order doesn't use at their defaults or empty.
struct Entry {
    std::string kind;
    std::string name;
    std::int64_t modified = 0;
    int id = 0;  // the entry's place before sorting
};

// The names are picked for lower-casing that a byte-wise or ASCII-only version gets wrong: a
// capital sigma at the end of a word becomes ς, "İ" becomes two code points, "ǅ" has a separate
// lower-case form, and "ß" and the "ﬁ" ligature stay as they are. "10" sorts before "9" because
// names are compared as text, and the empty name comes before the others.
const std::vector<std::string> kNames = {
    "banana", "Apple", "apple", "Äpfel", "äpfel", "Zebra", "éclair", "Eclair", "ΟΔΟΣ", "οδος", "Οδός",
    "İstanbul", "istanbul", "Straße", "STRASSE", "strasse", "ǅemal", "ǆemal", "ﬁne", "fine", "Ωmega", "ωmega",
    "Émile", "émile", "10", "9", "", "ß", "SS", "Åse", "åse", "Zürich", "zurich", "ÆON", "æon", "b", "A", "a"};

// The ids of the entries in the order Python's sorted() gives with the key `key` (an expression
// over `e`, one entry with "kind", "name" and "modified").
std::optional<std::vector<int>> python_order(const std::vector<Entry>& entries, const std::string& key) {
    // An empty result tells the caller to skip its test, so a machine without Python doesn't
    // report a failure.
    const auto python = bt::find_program("python3");
    if (!python) return std::nullopt;
    bt::TempFolder dir("orders");
    json::Array in;
    for (const Entry& e : entries)
        in.push_back(json::Object{{"kind", e.kind}, {"name", e.name}, {"modified", e.modified}, {"id", e.id}});
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Python opens it. The same goes for the script below.
    std::ofstream(dir.path / "in.json") << json::write_compact(json::Value(in));
    // The key expression is pasted into the script as the body of a lambda, so it must be valid
    // Python over e. Python's sort is stable, which makes the expected order definite even for
    // equal keys.
    std::ofstream(dir.path / "sort.py") << "import json, sys\n"
                                           "entries = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                           "ordered = sorted(entries, key=lambda e: " << key << ")\n"
                                           "json.dump([e['id'] for e in ordered], open(sys.argv[2], 'w'))\n";
    EXPECT_EQ(bt::run_program(*python, {dir.path / "sort.py", dir.path / "in.json", dir.path / "out.json"}), 0);
    std::ifstream out(dir.path / "out.json");
    std::stringstream text;
    text << out.rdbuf();
    auto ids = json::read_text<std::vector<int>>(text.str());
    EXPECT_TRUE(ids) << ids.error();
    // Ids that can't be read also give an empty result, but the check above has then already
    // failed the test.
    return ids ? std::optional<std::vector<int>>(*ids) : std::nullopt;
}

std::vector<int> ids_of(const std::vector<Entry>& entries) {
    std::vector<int> ids;
    for (const Entry& e : entries) ids.push_back(e.id);
    return ids;
}

// The id is the entry's place in the list, so this must run once the list is complete and before
// it goes to Python or to a sort.
std::vector<Entry> numbered(std::vector<Entry> entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].id = static_cast<int>(i);
    return entries;
}

// The sorts read entries through these functions. The return type is spelled out because a plain
// lambda would deduce a string by value and copy it at each call.
auto kind_of = [](const Entry& e) -> const std::string& { return e.kind; };
auto name_of = [](const Entry& e) -> const std::string& { return e.name; };
auto modified_of = [](const Entry& e) { return e.modified; };

}  // namespace

TEST(Orders, CreditsAgainstPython) {
    std::vector<Entry> entries;
    // "Effect" and "effect" are both here because the kind is compared with its case, while the
    // name is not.
    const std::vector<std::string> kinds = {"effect", "instrument", "Effect", "effect"};
    // The kinds repeat every four names, so the names at 0, 3, 4 and 7 get "effect" here and the
    // same pair again from the next loop. "banana", for example, has ids 0 and 38, and 0 must stay
    // ahead.
    for (std::size_t i = 0; i < kNames.size(); ++i) entries.push_back({kinds[i % kinds.size()], kNames[i]});
    for (const std::string& n : kNames) entries.push_back({"effect", n});  // equal keys keep their order
    entries = numbered(entries);
    // Python has to see the entries before they are sorted below: equal keys keep their input
    // order, so both sides must start from the same list.
    const auto expected = python_order(entries, "(e['kind'], e['name'].lower())");
    if (!expected) GTEST_SKIP() << "python3 is not installed";
    sort_credits(entries, kind_of, name_of);
    EXPECT_EQ(ids_of(entries), *expected);
}

TEST(Orders, LibraryEntriesAgainstPython) {
    std::vector<Entry> entries;
    // The times cycle through -1000, 0 and 1000, which covers negative and zero values and leaves
    // many entries with equal times for the name to decide.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        entries.push_back({"", kNames[i], static_cast<std::int64_t>(i % 3) * 1000 - 1000});
    entries = numbered(entries);
    // Negating the time puts the newest first while the names still ascend; reversing the whole
    // sort would turn the names round too.
    const auto expected = python_order(entries, "(-e['modified'], e['name'].lower())");
    if (!expected) GTEST_SKIP() << "python3 is not installed";
    sort_library_entries(entries, modified_of, name_of);
    EXPECT_EQ(ids_of(entries), *expected);
}

TEST(Orders, DirectoryEntriesAgainstPython) {
    std::vector<Entry> entries;
    for (const std::string& n : kNames) entries.push_back({"", n});
    entries = numbered(entries);
    // The bytes are compared without lower-casing, so "Zebra" comes before "apple", and a name
    // starting with a non-ASCII letter follows those that start with an ASCII one.
    const auto expected = python_order(entries, "e['name'].encode('utf-8')");
    if (!expected) GTEST_SKIP() << "python3 is not installed";
    sort_directory_entries(entries, name_of);
    EXPECT_EQ(ids_of(entries), *expected);
}

TEST(Orders, EdgeCases) {
    // Same kind: "Apple" before "banana" whatever the case; different kinds: by kind first.
    std::vector<Entry> credits = numbered({{"plugin", "banana"}, {"plugin", "Apple"}, {"effect", "zeta"}, {"Plugin", "zz"}});
    sort_credits(credits, kind_of, name_of);
    // "Plugin" comes before "effect" because a capital P has a smaller byte than a small e, so
    // kinds aren't folded. Within "plugin" the name decides, which puts 1 before 0.
    EXPECT_EQ(ids_of(credits), (std::vector<int>{3, 2, 1, 0}));
    // Library: newest first; equal times by name without regard to case.
    std::vector<Entry> songs = numbered({{"", "b", 5}, {"", "C", 7}, {"", "a", 5}, {"", "B", 5}});
    sort_library_entries(songs, modified_of, name_of);
    // Time 7 comes first, then the three at 5: "a", then "b" and "B", which are equal once
    // lower-cased and so stay in input order, 0 before 3.
    EXPECT_EQ(ids_of(songs), (std::vector<int>{1, 2, 0, 3}));
    // Directories: byte order, capitals first.
    std::vector<Entry> files = numbered({{"", "b.kve"}, {"", "B.kve"}, {"", "a.kve"}});
    sort_directory_entries(files, name_of);
    EXPECT_EQ(ids_of(files), (std::vector<int>{1, 2, 0}));
    // Sorting an empty list must simply leave it empty.
    std::vector<Entry> none;
    sort_credits(none, kind_of, name_of);
    sort_library_entries(none, modified_of, name_of);
    EXPECT_TRUE(none.empty());
}

// Plug-in list entries carry their vendor in `kind` and their catalogue position in `modified`
// (-1: none), so that the same Python program gives the expected order.
TEST(Orders, PluginListAgainstPython) {
    std::vector<std::string> names = kNames;
    for (const char* n : {"_amp", "[amp]", "Amp", "amp", "amplifier", "Delay", "delay 2", "吉他", "ギター", "🎸 Amp",
                          "ΣΑΣ", "σας", "Σ", "ς", "İ", "i̇", "ß", "ss", "SS"})
        names.emplace_back(n);
    // Vendors settle equal names by their bytes: the empty one first, then "A", "B", "a" and "Ä".
    const std::vector<std::string> vendors = {"B", "A", "", "a", "Ä"};
    std::vector<Entry> entries;
    // Every seventh entry gets a position, running 0, 1, 2 and round again, so several entries
    // share one and the name must decide between them. The rest have none.
    for (std::size_t i = 0; i < names.size(); ++i)
        entries.push_back({vendors[i % vendors.size()], names[i], i % 7 == 0 ? static_cast<std::int64_t>(i % 3) : -1});
    for (const std::string& n : names) entries.push_back({"A", n, -1});  // equal keys keep their order
    entries = numbered(entries);
    // False sorts before true in Python, so the first part of the key puts entries with a position
    // ahead. Those without all hold -1, which leaves them to the name and then the vendor.
    const auto expected =
        python_order(entries, "(e['modified'] < 0, e['modified'], e['name'].lower(), e['kind'].encode('utf-8'))");
    if (!expected) GTEST_SKIP() << "python3 is not installed";
    // The sort expects an empty optional for no position. The sign is tested before the cast,
    // since -1 would turn into a huge unsigned number.
    const auto position_of = [](const Entry& e) {
        return e.modified < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(e.modified));
    };
    sort_plugin_list(entries, position_of, name_of, kind_of);
    EXPECT_EQ(ids_of(entries), *expected);
}

TEST(Orders, PluginListEdgeCases) {
    const auto position_of = [](const Entry& e) {
        return e.modified < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(e.modified));
    };
    // Positions 3 and 1: the one at 1 first, whatever the names; both before any without.
    std::vector<Entry> list = numbered({{"V", "aaa", -1}, {"V", "Zed", 3}, {"V", "Yak", 1}, {"B", "amp", -1},
                                        {"A", "Amp", -1}, {"V", "amplifier", -1}, {"V", "delay 2", -1},
                                        {"V", "Delay", -1}});
    sort_plugin_list(list, position_of, name_of, kind_of);
    // "Yak" at 1 and "Zed" at 3 lead, then "aaa". "amp" and "Amp" are equal once lower-cased, so
    // vendor A puts 4 before 3. "delay" is a prefix of "delay 2" and precedes it, hence 7 before
    // 6.
    EXPECT_EQ(ids_of(list), (std::vector<int>{2, 1, 0, 4, 3, 5, 7, 6}));

    // Lower-cased names by bytes: "[" (0x5B) and "_" (0x5F) before the letters, "ß" (kept by the
    // lower case) after "ss". Upper-cased names would put "_" after the letters and "ß" with "SS".
    std::vector<Entry> marks = numbered({{"", "ß", -1}, {"", "SS", -1}, {"", "_x", -1}, {"", "[x", -1}, {"", "A", -1}});
    sort_plugin_list(marks, position_of, name_of, kind_of);
    EXPECT_EQ(ids_of(marks), (std::vector<int>{3, 2, 4, 1, 0}));
}

TEST(Orders, CataloguePosition) {
    // The last two entries differ only in the case of the file name. File names match whatever
    // their case, so both fit the "Amp" paths below, and the expected 1 shows that the earlier
    // entry wins.
    const std::vector<CatalogueName> catalogue = {
        {"Tape Echo", "Fernhollow FX.vst3"}, {"Amp", "Tunvale Amps.vst3"}, {"Amp", "tunvale amps.vst3"}};
    // The trailing slash is deliberate input: neither it nor the doubled slash in one of the paths
    // may upset the comparison of folders.
    const std::filesystem::path shipped = "/opt/tunvale/Plugins/";
    struct Case {
        const char* path;
        const char* name;
        std::optional<std::size_t> position;
    };
    // What counts is the first part of the path below the shipped folder, so a library deep inside
    // a bundle still finds its bundle's entry. The plug-in's name must match exactly, which is why
    // "tape echo" finds nothing. The folder itself has no part below it, and a matching file name
    // in another folder doesn't count.
    for (const Case& c : std::initializer_list<Case>{
             {"/opt/tunvale/Plugins/Tunvale Amps.vst3", "Amp", 1},
             {"/opt/tunvale/Plugins//TUNVALE AMPS.vst3/Contents/x86_64-linux/Amps.so", "Amp", 1},
             {"/opt/tunvale/Plugins/Fernhollow FX.vst3", "Tape Echo", 0},
             {"/opt/tunvale/Plugins/Fernhollow FX.vst3", "tape echo", std::nullopt},
             {"/opt/tunvale/Plugins", "Amp", std::nullopt},
             {"/opt/tunvale/Other/Tunvale Amps.vst3", "Amp", std::nullopt},
             {"/usr/lib/vst3/Tunvale Amps.vst3", "Amp", std::nullopt},
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(catalogue_position(c.path, c.name, shipped, catalogue), c.position);
    }
}

}  // namespace orders_test
