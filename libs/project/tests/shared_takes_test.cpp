/*
 * Covers the two ways between a local arrangement, whose takes name files, and its shared form,
 * whose takes carry the SHA-256 of their content instead. content_address_takes goes one way and
 * local_arrangement_from_shared the other, with a TakeDigests object passed to both for the file
 * hashes. The tests write real files in a temporary folder and compare keys or file names joined
 * into one string. They also fix which names count as shared takes and which are refused because
 * they lead out of the media folder.
 */
#include "ortle/project/sharing/shared_takes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ortle/json/json.hpp"
#include "temp_folder.hpp"

namespace ortle::project {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

// 64 lower-case hex digits, the exact form a shared take name needs. Tests make bad names from it
// by changing one detail.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

Take take_in(std::string id, std::string file) {
    Take t;
    t.id = std::move(id);
    t.file = std::move(file);
    t.length = 2.5;
    t.sample_rate = 48000;
    return t;
}

// The "sha256" of each take object of the shared form ("-" for none), and whether any kept "file".
std::string digests_of(json::Value& shared) {
    std::string out;
    for (json::Object* take : take_objects(shared)) {
        // A "file" member left behind would put "file!" into the result, so each comparison also
        // checks that file names were taken out.
        if (take->contains("file")) out += "file!";
        const json::Value* d = take->find("sha256");
        out += d && d->as_string() ? *d->as_string() : "-";
        out += ";";
    }
    return out;
}

TEST(SharedTakes, DigestsFromNamesAndFiles) {
    TempFolder media("shared_takes");
    fs::create_directories(media.path / "takes");
    // The stream is a temporary, so it is closed at the end of this statement and the bytes are on
    // disk before anything hashes them.
    std::ofstream(media.path / "takes" / "one.wav", std::ios::binary) << "RIFF one";

    Arrangement arrangement;
    arrangement.media_folder = "Song Audio";
    AudioTrack first;
    first.id = "a-1";
    // A key comes from the name itself for take-1 and from the file's bytes for take-2, while
    // take-3 has no file and gets no key.
    first.takes = {take_in("take-1", "shared/" + kDigest + ".wav"), take_in("take-2", "takes/one.wav"),
                   take_in("take-3", "")};
    AudioTrack second;
    second.id = "a-2";
    std::string upper = kDigest;
    // Character 10 is the first letter, "a". One capital is enough to stop this from being a
    // shared name, and no file of that name exists either, so take-4 gets no key. The capital
    // extension of take-6 has the same effect.
    upper[10] = 'A';
    second.takes = {take_in("take-4", "shared/" + upper + ".wav"), take_in("take-5", "missing.wav"),
                    take_in("take-6", "shared/" + kDigest + ".WAV"), take_in("take-7", "takes/one.wav")};
    arrangement.audio_tracks = {first, second};

    TakeDigests digests;
    json::Value shared = content_address_takes(arrangement, media.path, digests);
    const std::string one = base::sha256_hex(std::string_view("RIFF one"));
    EXPECT_EQ(digests_of(shared), kDigest + ";" + one + ";-;-;-;-;" + one + ";");
    EXPECT_FALSE(shared.as_object()->contains("mediaFolder"));

    // Apart from those members the value is the arrangement's own.
    json::Value own = json::to_value(arrangement);
    own.as_object()->erase("mediaFolder");
    // The pointers from take_objects lead into the value itself, so erasing through them changes
    // it. Each side loses the member that the other form lacks before the two are compared.
    for (json::Object* take : take_objects(own)) take->erase("file");
    for (json::Object* take : take_objects(shared)) take->erase("sha256");
    EXPECT_EQ(shared, own);

    // A shared name is never read as a file: the same form comes without the media folder.
    Arrangement only_shared;
    AudioTrack t;
    t.takes = {take_in("take-1", "shared/" + kDigest + ".wav")};
    only_shared.audio_tracks = {t};
    // The media folder does not exist here, so the key can only have come from the name.
    json::Value from_name = content_address_takes(only_shared, media.path / "nowhere", digests);
    EXPECT_EQ(digests_of(from_name), kDigest + ";");
}

// The files of each take of an arrangement, joined by ";".
std::string files_of(const Arrangement& arrangement) {
    std::string out;
    for (const AudioTrack& t : arrangement.audio_tracks)
        for (const Take& take : t.takes) out += take.file + ";";
    return out;
}

TEST(SharedTakes, SharedFormComesBackAsLocalFiles) {
    TempFolder media("shared_takes");
    // Two files with equal bytes share one key, which is what makes the way back ambiguous for
    // take-2.
    std::ofstream(media.path / "a.wav", std::ios::binary) << "same bytes";
    std::ofstream(media.path / "b.wav", std::ios::binary) << "same bytes";
    std::ofstream(media.path / "c.wav", std::ios::binary) << "other bytes";
    Arrangement local;
    local.media_folder = "Mine Audio";
    AudioTrack first;
    first.id = "a-1";
    first.takes = {take_in("take-1", "a.wav"), take_in("take-2", "b.wav"), take_in("take-3", "gone.wav")};
    AudioTrack second;
    second.id = "a-2";
    second.takes = {take_in("take-4", "c.wav")};
    local.audio_tracks = {first, second};

    TakeDigests digests;
    json::Value shared = content_address_takes(local, media.path, digests);
    const std::string same = base::sha256_hex(std::string_view("same bytes"));
    EXPECT_EQ(digests_of(shared), same + ";" + same + ";-;" + base::sha256_hex(std::string_view("other bytes")) + ";");

    // Equal content maps to the first take that has it; a take without a key gets no file.
    auto back = local_arrangement_from_shared(shared, local, media.path, digests);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(files_of(*back), "a.wav;a.wav;;c.wav;");
    // The shared form has no media folder, so it is taken from the local arrangement.
    EXPECT_EQ(back->media_folder, local.media_folder);

    // Keys this computer does not hold come back as shared take names; anything that is not a
    // key of 64 lower-case digits gives the empty file.
    auto peer = json::parse_text(R"({"audioTracks": [{"id": "a-9", "takes": [)"
                                 R"({"id": "t1", "sha256": ")" + kDigest + R"("},)"
                                 R"({"id": "t2", "sha256": ")" + kDigest.substr(1) + R"("},)"
                                 R"({"id": "t3", "sha256": 7}, {"id": "t4", "file": "/etc/passwd"}]}]})");
    ASSERT_TRUE(peer);
    auto theirs = local_arrangement_from_shared(*peer, local, media.path, digests);
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(files_of(*theirs), "shared/" + kDigest + ".wav;;;;");
    EXPECT_EQ(theirs->media_folder, local.media_folder);

    // A value that is no arrangement gives the reader's sentence.
    auto bad = local_arrangement_from_shared(*json::parse_text(R"({"audioTracks": 5})"), local, media.path, digests);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("invalid type: integer `5`"), std::string::npos) << bad.error();
}

TEST(SharedTakes, AKeyFollowsTheFileItNames) {
    TempFolder media("shared_takes");
    const fs::path file = media.path / "take.wav";
    std::ofstream(file, std::ios::binary) << "first";
    // The same object is asked again after each change to the file, so a key kept from an earlier
    // call would show up as a wrong answer.
    TakeDigests digests;
    EXPECT_EQ(digests.take_hash(file), base::sha256_hex(std::string_view("first")));
    EXPECT_EQ(digests.take_hash(media.path / "." / "take.wav"), base::sha256_hex(std::string_view("first")));
    std::ofstream(file, std::ios::binary) << "second take";  // written in place, another size
    EXPECT_EQ(digests.take_hash(file), base::sha256_hex(std::string_view("second take")));
    fs::remove(file);
    EXPECT_FALSE(digests.take_hash(file));
    EXPECT_FALSE(digests.take_hash(media.path));  // a folder has no key

    EXPECT_EQ(take_file_path("/m", "shared/" + kDigest + ".wav"), fs::path("/m/shared/" + kDigest + ".wav"));
    EXPECT_EQ(take_file_path("/m", "takes/one.wav"), fs::path("/m/takes/one.wav"));
    // An absolute path is refused, and so is one that climbs out of the folder, even after first
    // going down: "a/../../up.wav" ends one level above.
    for (const char* name : {"", "/etc/passwd", "../up.wav", "a/../../up.wav"}) EXPECT_FALSE(take_file_path("/m", name)) << name;
}

TEST(SharedTakes, FilesOutsideTheMediaFolderAreNeverRead) {
    TempFolder media("shared_takes");
    // The file really exists and lies next to the media folder, so a missing key means that the
    // name was refused and not that the file was absent.
    const std::filesystem::path outside = media.path / "outside.wav";
    std::filesystem::create_directories(media.path / "media");
    { std::ofstream(outside) << "secret"; }
    Arrangement arrangement;
    AudioTrack t;
    // Three ways to the same outside file: by absolute path, by a step up, and by a step up hidden
    // behind a folder name.
    t.takes = {take_in("take-1", outside.string()), take_in("take-2", "../outside.wav"),
               take_in("take-3", "sub/../../outside.wav")};
    arrangement.audio_tracks = {t};
    TakeDigests digests;
    json::Value shared = content_address_takes(arrangement, media.path / "media", digests);
    EXPECT_EQ(digests_of(shared), "-;-;-;");
}

TEST(SharedTakes, ArrangementWithoutAudioTracks) {
    Arrangement arrangement;
    arrangement.media_folder = "/abs/media";
    Bus bus;
    bus.id = "b-1";
    arrangement.buses = {bus};
    TakeDigests digests;
    // Without takes there is nothing to read, so a folder that does not exist does no harm and
    // only the mediaFolder member is removed.
    json::Value shared = content_address_takes(arrangement, "/nonexistent", digests);
    json::Value own = json::to_value(arrangement);
    own.as_object()->erase("mediaFolder");
    EXPECT_EQ(shared, own);
}

TEST(SharedTakes, NamesAndTakeObjects) {
    EXPECT_EQ(shared_take_digest("shared/" + kDigest + ".wav"), kDigest);
    // One digit too few, one too many, a backslash, a capital S, and a "g", which is no hex digit:
    // each alone is enough for a name to be refused.
    EXPECT_FALSE(shared_take_digest("shared/" + kDigest.substr(1) + ".wav"));
    EXPECT_FALSE(shared_take_digest("shared/" + kDigest + "0.wav"));
    EXPECT_FALSE(shared_take_digest("shared\\" + kDigest + ".wav"));
    EXPECT_FALSE(shared_take_digest("Shared/" + kDigest + ".wav"));
    EXPECT_FALSE(shared_take_digest("shared/" + kDigest.substr(0, 63) + "g.wav"));
    EXPECT_FALSE(shared_take_digest(""));

    // Entries of the wrong type are skipped without stopping the search, so the objects x and y
    // are still found, in order.
    auto odd = json::parse_text(R"({"audioTracks": [1, {"takes": 3}, {"takes": [null, {"id": "x"}, [], {"id": "y"}]},)"
                                R"( {"name": "no takes"}]})");
    ASSERT_TRUE(odd);
    std::string ids;
    for (json::Object* take : take_objects(*odd)) ids += *take->find("id")->as_string();
    EXPECT_EQ(ids, "xy");
    // A track must be an object: in the last text it is an array, so the object inside it is not
    // taken for a take.
    for (const char* text : {"[]", "null", R"({"audioTracks": {}})", R"({"audioTracks": [[{"id": "z"}]]})"}) {
        auto v = json::parse_text(text);
        ASSERT_TRUE(v);
        EXPECT_TRUE(take_objects(*v).empty()) << text;
    }
}

}  // namespace
}  // namespace ortle::project
