// The shipped-assets folder is recorded once: a later call leaves the first in place.
#include <gtest/gtest.h>

#include "ortle/sampler/instrument/assets.hpp"

using namespace ortle::sampler;

TEST(SamplerAssets, TheFirstFolderStays) {
    // Nothing else in this program records a folder.
    EXPECT_EQ(sampler_assets_folder(), std::nullopt);
    sampler_assets_ready("/opt/tunvale/resources");
    sampler_assets_ready("/elsewhere");
    EXPECT_EQ(sampler_assets_folder(), std::filesystem::path("/opt/tunvale/resources"));
}
