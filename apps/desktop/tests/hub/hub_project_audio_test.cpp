// What collaboration reaches of the Hub for shared takes: the project-audio store over the Hub
// double (its failures reduced to their message), the copy of the open shared project, and the
// audio set-up pushed again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "document_fixture.hpp"
#include "hub/project_audio_store.hpp"
#include "hub_double.hpp"
#include "shared_session_stub.hpp"
#include "ortle/hub/session.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::hub_project_audio_test {
namespace {

using namespace std::string_literals;
using hub::testing::HubDouble;
using testing::DocumentFixture;

// Checks that HubProjectAudio turns each HTTP status into a yes, a no or a plain message, and then
// that an open shared project can be copied and its audio set up again. The store's requests go to
// the one path below, where the project id "p 1" has to arrive escaped as p%201. The second test
// needs no Hub: it takes one document fixture through no song, an unshared song and a shared song,
// and asks for the copy in each state.
const std::string take_path = "/v1/projects/p%201/audio/k1";

struct SignedIn : HubDouble {
    // parse_session signs the client in from a made-up answer, so no login request is needed. The
    // check is an EXPECT because gtest's ASSERT macros can't be used in a constructor.
    SignedIn() { EXPECT_TRUE(hub::parse_session(*client, *json::parse_text(hub::testing::session_answer("a1", "r1", "")))); }
};

TEST(HubProjectAudio, ProbesStoresAndFetchesTakes) {
    SignedIn hub;
    HubProjectAudio store(hub.client, "p 1");
    struct Case {
        int status;
        base::Result<bool> has;
    };
    // A 404 is a proper answer, no such take, while 410 is a failure. A HEAD answer has no body to
    // take a message from, so the text is built from the status.
    const Case cases[] = {
        {204, true},
        {404, false},
        {410, base::fail("The Hub answered with an error (410).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        hub.server.answer("HEAD", take_path, {.status = c.status, .body = ""});
        const auto has = store.has_take("k1");
        ASSERT_EQ(has.has_value(), c.has.has_value());
        if (has) EXPECT_EQ(*has, *c.has);
        else EXPECT_EQ(has.error(), c.has.error());
    }

    hub.server.answer("PUT", take_path, {.status = 201, .body = ""});
    ASSERT_TRUE(store.put_take("k1", ""));
    // An empty take is still sent, with its length given as 0.
    EXPECT_EQ(hub.server.requests().back().body, "");
    EXPECT_EQ(*hub.server.requests().back().header("Content-Length"), "0");

    // The s suffix keeps the zero bytes; as a plain literal the string would end after RIFF.
    const std::string take = "RIFF\0\0\0\0WAVE"s;
    hub.server.answer("GET", take_path, {.body = take, .content_type = "audio/wav"});
    EXPECT_EQ(store.get_take("k1").value(), take);
    hub.server.answer("GET", take_path, {.status = 403, .body = R"({"error":{"code":"forbidden","message":"Not yours."}})"});
    EXPECT_EQ(store.get_take("k1").error(), "Not yours.");
    // An empty key would leave a path that ends at audio/ and names no take, so it gets a message
    // of its own, as does an empty project id.
    EXPECT_EQ(store.get_take("").error(), "No such item.");
    EXPECT_EQ(HubProjectAudio(hub.client, "").has_take("k1").error(), "No such item.");
}

TEST(SharedProject, CopiesTheSharedProjectAndPushesItsAudioAgain) {
    DocumentFixture f;
    EXPECT_EQ(shared_project_copy(f.docs).error(), "No song is open.");
    EXPECT_EQ(reload_project_audio(f.docs).error(), "No song is open.");

    project::Project project;
    project.tracks.emplace_back();
    project.tracks.back().id = "t-1";
    f.open(core::testing::guitar_song(), project);
    EXPECT_EQ(shared_project_copy(f.docs).error(), "This song is not shared.");

    // The session is the only thing that changes between the refusal above and the copy below.
    f.with([](OpenDocument& d) { d.shared_session = std::make_shared<testing::SharedSessionStub>(); });
    const auto copy = shared_project_copy(f.docs);
    ASSERT_TRUE(copy) << copy.error();
    f.with([&](OpenDocument& d) {
        EXPECT_TRUE(copy->project == d.project);
        EXPECT_EQ(copy->media_folder, f.docs.engine().media_folder(d));
    });
    // With position 0, rfind can match only at the start, so this is a prefix check.
    EXPECT_EQ(copy->media_folder.string().rfind(testing::kUnsavedAudio, 0), 0u) << copy->media_folder;

    // Drops the calls made while the song was opened, so the name looked for below can come only
    // from the reload.
    f.audio.clear_calls();
    ASSERT_TRUE(reload_project_audio(f.docs));
    const auto names = f.audio.names();
    EXPECT_NE(std::find(names.begin(), names.end(), "input_monitoring_plan"), names.end());
}

}  // namespace
}  // namespace ortle::desktop::hub_project_audio_test
