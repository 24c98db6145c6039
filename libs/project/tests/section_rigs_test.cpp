// Rigs following sections when the section list is replaced: by start first, then by name
// among the sections whose start no new section has, each current section giving once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/project/arrangement/section_rigs.hpp"

using namespace ortle::project;

namespace {

SectionRig rig(const char* track, const char* name) { return SectionRig{track, name, {}}; }

Section section(const char* name, std::uint32_t space, std::vector<SectionRig> rigs = {}) {
    return Section{name, space, std::nullopt, std::move(rigs)};
}

// "name@space:rig,rig" for each section.
std::string shown(const std::vector<Section>& sections) {
    std::string out;
    for (const Section& s : sections) {
        out += s.name + "@" + std::to_string(s.space) + ":";
        for (const SectionRig& r : s.rigs) out += r.name + ",";
        out += " ";
    }
    return out;
}

}  // namespace

TEST(CarrySectionRigs, ByStartThenByName) {
    const std::vector<Section> current = {section("A", 0, {rig("a-1", "clean")}), section("B", 16, {rig("a-1", "dirty")})};
    struct Case {
        const char* name;
        std::vector<Section> fresh;
        const char* expected;
    };
    const Case cases[] = {
        {"renamed in place keep their rigs", {section("Verse", 0), section("Chorus", 16)}, "Verse@0:clean, Chorus@16:dirty, "},
        {"a moved section keeps its rigs by name", {section("A", 0), section("B", 32)}, "A@0:clean, B@32:dirty, "},
        {"the start wins over the name", {section("B", 0)}, "B@0:clean, "},
        {"a deleted section's rigs go", {section("A", 0)}, "A@0:clean, "},
        {"a new section where a moved one was takes its rigs", {section("A", 0), section("C", 16), section("B", 48)},
         "A@0:clean, C@16:dirty, B@48: "},
        {"a section that brings rigs keeps them", {section("A", 0, {rig("a-2", "own")})}, "A@0:own, "},
        {"names match byte for byte", {section("a", 8), section("b ", 40)}, "a@8: b @40: "},
        {"an empty list", {}, ""},
    };
    for (const Case& c : cases) {
        std::vector<Section> fresh = c.fresh;
        carry_section_rigs(current, fresh);
        EXPECT_EQ(shown(fresh), c.expected) << c.name;
    }
}

TEST(CarrySectionRigs, EachCurrentSectionGivesOnce) {
    // Two current sections at one start (possible in a project file): the first with rigs gives
    // to the first new section there; the second, at a start a new section has, is out of play.
    const std::vector<Section> current = {section("X", 0), section("A", 0, {rig("a-1", "one")}),
                                          section("A", 0, {rig("a-1", "two")}), section("C", 16, {rig("a-1", "three")})};
    std::vector<Section> fresh = {section("A", 0), section("A", 32), section("C", 48), section("C", 64)};
    carry_section_rigs(current, fresh);
    EXPECT_EQ(shown(fresh), "A@0:one, A@32: C@48:three, C@64: ");
}
