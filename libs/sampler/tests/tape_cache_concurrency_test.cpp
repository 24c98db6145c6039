// The tape-set cache under several first builds at once: each load succeeds with the folder's
// notes, and once they are done every later load shares one set (the first one appended).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "file_bytes.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/sampler/tape/tape_instrument.hpp"
#include "ortle/sampler/tape/tape_set.hpp"
#include "temp_folder.hpp"

using namespace ortle;
using namespace ortle::sampler;
namespace bt = ortle::base::testing;

TEST(TapeCacheConcurrency, FirstBuildsAtOnceAllLoadAndLaterOnesShareOneSet) {
    bt::TempFolder dir("tape_cache_threads");
    for (const int note : {40, 52, 64, 76})
        ASSERT_TRUE(bt::write_file_bytes(dir.path / (std::to_string(note) + ".wav"),
                                         audio::wav_bytes(44100, 1, std::vector<float>(20000, 0.1f))));
    constexpr int kThreads = 6;
    std::vector<std::shared_ptr<const TapeSet>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            auto set = load_tape_set(dir.path);
            if (set) got[static_cast<std::size_t>(t)] = *set;
            // An instrument built from it plays on this thread while others load.
            auto tape = load_tape_instrument(dir.path, {}, 48000);
            if (!tape) return;
            (*tape)->handle_midi(0, 0x90, 60, 100);
            std::vector<float> l(64), r(64);
            for (int b = 0; b < 50; ++b) (*tape)->render(l, r);
        });
    for (std::thread& t : threads) t.join();
    for (const auto& set : got) {
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->samples.size(), 4u);
    }
    const auto later = load_tape_set(dir.path);
    ASSERT_TRUE(later);
    EXPECT_EQ(load_tape_set(dir.path)->get(), later->get());
}
