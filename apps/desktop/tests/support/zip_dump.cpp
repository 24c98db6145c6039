/*
 * Reads a zip with a Python script rather than with C++ code of the program, so tests compare the
 * written archive with an independent reader's view. The script prints JSON with each entry's
 * content as hex, and `dump_zip` turns it back into entries, which the other two functions list or
 * search. Failures are reported to GoogleTest and give an empty result.
 */
#include "zip_dump.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "ortle/json/record/io.hpp"
#include "ortle/json/value/value.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::testing {

namespace {

// Reading by info object instead of by name gives entries that share a name their own content. Hex
// carries arbitrary bytes through JSON text.
constexpr const char* kScript = R"PY(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    out = []
    for i in z.infolist():
        out.append({"name": i.filename, "method": i.compress_type,
                    "date": "%04d-%02d-%02d %02d:%02d:%02d" % i.date_time,
                    "external": i.external_attr, "system": i.create_system,
                    "content": z.read(i).hex()})
    bad = z.testzip()
    if bad is not None:
        sys.exit("bad entry " + bad)
print(json.dumps(out))
)PY";

}  // namespace

std::vector<ZipDumpEntry> dump_zip(const std::filesystem::path& zip) {
    const auto python = base::testing::find_program("python3");
    if (!python) {
        ADD_FAILURE() << "python3 is needed to read the zip";
        return {};
    }
    base::testing::TempFolder temp("zip_dump");
    const auto script = temp.path / "dump.py";
    // The unnamed stream closes at the end of this statement, so the whole script is on disk
    // before python runs it.
    std::ofstream(script) << kScript;
    const auto out = base::testing::program_output(*python, {script, zip});
    if (!out) {
        ADD_FAILURE() << "python3's zipfile could not read " << zip;
        return {};
    }
    auto value = json::read_text<json::Value>(*out);
    if (!value || !value->as_array()) {
        ADD_FAILURE() << "bad dump " << *out;
        return {};
    }
    std::vector<ZipDumpEntry> entries;
    // The script writes all six keys for each entry, so the lookups below don't test for a missing
    // one.
    for (const json::Value& e : *value->as_array()) {
        ZipDumpEntry entry;
        entry.name = *e.get("name")->as_string();
        entry.method = static_cast<int>(*e.get("method")->as_u64());
        entry.date = *e.get("date")->as_string();
        entry.external = static_cast<unsigned long>(*e.get("external")->as_u64());
        entry.system = static_cast<int>(*e.get("system")->as_u64());
        const std::string& hex = *e.get("content")->as_string();
        // Two hex digits make one byte: `4869` becomes `Hi`.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            entry.content.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> zip_names(const std::vector<ZipDumpEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
}

std::string zip_entry(const std::vector<ZipDumpEntry>& entries, const std::string& name) {
    // When a name is repeated, the first entry in archive order wins.
    for (const auto& e : entries)
        if (e.name == name) return e.content;
    ADD_FAILURE() << "no entry " << name;
    return {};
}

}  // namespace ortle::desktop::testing
