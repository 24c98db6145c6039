// Where the pages paint: on the CPU only where the machine shows no GPU render node, and never
// against a choice made in the environment; the variable read as WebKit reads it.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ortle/base/page_painting.hpp"
#include "temp_folder.hpp"

namespace ortle::base {
namespace {

namespace fs = std::filesystem;

TEST(PagePainting, OnTheCpuOnlyWithoutARenderNodeAndNoChoiceMade) {
    struct Case {
        const char* name;
        bool folder;                      // the device folder exists
        std::vector<std::string> nodes;   // what it holds
        std::optional<std::string> chosen;
        std::optional<bool> cpu;
    };
    const Case cases[] = {
        {"no device folder (a virtual machine, a headless display)", false, {}, std::nullopt, true},
        {"a device folder with only a card node", true, {"card0"}, std::nullopt, true},
        {"a render node", true, {"card0", "renderD128"}, std::nullopt, false},
        {"a render node alone", true, {"renderD129"}, std::nullopt, false},
        {"chosen in the environment, no GPU", false, {}, std::string("0"), std::nullopt},
        {"chosen in the environment as empty, with a GPU", true, {"renderD128"}, std::string(""), std::nullopt},
    };
    testing::TempFolder temp("page_painting");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path devices = temp.path / std::to_string(n++);
        if (c.folder) fs::create_directories(devices);
        for (const auto& node : c.nodes) std::ofstream(devices / node) << "";
        const auto chosen = c.chosen ? std::optional<std::string_view>(*c.chosen) : std::nullopt;
        EXPECT_EQ(paint_on_the_cpu(devices, chosen), c.cpu);
    }
}

TEST(PagePainting, TheVariableAsWebKitReadsIt) {
    const std::pair<std::optional<std::string_view>, bool> cases[] = {
        {std::nullopt, false}, {"1", true}, {"0", false}, {"", true}, {"yes", true}, {"00", true},
    };
    for (const auto& [value, cpu] : cases) EXPECT_EQ(cpu_painting_in(value), cpu) << value.value_or("(unset)");
}

}  // namespace
}  // namespace ortle::base
