/*
 * Tests the exchange file itself: its layout and mode after creation, the refusals of creating and
 * opening, and the wake event. Creation and opening are used together on one path, which gives two
 * mappings of the same file in one process and stands in for the two sides. Expected offsets and
 * sizes are written out as numbers, so a change of the layout shows up here even if writer and
 * reader still agree with each other.
 */
#include "ortle/plughost/shm/exchange.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "file_bytes.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

using base::testing::TempFolder;

// Builds a file image with a header of choice and zeros behind it. The copies are cut to size, and
// the three numbers are left out when 16 bytes are not available.
std::vector<std::uint8_t> header_bytes(std::string_view magic, std::uint32_t version, std::uint32_t channels,
                                       std::uint32_t frames, std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    const std::uint32_t fields[3] = {version, channels, frames};
    std::memcpy(bytes.data(), magic.data(), std::min<std::size_t>(magic.size(), std::min<std::size_t>(4, size)));
    if (size >= 16) std::memcpy(bytes.data() + 4, fields, sizeof fields);
    return bytes;
}

TEST(Exchange, CreatedFileHasTheLayoutTheHeaderAndPrivateMode) {
    TempFolder folder("exchange");
    const auto path = folder.path / "slot.shm";
    auto made = create_exchange(path, 4, 4096);
    ASSERT_TRUE(made) << made.error();
    const auto& exchange = **made;
    // 16512 bytes come before the samples. Two halves, each with input and output, of 4 channels
    // with 4096 floats add 2 * 2 * 4 * 4096 * 4 = 262144.
    EXPECT_EQ(exchange.length(), 278656u);
    EXPECT_EQ(exchange.channels(), 4u);
    EXPECT_EQ(exchange.max_frames(), 4096u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 278656);
    // Read through the file system rather than the mapping, which shows that the header really is
    // in the file.
    const auto bytes = base::testing::read_file_bytes(path);
    ASSERT_EQ(bytes.size(), 278656u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ORPH");
    std::uint32_t fields[3];
    std::memcpy(fields, bytes.data() + 4, sizeof fields);
    EXPECT_EQ(fields[0], 2u);
    EXPECT_EQ(fields[1], 4u);
    EXPECT_EQ(fields[2], 4096u);
    EXPECT_EQ(exchange.request_seq().load(), 0u);
    EXPECT_EQ(exchange.done_seq().load(), 0u);
    EXPECT_EQ(exchange.heartbeat().load(), 0u);
    // The planes lie where the layout says: sample i of output channel c of half h.
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(exchange.output(1, 2)) + 4 * 7 - exchange.bytes().data(),
              16512 + 4 * ((3 * 4 + 2) * 4096 + 7));
    // The planes come in groups of four channels: input and output of half 0, then input and
    // output of half 1. Input of half 1 is therefore group 2, and its output group 3.
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(exchange.input(1, 0)) - exchange.bytes().data(), 16512 + 4 * (2 * 4 * 4096));
    // The last MIDI record of half 1 is 8 bytes long and ends at 16512, exactly where the first
    // plane begins.
    EXPECT_EQ(exchange.midi_record(1, 893) + 8 - exchange.bytes().data(), 128 + 2 * 8192);

    // The host's opening sees the same file, and both mappings share it.
    auto opened = open_exchange(path);
    ASSERT_TRUE(opened) << opened.error();
    (*opened)->heartbeat().fetch_add(3);
    EXPECT_EQ(exchange.heartbeat().load(), 3u);
    EXPECT_NE(exchange.wake_event(), nullptr);
}

TEST(Exchange, CreationRefusesBadSizesAndAnExistingFileLeavingNothingBehind) {
    TempFolder folder("exchange");
    struct Case {
        std::uint32_t channels;
        std::uint32_t frames;
    };
    // Each case breaks one limit, at zero or one above the maximum. The sizes are checked before
    // the file is opened, so no file may appear.
    for (const Case c : {Case{0, 64}, Case{65, 64}, Case{2, 0}, Case{2, 65537}}) {
        const auto path = folder.path / "bad.shm";
        auto made = create_exchange(path, c.channels, c.frames);
        ASSERT_FALSE(made) << c.channels << " " << c.frames;
        EXPECT_EQ(made.error(), "bad channel count or block size");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Both maxima together are still accepted, which makes a file of 67125376 bytes.
    ASSERT_TRUE(create_exchange(folder.path / "edge.shm", 64, 65536));
    const auto path = folder.path / "taken.shm";
    // The temporary stream is closed at the end of the statement, so its 9 bytes are in the file
    // before the creation is tried.
    std::ofstream(path) << "someone's";
    auto again = create_exchange(path, 2, 64);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "File exists (os error 17)");
    EXPECT_EQ(base::testing::read_file_bytes(path).size(), 9u) << "the file that was there stays";
    // A symbolic link is not followed.
    std::filesystem::create_symlink(folder.path / "target.shm", folder.path / "link.shm");
    EXPECT_FALSE(create_exchange(folder.path / "link.shm", 2, 64));
    // The link dangles, so a creation that followed it would have made the target.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "target.shm"));
}

TEST(Exchange, OpeningChecksTheHeaderInItsOrder) {
    TempFolder folder("exchange");
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string error;  // empty: opens
    };
    const std::string version = "not a plugin host exchange of this version";
    const std::string sizes = "bad channel count or block size";
    const std::string short_file = "exchange file too short";
    // Each refused case with 200000 bytes is wrong in only the named respect, except the one with
    // 65537 frames. That one would also need over two million bytes, so its error shows that the
    // sizes are judged before the length.
    const std::vector<Case> cases = {
        {"empty", {}, version},
        {"100 bytes", std::vector<std::uint8_t>(100, 0), version},
        {"100 bytes with a good start", header_bytes("ORPH", 2, 4, 4096, 100), version},
        {"another magic", header_bytes("ORPX", 2, 1, 1, 200000), version},
        {"version 3", header_bytes("ORPH", 3, 1, 1, 200000), version},
        {"no channels", header_bytes("ORPH", 2, 0, 64, 200000), sizes},
        {"65 channels", header_bytes("ORPH", 2, 65, 64, 200000), sizes},
        {"no frames", header_bytes("ORPH", 2, 2, 0, 200000), sizes},
        {"65537 frames", header_bytes("ORPH", 2, 2, 65537, 200000), sizes},
        {"4 x 4096 in 20000 bytes", header_bytes("ORPH", 2, 4, 4096, 20000), short_file},
        {"one byte short", header_bytes("ORPH", 2, 1, 1, 16527), short_file},
        {"exactly long enough", header_bytes("ORPH", 2, 1, 1, 16528), ""},
        {"longer than needed", header_bytes("ORPH", 2, 1, 1, 20000), ""},
    };
    for (const Case& c : cases) {
        const auto path = folder.path / "x.shm";
        // Every case rewrites the same path; the mapping of the case before is gone by then, as
        // its result ends with the loop body.
        ASSERT_TRUE(base::testing::write_file_bytes(path, c.bytes));
        auto opened = open_exchange(path);
        if (c.error.empty()) {
            ASSERT_TRUE(opened) << c.name << ": " << opened.error();
            EXPECT_EQ((*opened)->channels(), 1u);
            // The length is that of the file, 20000 in the last case, and not the 16528 the header
            // asks for.
            EXPECT_EQ((*opened)->length(), c.bytes.size());
        } else {
            ASSERT_FALSE(opened) << c.name;
            EXPECT_EQ(opened.error(), c.error) << c.name;
        }
    }
    auto missing = open_exchange(folder.path / "missing.shm");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    // A directory already fails at open, because write access is requested, and so does not reach
    // the header check.
    auto folder_itself = open_exchange(folder.path);
    ASSERT_FALSE(folder_itself);
    EXPECT_EQ(folder_itself.error(), "Is a directory (os error 21)");
}

TEST(Exchange, TheWakeEventIsAnAutoResetEventSharedThroughTheFile) {
    TempFolder folder("exchange");
    auto desktop = create_exchange(folder.path / "w.shm", 1, 64);
    ASSERT_TRUE(desktop);
    auto host = open_exchange(folder.path / "w.shm");
    ASSERT_TRUE(host);
    const WakeEvent* signal = (*desktop)->wake_event();
    const WakeEvent* wait = (*host)->wake_event();
    ASSERT_NE(signal, nullptr);
    ASSERT_NE(wait, nullptr);
    // This wait marks itself as sleeping and times out. It must take the mark away again, or the
    // word would not be clear for what follows.
    EXPECT_FALSE(wait->wait_for(std::chrono::milliseconds(1))) << "starts clear";
    signal->signal();
    signal->signal();
    // Even a limit of zero succeeds, because a set event is taken before any sleep.
    EXPECT_TRUE(wait->wait_for(std::chrono::milliseconds(0)));
    EXPECT_FALSE(wait->wait_for(std::chrono::milliseconds(1))) << "one wait takes the event, however often it was set";
    // A waiter that sleeps is woken by a signal from the other mapping.
    std::thread late([signal] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        signal->signal();
    });
    const auto before = std::chrono::steady_clock::now();
    // The ten seconds are only a bound. Returning in under five shows that the signal ended the
    // sleep and not the timeout.
    EXPECT_TRUE(wait->wait_for(std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // Joined while both exchanges are still alive, since the thread signals through a pointer into
    // one of them.
    late.join();
    EXPECT_EQ((*host)->bytes()[48], 0) << "the word is clear again";
}

}  // namespace
}  // namespace ortle::plughost
