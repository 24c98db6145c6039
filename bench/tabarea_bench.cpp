// The TabArea catalog and the library scan, each beside its bare peer in the same run:
//   building a catalog of 100,000 tabs beside parsing its index text alone (goal: at most 2×);
//   a three-word search beside a plain find loop over the same search texts (goal: at most 1.5×);
//   a scan of a library folder of 20,000 entries beside a bare recursive_directory_iterator walk
//   of it (goal: at most 1.5×).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/library/library_scan.hpp"
#include "ortle/tabarea/catalog.hpp"
#include "ortle/tabarea/listing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ortle;

constexpr int kTabs = 100000;

// An index of kTabs tabs in 500 folders of five categories, names with some non-ASCII letters.
const std::string& index_text() {
    static const std::string text = [] {
        const char* categories[] = {"Popular Music", "Themes", "Classical", "Originals & Ind. Artists", "Miscellaneous"};
        std::string out = R"({"format":1,"credit":"c","archive":"tabarea.zip","folders":[)";
        for (int f = 0; f < 500; ++f) {
            if (f > 0) out += ',';
            out += "[\"" + std::string(categories[f % 5]) + "\",\"Artist " + std::to_string(f) + "\"]";
        }
        out += R"(],"tabs":[)";
        for (int id = 0; id < kTabs; ++id) {
            if (id > 0) out += ',';
            const std::string n = std::to_string(id);
            out += R"({"f":)" + std::to_string(id % 500) + R"(,"n":"Song )" + n + (id % 10 == 0 ? " Café" : "") +
                   R"(","t":"Title )" + n + R"(","a":"Band )" + std::to_string(id % 977) + R"(","b":"user)" +
                   std::to_string(id % 131) + R"(","i":"Guitar","e":"tabs/)" + n + R"(.kve"})";
        }
        out += "]}";
        return out;
    }();
    return text;
}

void BM_CatalogBuild(benchmark::State& state) {
    const std::string& text = index_text();
    for (auto _ : state) {
        auto index = tabarea::parse_tabarea_index(text);
        auto catalog = tabarea::build_tabarea_catalog(std::move(*index));
        benchmark::DoNotOptimize(catalog);
    }
}
BENCHMARK(BM_CatalogBuild)->Unit(benchmark::kMillisecond);

void BM_IndexParseOnly(benchmark::State& state) {
    const std::string& text = index_text();
    for (auto _ : state) {
        auto index = tabarea::parse_tabarea_index(text);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_IndexParseOnly)->Unit(benchmark::kMillisecond);

const tabarea::TabAreaCatalog& catalog() {
    static const tabarea::TabAreaCatalog built = [] {
        auto index = tabarea::parse_tabarea_index(index_text());
        return std::move(*tabarea::build_tabarea_catalog(std::move(*index)));
    }();
    return built;
}


void BM_Search(benchmark::State& state) {
    const auto& c = catalog();
    for (auto _ : state) {
        auto result = tabarea::search_tabarea_catalog(c, "Band user7 Themes", 500);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Search)->Unit(benchmark::kMicrosecond);

void BM_BareFindLoop(benchmark::State& state) {
    const auto& c = catalog();
    const std::string words[] = {"band", "user7", "themes"};
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& text : c.search_texts)
            if (text.find(words[0]) != std::string::npos && text.find(words[1]) != std::string::npos &&
                text.find(words[2]) != std::string::npos)
                ++found;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_BareFindLoop)->Unit(benchmark::kMicrosecond);

// A folder that is removed when the program ends.
struct BenchFolder {
    fs::path path;
    ~BenchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A library folder of 20,000 entries: 100 folders of 199 files, a fifth of them song kinds.
const fs::path& library() {
    static const BenchFolder folder{[] {
        fs::path root = fs::temp_directory_path() / ("tabarea-bench-" + std::to_string(::getpid()));
        fs::create_directories(root);
        for (int d = 0; d < 100; ++d) {
            const fs::path sub = root / ("folder " + std::to_string(d));
            fs::create_directory(sub);
            for (int f = 0; f < 199; ++f)
                std::ofstream(sub / ("file " + std::to_string(f) + (f % 5 == 0 ? ".gp5" : ".txt"))) << "x";
        }
        return root;
    }()};
    return folder.path;
}

void BM_LibraryScan(benchmark::State& state) {
    const std::vector<std::string> folders = {library().string()};
    for (auto _ : state) {
        auto scan = desktop::scan_library(folders);
        benchmark::DoNotOptimize(scan);
    }
}
BENCHMARK(BM_LibraryScan)->Unit(benchmark::kMillisecond);

void BM_BareDirectoryWalk(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(library()))
            if (entry.is_regular_file()) ++files;
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_BareDirectoryWalk)->Unit(benchmark::kMillisecond);

}  // namespace
