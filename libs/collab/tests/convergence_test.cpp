/*
 * Runs one seeded session per seed, reports each failure with its seed and peer count, and sums
 * the counters over all the runs, since a single session need not meet a refusal or a reconnect.
 */
#include <gtest/gtest.h>

#include "convergence.hpp"

#include <cstdlib>
#include <string>

using namespace ortle::collab::testing;

namespace {

// CI runs this fixed set; COLLAB_SEEDS=N runs seeds 1 to N instead.
constexpr std::uint64_t kFixedSeeds = 24;

std::uint64_t seed_count() {
    if (const char* text = std::getenv("COLLAB_SEEDS")) {
        // Text that doesn't start with a number gives 0 and, like a negative count, falls back to
        // the fixed set.
        const long long n = std::atoll(text);
        if (n > 0) return static_cast<std::uint64_t>(n);
    }
    return kFixedSeeds;
}

}  // namespace

TEST(Convergence, SeededSessionsAgreeAndDrain) {
    ConvergenceReport totals;
    for (std::uint64_t seed = 1; seed <= seed_count(); ++seed) {
        // Odd seeds get three peers and even ones two: twelve sessions of each over seeds 1 to 24.
        const ConvergenceOptions options{seed, seed % 2 == 0 ? 2u : 3u, 300};
        const ConvergenceReport report = run_convergence(options);
        for (const std::string& failure : report.failures)
            ADD_FAILURE() << "seed " << seed << " (" << options.peers << " peers): " << failure;
        totals.sequenced += report.sequenced;
        totals.undos += report.undos;
        totals.refusals += report.refusals;
        totals.reconnects += report.reconnects;
    }
    // The runs must have exercised what they check.
    EXPECT_GT(totals.sequenced, 100u);
    EXPECT_GT(totals.undos, 5u);
    EXPECT_GT(totals.refusals, 0u);
    EXPECT_GT(totals.reconnects, 0u);
}
