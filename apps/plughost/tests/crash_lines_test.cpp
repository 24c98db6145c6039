#include "crash/crash_lines.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace ortle::plughost {
namespace {

constexpr std::string_view maps =
    "55d0a0000000-55d0a0001000 r--p 00000000 08:01 100 /opt/tunvale/bin/ortle-plughost\n"
    "55d0a0001000-55d0a0005000 r-xp 00001000 08:01 100 /opt/tunvale/bin/ortle-plughost\n"
    "55d0a0005000-55d0a0006000 rw-p 00005000 08:01 100 /opt/tunvale/bin/ortle-plughost\n"
    "7f0000000000-7f0000010000 rwxp 00000000 00:00 0 \n"
    "7f1000000000-7f1000002000 r--p 00000000 08:01 200 /home/u/.vst3/My Plug.vst3/Contents/x86_64-linux/Pl\xc3\xbcg in.so\n"
    "7f1000002000-7f1000009000 r-xp 00002000 08:01 200 /home/u/.vst3/My Plug.vst3/Contents/x86_64-linux/Pl\xc3\xbcg in.so\n"
    "7f2000000000-7f2000001000 r-xp 00000000 00:00 0 [vdso]\n"
    "7f3000000000-7f3000001000 r-xp 00000000 08:01 300 /usr/lib/libgone.so (deleted)\n"
    "garbage line\n";

TEST(CrashLines, TheSnapshotKeepsExecutableFileMappingsWithTheirBase) {
    std::array<ModuleSpan, 16> spans;
    std::array<char, 1024> names;
    const std::size_t count = read_module_spans(maps, spans, names);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(spans[0].name, "ortle-plughost");
    EXPECT_EQ(spans[0].base, 0x55d0a0000000u);
    EXPECT_EQ(spans[1].name, "Pl?g in.so");
    EXPECT_EQ(spans[1].start, 0x7f1000002000u);
    EXPECT_EQ(spans[1].base, 0x7f1000000000u);
    EXPECT_EQ(spans[2].name, "libgone.so (deleted)");

    const std::span<const ModuleSpan> found(spans.data(), count);
    EXPECT_EQ(find_module(found, 0x55d0a0001a2f), &spans[0]);
    EXPECT_EQ(find_module(found, 0x55d0a0000010), nullptr) << "not executable";
    EXPECT_EQ(find_module(found, 0x7f0000000100), nullptr) << "anonymous code";
    // Room for two spans only, and a name store that cuts the last name.
    std::array<ModuleSpan, 2> two;
    std::array<char, 18> small;
    ASSERT_EQ(read_module_spans(maps, two, small), 2u);
    EXPECT_EQ(two[1].name, "Pl?g");
}

TEST(CrashLines, TheLineNamesTheSignalTheModuleAndTheOffset) {
    std::array<char, 512> line;
    const ModuleSpan module{0x1000, 0x9000, 0x1000, "plugin.so"};
    auto text = [&](std::size_t n) { return std::string(line.data(), n); };
    EXPECT_EQ(text(format_crash_line(line, "SIGSEGV", &module, 0x1B2F0)), "ortle-plughost: crash SIGSEGV in plugin.so+0x1A2F0\n");
    EXPECT_EQ(text(format_crash_line(line, "SIGILL", nullptr, 0x7f00DEAD0000)),
              "ortle-plughost: crash SIGILL in unknown module+0x7F00DEAD0000\n");
    EXPECT_EQ(text(format_crash_line(line, "SIGBUS", &module, 0x1000)), "ortle-plughost: crash SIGBUS in plugin.so+0x0\n");
    const std::string long_name(600, 'n');
    const ModuleSpan long_module{0, 1, 0, long_name};
    const std::size_t n = format_crash_line(line, "SIGSEGV", &long_module, 0);
    EXPECT_EQ(n, 512u);
    EXPECT_EQ(text(n), "ortle-plughost: crash SIGSEGV in " + std::string(512 - 33, 'n'));
}

TEST(CrashLines, ThisProcessesSnapshotHoldsItsOwnCode) {
    renew_module_snapshot();
    std::string maps_text;
    {
        FILE* f = std::fopen("/proc/self/maps", "r");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) maps_text.append(buffer, n);
        std::fclose(f);
    }
    static std::array<ModuleSpan, 4096> spans;
    static std::array<char, 128 * 1024> names;
    const std::size_t count = read_module_spans(maps_text, spans, names);
    const auto* own = find_module(std::span<const ModuleSpan>(spans.data(), count),
                                  reinterpret_cast<std::uintptr_t>(&read_module_spans));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->name, "ortle_plughost_host_tests");
}

}  // namespace
}  // namespace ortle::plughost
