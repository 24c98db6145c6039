/*
 * Tests exchange_block against a real exchange file in a temporary folder, with the host's part
 * done by the test itself. A test calls the writer, lets the fake host finish chosen blocks by
 * number, and then checks the returned status, the output samples and what was stored in the file.
 * Block numbers start at 1 on a fresh exchange, so odd blocks lie in half 1 and even ones in half
 * 0. Several tests set the sequence numbers directly to reach a state without playing the blocks
 * before it.
 */
#include "ortle/plughost/shm/exchange_block.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "alloc_counter.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

using base::testing::TempFolder;

// A desktop writer on a fresh exchange, with the host's side played by hand.
struct WriterLink {
    // Declared first and so destroyed last, after the exchange has let go of its mapping.
    TempFolder folder{"exchange-block"};
    std::shared_ptr<Exchange> exchange;
    ExchangeWriter writer;

    explicit WriterLink(std::uint32_t channels = 2, std::uint32_t frames = 64) {
        auto made = create_exchange(folder.path / "x.shm", channels, frames);
        // A constructor cannot use ASSERT, so a failed creation throws and fails the test that
        // way.
        if (!made) throw std::runtime_error(made.error());
        exchange = *made;
        writer.exchange = exchange;
    }

    // The host's work on block `seq`: each output sample is its input plus `add`.
    void host_does(std::uint64_t seq, float add) {
        const unsigned h = seq & 1;
        const std::uint32_t n = exchange->frames(h).load();
        for (std::uint32_t c = 0; c < exchange->channels(); ++c) {
            for (std::uint32_t i = 0; i < n; ++i) exchange->output(h, c)[i] = exchange->input(h, c)[i] + add;
        }
        // Stored after the samples, because this number tells the writer that the output may be
        // read and the half used again.
        exchange->done_seq().store(seq);
    }
};

// The in and out spans view the same samples, so one object passed for both is processed in place.
// The vectors must not be resized afterwards, or the spans would dangle.
struct Buffers {
    std::vector<std::vector<float>> data;
    std::vector<std::span<const float>> in;
    std::vector<std::span<float>> out;
    Buffers(std::size_t channels, std::size_t frames, float value) : data(channels, std::vector<float>(frames, value)) {
        for (auto& d : data) {
            in.emplace_back(d);
            out.emplace_back(d);
        }
    }
};

TEST(ExchangeBlock, NeverWaitHearsThePreviousBlock) {
    WriterLink link;
    Buffers input(2, 64, 1.0f);
    // The 9.0 is a marker: zeros afterwards prove that the call wrote silence.
    Buffers output(2, 64, 9.0f);
    // Block 1 (half 1): nothing processed yet.
    EXPECT_EQ(exchange_block(link.writer, input.in, output.out, BlockWait::never(), {}, {}), BlockStatus::NoOutputYet);
    EXPECT_EQ(output.data[0], std::vector<float>(64, 0.0f));
    EXPECT_EQ(link.exchange->request_seq().load(), 1u);
    EXPECT_EQ(link.exchange->frames(1).load(), 64u);
    EXPECT_EQ(link.exchange->input(1, 1)[63], 1.0f);
    // Block 2 while block 1 is unfinished: late, silence.
    EXPECT_EQ(exchange_block(link.writer, input.in, output.out, BlockWait::never(), {}, {}), BlockStatus::Late);
    // Block 2 was still published, since the reuse guard starts at block 3; only the result of
    // block 1 was missing.
    EXPECT_EQ(output.data[1], std::vector<float>(64, 0.0f));
    link.host_does(1, 0.5f);
    link.host_does(2, 0.25f);
    // Block 3 gets block 2's result (half 0).
    EXPECT_EQ(exchange_block(link.writer, input.in, output.out, BlockWait::never(), {}, {}), BlockStatus::Output);
    // Input 1.0 plus the 0.25 of block 2. Block 1's result would have shown as 1.5.
    EXPECT_EQ(output.data[0], std::vector<float>(64, 1.25f));
    EXPECT_EQ(link.writer.next_seq, 4u);
}

TEST(ExchangeBlock, TheReuseGuardRetriesTheSameNumber) {
    WriterLink link;
    Buffers input(2, 64, 1.0f);
    Buffers output(2, 64, 0.0f);
    // Block 5 wants half 1, last used by block 3, while the host has finished only block 2.
    link.writer.next_seq = 5;
    link.exchange->done_seq().store(2);
    link.exchange->request_seq().store(4);
    EXPECT_EQ(exchange_block(link.writer, input.in, output.out, BlockWait::never(), {}, {}), BlockStatus::Late);
    EXPECT_EQ(link.exchange->request_seq().load(), 4u) << "nothing written";
    EXPECT_EQ(link.exchange->frames(1).load(), 0u);
    EXPECT_EQ(link.writer.next_seq, 5u);
    // One more finished block frees the half, and the retry publishes number 5 rather than 6.
    link.exchange->done_seq().store(3);
    exchange_block(link.writer, input.in, output.out, BlockWait::never(), {}, {});
    EXPECT_EQ(link.exchange->request_seq().load(), 5u);
    EXPECT_EQ(link.writer.next_seq, 6u);
}

TEST(ExchangeBlock, ParameterChangesAndEventsAreCappedInTheCallersOrder) {
    WriterLink link;
    Buffers input(2, 16, 0.0f);
    // Both lists exceed their caps of 64 and 894, so the last stored records are numbers 63 and
    // 893.
    std::vector<ParamChange> params(70);
    for (std::uint32_t i = 0; i < 70; ++i) params[i] = {i, 0, i / 100.0};
    std::vector<MidiEvent> midi(900);
    for (std::uint32_t i = 0; i < 900; ++i) midi[i] = {i, 0x90, static_cast<std::uint8_t>(i & 127), 1, 0};
    exchange_block(link.writer, input.in, input.out, BlockWait::never(), params, midi);
    const auto& x = *link.exchange;
    EXPECT_EQ(x.param_count(1).load(), 64u);
    EXPECT_EQ(x.midi_count(1).load(), 894u);
    ParamChange last;
    std::memcpy(&last, x.param_record(1, 63), sizeof last);
    EXPECT_EQ(last.id, 63u);
    // Exact comparison works because 63 / 100.0 rounds to the same double as the literal.
    EXPECT_EQ(last.value, 0.63);
    MidiEvent event;
    std::memcpy(&event, x.midi_record(1, 893), sizeof event);
    EXPECT_EQ(event.frame, 893u);
    // 893 is 6 * 128 + 125, so the stored byte is 125.
    EXPECT_EQ(event.data1, 893 & 127);
    EXPECT_EQ(x.param_count(0).load(), 0u) << "the other half is untouched";
}

TEST(ExchangeBlock, OutputsBeyondTheFilesChannelsAndAShorterPreviousBlock) {
    WriterLink link;
    // Block 1 has 16 frames, block 2 has 64.
    Buffers short_input(2, 16, 1.0f);
    Buffers input(2, 64, 2.0f);
    // Four outputs on a two-channel exchange: the last two have no plane to read from.
    Buffers output(4, 64, 7.0f);
    exchange_block(link.writer, short_input.in, output.out, BlockWait::never(), {}, {});
    link.host_does(1, 0.0f);
    EXPECT_EQ(exchange_block(link.writer, input.in, output.out, BlockWait::never(), {}, {}), BlockStatus::Output);
    for (int c = 0; c < 2; ++c) {
        // The first 16 samples are block 1's; the other 48 must be zeros and not the marker 7.0 or
        // old plane contents.
        EXPECT_EQ(std::vector<float>(output.data[c].begin(), output.data[c].begin() + 16), std::vector<float>(16, 1.0f));
        EXPECT_EQ(std::vector<float>(output.data[c].begin() + 16, output.data[c].end()), std::vector<float>(48, 0.0f));
    }
    EXPECT_EQ(output.data[2], std::vector<float>(64, 0.0f));
    EXPECT_EQ(output.data[3], std::vector<float>(64, 0.0f));
}

TEST(ExchangeBlock, MissingInputsAreSilenceAndFramesComeFromTheFirstBuffer) {
    WriterLink link(2, 32);
    // A stale block in half 1 first, so that silence has something to overwrite.
    Buffers noisy(2, 32, 5.0f);
    // The buffers are input and output at once: the 5.0 is copied into half 1 before the call
    // silences them, so block 2 carries zeros.
    exchange_block(link.writer, noisy.in, noisy.out, BlockWait::never(), {}, {});
    link.host_does(1, 0);
    exchange_block(link.writer, noisy.in, noisy.out, BlockWait::never(), {}, {});
    link.host_does(2, 0);
    // Block 3, half 1 again: one input of 40 samples (cut to F = 32), none for channel 1.
    std::vector<float> one(40, 3.0f);
    const std::span<const float> inputs[1] = {one};
    Buffers output(2, 32, 0.0f);
    // The first input asks for 40 frames, which max_frames cuts to 32. Channel 1 has no input, so
    // its 5.0 from block 1 must be overwritten with silence.
    exchange_block(link.writer, inputs, output.out, BlockWait::never(), {}, {});
    EXPECT_EQ(link.exchange->frames(1).load(), 32u);
    EXPECT_EQ(link.exchange->input(1, 0)[31], 3.0f);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(link.exchange->input(1, 1)[i], 0.0f) << i;
    // No inputs at all: the frame count is the first output's.
    Buffers eight(1, 8, 0.0f);
    link.host_does(3, 0);
    exchange_block(link.writer, {}, eight.out, BlockWait::never(), {}, {});
    // Block 4 lies in half 0, where the 8 replaces the 32 frames of block 2.
    EXPECT_EQ(link.exchange->frames(0).load(), 8u);
}

TEST(ExchangeBlock, AStoppedLinkAnswersSilenceWithoutTouchingTheFile) {
    WriterLink link;
    Buffers input(2, 64, 1.0f);
    Buffers output(2, 64, 3.0f);
    link.writer.stopped->store(true);
    // The five seconds are not spent, as the stopped flag is tested before any waiting.
    EXPECT_EQ(exchange_block(link.writer, input.in, output.out, BlockWait::up_to(std::chrono::seconds(5)), {}, {}),
              BlockStatus::Stopped);
    EXPECT_EQ(output.data[0], std::vector<float>(64, 0.0f));
    EXPECT_EQ(link.exchange->request_seq().load(), 0u);
}

TEST(ExchangeBlock, ALateJoiningWriterTakesTheNumberAfterTheLastPublished) {
    WriterLink link;
    link.exchange->request_seq().store(41);
    link.exchange->done_seq().store(41);
    link.writer.next_seq = 0;
    // Leftover counts that joining must clear. If they stayed, block 42 would find 9 frames in
    // half 1 and return the output of a block this writer did not send.
    link.writer.published = {9, 9};
    Buffers input(2, 64, 1.0f);
    EXPECT_EQ(exchange_block(link.writer, input.in, input.out, BlockWait::never(), {}, {}), BlockStatus::NoOutputYet)
        << "its own counts start again at 0";
    EXPECT_EQ(link.exchange->request_seq().load(), 42u);
    EXPECT_EQ(link.writer.next_seq, 43u);
}

TEST(ExchangeBlock, WaitModeTakesThisBlocksResultOrGivesUpAtItsLimit) {
    WriterLink link;
    Buffers input(2, 64, 1.0f);
    Buffers output(2, 64, 0.0f);
    // Nobody plays the host and the heartbeat stands still, so the 20 milliseconds must run out
    // before stalled_host_limit does; otherwise the answer would be Stopped.
    EXPECT_EQ(exchange_block(link.writer, input.in, output.out, BlockWait::up_to(std::chrono::milliseconds(20)), {}, {}),
              BlockStatus::Late);
    EXPECT_EQ(link.exchange->request_seq().load(), 1u) << "the block stays published";
    // The thread acts only once block 2 is published, so the result cannot be there before the
    // writer begins to wait.
    std::thread host([&] {
        while (link.exchange->request_seq().load() < 2) {
        }
        link.host_does(2, 1.0f);
    });
    // EXPECT rather than ASSERT, so that a failure still reaches the join; destroying a joinable
    // thread ends the program.
    EXPECT_EQ(exchange_block(link.writer, input.in, output.out, BlockWait::up_to(std::chrono::seconds(30)), {}, {}),
              BlockStatus::Output);
    host.join();
    EXPECT_EQ(output.data[1], std::vector<float>(64, 2.0f));
}

TEST(ExchangeBlock, NeverWaitAllocatesNothing) {
    WriterLink link;
    Buffers input(2, 64, 1.0f);
    Buffers output(2, 64, 0.0f);
    // Created after the link and the buffers, whose own allocations are not what is being tested.
    base::testing::AllocationCounter counter;
    for (std::uint64_t s = 1; s <= 100; ++s) {
        exchange_block(link.writer, input.in, output.out, BlockWait::never(), {}, {});
        // Finishing each block at once keeps the loop off the late path: the first call has no
        // output yet, and the later ones copy the previous block.
        link.host_does(s, 0);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace ortle::plughost
