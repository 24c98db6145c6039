// The render table under four threads: stores, lookups, entry copies and clears run against each
// other while documents are installed (each installation clears the table after releasing the
// Audio lock). Every answer is whole: a lookup gives none or the one buffer stored for that
// source, and an entry copy's audio always belongs to its own source.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "audio/render_table.hpp"
#include "audio/song_mirror.hpp"
#include "export/offline_setup.hpp"
#include "fake_audio.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::aidi_render_table_concurrency_test {
namespace {

constexpr std::size_t kPositions = 4;
constexpr int kTableRounds = 400;

project::AiDi source_for(std::uint64_t seed) {
    return project::AiDi{"Tele", project::AiDiMode::Render, "b", std::nullopt, seed};
}

TEST(AidiRenderTableConcurrency, StoresLookupsAndClearsWhileDocumentsAreInstalled) {
    testing::FakeAudio fake;
    AidiRenderTable& table = *fake.fakes.aidi;
    // One buffer per seed; its first sample names the seed, so a reader can tell whose it is.
    std::vector<std::shared_ptr<const std::vector<float>>> buffers;
    for (std::uint64_t seed = 0; seed < 8; ++seed)
        buffers.push_back(std::make_shared<const std::vector<float>>(64, float(seed)));

    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kTableRounds; ++i) {
            const std::uint64_t seed = std::uint64_t(i) % buffers.size();
            AidiRenderEntry entry;
            entry.source = source_for(seed);
            entry.audio = buffers[seed];
            entry.rendered = true;
            entry.render_ids = {std::to_string(seed)};
            table.store_aidi_render(std::size_t(i) % kPositions, std::move(entry));
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kTableRounds; ++i) {
            const std::uint64_t seed = std::uint64_t(i * 3) % buffers.size();
            const auto got = table.aidi_cached_render(std::size_t(i) % kPositions, source_for(seed));
            if (got && got != buffers[seed]) wrong = true;
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kTableRounds; ++i) {
            const auto entry = table.aidi_render_entry(std::size_t(i) % kPositions);
            if (!entry) continue;
            const auto seed = std::get<project::AiDi>(entry->source).seed;
            if (entry->audio != buffers[seed] || entry->render_ids.front() != std::to_string(seed)) wrong = true;
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kTableRounds / 20; ++i) {
            install_song_in_engine(fake.audio, core::testing::guitar_song(1, 1), {}, {});
            // A capture looks the renders up under the Audio lock, the table's inside it.
            if (!render_offline(fake.audio)) wrong = true;
            table.clear_aidi_renders();
        }
    });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(wrong);
    install_song_in_engine(fake.audio, core::testing::guitar_song(1, 1), {}, {});
    for (std::size_t p = 0; p < kPositions; ++p) EXPECT_FALSE(table.aidi_render_entry(p));
}

}  // namespace
}  // namespace ortle::desktop::aidi_render_table_concurrency_test
