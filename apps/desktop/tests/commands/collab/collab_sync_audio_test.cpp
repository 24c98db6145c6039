// collab_sync_audio end to end: the open shared song's takes against a store of the Hub double
// on a loopback port (HEAD, PUT and GET of "/projects/{id}/audio/{key}"), files in a real media
// folder, the downloads checked with sha256sum.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

#include "commands/collab/collab_bodies.hpp"
#include "document_fixture.hpp"
#include "hub_double.hpp"
#include "shared_session_stub.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/hub/session.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::collab_sync_audio_test {
namespace {

namespace fs = std::filesystem;
using hub::testing::HubDouble;
using net::testing::RecordedRequest;
using net::testing::Reply;

// A store key is the hex SHA-256 of the take's bytes, so files with equal content share one key
// whatever their names.
std::string key_of(std::string_view bytes) { return base::sha256_hex(bytes); }

// The Hub double's store of one project: what was put is there to get, refusals and damage as
// the test says.
struct StoreDouble {
    HubDouble hub;
    std::mutex mutex;
    std::map<std::string, std::string> takes;
    // Answers GET in place of takes and is ignored by HEAD: a key found only here is 404 to HEAD,
    // yet GET serves the wrong bytes.
    std::map<std::string, std::string> damaged;
    // A key in this set gets 507 and its body is not kept, so HEAD goes on answering 404 for it.
    std::set<std::string> refuse_put;

    // Gives the double's client a parsed session before any sync runs. EXPECT is used because the
    // ASSERT macros return from the function, which a constructor does not allow.
    StoreDouble() {
        EXPECT_TRUE(hub::parse_session(*hub.client, *json::parse_text(hub::testing::session_answer("a1", "r1", ""))));
    }
    static std::string path(const std::string& key) { return "/v1/projects/p-1/audio/" + key; }
    // Routes are exact paths, so each key a test touches is registered here first. The handlers
    // keep this pointer and a copy of the key; the StoreDouble has to stay where it is while
    // requests can arrive.
    void serve(const std::string& key) {
        hub.server.route("HEAD", path(key), [this, key](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return Reply{.status = takes.count(key) ? 200 : 404, .body = "", .content_type = ""};
        });
        hub.server.route("PUT", path(key), [this, key](const RecordedRequest& r) {
            std::lock_guard lock(mutex);
            if (refuse_put.count(key))
                return Reply{.status = 507, .body = R"({"error":{"code":"full","message":"The project's storage is full."}})"};
            takes[key] = r.body;
            return Reply{.status = 201, .body = ""};
        });
        hub.server.route("GET", path(key), [this, key](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            // Damage is looked up before the stored takes, so a key in both maps is served
            // damaged.
            if (auto d = damaged.find(key); d != damaged.end()) return Reply{.body = d->second, .content_type = "audio/wav"};
            if (auto t = takes.find(key); t != takes.end()) return Reply{.body = t->second, .content_type = "audio/wav"};
            return Reply{.status = 404, .body = R"({"error":{"code":"not_found","message":"No such item."}})"};
        });
    }
    std::size_t count(const char* method, const std::string& key) { return hub.server.count(method, path(key)); }
};

// Hashes with the system tool, which makes the check independent of base::sha256_hex. It returns
// an empty string when the pipe does not open or nothing is printed, as for a missing file, and
// that never equals a 64-digit key.
std::string sha256sum(const fs::path& file) {
    const std::string command = "sha256sum '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    // The digest comes first on the line, so a long path cut off by the buffer does no harm.
    return read ? std::string(line).substr(0, 64) : std::string();
}

// The file is given relative to the media folder: "one.wav" is media/one.wav, and
// "shared/<key>.wav" is where a download is expected.
project::Take take(const std::string& file) {
    project::Take t;
    t.id = "take-" + std::to_string(std::hash<std::string>{}(file) % 1000);
    t.file = file;
    return t;
}

TEST(CollabSyncAudio, UploadsOnceFetchesCheckedTakesAndRemembersTheStore) {
    base::testing::TempFolder folder("collab_sync");
    const fs::path media = folder.path / "Song Audio";
    fs::create_directories(media);
    std::ofstream(media / "one.wav", std::ios::binary) << "RIFF take one";
    std::ofstream(media / "again.wav", std::ios::binary) << "RIFF take one";  // the same bytes
    std::ofstream(media / "three.wav", std::ios::binary) << "RIFF take three";
    const std::string one = key_of("RIFF take one"), three = key_of("RIFF take three");
    const std::string theirs = key_of("RIFF their take"), broken = key_of("RIFF broken take");

    StoreDouble store;
    for (const std::string& key : {one, three, theirs, broken}) store.serve(key);
    // The next two keys have no local file. This one can be fetched as it should be; the other
    // gets bytes that do not hash to its key.
    store.takes[theirs] = "RIFF their take";
    store.damaged[broken] = "RIFF broken take, but not as it was";
    store.refuse_put.insert(three);

    testing::DocumentFixture f;
    project::Project project;
    project::AudioTrack track;
    track.id = "a-1";
    // Five takes but four keys: one.wav and again.wav share theirs, three.wav has its own, and the
    // two shared ones carry the key in the file name.
    track.takes = {take("one.wav"), take("again.wav"), take("three.wav"), take("shared/" + theirs + ".wav"),
                   take("shared/" + broken + ".wav")};
    project.arrangement.audio_tracks = {track};
    f.open(core::testing::SongBuilder().bars(1, 16).guitar().build(), project, (folder.path / "Song.tnv").string());

    HubParts parts;
    parts.store = store.hub.store;
    // Ignores its arguments and hands out the double's client, so the requests reach the loopback
    // server.
    parts.new_client = [&](std::string, std::shared_ptr<hub::SessionStore>) { return store.hub.client; };
    parts.development_folder.reset();
    Hub hub(parts);

    // Runs before a shared session is set, to show that the song is refused with this message.
    EXPECT_EQ(collab_sync_audio(f.app, hub, f.docs, "p-1").error(), "This song is not shared.");
    f.with([](OpenDocument& d) { d.shared_session = std::make_shared<testing::SharedSessionStub>(); });

    // One upload refused and one take fetched: the answer is the one take.
    auto fetched = collab_sync_audio(f.app, hub, f.docs, "p-1");
    ASSERT_TRUE(fetched) << fetched.error();
    // The answer counts downloads, not uploads: one.wav went up and their take came down, which
    // makes 1. The refused upload does not turn the call into an error, because something was
    // fetched.
    EXPECT_EQ(*fetched, 1u);
    EXPECT_EQ(store.count("PUT", one), 1u);  // two takes of the same bytes, uploaded once
    EXPECT_EQ(store.takes.at(one), "RIFF take one");
    EXPECT_EQ(store.count("PUT", three), 1u);
    const fs::path got = media / "shared" / (theirs + ".wav");
    EXPECT_EQ(sha256sum(got), theirs);
    EXPECT_FALSE(fs::exists(media / "shared" / (broken + ".wav")));  // damaged: never written

    // The next round asks nothing about the take the Hub holds now, asks again about the refused
    // one, fetches the damaged one again and, with nothing fetched, answers the first failure.
    auto again = collab_sync_audio(f.app, hub, f.docs, "p-1");
    ASSERT_FALSE(again);
    // The text is the message from the 507 body, not the failure of the damaged download that also
    // happened in this round.
    EXPECT_EQ(again.error(), "The project's storage is full.");
    // Counts are totals since the server started, so 1 after two rounds means the second sent no
    // HEAD for this key, while 2 for three.wav means one in each round.
    EXPECT_EQ(store.count("HEAD", one), 1u);
    EXPECT_EQ(store.count("HEAD", three), 2u);
    EXPECT_EQ(store.count("GET", broken), 2u);
    EXPECT_EQ(store.count("GET", theirs), 1u);

    // Both steps are needed: with the damaged entry left in place, GET would go on serving the
    // wrong bytes. The upload of three.wav is still refused, yet the answer is again 1.
    store.damaged.clear();
    store.takes[broken] = "RIFF broken take";
    fetched = collab_sync_audio(f.app, hub, f.docs, "p-1");
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(*fetched, 1u);
    EXPECT_EQ(sha256sum(media / "shared" / (broken + ".wav")), broken);
}

// The project has no audio tracks. The shared session is set all the same, so the call gets past
// the "not shared" answer and returns a successful 0.
TEST(CollabSyncAudio, NothingToDoAsksNoHub) {
    base::testing::TempFolder folder("collab_sync");
    testing::DocumentFixture f;
    f.open(core::testing::SongBuilder().bars(1, 16).guitar().build(), {}, (folder.path / "Song.tnv").string());
    f.with([](OpenDocument& d) { d.shared_session = std::make_shared<testing::SharedSessionStub>(); });
    HubParts parts;
    bool asked = false;
    // Only records that a client was requested; the flag staying false shows that the sync did not
    // get as far as creating one.
    parts.new_client = [&](std::string, std::shared_ptr<hub::SessionStore>) -> std::shared_ptr<hub::HubClient> {
        asked = true;
        return nullptr;
    };
    parts.development_folder.reset();
    Hub hub(parts);
    EXPECT_EQ(collab_sync_audio(f.app, hub, f.docs, "p-1").value(), 0u);
    EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace ortle::desktop::collab_sync_audio_test
