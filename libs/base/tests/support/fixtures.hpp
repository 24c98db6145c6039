#pragma once
// The real files from other programs that tests read, in ../shared/fixtures (the build finds the
// folder; TUNVALE_FIXTURES may name another). A test that reads them skips, with a message, when
// they are absent:
//
//     TEST(Gpx, UnpacksTheGuitarPro6Fixtures) {
//         const std::filesystem::path dir = ortle::base::testing::fixture("guitarpro6");
//         SKIP_WITHOUT_FIXTURE(dir);
//         …

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace ortle::base::testing {

// The file or folder at `relative` below the fixtures folder; the folder itself for "".
std::filesystem::path fixture(const std::filesystem::path& relative = {});

// What a test skips with when the fixture file or folder `path` is absent; none when it is there.
std::optional<std::string> missing_fixture(const std::filesystem::path& path);

}  // namespace ortle::base::testing

// Skips the running test (or the fixture's SetUp) when the fixture file or folder `path` is absent.
#define SKIP_WITHOUT_FIXTURE(path)                                                                 \
    if (const auto tunvale_missing_fixture = ::ortle::base::testing::missing_fixture(path);        \
        !tunvale_missing_fixture) {                                                                \
    } else                                                                                         \
        GTEST_SKIP() << *tunvale_missing_fixture
