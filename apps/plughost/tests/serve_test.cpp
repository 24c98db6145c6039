// The real ortle-plughost as a child, serving an exchange this test makes, as the desktop program would.
#include "file_bytes.hpp"
#include "host_child.hpp"
#include "host_test_values.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/plughost/protocol/build_identity.hpp"
#include "ortle/plughost/shm/exchange_block.hpp"
#include "served_host.hpp"
#include "temp_folder.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>

namespace ortle::plughost {
namespace {

using testing::patient;

using testing::HostChild;
using testing::Served;
using namespace std::chrono_literals;

// One host answers the whole sequence, so the order matters: later replies depend on the plug-in
// and gain that earlier requests left behind. Replies are compared as exact text, which makes the
// alphabetical order of their keys part of what is checked.
TEST(Serve, AnswersRequestLinesOneReplyEach) {
    Served s;
    const std::string build(build_identity());
    EXPECT_EQ(s.ask(R"({"op":"hello"})"), R"({"build":")" + build + R"(","ok":true})");
    // A blank line gets no reply: the next reply is the next request's.
    s.host->write("\n   \t \r\n");
    EXPECT_EQ(s.ask(R"({"op":"editorWindow"})"), R"({"ok":true,"window":0})");
    // Only the first 32 characters are compared, which leaves the rest of the JSON parser's
    // message free to differ.
    EXPECT_EQ(s.ask("{").substr(0, 32), R"({"error":"bad request: EOF while)");
    EXPECT_EQ(s.ask(R"({"op":"frobnicate"})"), R"({"error":"Unknown request \"frobnicate\".","ok":false})");
    // A line that is valid JSON but has no op counts as an unknown request with an empty name, not
    // as a bad request.
    EXPECT_EQ(s.ask(R"({"x":1})"), R"({"error":"Unknown request \"\".","ok":false})");
    // Kinds are matched with their case: "VST3" is refused by name here, while "vst3" further down
    // gets as far as opening the path.
    EXPECT_EQ(s.ask(R"({"op":"load","kind":"VST3","path":"p"})"), R"({"error":"Can't load \"VST3\".","ok":false})");
    EXPECT_EQ(s.ask(R"({"op":"load"})"), R"({"error":"Can't load \"\".","ok":false})");
    // None of the refused loads above left a plug-in behind.
    EXPECT_EQ(s.ask(R"({"op":"params"})"), R"({"error":"Nothing is loaded.","ok":false})");
    EXPECT_EQ(s.ask(R"({"op":"load","kind":"fake"})"), R"({"latency":0,"name":"Fake gain","ok":true})");
    // A second load replaces the first plug-in, and the reply gives the latency that was asked
    // for.
    EXPECT_EQ(s.ask(R"({"op":"load","kind":"fake","gain":0.5,"latency":64})"), R"({"latency":64,"name":"Fake gain","ok":true})");
    EXPECT_EQ(s.ask(R"({"op":"set","param":"gain","value":0.25})"), R"({"ok":true,"param":null})");
    // The carriage return before the line break is tolerated. The gain of 0.25 shows that set
    // reached the plug-in, since it was loaded with 0.5.
    EXPECT_EQ(s.ask("{\"op\":\"getState\"}\r"), R"({"ok":true,"state":{"gain":0.25}})");
    EXPECT_EQ(s.ask(R"({"op":"load","kind":"vst2"})"), R"({"error":"No path.","ok":false})");
    EXPECT_EQ(s.ask(R"({"op":"getState"})"), R"({"ok":true,"state":{"gain":0.25}})") << "a refused load keeps the plug-in";
    // This load gets further than the one without a path: by the time opening the file fails, the
    // old plug-in is gone, as the params reply below shows.
    EXPECT_EQ(s.ask(R"({"op":"load","kind":"vst3","path":"/nowhere.vst3"})"),
              R"({"error":"Could not load /nowhere.vst3: /nowhere.vst3: cannot open shared object file: No such file or directory","ok":false})");
    EXPECT_EQ(s.ask(R"({"op":"params"})"), R"({"error":"Nothing is loaded.","ok":false})");
    EXPECT_EQ(s.ask(R"({"op":"cwd"})").substr(0, 8), R"({"cwd":")");
    // The clock starts before the request goes out, so the measured time covers the whole stall
    // and can't come out below 300 ms by chance.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(s.ask(R"({"op":"stall","ms":300})"), R"({"ok":true})");
    EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms);
    // quit: the reply, then exit 0.
    EXPECT_EQ(s.ask(R"({"op":"quit"})"), R"({"ok":true})");
    // wait() also reads both pipes to their end, so the check below that standard error stayed
    // empty sees everything the host wrote.
    const auto ended = s.host->wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->code, 0);
    EXPECT_EQ(s.host->error_text(), "");
}

TEST(Serve, PluginOutputOnStandardOutputCannotReachTheReplies) {
    // Descriptor 1 of the host is its standard error from the start: what a plug-in prints there
    // never shows between the replies. The replies' own channel is the real standard output.
    Served s;
    EXPECT_EQ(s.ask(R"({"op":"hello"})").substr(0, 9), R"({"build":)");
    // The text still holds replies that ask() has already returned. A reply begins with a line
    // break and then its marker, so it starts on a fresh line even if unfinished text came before
    // it.
    EXPECT_EQ(s.host->output_text().front(), '\n');
    EXPECT_EQ(s.host->output_text().substr(1, 6), "\x01ORPH ");
}

TEST(Serve, BlocksThroughTheTestPlugin) {
    Served s;
    ASSERT_EQ(s.ask(R"({"op":"load","kind":"fake","gain":0.5})"), R"({"latency":0,"name":"Fake gain","ok":true})");
    std::vector<std::vector<float>> out;
    // An input of 1.0 at gain 0.5 gives 0.5 in all 64 frames.
    ASSERT_EQ(s.block(out, 64, 1.0f, patient), BlockStatus::Output);
    EXPECT_EQ(out[0], std::vector<float>(64, 0.5f));
    // A note-on for note 60 at frame 10 with velocity 100. Frames 0 to 9 stay at 0.5, and from
    // frame 10 the held note raises the output to 0.75.
    const MidiEvent on{10, 0x90, 60, 100, 0};
    ASSERT_EQ(s.block(out, 64, 1.0f, patient, std::span(&on, 1)), BlockStatus::Output);
    for (int k = 0; k < 64; ++k) ASSERT_EQ(out[1][k], k < 10 ? 0.5f : 0.75f) << k;
    // In MIDI a note-on with velocity 0 means note-off. At frame 0 it brings the whole block back
    // to 0.5; if it were taken as a note-on, the output would stay at 0.75.
    const MidiEvent off_by_velocity{0, 0x90, 60, 0, 0};
    ASSERT_EQ(s.block(out, 64, 1.0f, patient, std::span(&off_by_velocity, 1)), BlockStatus::Output);
    EXPECT_EQ(out[0], std::vector<float>(64, 0.5f));
    // The frames of this block are 0 to 63, so frame 64 is the first one past its end. The note
    // must not sound here, but it must not be lost either: the next block is at 0.75 from its
    // first frame.
    const MidiEvent late_note{64, 0x90, 60, 100, 0};
    ASSERT_EQ(s.block(out, 64, 1.0f, patient, std::span(&late_note, 1)), BlockStatus::Output);
    EXPECT_EQ(out[0], std::vector<float>(64, 0.5f)) << "an event past the block counts from the next one";
    ASSERT_EQ(s.block(out, 64, 1.0f, patient), BlockStatus::Output);
    EXPECT_EQ(out[0], std::vector<float>(64, 0.75f));

    // Latency 3 across blocks of 2 and 4 frames.
    ASSERT_EQ(s.ask(R"({"op":"load","kind":"fake","latency":3})"), R"({"latency":3,"name":"Fake gain","ok":true})");
    ASSERT_EQ(s.block(out, 2, 1.0f, patient), BlockStatus::Output);
    EXPECT_EQ(out[0], (std::vector<float>{0, 0}));
    // The delay carries over between blocks: of the three silent frames, two filled the first
    // block and one opens this one, before the input of 1.0 comes through.
    ASSERT_EQ(s.block(out, 4, 1.0f, patient), BlockStatus::Output);
    EXPECT_EQ(out[1], (std::vector<float>{0, 1, 1, 1}));
}

// The real program hosting an installed LV2 plug-in: eg-amp's gain set by a request, then by
// the exchange's parameter events, sounds in the blocks.
TEST(Serve, BlocksThroughAnLv2Plugin) {
    if (!std::filesystem::is_regular_file("/usr/lib/lv2/eg-amp.lv2/manifest.ttl")) GTEST_SKIP() << "no eg-amp";
    Served s;
    const std::string loaded = s.ask(R"({"op":"load","kind":"lv2","path":"/usr/lib/lv2/eg-amp.lv2"})");
    // eg-amp comes without a window of its own, and is mono: it runs once per channel.
    EXPECT_EQ(loaded.substr(0, 72), R"({"editor":false,"instances":2,"latency":0,"name":"Simple Amplifier","ok")") << loaded;
    std::vector<std::vector<float>> out;
    ASSERT_EQ(s.block(out, 64, 0.5f, patient), BlockStatus::Output);
    EXPECT_EQ(out[0], std::vector<float>(64, 0.5f)) << "0 dB";
    EXPECT_EQ(out[1], out[0]) << "the right channel's instance";
    // Gain ranges -90..24 dB: 0 is -90 dB, which the plug-in takes as silence.
    ASSERT_EQ(s.ask(R"({"op":"set","param":"gain","value":0})").substr(0, 11), R"({"ok":true,)");
    ASSERT_EQ(s.block(out, 64, 0.5f, patient), BlockStatus::Output);
    EXPECT_EQ(out[0], std::vector<float>(64, 0.0f));
    // The value 1.0 is the top of the range. +24 dB is a factor of about 15.85, so an input of 0.5
    // comes out near 7.92.
    const ParamChange up{0, 0, 1.0};  // +24 dB
    std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.5f));
    std::vector<std::span<const float>> ins(in.begin(), in.end());
    // The outputs start at -9, a value the plug-in would not produce here, so samples that were
    // never written would show. Calling exchange_block directly lets the test pass a parameter
    // change and, further down, give each channel its own input.
    out.assign(2, std::vector<float>(64, -9.0f));
    std::vector<std::span<float>> outs(out.begin(), out.end());
    ASSERT_EQ(exchange_block(s.writer, ins, outs, patient, std::span(&up, 1), {}), BlockStatus::Output);
    EXPECT_NEAR(out[0][0], 0.5f * std::pow(10.0f, 24.0f / 20.0f), 1e-3);
    // Each side keeps its own signal (one instance alone would give both their mean), and the
    // exchange's gain change reached both instances.
    std::fill(in[1].begin(), in[1].end(), -0.25f);
    // No parameter change goes with this block, so the result also shows that the gain holds from
    // one block to the next. The right side should be near -3.96; the mean of the two inputs would
    // be 0.125.
    ASSERT_EQ(exchange_block(s.writer, ins, outs, patient, {}, {}), BlockStatus::Output);
    EXPECT_NEAR(out[0][0], 0.5f * std::pow(10.0f, 24.0f / 20.0f), 1e-3);
    EXPECT_NEAR(out[1][0], -0.25f * std::pow(10.0f, 24.0f / 20.0f), 1e-3);
}

// The heartbeat counter sampled every 25 ms for `span`.
std::vector<std::uint64_t> watch_heartbeat(const Exchange& exchange, std::chrono::milliseconds span) {
    std::vector<std::uint64_t> seen;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        seen.push_back(exchange.heartbeat().load());
        std::this_thread::sleep_for(25ms);
    }
    return seen;
}

// The longest run of samples in which the counter did not change, in samples.
std::size_t longest_pause(const std::vector<std::uint64_t>& seen) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        run = seen[i] == seen[i - 1] ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST(Serve, AHangingBlockPausesTheHeartbeatUntilItEnds) {
    Served s;
    ASSERT_EQ(s.ask(R"({"op":"load","kind":"fake"})"), R"({"latency":0,"name":"Fake gain","ok":true})");
    const auto beats = watch_heartbeat(*s.exchange, 300ms);
    EXPECT_GT(beats.back(), beats.front()) << "it beats";
    // The request only arms the hang and is answered at once; the next block is the one that takes
    // 3000 ms.
    EXPECT_EQ(s.ask(R"({"op":"hang","ms":3000,"stuckMs":500})"), R"({"ok":true})");
    std::vector<std::vector<float>> out;
    // Not waiting returns control while the host is still inside the block, which leaves this
    // thread free to watch the counter.
    EXPECT_EQ(s.block(out, 64, 1.0f, BlockWait::never()), BlockStatus::NoOutputYet);
    const auto during = watch_heartbeat(*s.exchange, 4000ms);
    // Silent from about 0.5 s into the block until it ends at about 3 s (samples of 25 ms).
    EXPECT_GE(longest_pause(during), 60u);
    EXPECT_LE(longest_pause(during), 120u);
    // The last 20 samples cover roughly the final half second, by which time the block has been
    // over for a while.
    EXPECT_GT(during.back(), during[during.size() - 20]) << "beating again after the block";
    // The request that needs the plug-in waited for the block; the host still answers.
    EXPECT_EQ(s.ask(R"({"op":"getState"})"), R"({"ok":true,"state":{"gain":1.0}})");
}

TEST(Serve, FreezeStopsBlocksAndTheHeartbeatForGood) {
    Served s;
    EXPECT_EQ(s.ask(R"({"op":"freeze"})"), R"({"ok":true})");
    // A beat already under way when the reply was sent can finish before the first sample is
    // taken.
    std::this_thread::sleep_for(100ms);
    const auto seen = watch_heartbeat(*s.exchange, 500ms);
    EXPECT_EQ(seen.front(), seen.back());
    std::vector<std::vector<float>> out;
    // No block is served any more, so the wait runs out after 200 ms. Requests are still answered,
    // which is why quit below ends the host normally.
    EXPECT_EQ(s.block(out, 64, 1.0f, BlockWait::up_to(200ms)), BlockStatus::Late);
    EXPECT_EQ(s.ask(R"({"op":"quit"})"), R"({"ok":true})");
    const auto ended = s.host->wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 0);
}

TEST(Serve, TheEndOfInputLeadsToTheOrphanExitAfterTheGraceTime) {
    Served s;
    // With ms at 0 the stall itself takes no time; the request is here to shorten the grace time
    // to 100 ms.
    EXPECT_EQ(s.ask(R"({"op":"stall","orphanMs":100,"ms":0})"), R"({"ok":true})");
    // Taken before the input closes, so the grace time can't be measured as shorter than it was.
    const auto before = std::chrono::steady_clock::now();
    s.host->close_input();
    const auto ended = s.host->wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->exited);
    // Exit code 3 tells this ending apart from the 0 of a quit.
    EXPECT_EQ(ended->code, 3);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms);
    EXPECT_EQ(s.host->error_text(), "ortle-plughost: the app has gone and the plugin did not let go; ending\n");
}

TEST(Serve, AnInvalidUtf8LineEndsInputLikeItsEnd) {
    Served s;
    EXPECT_EQ(s.ask(R"({"op":"stall","orphanMs":100,"ms":0})"), R"({"ok":true})");
    // The byte 0xFF never occurs in UTF-8. The good hello sent in the same write is the probe: its
    // reply would contain "build", which the reply to the stall request does not.
    s.host->write("{\"op\":\"hello\xff\"}\n{\"op\":\"hello\"}\n");
    const auto ended = s.host->wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 3);
    EXPECT_EQ(s.host->output_text().find("build"), std::string::npos) << "nothing after the bad line was read";
}

TEST(Serve, AReaderThatWentAwayEndsServiceInOrder) {
    Served s;
    EXPECT_EQ(s.ask(R"({"op":"hello"})").substr(0, 9), R"({"build":)");
    s.host->close_output();
    // The host notices the closed pipe only when it writes, so it needs another request to answer.
    // It must then exit with 0 instead of dying of SIGPIPE.
    s.host->write("{\"op\":\"hello\"}\n");
    const auto ended = s.host->wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->code, 0);
}

TEST(Serve, AnExchangeOfAnotherVersionIsRefusedBeforeAnythingStarts) {
    base::testing::TempFolder folder("serve");
    std::vector<std::uint8_t> bytes(20000, 0);
    // The header is all that is filled in; the rest of the block stays zero. The host is started
    // directly on this file, without Served, because the exchange has to be a wrong one.
    const std::uint32_t fields[4] = {0x4850524F, 3, 2, 64};  // "ORPH", version 3
    std::memcpy(bytes.data(), fields, sizeof fields);
    ASSERT_TRUE(base::testing::write_file_bytes(folder.path / "old.shm", bytes));
    HostChild host({"--shm", (folder.path / "old.shm").string()});
    const auto ended = host.wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->code, 2);
    EXPECT_EQ(host.error_text(), "ortle-plughost: not a plugin host exchange of this version\n");
    EXPECT_EQ(host.output_text(), "");
}

TEST(Serve, AFaultWritesOneCrashLineAndTheHostDiesOfIt) {
    // These options keep AddressSanitizer from taking SIGSEGV for itself, so that in a sanitized
    // build the host's own handler writes the line.
    Served s(2, 64, {"ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1"});
    EXPECT_EQ(s.ask(R"({"op":"load","kind":"fake"})"), R"({"latency":0,"name":"Fake gain","ok":true})");
    // Written without waiting for an answer, since the host dies before it could reply.
    s.host->write("{\"op\":\"fault\"}\n");
    const auto ended = s.host->wait(10s);
    ASSERT_TRUE(ended);
    // The handler does not turn the fault into an exit code: after its line the process still ends
    // by the signal, and the parent can see which one.
    EXPECT_FALSE(ended->exited);
    EXPECT_EQ(ended->code, SIGSEGV);
    const std::string& text = s.host->error_text();
    EXPECT_TRUE(text.starts_with("ortle-plughost: crash SIGSEGV in ortle-plughost+0x")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    // The marker of the load reply stands at position 1, after the line break, so a search from 10
    // finds only a second reply.
    EXPECT_EQ(s.host->output_text().find("\x01ORPH", 10), std::string::npos) << "no reply";
}

TEST(Serve, ACrashEndsTheHostWithoutALine) {
    Served s;
    s.host->write("{\"op\":\"crash\"}\n");
    const auto ended = s.host->wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ended->exited);
    // Unlike the fault above, the abort leaves no crash line of the host's own. Only the word is
    // looked for, so other text on standard error does not fail the test.
    EXPECT_EQ(ended->code, SIGABRT);
    EXPECT_EQ(s.host->error_text().find("crash"), std::string::npos) << s.host->error_text();
}

}  // namespace
}  // namespace ortle::plughost
