/*
 * Runs the two listings and the sync round against a store in memory and a temporary media folder.
 * A take's content is a short string, and its SHA-256 in hex is both its key in the store and its
 * file name under `shared/`. `shareable_takes` and `missing_shared_takes` turn a project and the
 * folder into uploads and downloads, which `sync_shared_audio` then carries out. The caller keeps
 * `KnownTakes` from round to round, so the second test can tell from the request counters what was
 * remembered.
 */
#include "ortle/collab/take_sharing.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "ortle/base/sha256.hpp"
#include "temp_folder.hpp"

namespace ortle::collab {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

// A store in memory that counts its requests, refuses the keys a test names and can hand back
// other bytes than it was given.
class MemoryStore final : public ProjectAudioStore {
public:
    // The transparent `std::less<>` lets the maps and sets be searched with a `string_view` key
    // without building a string first.
    std::map<std::string, std::string, std::less<>> takes;
    std::set<std::string, std::less<>> refuse_put, refuse_get;
    std::map<std::string, std::string, std::less<>> damaged;  // key → bytes handed back instead
    // Counted on entry, before a refusal is looked at, so these are requests made and not requests
    // that succeeded.
    int heads = 0, puts = 0, gets = 0;

    base::Result<bool> has_take(std::string_view key) override {
        ++heads;
        return takes.count(key) != 0;
    }
    base::Result<void> put_take(std::string_view key, std::string bytes) override {
        ++puts;
        // A refused upload leaves `takes` as it was; the sentence given here is the one the
        // failure cases expect back from the sync.
        if (refuse_put.count(key)) return base::fail(std::string("The Hub is full."));
        takes[std::string(key)] = std::move(bytes);
        return {};
    }
    base::Result<std::string> get_take(std::string_view key) override {
        ++gets;
        if (refuse_get.count(key)) return base::fail(std::string("No such item."));
        // Looked up before `takes`, so a damaged key gives the wrong bytes even though the right
        // ones are held.
        if (auto d = damaged.find(key); d != damaged.end()) return d->second;
        auto t = takes.find(key);
        if (t == takes.end()) return base::fail(std::string("No such item."));
        return t->second;
    }
};

project::Take take(std::string file) {
    project::Take t;
    // The id needs `file` before the next line moves it away.
    t.id = "take-" + file;
    t.file = std::move(file);
    return t;
}

// One inner list is one track. Tracks and takes keep the order given, which matters where two
// takes have equal bytes and the first is to be listed.
project::Project project_of(std::vector<std::vector<std::string>> tracks) {
    project::Project p;
    for (auto& files : tracks) {
        project::AudioTrack t;
        for (auto& f : files) t.takes.push_back(take(std::move(f)));
        p.arrangement.audio_tracks.push_back(std::move(t));
    }
    return p;
}

// "fetched N" or the failure's sentence.
std::string outcome(const base::Result<std::uint64_t>& r) { return r ? "fetched " + std::to_string(*r) : r.error(); }

std::string key_of(std::string_view bytes) { return base::sha256_hex(bytes); }
std::string shared_name(std::string_view bytes) { return "shared/" + key_of(bytes) + ".wav"; }

TEST(SharedAudio, ListsWhatToUploadAndWhatToFetch) {
    TempFolder media("take_sharing");
    std::ofstream(media.path / "a.wav", std::ios::binary) << "one";
    std::ofstream(media.path / "b.wav", std::ios::binary) << "one";
    std::ofstream(media.path / "c.wav", std::ios::binary) << "two";
    fs::create_directories(media.path / "shared");
    std::ofstream(media.path / "shared" / (key_of("here") + ".wav"), std::ios::binary) << "here";
    std::string upper = shared_name("x");
    // Indices 7 to 70 are the 64 hex digits between "shared/" (7 characters) and ".wav". The cast
    // is needed because `toupper` is undefined for negative `char` values.
    for (std::size_t i = 7; i < 71; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));

    // Here a.wav and b.wav hold the same bytes, missing.wav is not on disk, "here" is already in
    // the shared folder, "away" is named by both tracks but absent, and the last name leads out of
    // the media folder.
    const project::Project p = project_of({{"a.wav", "missing.wav", shared_name("here"), shared_name("away")},
                                           {"b.wav", "c.wav", shared_name("away"), upper, "../a.wav"}});
    project::TakeDigests digests;
    const std::vector<UploadEntry> up = shareable_takes(p, media.path, digests);
    ASSERT_EQ(up.size(), 2u);  // equal bytes once, the first take keeping them
    // The bytes "one" come first from a.wav, so b.wav adds nothing; c.wav gives the second entry.
    EXPECT_EQ(up[0], (UploadEntry{key_of("one"), "a.wav", media.path / "a.wav"}));
    EXPECT_EQ(up[1].key, key_of("two"));
    const std::vector<DownloadEntry> down = missing_shared_takes(p, media.path);
    ASSERT_EQ(down.size(), 1u);  // present and upper-case names are not fetched, a repeat once
    EXPECT_EQ(down[0], (DownloadEntry{key_of("away"), media.path / "shared" / (key_of("away") + ".wav")}));
}

TEST(SharedAudio, UploadsOnceDownloadsCheckedAndRemembersWhatTheHubHolds) {
    TempFolder media("take_sharing");
    std::ofstream(media.path / "a.wav", std::ios::binary) << "mine";
    MemoryStore store;
    // Put straight into the map, so it does not count as an upload in `puts`.
    store.takes[key_of("theirs")] = "theirs";
    const project::Project p = project_of({{"a.wav", shared_name("theirs")}});
    project::TakeDigests digests;
    KnownTakes known;

    auto fetched = sync_shared_audio(store, "p1", shareable_takes(p, media.path, digests),
                                     missing_shared_takes(p, media.path), known);
    ASSERT_TRUE(fetched) << fetched.error();
    // The result counts downloads: this round sends "mine" and fetches "theirs", and gives 1, not
    // 2.
    EXPECT_EQ(*fetched, 1u);
    EXPECT_EQ(store.takes.at(key_of("mine")), "mine");
    std::ifstream in(media.path / "shared" / (key_of("theirs") + ".wav"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
    // A finished download leaves no partial file beside the take.
    EXPECT_FALSE(fs::exists(media.path / "shared" / (key_of("theirs") + ".part")));
    EXPECT_TRUE(known.contains("p1", key_of("mine")));

    // The next round asks nothing of this project; another project is asked again.
    EXPECT_EQ(*sync_shared_audio(store, "p1", shareable_takes(p, media.path, digests), missing_shared_takes(p, media.path), known), 0u);
    // `known` already has "mine" for p1, so the upload needs no question, and the fetched file is
    // now on disk, so the download list is empty.
    EXPECT_EQ(store.heads, 1);
    EXPECT_EQ(*sync_shared_audio(store, "p2", shareable_takes(p, media.path, digests), {}, known), 0u);
    EXPECT_EQ(store.heads, 2);
    // What is known is kept per project: p2 asks once more, learns that the store has the key, and
    // sends nothing.
    EXPECT_EQ(store.puts, 1);
}

TEST(SharedAudio, FirstFailureOnlyWhenNothingCameBack) {
    TempFolder media("take_sharing");
    std::ofstream(media.path / "a.wav", std::ios::binary) << "mine";
    const std::vector<DownloadEntry> good{{key_of("good"), media.path / "shared" / (key_of("good") + ".wav")}};
    const std::vector<DownloadEntry> bad{{key_of("bad"), media.path / "shared" / (key_of("bad") + ".wav")}};
    project::TakeDigests digests;
    // Listed once for the whole table, as a.wav stays the same; the store and the memory of it are
    // made anew in the loop.
    const std::vector<UploadEntry> up = shareable_takes(project_of({{"a.wav"}}), media.path, digests);

    struct Case {
        const char* name;
        bool refuse_upload;
        bool damage;
        bool with_good;
        std::string want;
    };
    // One successful download is enough for a count, whatever else failed. With none, the first
    // failure's sentence is given, and uploads come before downloads.
    const Case cases[] = {
        {"a failed upload and one download", true, false, true, "fetched 1"},
        {"a failed upload alone", true, false, false, "The Hub is full."},
        {"a damaged download alone", false, true, false, "A shared take came back damaged; it will be fetched again."},
        {"a damaged download beside a good one", false, true, true, "fetched 1"},
        {"the upload's failure comes first", true, true, false, "The Hub is full."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStore store;
        store.takes[key_of("good")] = "good";
        store.takes[key_of("bad")] = "bad";
        if (c.refuse_upload) store.refuse_put.insert(key_of("mine"));
        // These bytes no longer hash to the key they are asked for by, which is how the damage
        // shows.
        if (c.damage) store.damaged[key_of("bad")] = "bad!";
        // Fresh for each case: kept over, it would remember "mine" from the third case, and the
        // last case would skip its upload and report the damaged download instead.
        KnownTakes known;
        std::vector<DownloadEntry> down = c.damage ? bad : std::vector<DownloadEntry>{};
        // The good take goes behind the bad one, so "fetched 1" also shows that the round carries
        // on after a damaged download.
        if (c.with_good) down.insert(down.end(), good.begin(), good.end());
        EXPECT_EQ(outcome(sync_shared_audio(store, "p", up, down, known)), c.want);
        // A refused upload is asked about again next time; a damaged take is never written.
        EXPECT_EQ(known.contains("p", key_of("mine")), !c.refuse_upload);
        EXPECT_FALSE(fs::exists(bad[0].target));
        // Clears the take a case fetched. The next case starts without the folder, as the first
        // did, so the sync has to create it.
        fs::remove_all(media.path / "shared");
    }
}

TEST(SharedAudio, ATakeTooLongForTheHubToHandBackIsNotOffered) {
    TempFolder media("take_sharing");
    {
        std::ofstream(media.path / "long.wav", std::ios::binary) << "x";
    }
    // One byte over the cap, the smallest size that must be refused.
    fs::resize_file(media.path / "long.wav", kMaxSharedTakeBytes + 1);  // sparse: nothing is written
    MemoryStore store;
    KnownTakes known;
    // Built by hand instead of by `shareable_takes`, so the long file need not be hashed; the
    // length is refused before the key matters.
    const std::vector<UploadEntry> up{{std::string(64, 'a'), "long.wav", media.path / "long.wav"}};
    EXPECT_EQ(outcome(sync_shared_audio(store, "p", up, {}, known)), "long.wav is too long to share (over 96 MiB).");
    // Neither `has_take` nor `put_take` was reached: the length is checked before the store is
    // asked.
    EXPECT_EQ(store.heads + store.puts, 0);
}

}  // namespace
}  // namespace ortle::collab
