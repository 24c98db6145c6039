#pragma once
// Checks shared by the project record tests: a record read back from each form it travels in
// (pretty project.json text, compact reply text, value tree), and reading failures in a table.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::project::testing {

// Writes v in the pretty, compact and value forms and reads each back: all equal v, and the
// value form read back writes the same compact text.
template <class T>
void expect_round_trips(const T& v) {
    const std::string compact = json::write_compact(v);
    const std::string pretty = json::write_pretty(v);
    auto from_compact = json::read_text<T>(compact);
    ASSERT_TRUE(from_compact) << from_compact.error() << "\n" << compact;
    EXPECT_TRUE(*from_compact == v) << compact;
    auto from_pretty = json::read_text<T>(pretty);
    ASSERT_TRUE(from_pretty) << from_pretty.error() << "\n" << pretty;
    EXPECT_TRUE(*from_pretty == v) << pretty;
    auto from_value = json::read_value<T>(json::to_value(v));
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_TRUE(*from_value == v) << compact;
    EXPECT_EQ(json::write_compact(*from_value), compact);
}

// One malformed input and the exact sentence reading it as the record gives.
struct BadInput {
    std::string_view text;
    std::string_view error;
};

// Reads every input from text and expects its sentence (with line and column).
template <class T>
void expect_text_errors(const std::vector<BadInput>& cases) {
    for (const BadInput& c : cases) {
        auto r = json::read_text<T>(c.text);
        if (r) {
            ADD_FAILURE() << "read without error: " << c.text;
            continue;
        }
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// Reads every input as a value tree first and expects its sentence (no position).
template <class T>
void expect_value_errors(const std::vector<BadInput>& cases) {
    for (const BadInput& c : cases) {
        auto v = json::parse_text(c.text);
        ASSERT_TRUE(v) << v.error() << ": " << c.text;
        auto r = json::read_value<T>(*v);
        if (r) {
            ADD_FAILURE() << "read without error: " << c.text;
            continue;
        }
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// A set-up that uses every kind of member: named, coloured, a mix, a kit source with pads,
// an effect chain with a plug-in, automation, a routing with a send and its automation,
// lyrics, chords and velocities.
TrackSetup full_track_setup();

}  // namespace ortle::project::testing
