// The patch hand-over with two publishing threads (a host thread restoring a state or changing
// the program while the page reports a patch on the message thread) and the audio thread
// rendering: every patch the audio thread takes must be whole, one that some publisher wrote.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine_host.hpp"

namespace engine_host_concurrency_test {

namespace {

using fernhollow::EngineHost;

// Fills the patch's name with the serial and a handful of fields with values derived from it.
void stamp(qze_patch_t& p, std::uint32_t serial) {
    std::snprintf(p.name, sizeof p.name, "S%08x", serial);
    for (int i = 0; i < 8; ++i) p.macro[i] = static_cast<std::int16_t>((serial * 2654435761u >> (i + 3)) & 0x7fff);
    p.master = static_cast<std::int16_t>((serial * 40503u) & 0x7fff);
    p.glide = static_cast<std::int16_t>(serial & 0x7fff);
    p.fx.rev_amount = static_cast<std::int16_t>((serial >> 3) & 0x7fff);
}

bool whole(const qze_patch_t& p) {
    unsigned serial = 0;
    if (std::sscanf(p.name, "S%08x", &serial) != 1) return false;
    qze_patch_t expected = p;
    stamp(expected, serial);
    return std::memcmp(&expected, &p, sizeof p) == 0;
}

struct Checker {
    std::atomic<int> taken{0};
    std::atomic<int> torn{0};
    static bool hook(void* context, qze_patch_t* patch, bool fresh) {
        auto* self = static_cast<Checker*>(context);
        if (fresh) {
            self->taken.fetch_add(1, std::memory_order_relaxed);
            if (!whole(*patch)) self->torn.fetch_add(1, std::memory_order_relaxed);
        }
        return false;
    }
};

TEST(EngineHostConcurrency, TwoPublishersAndTheAudioThread) {
    auto host = std::make_unique<EngineHost>();
    Checker checker;
    host->patchHook = &Checker::hook;
    host->patchHookContext = &checker;
    qze_patch_t first;
    qze_patch_init(&first);
    stamp(first, 0);
    host->publishPatch(first);

    std::atomic<int> publishersDone{0};
    std::atomic<bool> go{false};
    auto publisher = [&](std::uint32_t id) {
        qze_patch_t p;
        qze_patch_init(&p);
        while (!go.load()) std::this_thread::yield();
        // Publishes until the audio thread has taken a few hundred patches (bounded).
        for (std::uint32_t i = 1; i < 0xFFFFFFu && checker.taken.load(std::memory_order_relaxed) < 300; ++i) {
            stamp(p, (id << 24) | i);
            host->publishPatch(p);
        }
        publishersDone.fetch_add(1);
    };
    std::thread a(publisher, 1u);
    std::thread b(publisher, 2u);
    std::thread audio([&] {
        while (!go.load()) std::this_thread::yield();
        while (publishersDone.load() < 2) host->process(nullptr, nullptr, 128, nullptr, 0);
        host->process(nullptr, nullptr, 256, nullptr, 0);
    });
    go.store(true);
    a.join();
    b.join();
    audio.join();

    EXPECT_GE(checker.taken.load(), 300);
    EXPECT_EQ(checker.torn.load(), 0);
    EXPECT_TRUE(whole(host->patch));
}

}  // namespace

}  // namespace engine_host_concurrency_test
