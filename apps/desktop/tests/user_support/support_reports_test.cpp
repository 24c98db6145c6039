// The zips the user saves: the diagnostics bundle (entries, order, options, redaction, the safe
// write) and beta reports (decoding, checks, songs and recordings chosen and named, the report
// text and JSON, the 1 GB guard), read back with python3's zipfile and zipinfo.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/support/feedback_commands.hpp"
#include "file_size_limit.hpp"
#include "ortle/json/record/io.hpp"
#include "programs.hpp"
#include "scratch_platform.hpp"
#include "support/beta_report.hpp"
#include "support/diagnostics.hpp"
#include "temp_folder.hpp"
#include "test_program.hpp"
#include "zip_dump.hpp"
#include "text_file.hpp"

namespace ortle::desktop::support_reports_test {
namespace {

namespace fs = std::filesystem;
using testing::dump_zip;
using testing::zip_entry;
using testing::zip_names;

// EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value. Text
// that doesn't parse fails the test and gives a null value, so the caller can go on.
json::Value parse(std::string_view text) {
    auto v = json::read_text<json::Value>(text);
    EXPECT_TRUE(v) << v.error();
    return v ? *v : json::Value();
}

// `redact_secrets` changes the value in place. Compact output keeps the expected texts short, and
// object keys come out sorted, whatever their order in the input.
std::string redacted(std::string_view compact) {
    json::Value v = parse(compact);
    redact_secrets(v);
    return json::write_compact(v);
}

// The audio status that the tests hand in. It goes through to "audio-status.json" as it is, so its
// two fields are enough to check the JSON layout.
const json::Value kStatus(json::Object{{"ready", false}, {"sampleRate", 48000u}});

// These options don't depend on when or where the zip is made: the date is the earliest one a zip
// can hold, not the time of the save, and system 0 with no external attributes carries no Unix
// permissions from the user's machine.
void expect_diagnostics_options(const std::vector<testing::ZipDumpEntry>& entries) {
    for (const auto& e : entries) {
        EXPECT_EQ(e.method, 8) << e.name;  // deflated
        EXPECT_EQ(e.date, "1980-01-01 00:00:00") << e.name;
        EXPECT_EQ(e.external, 0u) << e.name;
        EXPECT_EQ(e.system, 0) << e.name;
    }
}

// ---- diagnostics

TEST(Diagnostics, AFreshInstallationHoldsTheAboutTextAndTheAudioStatus) {
    base::testing::TempFolder temp("diagnostics");
    const fs::path zip = temp.path / "diag.zip";
    // The data folder doesn't exist at this point. That is no error: the bundle is just the two
    // entries that need no files.
    auto count = save_diagnostics_at(temp.path / "data", kStatus, zip.string());
    ASSERT_TRUE(count) << count.error();
    // The count returned is the number of entries in the zip, here the about text and the status.
    EXPECT_EQ(*count, 2u);
    const auto entries = dump_zip(zip);
    EXPECT_EQ(zip_names(entries), (std::vector<std::string>{"about.txt", "audio-status.json"}));
    expect_diagnostics_options(entries);
    // Lines end in CR LF on Linux too. The system and architecture are fixed text here, so this
    // check expects a Linux build for x86_64.
    EXPECT_EQ(zip_entry(entries, "about.txt"), "Tunvale 0.1.0\r\nOS: linux\r\nArchitecture: x86_64\r\n");
    EXPECT_EQ(zip_entry(entries, "audio-status.json"), "{\n  \"ready\": false,\n  \"sampleRate\": 48000\n}");
    // The zip is built under this name beside the target and takes the final name at the end, so
    // the part file must be gone after a success.
    EXPECT_FALSE(fs::exists(temp.path / "diag.zip.part"));

    // A status that could not be converted is written as null.
    ASSERT_TRUE(save_diagnostics_at(temp.path / "data", json::Value(), zip.string()));
    EXPECT_EQ(zip_entry(dump_zip(zip), "audio-status.json"), "null");

    // zipinfo agrees: deflated, the earliest DOS date, no attributes.
    const auto zipinfo = base::testing::find_program("zipinfo");
    ASSERT_TRUE(zipinfo) << "zipinfo (unzip) is part of the build machine";
    const auto listing = base::testing::program_output(*zipinfo, {"-v", zip});
    ASSERT_TRUE(listing);
    EXPECT_NE(listing->find("compression method:                             deflated"), std::string::npos) << *listing;
    EXPECT_NE(listing->find("1980 Jan 1 00:00:00"), std::string::npos) << *listing;
    EXPECT_NE(listing->find("MS-DOS file attributes (00 hex):                none"), std::string::npos) << *listing;
    // zipinfo prints such a line for entries marked as made on Unix, so its absence confirms the
    // system number checked above.
    EXPECT_EQ(listing->find("Unix file attributes"), std::string::npos) << *listing;
}

TEST(Diagnostics, CrashReportsAndSettingsFollowInOrderRedacted) {
    base::testing::TempFolder temp("diagnostics");
    const fs::path data = temp.path / "data";
    const std::string older = "Tunvale crash report\r\nTime: 2026-12-01T10:00:00Z\r\nWhat happened: a\r\n";
    const std::string newer = "Tunvale crash report\r\nTime: 2026-12-02T10:00:00Z\r\nWhat happened: b\r\n";
    // The number in the file name decides the order: "crash-2000" comes before "crash-1000" in the
    // zip, newest first.
    testing::write_text_file(data / "Crash reports" / "crash-1000.txt", older);
    testing::write_text_file(data / "Crash reports" / "crash-2000.txt", newer);
    testing::write_text_file(data / "audio-settings.json", R"({"host":"jack","password":"pw"})");
    // Deliberately not JSON. Text that can't be parsed can't be searched for secrets either, so a
    // note takes its place in the zip and the content is not copied.
    testing::write_text_file(data / "plugin-cache.json", "hello");
    testing::write_text_file(data / "aidi-server.json", R"({"url":"http://127.0.0.1:8000/render?apiToken=abc"})");
    // One file with the redaction cases in nested form: a secret key holding a whole object, a
    // list of objects, an address with both a login and a query, a harmless key whose value
    // mentions a token, and empty containers.
    testing::write_text_file(data / "hub.json",
               R"({"server":"https://hub.example.com","sessionToken":"abc",)"
               R"("settings":{"authInfo":{"user":"u","x":1},"accounts":[{"name":"a","password":"p1"},)"
               R"({"password":"p2","zeta":true}]},"mirror":"https://user:pw@hub.example.com/v1?token=t#top",)"
               R"("Note":"token here","KEY":5,"empty":{},"none":[]})");

    const fs::path zip = temp.path / "diag.zip";
    auto count = save_diagnostics_at(data, kStatus, zip.string());
    ASSERT_TRUE(count) << count.error();
    // Eight entries: the about text, the status, two crash reports and four settings files.
    EXPECT_EQ(*count, 8u);
    const auto entries = dump_zip(zip);
    // The order is part of the contract: the two fixed entries, the crash reports, then the
    // settings files in an order that isn't alphabetical, with "hub.json" last.
    EXPECT_EQ(zip_names(entries),
              (std::vector<std::string>{"about.txt", "audio-status.json", "crash reports/crash-2000.txt",
                                        "crash reports/crash-1000.txt", "settings/audio-settings.json",
                                        "settings/plugin-cache.json", "settings/aidi-server.json",
                                        "settings/hub.json"}));
    expect_diagnostics_options(entries);
    // Crash reports are copied byte for byte; redaction applies to the settings files.
    EXPECT_EQ(zip_entry(entries, "crash reports/crash-2000.txt"), newer);
    EXPECT_EQ(zip_entry(entries, "crash reports/crash-1000.txt"), older);
    EXPECT_EQ(zip_entry(entries, "settings/audio-settings.json"),
              "{\n  \"host\": \"jack\",\n  \"password\": \"(removed)\"\n}");
    EXPECT_EQ(zip_entry(entries, "settings/plugin-cache.json"), "(not JSON; left out)");
    EXPECT_EQ(zip_entry(entries, "settings/aidi-server.json"),
              "{\n  \"url\": \"http://127.0.0.1:8000/render?(removed)\"\n}");
    // Keys are sorted by byte value, so "KEY" and "Note" come before the lower-case ones.
    // "authInfo" loses its whole object, the number inside included, whereas "accounts" is walked
    // and loses just the passwords. In "mirror" the login and the query go, while host, path and
    // fragment stay, so the address can still be recognised.
    EXPECT_EQ(zip_entry(entries, "settings/hub.json"),
              "{\n"
              "  \"KEY\": \"(removed)\",\n"
              "  \"Note\": \"token here\",\n"
              "  \"empty\": {},\n"
              "  \"mirror\": \"https://(removed)@hub.example.com/v1?(removed)#top\",\n"
              "  \"none\": [],\n"
              "  \"server\": \"https://hub.example.com\",\n"
              "  \"sessionToken\": \"(removed)\",\n"
              "  \"settings\": {\n"
              "    \"accounts\": [\n"
              "      {\n"
              "        \"name\": \"a\",\n"
              "        \"password\": \"(removed)\"\n"
              "      },\n"
              "      {\n"
              "        \"password\": \"(removed)\",\n"
              "        \"zeta\": true\n"
              "      }\n"
              "    ],\n"
              "    \"authInfo\": \"(removed)\"\n"
              "  }\n"
              "}");
}

// Two rules meet here. A key that contains a secret word loses its value; a text that starts as a
// web address loses its login and its query.
TEST(Diagnostics, RedactionReplacesValuesUnderSecretKeysAndAddressSecrets) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Key words match anywhere and in either case, so "monkey" and "keyboard" are caught by "key"
    // and "author" by "auth": too much is removed rather than too little, and a null or a number
    // goes like a text. "tokén" has an accented letter and doesn't match. In addresses the login
    // ends at the last @ before the path, so an @ in the path stays, and a question mark after #
    // belongs to the fragment. Other schemes, and addresses in the middle of a sentence, are left
    // as they are.
    const Case cases[] = {
        {R"j({"apiKey":1,"authToken":[1,2],"Cookies":{"a":1},"monkey":null,"keyboard":"x","author":true,"keys":2.5})j",
         R"j({"Cookies":"(removed)","apiKey":"(removed)","authToken":"(removed)","author":"(removed)",)j"
         R"j("keyboard":"(removed)","keys":"(removed)","monkey":"(removed)"})j"},
        {R"j({"name":"my token","list":[{"deep":{"SECRETIVE":1,"ok":2}}]})j",
         R"j({"list":[{"deep":{"SECRETIVE":"(removed)","ok":2}}],"name":"my token"})j"},
        {R"j({"tokén":1,"TOKEN":2})j", R"j({"TOKEN":"(removed)","tokén":1})j"},
        {R"j("http://u@h/p")j", R"j("http://(removed)@h/p")j"},
        {R"j("https://h/p?x=1#f")j", R"j("https://h/p?(removed)#f")j"},
        {R"j("HTTPS://u:p@h:8443?q")j", R"j("HTTPS://(removed)@h:8443?(removed)")j"},
        {R"j("https://h/p#f?x")j", R"j("https://h/p#f?x")j"},
        {R"j("https://h/a@b")j", R"j("https://h/a@b")j"},
        {R"j("ftp://u@h?x")j", R"j("ftp://u@h?x")j"},
        {R"j(["see https://u@h", "https://a@b@c/"])j", R"j(["see https://u@h","https://(removed)@c/"])j"},
        {R"j([1,-2,3.5,true,null])j", R"j([1,-2,3.5,true,null])j"},
    };
    for (const Case& c : cases) EXPECT_EQ(redacted(c.in), c.out) << c.in;
}

TEST(Diagnostics, AFailedSaveLeavesWhatWasThere) {
    base::testing::TempFolder temp("diagnostics");
    // A folder that does not exist: nothing is created.
    const fs::path missing = temp.path / "nowhere" / "diag.zip";
    // The folder above the target is missing. The save reports that and doesn't create it, as a
    // mistyped path would otherwise leave new folders behind.
    auto failed = save_diagnostics_at(temp.path / "data", kStatus, missing.string());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Could not write " + missing.string() + ": No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(temp.path / "nowhere"));

    // A target that cannot be replaced (a folder with content): it stays, and so does no
    // temporary file.
    const fs::path target = temp.path / "taken.zip";
    // Writing "inside.txt" turns "taken.zip" into a folder with content, which a rename can't
    // replace. The failure therefore comes at the last step, when the part file already exists and
    // has to be cleaned up.
    testing::write_text_file(target / "inside.txt", "kept");
    auto refused = save_diagnostics_at(temp.path / "data", kStatus, target.string());
    ASSERT_FALSE(refused);
    // Just the start is compared; the reason after it is the system's own wording.
    EXPECT_TRUE(refused.error().starts_with("Could not write " + target.string() + ": ")) << refused.error();
    EXPECT_EQ(testing::read_text_file(target / "inside.txt"), "kept");
    EXPECT_FALSE(fs::exists(temp.path / "taken.zip.part"));

    // A write that fails part-way (the disk full, here a file size limit): the old file stays
    // as it was and nothing else is left beside it.
    const fs::path kept = temp.path / "kept" / "diag.zip";
    testing::write_text_file(kept, "the user's older file");
    {
        // One hundred bytes are too few for the archive, so the write fails after it has begun.
        // The limit ends with this scope, before the checks below and the later save, which must
        // be able to write again.
        testing::FileSizeLimit limit(100);
        auto cut = save_diagnostics_at(temp.path / "data", kStatus, kept.string());
        ASSERT_FALSE(cut);
        EXPECT_FALSE(cut.error().empty());
    }
    EXPECT_EQ(testing::read_text_file(kept), "the user's older file");
    // The older file has a folder to itself, so a count of one proves that no temporary file is
    // left, under whatever name.
    EXPECT_EQ(std::distance(fs::directory_iterator(kept.parent_path()), fs::directory_iterator()), 1);

    // An existing file is replaced whole.
    const fs::path old = temp.path / "old.zip";
    testing::write_text_file(old, "an older file");
    ASSERT_TRUE(save_diagnostics_at(temp.path / "data", kStatus, old.string()));
    // Two entries in a readable zip: nothing of the older text is left in front of the archive or
    // behind it.
    EXPECT_EQ(zip_names(dump_zip(old)).size(), 2u);
}

// Just the last extension is replaced, so "x.tar.gz" becomes "x.tar.zip.part". A leading dot
// starts a name and not an extension, so ".hidden" keeps its whole name. The folder stays the
// same, which keeps the final rename on one file system.
TEST(Diagnostics, TheTemporaryNameReplacesTheExtension) {
    EXPECT_EQ(zip_part_path("/a/report.zip"), fs::path("/a/report.zip.part"));
    EXPECT_EQ(zip_part_path("/a/report"), fs::path("/a/report.zip.part"));
    EXPECT_EQ(zip_part_path("/a/x.tar.gz"), fs::path("/a/x.tar.zip.part"));
    EXPECT_EQ(zip_part_path("/a/.hidden"), fs::path("/a/.hidden.zip.part"));
}

// ---- beta reports

const char* const kEmptyReportText =
    "Tunvale beta report\r\nVersion: 0.1.0\r\nSystem: linux x86_64\r\nWritten: 2026-12-20T10:00:00Z\r\n\r\n"
    "What I was doing:\r\n(left blank)\r\n\r\n"
    "What went wrong or got in the way:\r\n(left blank)\r\n\r\n"
    "What I'd change or add:\r\n(left blank)\r\n\r\n"
    "How to reach me:\r\n(left blank)\r\n\r\n"
    "Rating: (none)\r\n\r\n"
    "Diagnostics: not included\r\nSongs (0): none\r\nDI recordings: 0\r\n";

// Decodes a form as the command would. A form that fails to decode fails the test and yields an
// empty report, so the caller has something to go on with.
BetaReport read_report(std::string_view text) {
    auto r = json::read_text<BetaReport>(text);
    EXPECT_TRUE(r) << text << ": " << r.error();
    return r ? *r : BetaReport{};
}

struct BetaRig {
    // First, because the paths below are built from it while the members are initialised in this
    // order.
    base::testing::TempFolder temp{"beta_report"};
    fs::path data = temp.path / "data";
    fs::path songs = temp.path / "songs";
    fs::path out = temp.path / "out" / "report.zip";
    // The target's folder must exist, since the writer refuses a missing one. The data and songs
    // folders aren't made here; they appear when a test puts a file in them.
    BetaRig() { fs::create_directories(out.parent_path()); }

    base::Result<BetaReportReply> write(const BetaReport& report, std::optional<OpenSongState> open = std::nullopt,
                                        std::uint64_t limit = kReportTotalLimit) {
        // The time is a fixed text, so the report files can be compared byte for byte; `limit`
        // lets the size test work with a few bytes rather than a gigabyte.
        return write_beta_report(out.string(), report, data, kStatus, open, "2026-12-20T10:00:00Z", limit);
    }
    // The name may contain folders, as in "other/A.KVE"; this is how two songs get the same file
    // name.
    fs::path song(const std::string& name, std::string_view bytes = "song") {
        testing::write_text_file(songs / name, bytes);
        return songs / name;
    }
    // Lays out one take as the training data folder holds it. The audio text contains the take's
    // name, so a check can tell which recording landed in an entry.
    void take(const std::string& profile, const std::string& take, std::string_view provenance, bool audio = true) {
        const fs::path folder = data / "Training data" / profile / take;
        testing::write_text_file(folder / "provenance.json", provenance);
        testing::write_text_file(folder / "notes.json", "[]");
        if (audio) testing::write_text_file(folder / "audio.wav", "RIFF" + take);
    }
};

TEST(BetaReports, TheFormDecodesStrictly) {
    const BetaReport empty = read_report("{}");
    // Missing keys keep their defaults, so an empty object equals a default report.
    EXPECT_EQ(empty, BetaReport{});
    const BetaReport full = read_report(
        R"({"doing":"a","problem":"b","wish":"c","contact":"d","rating":255,"includeDiagnostics":true,)"
        R"("includeOpenSong":true,"songFiles":["x.kve"],"songsConsent":true,"recordingsProfile":"",)"
        R"("recordingsConsent":true,"version":7})");
    // Decoding checks just that the rating fits in eight bits, so 0 and 255 pass here. The range
    // from 1 to 5 is a check of `write_beta_report`, with a sentence of its own for the user.
    EXPECT_EQ(full.rating, std::optional<std::uint8_t>(255));
    // An empty profile is not the same as none: it asks for the recordings of all profiles, while
    // null asks for no recordings. Merging the two would make a form without recordings ask for
    // them.
    EXPECT_EQ(full.recordings_profile, std::optional<std::string>(""));
    EXPECT_EQ(full.song_files, std::vector<std::string>{"x.kve"});
    EXPECT_TRUE(full.include_diagnostics && full.include_open_song && full.songs_consent && full.recordings_consent);
    // Null is accepted for the two optional fields and means the same as leaving them out; the
    // list below shows it refused for texts, flags and lists.
    EXPECT_EQ(read_report(R"({"rating":null,"recordingsProfile":null})"), BetaReport{});
    EXPECT_EQ(read_report(R"({"rating":0})").rating, std::optional<std::uint8_t>(0));

    // No value is converted to fit: 256 and -1 are outside eight bits, 3.0 and 3e0 are written as
    // fractions although they equal 3, and "3" is a text. A null or a list in place of the form is
    // refused too, as is text after its end.
    const char* const refused[] = {
        R"({"rating":256})",       R"({"rating":-1})",        R"({"rating":3.0})",        R"({"rating":3e0})",
        R"({"rating":"3"})",       R"({"rating":true})",      R"({"doing":null})",        R"({"doing":1})",
        R"({"includeDiagnostics":null})", R"({"songsConsent":"true"})", R"({"songFiles":null})",
        R"({"songFiles":"a.kve"})", R"({"songFiles":[1]})",   R"({"songFiles":[null]})",  R"({"recordingsProfile":1})",
        R"({"recordingsProfile":[]})", R"([1])",              R"(null)",                  R"({} x)",
    };
    for (const char* text : refused) EXPECT_FALSE(json::read_text<BetaReport>(text)) << text;
}

// The order is songs consent, recordings consent, rating. It matters because the user sees one
// sentence at a time, and because the checks have to pass before a file is touched.
TEST(BetaReports, TheChecksComeInOrderAndWriteNothing) {
    BetaRig rig;
    struct Case {
        const char* form;
        std::string_view sentence;
    };
    // The first form breaks all three rules and must get the songs sentence. The third has consent
    // for its songs, so the empty profile is next, ahead of the rating of 0. The last two have
    // just the rating wrong, one step outside either end.
    const Case cases[] = {
        {R"({"includeOpenSong":true,"recordingsProfile":"p","rating":9})", kSongsConsentText},
        {R"({"songFiles":["a.kve"],"recordingsProfile":"p"})", kSongsConsentText},
        {R"({"songFiles":["a.kve"],"songsConsent":true,"recordingsProfile":"","rating":0})", kRecordingsConsentText},
        {R"({"rating":0})", kRatingRangeText},
        {R"({"rating":6})", kRatingRangeText},
    };
    for (const Case& c : cases) {
        auto r = rig.write(read_report(c.form));
        ASSERT_FALSE(r) << c.form;
        EXPECT_EQ(r.error(), c.sentence) << c.form;
    }
    // An empty folder means no zip and no part file, so the refusals came before the writing
    // began.
    EXPECT_TRUE(fs::is_empty(rig.out.parent_path()));
    // Consent-free forms pass: no songs asked for, no recordings (a null profile), ratings 1 and 5.
    for (const char* form : {R"({"recordingsProfile":null})", R"({"rating":1})", R"({"rating":5})"})
        EXPECT_TRUE(rig.write(read_report(form))) << form;
}

TEST(BetaReports, AnEmptyFormGivesTheTwoReportFiles) {
    BetaRig rig;
    // A report already at the target must be replaced whole and not added to.
    testing::write_text_file(rig.out, "an older report");
    auto reply = rig.write(BetaReport{});
    ASSERT_TRUE(reply) << reply.error();
    const auto entries = dump_zip(rig.out);
    EXPECT_EQ(zip_names(entries), (std::vector<std::string>{"report.txt", "report.json"}));
    for (const auto& e : entries) {
        EXPECT_EQ(e.method, 8);
        EXPECT_EQ(e.date, "1980-01-01 00:00:00");
    }
    EXPECT_EQ(zip_entry(entries, "report.txt"), kEmptyReportText);
    // An empty form still gets the full set of keys: the rating is null and the lists are empty,
    // so a reader needn't tell a missing key from an empty answer.
    EXPECT_EQ(zip_entry(entries, "report.json"),
              "{\n  \"contact\": \"\",\n  \"diagnostics\": false,\n  \"doing\": \"\",\n"
              "  \"format\": \"tunvale-beta-report/1\",\n  \"leftOut\": [],\n  \"os\": \"linux\",\n"
              "  \"problem\": \"\",\n  \"rating\": null,\n  \"recordings\": [],\n  \"recordingsConsent\": false,\n"
              "  \"songs\": [],\n  \"songsConsent\": false,\n  \"version\": \"0.1.0\",\n  \"wish\": \"\",\n"
              "  \"written\": \"2026-12-20T10:00:00Z\"\n}");
    EXPECT_EQ(reply->path, rig.out.string());
    EXPECT_EQ(reply->files, 2u);
    // The size reported is that of the finished zip, compressed data and directory included, not
    // the sum of its contents.
    EXPECT_EQ(reply->bytes, fs::file_size(rig.out));
    EXPECT_EQ(reply->songs, 0u);
    EXPECT_EQ(reply->recordings, 0u);
    EXPECT_TRUE(reply->left_out.empty());
    EXPECT_FALSE(fs::exists(rig.out.parent_path() / "report.zip.part"));
    EXPECT_EQ(json::write_compact(*reply),
              R"({"path":")" + rig.out.string() + R"(","files":2,"bytes":)" + std::to_string(reply->bytes) +
                  R"(,"songs":0,"recordings":0,"leftOut":[]})");
}

TEST(BetaReports, SongsAreChosenNamedAndLeftOutWithTheirSentences) {
    BetaRig rig;
    const fs::path a = rig.song("a.kve", "first a");
    // Differs from "a.kve" in case alone. The two would overwrite each other when unpacked where
    // case is ignored, so the second is numbered, and it keeps its own capitals: "A (2).KVE".
    const fs::path upper = rig.song("other/A.KVE", "second a");
    // With two dots in the name, the number goes before the last extension: "x.y (2).kve".
    const fs::path xy = rig.song("x.y.kve", "xy one");
    const fs::path xy2 = rig.song("deeper/x.y.kve", "xy two");
    // A name that is nothing but a dot and letters has no extension, so it isn't taken for a song.
    const fs::path hidden = rig.song(".kve");
    const fs::path text = rig.song("notes.doc");
    fs::create_directories(rig.songs / "folder.gp5");
    // The link leads to a proper song, yet it is refused: the path itself has to be a regular
    // file, and links aren't followed.
    fs::create_symlink(rig.song("target.kve"), rig.songs / "link.kve");
    ASSERT_EQ(::mkfifo((rig.songs / "pipe.kve").c_str(), 0600), 0);  // reading it would block
    const fs::path exact = rig.songs / "exact.mid";
    const fs::path over = rig.songs / "over.MID";
    std::ofstream(exact).close();
    std::ofstream(over).close();
    // Growing an empty file to the limit spares the test from producing 50 MB of data. The two
    // sizes lie one byte apart: exactly the limit is accepted, one more byte is not.
    fs::resize_file(exact, kReportSongLimit);
    fs::resize_file(over, kReportSongLimit + 1);
    const fs::path open = rig.song("open.tnv", "the open song");

    BetaReport report;
    report.include_open_song = true;
    report.songs_consent = true;
    // The order of this list is the order of the entries and of the sentences. It mixes good songs
    // with repeats and with the different reasons for leaving one out.
    report.song_files = {a.string(),
                         (rig.songs / "other" / ".." / "a.kve").string(),  // the same file again
                         open.string(),                                      // picked and also open
                         upper.string(),
                         xy.string(),
                         xy2.string(),
                         hidden.string(),
                         "",
                         text.string(),
                         (rig.songs / "gone.kve").string(),
                         (rig.songs / "folder.gp5").string(),
                         (rig.songs / "link.kve").string(),
                         (rig.songs / "pipe.kve").string(),
                         exact.string(),
                         over.string()};
    // The open song has a path and unsaved changes. It is still sent, as it stands on disk, and
    // the reply says so.
    auto reply = rig.write(report, OpenSongState{open, true});
    ASSERT_TRUE(reply) << reply.error();
    // The open song's sentence comes first, then the refused files in the order they were picked.
    // A file picked twice, or picked and also open, is dropped without a sentence, since it is in
    // the report anyway. The empty path has no name to show and is called "song". Missing files
    // and things that aren't files are given with their full path, the others by name.
    EXPECT_EQ(reply->left_out,
              (std::vector<std::string>{"open.tnv has unsaved changes; the report has the file as last saved.",
                                        ".kve isn't a song file Tunvale reads, so it was left out.",
                                        "song isn't a song file Tunvale reads, so it was left out.",
                                        "notes.doc isn't a song file Tunvale reads, so it was left out.",
                                        (rig.songs / "gone.kve").string() + " couldn't be found, so it was left out.",
                                        (rig.songs / "folder.gp5").string() + " isn't a file, so it was left out.",
                                        (rig.songs / "link.kve").string() + " isn't a file, so it was left out.",
                                        (rig.songs / "pipe.kve").string() + " isn't a file, so it was left out.",
                                        "over.MID is over 50 MB, so it was left out."}));
    EXPECT_EQ(reply->songs, 6u);
    const auto entries = dump_zip(rig.out);
    // The open song leads although it was picked third, and the report files come last, because
    // they list what was written before them.
    EXPECT_EQ(zip_names(entries),
              (std::vector<std::string>{"songs/open.tnv", "songs/a.kve", "songs/A (2).KVE", "songs/x.y.kve",
                                        "songs/x.y (2).kve", "songs/exact.mid", "report.txt", "report.json"}));
    EXPECT_EQ(zip_entry(entries, "songs/A (2).KVE"), "second a");
    EXPECT_EQ(zip_entry(entries, "songs/x.y (2).kve"), "xy two");
    // The file at the limit arrives in full length, so it wasn't cut on its way through the
    // compressor.
    EXPECT_EQ(zip_entry(entries, "songs/exact.mid").size(), kReportSongLimit);
    const std::string txt = zip_entry(entries, "report.txt");
    EXPECT_NE(txt.find("Songs (6): open.tnv, a.kve, A (2).KVE, x.y.kve, x.y (2).kve, exact.mid\r\n"
                       "  I agree Tunvale may keep these songs as private test cases.\r\nDI recordings: 0\r\n"
                       "Left out: open.tnv has unsaved changes; the report has the file as last saved.\r\n"),
              std::string::npos)
        << txt;
    EXPECT_TRUE(txt.ends_with("Left out: over.MID is over 50 MB, so it was left out.\r\n")) << txt;
    const json::Value doc = parse(zip_entry(entries, "report.json"));
    EXPECT_EQ(*doc.get("songsConsent"), json::Value(true));
    EXPECT_EQ(doc.get("songs")->as_array()->size(), 6u);
    // Nine sentences for eight files left out: the one about unsaved changes goes in the same list
    // although its song was sent.
    EXPECT_EQ(doc.get("leftOut")->as_array()->size(), 9u);
}

TEST(BetaReports, TheOpenSongsStatesGiveTheirSentences) {
    BetaRig rig;
    BetaReport report;
    report.include_open_song = true;
    report.songs_consent = true;
    auto none = rig.write(report, std::nullopt);
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(none->left_out, std::vector<std::string>{"No song was open."});
    // An open song without a path has no file on disk to copy, so the report is written without it
    // and the sentence tells the user what to do.
    auto unsaved = rig.write(report, OpenSongState{std::nullopt, true});
    ASSERT_TRUE(unsaved) << unsaved.error();
    EXPECT_EQ(unsaved->left_out,
              std::vector<std::string>{"The open song has never been saved; save it first to send it."});
    const json::Value doc = parse(zip_entry(dump_zip(rig.out), "report.json"));
    EXPECT_EQ(*doc.get("songsConsent"), json::Value(false));  // consent given, no song written
}

// A take goes in when its provenance is JSON with a consent of true and its audio file is there.
// The user's consent in the form doesn't stand in for the consent stored with a take.
TEST(BetaReports, RecordingsNeedConsentInTheirProvenanceAndAnAudioFile) {
    BetaRig rig;
    // Made before "t1", so the order in the zip has to come from sorting and not from the order of
    // creation.
    rig.take("p1", "t2", R"({"consent_confirmed":true})");
    rig.take("p1", "t1", R"({"consent_confirmed":true,"who":"me"})");
    rig.take("p1", "t3", R"({"consent_confirmed":false})");
    // The text "true" isn't the value true; consent is not read out of something that merely looks
    // like it.
    rig.take("p1", "t4", R"({"consent_confirmed":"true"})");
    rig.take("p1", "t5", R"({"consent_confirmed":true})", false);  // no audio.wav
    rig.take("p1", "t6", "not json");
    rig.take("p0", "z", R"({"consent_confirmed":true})");
    // A plain file among the profile folders has to be passed over, not reported as an error.
    testing::write_text_file(rig.data / "Training data" / "loose.txt", "not a profile");

    BetaReport report;
    report.recordings_profile = "";
    report.recordings_consent = true;
    report.rating = 4;
    // A no-break space among the plain ones, and a tab at the end: trimming must know Unicode
    // spaces, or the answer would keep its first character.
    report.doing = "  \u00a0jamming\t";
    // Three kinds of line end in one answer, and one more at its close. The inner ones become CR
    // LF, and the last is trimmed away.
    report.problem = "it stopped\nthen\r\nagain\rand again\n";
    auto all = rig.write(report);
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(all->recordings, 3u);
    // Takes passed over for want of consent or audio get no sentence, unlike songs the user picked
    // by name.
    EXPECT_TRUE(all->left_out.empty());
    const auto entries = dump_zip(rig.out);
    EXPECT_EQ(zip_names(entries),
              (std::vector<std::string>{"recordings/p0/z/audio.wav", "recordings/p0/z/notes.json",
                                        "recordings/p0/z/provenance.json", "recordings/p1/t1/audio.wav",
                                        "recordings/p1/t1/notes.json", "recordings/p1/t1/provenance.json",
                                        "recordings/p1/t2/audio.wav", "recordings/p1/t2/notes.json",
                                        "recordings/p1/t2/provenance.json", "report.txt", "report.json"}));
    EXPECT_EQ(zip_entry(entries, "recordings/p1/t1/audio.wav"), "RIFFt1");
    const std::string txt = zip_entry(entries, "report.txt");
    EXPECT_NE(txt.find("What I was doing:\r\njamming\r\n\r\n"), std::string::npos) << txt;
    EXPECT_NE(txt.find("Rating: 4 of 5\r\n\r\n"), std::string::npos) << txt;
    // Every line of the text ends in CR LF, those of a multi-line answer too.
    EXPECT_NE(txt.find(":\r\nit stopped\r\nthen\r\nagain\r\nand again\r\n\r\nWhat I'd"), std::string::npos) << txt;
    for (std::size_t at = txt.find('\n'); at != std::string::npos; at = txt.find('\n', at + 1))
        EXPECT_EQ(txt[at - 1], '\r') << at;
    // A lone CR or a CR LF in the answer must not be given a second CR; the loop above would not
    // notice, as it looks just at the character before each newline.
    EXPECT_EQ(txt.find("\r\r"), std::string::npos);
    EXPECT_TRUE(txt.ends_with("DI recordings: 3\r\n  I agree Tunvale may use these recordings to train AI DI.\r\n"))
        << txt;
    const json::Value doc = parse(zip_entry(entries, "report.json"));
    EXPECT_EQ(*doc.get("rating"), json::Value(4u));
    EXPECT_EQ(*doc.get("doing"), json::Value("jamming"));
    EXPECT_EQ(*doc.get("recordingsConsent"), json::Value(true));
    EXPECT_EQ(json::write_compact(*doc.get("recordings")), R"(["p0/z","p1/t1","p1/t2"])");

    // One profile only, matched exactly.
    report.recordings_profile = "p0";
    auto one = rig.write(report);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->recordings, 1u);
    // Profile names are compared with their case, so "P1" doesn't find "p1". A profile that yields
    // nothing is no failure: the report is written and says so.
    report.recordings_profile = "P1";
    auto other_case = rig.write(report);
    ASSERT_TRUE(other_case);
    EXPECT_EQ(other_case->recordings, 0u);
    EXPECT_EQ(other_case->left_out,
              std::vector<std::string>{"There were no DI recordings kept for training on this computer."});
}

TEST(BetaReports, TheDiagnosticsGoUnderTheirPrefixAndCount) {
    BetaRig rig;
    testing::write_text_file(rig.data / "hub.json", R"({"token":"x"})");
    BetaReport report;
    report.include_diagnostics = true;
    auto reply = rig.write(report);
    ASSERT_TRUE(reply) << reply.error();
    // Three diagnostics entries and the two report files. The settings file is redacted here as in
    // the bundle of its own.
    EXPECT_EQ(reply->files, 5u);
    const auto entries = dump_zip(rig.out);
    EXPECT_EQ(zip_names(entries),
              (std::vector<std::string>{"diagnostics/about.txt", "diagnostics/audio-status.json",
                                        "diagnostics/settings/hub.json", "report.txt", "report.json"}));
    EXPECT_EQ(zip_entry(entries, "diagnostics/settings/hub.json"), "{\n  \"token\": \"(removed)\"\n}");
    EXPECT_NE(zip_entry(entries, "report.txt").find("Diagnostics: included\r\n"), std::string::npos);
}

// The guard adds up the sizes before compression. Six hundred equal letters deflate to a few
// bytes, yet they count as 600, so a total can be refused before the zip itself gets that large.
TEST(BetaReports, TheSizeGuardStopsBeforeTheEntryThatWouldPassIt) {
    BetaRig rig;
    rig.song("a.kve", std::string(600, 'a'));
    rig.song("b.kve", std::string(400, 'b'));
    BetaReport report;
    report.songs_consent = true;
    report.song_files = {(rig.songs / "a.kve").string(), (rig.songs / "b.kve").string()};
    testing::write_text_file(rig.out, "an older report");

    // The songs reach the limit exactly; "report.txt" would pass it.
    auto failed = rig.write(report, std::nullopt, 1000);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "The report would be over the form's 1 GB limit at report.txt. Send fewer songs or recordings, or split "
              "them over two reports.");
    // A stop half-way leaves the older report as it was, since the new zip was still under its
    // part name.
    EXPECT_EQ(testing::read_text_file(rig.out), "an older report");
    EXPECT_FALSE(fs::exists(rig.out.parent_path() / "report.zip.part"));

    // One byte less and the second song no longer fits: 600 is under 999, but 600 + 400 is over
    // it, so the error names that song.
    auto at_b = rig.write(report, std::nullopt, 999);
    ASSERT_FALSE(at_b);
    EXPECT_NE(at_b.error().find("limit at songs/b.kve."), std::string::npos) << at_b.error();

    // With room for the two report files as well, it passes.
    auto passed = rig.write(report, std::nullopt, 1000 + 4096);
    ASSERT_TRUE(passed) << passed.error();
    EXPECT_EQ(passed->songs, 2u);
}

TEST(BetaReports, AnUnwritableTargetIsRefusedBeforeAnything) {
    BetaRig rig;
    const fs::path nowhere = rig.temp.path / "nowhere" / "r.zip";
    auto r = write_beta_report(nowhere.string(), BetaReport{}, rig.data, kStatus, std::nullopt, "t");
    ASSERT_FALSE(r);
    // The same sentence as for diagnostics, with the target's path and the system's reason.
    EXPECT_EQ(r.error(), "Could not write " + nowhere.string() + ": No such file or directory (os error 2)");
}

TEST(BetaReports, TheCommandsAnswerThroughTheProgram) {
    // The test program has no home: both zips say so once their arguments decode.
    testing::TestProgram t;
    const Outcome no_folder{
        false, R"("The application data folder is not known: neither XDG_DATA_HOME nor HOME names one.")"};
    EXPECT_EQ(t.call("save_diagnostics", R"({"path":"/tmp/x.zip"})"), no_folder);
    EXPECT_EQ(t.call("save_beta_report", R"({"report":{},"path":"/tmp/x.zip"})"), no_folder);
    // Arguments are decoded before the data folder is looked up. The rating of 3.0 fails to
    // decode, so the answer must differ from the one about the folder, which the next check makes
    // sure of.
    EXPECT_FALSE(t.call("save_beta_report", R"({"report":{"rating":3.0},"path":"/tmp/x.zip"})").ok);
    EXPECT_NE(t.call("save_beta_report", R"({"report":{"rating":3.0},"path":"/tmp/x.zip"})").json, no_folder.json);
    EXPECT_FALSE(t.call("save_diagnostics", R"({"path":1})").ok);
}

TEST(BetaReports, TheBodiesUseTheDataFolderOfTheEnvironment) {
    base::testing::TempFolder temp("report_bodies");
    // The scratch platform places the data folder under `temp`, so the user's real settings and
    // crash reports are not read.
    const Environment environment = testing::scratch_platform(temp.path).environment;
    const fs::path zip = temp.path / "d.zip";
    auto count = save_diagnostics_body(environment, kStatus, zip.string());
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, 2u);
    // What the program would gather for a report: the audio status, no open song, and the time as
    // text. Passing them in lets the body run without a program around it.
    ReportInputs inputs{kStatus, std::nullopt, "2026-12-20T10:00:00Z"};
    auto reply = save_beta_report_body(environment, inputs, read_report(R"({"includeDiagnostics":true})"),
                                       (temp.path / "b.zip").string());
    ASSERT_TRUE(reply) << reply.error();
    // Two diagnostics entries, as the scratch data folder has no settings or crash reports, and
    // the two report files.
    EXPECT_EQ(reply->files, 4u);
}

}  // namespace
}  // namespace ortle::desktop::support_reports_test
