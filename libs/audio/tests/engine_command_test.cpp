/*
 * Checks the records that carry orders to the audio engine: their numbering, the flat indexes they
 * use for chains and tracks, and who owns their contents. Commands go through a single-producer,
 * single-consumer ring, and a replaced object travels back inside the same record so that another
 * thread destroys it. Ownership is followed by counting references to a plain int that stands in
 * for the real payloads. The last test covers the owning pointer that remembers the type it was
 * made with.
 */
#include "ortle/audio/engine/engine_command.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ortle/audio/engine/spsc_ring.hpp"

namespace ortle::audio {
namespace {

// A shared reference whose only job is to be counted: it shares ownership with `owner` and
// points at nothing (the command types it stands in for are built elsewhere).
template <class T>
std::shared_ptr<T> counted(const std::shared_ptr<int>& owner) {
    // The aliasing constructor shares the owner's control block but stores a null pointer. T may
    // therefore stay an incomplete type, since the last release deletes the int and not a T. The
    // result must not be dereferenced.
    return std::shared_ptr<T>(owner, static_cast<T*>(nullptr));
}

TEST(EngineCommand, TagsFollowTheVariantOrder) {
    struct Case {
        EngineCommand command;
        std::uint8_t tag;
        const char* name;
    };
    // The tag is the alternative's place in the variant, so adding or removing one in the middle
    // renumbers all that follow. The Unused entries keep a number occupied and report that number
    // as their tag.
    Case cases[] = {
        {cmd::SetTimeline{}, 0, "SetTimeline"},
        {cmd::Play{960.0, std::vector<std::uint16_t>{0, 2}}, 1, "Play"},
        {cmd::Stop{}, 2, "Stop"},
        {cmd::SetTransport{}, 3, "SetTransport"},
        {cmd::SetTrackMix{3, true, false, 100, std::nullopt}, 4, "SetTrackMix"},
        {cmd::SetSource{}, 6, "SetSource"},
        {cmd::SetEffectParam{cmd::ChainIndex::audio(2), 0, 1, 0.5f}, 8, "SetEffectParam"},
        {cmd::TouchEffectParam{cmd::ChainIndex::rack(1), 0, 0, true}, 9, "TouchEffectParam"},
        {cmd::SetEffectBypass{cmd::ChainIndex::master(), 1, true}, 10, "SetEffectBypass"},
        {cmd::Unused<13>{}, 13, "Unused"},
        {cmd::Unused<15>{}, 15, "Unused"},
        {cmd::SetAudioRigSections{}, 17, "SetAudioRigSections"},
        {cmd::SetTrackLevels{{0.0f, -3.0f}}, 20, "SetTrackLevels"},
        {cmd::StartLatencyPing{4, 1}, 23, "StartLatencyPing"},
        {cmd::Unused<22>{}, 22, "Unused"},
        {cmd::Unused<24>{}, 24, "Unused"},
        {cmd::SetMidiClock{}, 25, "SetMidiClock"},
        {cmd::SetLink{}, 29, "SetLink"},
        {cmd::SessionCommand{cmd::StopAll{}}, 30, "SessionCommand"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.command.tag(), c.tag) << c.name;
        EXPECT_EQ(engine_command_name(c.command), c.name);
    }
    // 31 is one past SessionCommand at 30. A number without a command gives an empty name and does
    // not fail.
    EXPECT_EQ(engine_command_name(std::uint8_t{31}), "");
    EXPECT_EQ(engine_command_name(std::uint8_t{255}), "");
    // Sub-commands are numbered by their place too.
    EXPECT_EQ(cmd::SessionSubCommand(cmd::LaunchScene{}).index(), 3u);
    EXPECT_EQ(cmd::SessionSubCommand(cmd::SetSessionEvents{}).index(), 8u);
}

// Each kind of chain has its own run of the flat table, in a fixed order; a place past its
// kind's range names no chain.
TEST(EngineCommand, ChainIndexesOfEachKind) {
    struct Case {
        std::uint16_t index;
        std::uint16_t expected;
    };
    // The runs are racks 0 to 63, audio tracks 64 to 191, buses 192 to 255 and the master at 256.
    // The last case has its low 16 bits at zero, so narrowing it before the range check would turn
    // it into audio track 0, index 64.
    const Case cases[] = {
        {cmd::ChainIndex::rack(0), 0},          {cmd::ChainIndex::rack(63), 63},
        {cmd::ChainIndex::rack(64), cmd::kNoChain}, {cmd::ChainIndex::audio(0), 64},
        {cmd::ChainIndex::audio(127), 191},     {cmd::ChainIndex::audio(128), cmd::kNoChain},
        {cmd::ChainIndex::bus(0), 192},         {cmd::ChainIndex::bus(63), 255},
        {cmd::ChainIndex::bus(64), cmd::kNoChain}, {cmd::ChainIndex::master(), 256},
        {cmd::ChainIndex::audio(std::size_t{1} << 40), cmd::kNoChain},
    };
    for (const Case& c : cases) EXPECT_EQ(c.index, c.expected);
    // No chain equals the table size, so a plain "index < size" check also turns it away.
    EXPECT_EQ(cmd::kNoChain, cmd::kChainTableSize);
}

TEST(EngineCommand, SessionTrackReferences) {
    struct Case {
        cmd::TrackRef track;
        std::optional<std::uint16_t> session_track;
    };
    // Tabs and audio tracks share one numbering, with audio starting at 64. The last case builds
    // the bits by hand: index 5 in the upper half and 1, for audio, in the lower give 64 + 5 = 69.
    const Case cases[] = {
        {cmd::TrackRef::tab(0), 0},      {cmd::TrackRef::tab(63), 63},     {cmd::TrackRef::tab(64), std::nullopt},
        {cmd::TrackRef::audio(0), 64},   {cmd::TrackRef::audio(127), 191}, {cmd::TrackRef::audio(128), std::nullopt},
        {cmd::TrackRef{(5u << 16) | 1u}, 69},
    };
    for (const Case& c : cases) EXPECT_EQ(c.track.session_track(), c.session_track) << c.track.bits;
}

TEST(EngineCommand, QueuedContentsAreReleasedWithTheRing) {
    auto owner = std::make_shared<int>(0);
    {
        auto [producer, consumer] = std::move(*SpscRing<EngineCommand>::make(4));
        ASSERT_TRUE(producer.push(EngineCommand(cmd::SetTimeline{counted<const TimelinePair>(owner)})));
        cmd::LaunchScene scene;
        scene.entries.push_back({0, 1, 7, counted<SessionClip>(owner)});
        scene.entries.push_back({1, 2, 8, counted<SessionClip>(owner)});
        ASSERT_TRUE(producer.push(EngineCommand(cmd::SessionCommand{std::move(scene)})));
        ASSERT_TRUE(producer.push(EngineCommand(cmd::Play{0.0, std::vector<std::uint16_t>(100, 1)})));
        // One for owner itself, one for the timeline and two for the scene's entries. Moving the
        // scene into its command leaves no extra reference behind.
        EXPECT_EQ(owner.use_count(), 4);
        auto first = consumer.pop();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->tag(), 0);
        // The popped command holds its own reference until it is reset, which takes the count from
        // 4 to 3. The scene is left in the ring on purpose, and leaving the block has to release
        // its two.
        first.reset();
        EXPECT_EQ(owner.use_count(), 3);
    }
    EXPECT_EQ(owner.use_count(), 1);
}

// The shape the applier relies on: the object a command replaces is swapped into the command,
// and the whole record travels on to another thread, which destroys it there.
TEST(EngineCommand, ReplacedObjectsTravelBackInTheRecord) {
    auto installed_owner = std::make_shared<int>(0);
    auto incoming_owner = std::make_shared<int>(0);
    std::shared_ptr<const AudioTrackSet> installed = counted<const AudioTrackSet>(installed_owner);

    auto [to_audio, audio_end] = std::move(*SpscRing<EngineCommand>::make(8));
    auto [audio_release, release_end] = std::move(*SpscRing<EngineCommand>::make(8));
    ASSERT_TRUE(to_audio.push(EngineCommand(cmd::SetAudioTracks{counted<const AudioTrackSet>(incoming_owner)})));

    // Structured bindings are captured through init-captures (clang takes no plain capture of them).
    std::thread audio([&, &audio_end = audio_end, &audio_release = audio_release] {
        auto command = audio_end.pop();
        ASSERT_TRUE(command);
        auto& payload = std::get<cmd::SetAudioTracks>(command->payload);
        // The swap only exchanges pointers, so the old set is not destroyed on this thread. It
        // leaves in the payload that brought the new one.
        std::swap(installed, payload.tracks);
        ASSERT_TRUE(audio_release.push(std::move(*command)));
    });
    // Joining first makes it sound to read installed's effects and both counts here, as the other
    // thread wrote them.
    audio.join();
    EXPECT_EQ(incoming_owner.use_count(), 2) << "the new set is installed";
    EXPECT_EQ(installed_owner.use_count(), 2) << "the old set waits in the release ring";
    std::thread desktop([&release_end = release_end] {
        // Each popped record is destroyed at the end of its pass, which drops the old set on this
        // thread. The loop ends when the ring is empty.
        while (auto released = release_end.pop()) {
        }
    });
    desktop.join();
    EXPECT_EQ(installed_owner.use_count(), 1);
    EXPECT_EQ(incoming_owner.use_count(), 2);
}

struct Tracked {
    explicit Tracked(int* drops) : drops(drops) {}
    // The destructor is not virtual, so deleting a TrackedChild through a Tracked pointer would be
    // undefined. Owned has to remember the type given to make_owned.
    ~Tracked() { ++*drops; }
    int* drops;
};
struct TrackedChild : Tracked {
    using Tracked::Tracked;
};

TEST(Owned, DropsItsObjectOnceAsTheTypeItWasMadeAs) {
    int drops = 0;
    {
        Owned<Tracked> a = make_owned<Tracked, TrackedChild>(&drops);
        Owned<Tracked> b;
        EXPECT_FALSE(b);
        b = std::move(a);
        EXPECT_FALSE(a);
        ASSERT_TRUE(b);
        Owned<Tracked> c(std::make_unique<Tracked>(&drops));
        // After the swap c holds the child and b the plain object, and neither has been dropped.
        // The way each is destroyed must move with its pointer, or the reset below would use the
        // wrong type.
        swap(b, c);
        EXPECT_EQ(drops, 0);
        c.reset();
        EXPECT_EQ(drops, 1);
        EXPECT_EQ(b->drops, &drops);
    }
    // Two objects were made: the child went with c.reset() and the plain one with b at the end of
    // the block. The moved-from a adds nothing.
    EXPECT_EQ(drops, 2);
}

}  // namespace
}  // namespace ortle::audio
