// The AI DI render table: a rendered entry answers only for the very source it was rendered for in
// render mode, a failed render replaces a success, copies share the stored samples, and a clear
// empties every position.

#include "audio/render_table.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ortle::desktop::aidi_render_table_test {
namespace {

project::AiDi tele(std::uint64_t seed = 7) { return project::AiDi{"Tele", project::AiDiMode::Render, "b-1", "warm", seed}; }

AidiRenderEntry rendered(const project::SoundSource& source, std::shared_ptr<const std::vector<float>> audio) {
    AidiRenderEntry entry;
    entry.render_ids = {"r-1", "r-2"};
    entry.fingerprint = std::string(64, 'a');
    entry.source = source;
    entry.audio = std::move(audio);
    entry.pieces = 2;
    entry.cached = 1;
    entry.rendered = true;
    return entry;
}

TEST(AidiRenderTable, AnswersOnlyForTheSourceItWasRenderedFor) {
    AidiRenderTable table;
    const auto audio = std::make_shared<const std::vector<float>>(480, 0.5f);
    table.store_aidi_render(1, rendered(tele(), audio));

    project::AiDi live = tele();
    live.mode = project::AiDiMode::Live;
    project::AiDi untoned = tele();
    untoned.tone.reset();
    project::AiDi other_bundle = tele();
    other_bundle.bundle = "b-2";
    struct Case {
        std::size_t position;
        project::SoundSource source;
        bool answers;
    };
    const Case cases[] = {
        {1, tele(), true},
        {0, tele(), false},              // another position
        {1, tele(8), false},             // another seed
        {1, untoned, false},             // the tone unset
        {1, other_bundle, false},        // another bundle
        {1, live, false},                // live mode never takes a render
        {1, project::Sampler{"Tele"}, false},
    };
    for (const Case& c : cases) {
        const auto answer = table.aidi_cached_render(c.position, c.source);
        EXPECT_EQ(answer != nullptr, c.answers) << c.position;
        if (c.answers) {
            EXPECT_EQ(answer.get(), audio.get());  // shared, never copied
        }
    }
    // The entry itself is still there for a changed source.
    const auto entry = table.aidi_render_entry(1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->render_ids, (std::vector<std::string>{"r-1", "r-2"}));
    EXPECT_EQ(entry->audio.get(), audio.get());
    EXPECT_FALSE(table.aidi_render_entry(0));
}

TEST(AidiRenderTable, AFailedRenderReplacesASuccessAndAClearEmptiesEveryPosition) {
    AidiRenderTable table;
    table.store_aidi_render(0, rendered(tele(), std::make_shared<const std::vector<float>>(10, 0.1f)));
    table.store_aidi_render(3, rendered(tele(), std::make_shared<const std::vector<float>>(10, 0.2f)));
    AidiRenderEntry failed;
    failed.source = tele();
    failed.reason = "the server is unreachable";
    failed.audio = std::make_shared<const std::vector<float>>(10, 0.3f);  // the DI audio
    table.store_aidi_render(0, failed);
    EXPECT_EQ(table.aidi_cached_render(0, tele()), nullptr);
    ASSERT_TRUE(table.aidi_render_entry(0));
    EXPECT_EQ(table.aidi_render_entry(0)->reason, "the server is unreachable");
    EXPECT_NE(table.aidi_cached_render(3, tele()), nullptr);

    table.clear_aidi_renders();
    for (std::size_t p : {0u, 3u}) {
        EXPECT_FALSE(table.aidi_render_entry(p));
        EXPECT_EQ(table.aidi_cached_render(p, tele()), nullptr);
    }
}

}  // namespace
}  // namespace ortle::desktop::aidi_render_table_test
