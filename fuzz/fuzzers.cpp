// One program holds the fuzz targets that reach the program's own layers: each target's entry
// point is compiled under its own name (tunvale_fuzz_<reader>), and the program runs the one its
// own name asks for, so that fuzz_<reader>, a link to this program, fuzzes that reader alone. Each
// of these targets links some 200 MB of the same sanitized libraries; one program for all of them
// is linked once, where a program each took about ten gigabytes of disk.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#define TUNVALE_FUZZ_TARGET(reader)                                                                          \
    extern "C" int tunvale_fuzz_##reader(const std::uint8_t* data, std::size_t size);
#include "fuzzers_list.inc"
#undef TUNVALE_FUZZ_TARGET

namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

struct Target {
    std::string_view reader;
    Entry entry;
};

constexpr Target kTargets[] = {
#define TUNVALE_FUZZ_TARGET(reader) {#reader, &tunvale_fuzz_##reader},
#include "fuzzers_list.inc"
#undef TUNVALE_FUZZ_TARGET
};

Entry chosen = nullptr;

// The reader a program name asks for: "fuzz_<reader>", with or without its folder.
std::string_view reader_of(std::string_view program) {
    const auto slash = program.rfind('/');
    if (slash != std::string_view::npos)
        program.remove_prefix(slash + 1);
    constexpr std::string_view prefix = "fuzz_";
    if (program.substr(0, prefix.size()) != prefix)
        return {};
    return program.substr(prefix.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // TUNVALE_FUZZ_TARGET names the reader where the program is run under its own name.
    std::string_view reader;
    if (const char* named = std::getenv("TUNVALE_FUZZ_TARGET"); named != nullptr && *named != '\0') {
        reader = named;
    } else if (*argc > 0 && (*argv)[0] != nullptr) {
        reader = reader_of((*argv)[0]);
    }
    for (const Target& target : kTargets) {
        if (target.reader == reader) {
            chosen = target.entry;
            return 0;
        }
    }
    std::fprintf(stderr,
                 "No fuzz target \"%.*s\". Run this program as fuzz_<reader> (the build makes a link "
                 "of that name for each) or with TUNVALE_FUZZ_TARGET=<reader>. The readers:\n",
                 static_cast<int>(reader.size()), reader.data());
    for (const Target& target : kTargets) {
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(target.reader.size()), target.reader.data());
    }
    std::exit(2);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return chosen(data, size);
}
