#include "ortle/audio/engine/link.hpp"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "alloc_counter.hpp"
#include "programs.hpp"

namespace ortle::audio {
namespace {

TEST(Link, TheQuantumIsAtLeastOneBeat) {
    auto link = new_link(120.0, false);
    EXPECT_EQ(link_session_new(link, 0.5)->quantum(), 1.0);
    EXPECT_EQ(link_session_new(link, 4.0)->quantum(), 4.0);
    EXPECT_EQ(link_session_new(link, -3.0)->quantum(), 1.0);
    EXPECT_EQ(link_session_new(link, std::numeric_limits<double>::quiet_NaN())->quantum(), 1.0);
}

TEST(Link, TheStartTempoIsAtLeastOne) {
    EXPECT_EQ(link_session_status(*new_link(0.5, false)).tempo, 20.0);  // Link's own floor is 20
    EXPECT_EQ(link_session_status(*new_link(std::numeric_limits<double>::quiet_NaN(), false)).tempo, 20.0);
    EXPECT_EQ(link_session_status(*new_link(140.0, false)).tempo, 140.0);
}

// Link hands each committed session state to its own thread, which, when proposals follow each
// other closely, can later put back the state of an earlier one: each proposal is made on a
// session of its own and read once it has settled (or after ten seconds, when the expectation
// then fails with the tempo read).
double settled_tempo(ableton::Link& link, double expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    double tempo = link_session_status(link).tempo;
    while (std::abs(tempo - expected) > 1e-9 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tempo = link_session_status(link).tempo;
    }
    return tempo;
}

TEST(Link, ProposalsAreClampedAndNanIsRefused) {
    auto link = new_link(120.0, false);
    const LinkStatus fresh = link_session_status(*link);
    EXPECT_EQ(fresh.peers, 0u);
    EXPECT_EQ(fresh.tempo, 120.0);
    EXPECT_FALSE(fresh.enabled);
    EXPECT_FALSE(fresh.start_stop_sync);
    EXPECT_FALSE(fresh.playing);
    const std::vector<std::pair<double, double>> cases = {
        {10.0, 20.0},   {1200.0, 999.0}, {120.5, 120.5}, {20.0, 20.0},
        {999.0, 999.0}, {-5.0, 20.0},    {std::numeric_limits<double>::infinity(), 999.0},
    };
    for (const auto& [proposed, expected] : cases) {
        auto own = new_link(120.0, false);
        EXPECT_EQ(link_session_set_tempo(*own, proposed), expected) << proposed;
        EXPECT_NEAR(settled_tempo(*own, expected), expected, 1e-9) << proposed;
    }
    link_session_set_tempo(*link, 87.0);
    ASSERT_NEAR(settled_tempo(*link, 87.0), 87.0, 1e-9);
    // A refused proposal commits nothing and answers the session's tempo, which the status read
    // at once shows too.
    EXPECT_NEAR(link_session_set_tempo(*link, std::numeric_limits<double>::quiet_NaN()), 87.0, 1e-9);
    EXPECT_NEAR(link_session_status(*link).tempo, 87.0, 1e-9);
}

TEST(Link, TheAudioThreadsStateFollowsTheSession) {
    auto link = new_link(120.0, false);
    auto session = link_session_new(link, 4.0);
    session->capture_audio_state();
    const std::int64_t now = session->clock_micros();
    const double beat = session->beat_at_time(now, 4.0);
    // At 120 BPM a beat lasts half a second.
    EXPECT_NEAR(session->beat_at_time(now + 500'000, 4.0) - beat, 1.0, 1e-6);
    EXPECT_NEAR(static_cast<double>(session->time_at_beat(beat + 2.0, 4.0) - now), 1'000'000.0, 2.0);
    {
        base::testing::AllocationCounter counter;
        session->capture_audio_state();
        (void)session->clock_micros();
        (void)session->beat_at_time(now, 4.0);
        (void)session->time_at_beat(beat, 4.0);
        session->set_playing(true, now);
        session->commit_audio_state();
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_EQ(counter.frees(), 0u);
    }
    // Link hands the audio thread's commit to the application thread's state by itself.
    for (int i = 0; i < 200 && !link_session_status(*link).playing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(link_session_status(*link).playing);
    EXPECT_FALSE(session->start_stop_sync_enabled());
}

// Brings the loopback interface of this (fresh) network namespace up.
bool loopback_up() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_MULTICAST);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return ok;
}

// Run only inside the private user and network namespace that the next test makes: two peers on
// the namespace's own network, a tempo set on one reaching the other.
TEST(LinkPeers, DISABLED_InsideTheNamespace) {
    ASSERT_NE(std::getenv("TUNVALE_LINK_NAMESPACE"), nullptr) << "run by LinkPeers.ATempoReachesTheOtherPeer";
    ASSERT_TRUE(loopback_up());
    auto one = new_link(120.0);
    auto two = new_link(90.0);
    // Tempos travel between peers as whole microseconds a beat.
    auto wait_until = [](auto done) {
        for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    ASSERT_TRUE(wait_until([&] { return link_session_status(*one).peers == 1 && link_session_status(*two).peers == 1; }));
    link_session_set_tempo(*one, 133.0);
    EXPECT_TRUE(wait_until([&] { return std::fabs(link_session_status(*two).tempo - 133.0) < 1e-3; }))
        << link_session_status(*two).tempo;
    link_session_set_tempo(*two, 2000.0);
    EXPECT_TRUE(wait_until([&] { return std::fabs(link_session_status(*one).tempo - 999.0) < 1e-3; }))
        << link_session_status(*one).tempo;
}

TEST(LinkPeers, ATempoReachesTheOtherPeer) {
    const auto unshare = base::testing::find_program("unshare");
    if (!unshare) GTEST_SKIP() << "unshare (util-linux) is not installed";
    if (base::testing::run_program(*unshare, {"-Urn", "true"}) != 0) {
        GTEST_SKIP() << "this machine does not allow private user and network namespaces";
    }
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    ::setenv("TUNVALE_LINK_NAMESPACE", "1", 1);
    const int status = base::testing::run_program(
        *unshare, {"-Urn", self, "--gtest_also_run_disabled_tests", "--gtest_filter=LinkPeers.DISABLED_InsideTheNamespace"});
    ::unsetenv("TUNVALE_LINK_NAMESPACE");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ortle::audio
