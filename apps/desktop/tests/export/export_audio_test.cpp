// Audio export through the program's real states: the request's refusals through the dispatcher
// (and the blocking lane of a manual runtime), the checks and parts of prepare_export, the
// snapshot, and files of a three-track song played with Debian's FluidR3_GM and checked with
// outside tools (soxi, sndfile-info, flac, metaflac, mpg123, ffprobe, python3-mutagen,
// libebur128): their names, lengths, loudness, progress, cancelling, and the AI credentials.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "answer_probe.hpp"
#include "app/document_names.hpp"
#include "commands/export/export_commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "ebur128_reference.hpp"
#include "export/export_cancel.hpp"
#include "export/export_job.hpp"
#include "export/export_render.hpp"
#include "fake_audio.hpp"
#include "file_bytes.hpp"
#include "manual_runtime.hpp"
#include "ortle/audio/dsp/loudness.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/engine/test_sweep.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/render/written_loudness.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "ortle/json/json.hpp"
#include "programs.hpp"
#include "recording_rig.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::export_audio_test {
namespace {

namespace fs = std::filesystem;
using testing::ok_outcome;
using testing::refused_outcome;

constexpr const char* kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The limiter's note: the fixed opening, then "<digits>.<digit> dB of gain).".
bool has_limited_gain_note(const std::string& notes, const std::string& opening) {
    std::size_t at = notes.find(opening);
    if (at == std::string::npos) return false;
    at += opening.size();
    const std::size_t digits = at;
    while (at < notes.size() && is_digit(notes[at])) ++at;
    if (at == digits || at + 2 > notes.size() || notes[at] != '.' || !is_digit(notes[at + 1])) return false;
    const std::string closing = " dB of gain).";
    return notes.compare(at + 2, closing.size(), closing) == 0;
}

// The value of "created" in a sidecar, when it has the form 2026-12-20T01:02:03Z; empty otherwise.
std::string created_stamp(const std::string& bytes) {
    const std::string key = "\"created\": \"";
    const std::size_t at = bytes.find(key);
    if (at == std::string::npos || at + key.size() + 21 > bytes.size()) return {};
    const std::string stamp = bytes.substr(at + key.size(), 20);
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd' ? !is_digit(stamp[i]) : stamp[i] != shape[i]) return {};
    }
    return bytes[at + key.size() + 20] == '"' ? stamp : std::string{};
}

// "Blue Song": two bars at 120 BPM of three tab tracks, Gtr, Lead and Bass, each playing.
core::Song blue_song(bool with_notes = true) {
    core::testing::SongBuilder builder;
    builder.bars(2, 16).tempo(120).guitar().guitar().bass();
    if (with_notes) {
        for (std::uint32_t space = 0; space < 32; space += 4) {
            builder.fret(0, space, 0, 3).fret(0, space, 1, 5);
            builder.fret(1, space + 2, 4, 7);
            builder.fret(2, space, 0, 5);
        }
    }
    core::Song song = builder.build();
    song.title = "  Blue Song ";
    return song;
}

project::Project blue_project() {
    project::Project p;
    p.tracks.resize(3);
    const char* names[] = {"Gtr", "Lead", " Bass "};
    for (std::size_t i = 0; i < 3; ++i) {
        p.tracks[i].id = "t-" + std::to_string(i + 1);
        p.tracks[i].name = names[i];
    }
    return p;
}

struct ExportRig {
    explicit ExportRig(bool open = true) {
        if (open) this->open(blue_song(), blue_project(), (rig.temp.path / "songs" / "Blue Song.tnv").string());
    }
    void open(core::Song song, project::Project project, std::optional<std::string> path) {
        install_document(docs(), new_document_state(core::edit_session_from_song(std::move(song)), path, {},
                                                    std::move(project)),
                         {});
        auto font = audio::load_soundfont(kFont);
        ASSERT_TRUE(font) << font.error();
        rig.audio.core.lock()->soundfont = *font;
    }
    Docs& docs() { return *rig.app.states().find<Docs>(); }
    ExportCancel& cancel() { return *rig.app.states().find<ExportCancel>(); }
    fs::path out() const { return rig.temp.path / "out"; }
    std::string request(const std::string& rest) const {
        return R"({"request":{"folder":)" + json::write_compact(out().string()) + (rest.empty() ? "" : ",") + rest + "}}";
    }
    json::Value exported(const std::string& rest) {
        const Outcome outcome = rig.call("export_audio", request(rest));
        EXPECT_TRUE(outcome.ok) << outcome.json;
        auto value = json::parse_text(outcome.json);
        EXPECT_TRUE(value);
        return value ? std::move(*value) : json::Value{};
    }
    base::Result<ExportResult> render(const std::string& request_json, const ExportProgressSink& sink,
                                      const std::atomic<bool>& flag) {
        auto request = json::read_text<ExportRequest>(request_json);
        EXPECT_TRUE(request) << request.error();
        auto job = prepare_export(docs(), rig.audio, *request);
        if (!job) return base::fail(std::move(job).error());
        return render_export(sink, rig.audio, std::move(*job), flag);
    }

    testing::RecordingRig rig;
};

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const json::Array& files_of(const json::Value& reply) {
    static const json::Array none;
    const json::Value* files = reply.get("files");
    const json::Array* array = files ? files->as_array() : nullptr;
    return array ? *array : none;
}

std::string output_of(const char* program, const std::vector<fs::path>& args) {
    const auto found = base::testing::find_program(program);
    if (!found) return "(no " + std::string(program) + ")";
    return base::testing::program_output(*found, args).value_or("(failed)");
}

TEST(ExportAudio, RefusalsComeBeforeAnythingIsWritten) {
    ExportRig s;
    const std::string prefix = "invalid args `request` for command `export_audio`: ";
    const struct {
        std::string rest;
        std::string sentence;  // exact; or the decoder's prefix and this part of its complaint
        bool decoder;
    } cases[] = {
        {R"("fromSpace":0)", "missing field `what`", true},
        {R"("what":null)", "invalid type: null", true},
        {R"("what":"mix","bitDepth":24.5)", "24.5", true},
        {R"("what":"mix","bitDepth":70000)", "70000", true},
        {R"("what":"mix","sampleRate":-44100)", "-44100", true},
        {R"("what":"mix","mp3Kbps":4294967296)", "4294967296", true},
        {R"("what":"mix","normalize":{"targetLufs":-14})", "missing field `ceilingDb`", true},
        {R"("what":"mix","normalize":[-14])", "invalid length 1", true},
        {R"("what":"Mix")", "Unknown export \"Mix\".", false},
        {R"("what":"mix","format":"WAV")", "Unknown file type \"WAV\": choose WAV, FLAC or MP3.", false},
        {R"("what":"mix","sampleRate":22050)", "22050 Hz isn't offered: choose 44.1, 48, 88.2 or 96 kHz.", false},
        {R"("what":"mix","normalize":{"targetLufs":-30.1,"ceilingDb":-1})",
         "Loudness targets run from \u221230 to \u22125 LUFS, ceilings from \u22126 to 0 dBTP.", false},
        {R"("what":"mix","normalize":{"targetLufs":-14,"ceilingDb":0.1})",
         "Loudness targets run from \u221230 to \u22125 LUFS, ceilings from \u22126 to 0 dBTP.", false},
        {R"("what":"mix","bitDepth":8)", "8-bit isn't offered: choose 16, 24 or 32.", false},
        {R"("what":"mix","format":"flac","bitDepth":32)", "FLAC is 16- or 24-bit, not 32.", false},
        {R"("what":"mix","format":"mp3","sampleRate":96000,"mp3Kbps":100)", "MP3 is written at 44.1 or 48 kHz.", false},
        {R"("what":"mix","format":"mp3","mp3Kbps":100)", "MP3 at 100 kbps isn't offered: choose 128, 192, 256 or 320.",
         false},
        // The rate comes before the file type, the file type before what to export.
        {R"("what":"x","format":"ogg","sampleRate":1)", "1 Hz isn't offered: choose 44.1, 48, 88.2 or 96 kHz.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        const Outcome outcome = s.rig.call("export_audio", s.request(c.rest));
        ASSERT_FALSE(outcome.ok) << outcome.json;
        auto sentence = json::read_text<std::string>(outcome.json);
        ASSERT_TRUE(sentence);
        if (c.decoder) {
            EXPECT_EQ(sentence->rfind(prefix, 0), 0u) << *sentence;
            EXPECT_NE(sentence->find(c.sentence), std::string::npos) << *sentence;
        } else {
            EXPECT_EQ(*sentence, c.sentence);
        }
    }
    // The array form: exactly nine values.
    const std::string folder = json::write_compact(s.out().string());
    const Outcome eight = s.rig.call("export_audio", R"({"request":[)" + folder + R"(,"mix",null,null,24,"wav",null,null]})");
    ASSERT_FALSE(eight.ok);
    EXPECT_NE(eight.json.find("invalid length 8"), std::string::npos) << eight.json;
    EXPECT_EQ(s.rig.call("export_audio", R"({"request":[)" + folder + R"(,"Mix",null,null,24,"wav",null,null,null]})"),
              refused_outcome("Unknown export \"Mix\"."));
    EXPECT_FALSE(fs::exists(s.out()));

    // Without a song; then an unsaved song without a folder (before `what` is looked at).
    ExportRig none(false);
    EXPECT_EQ(none.rig.call("export_audio", R"({"request":{"what":"mix"}})"), refused_outcome("No song is open."));
    none.open(blue_song(), blue_project(), std::nullopt);
    EXPECT_EQ(none.rig.call("export_audio", R"({"request":{"what":"what"}})"),
              refused_outcome("Choose a folder: the song hasn't been saved yet."));
    // reset_loudness while audio is still starting.
    EXPECT_EQ(none.rig.call("reset_loudness"), ok_outcome("null"));
}

TEST(ExportAudio, ChecksAndPartsOfAJob) {
    ExportSnapshot snapshot{"Song", {{"Gtr", true}, {"Bass", false}, {"Keys", false}}, {{"Vox", false}, {"Room", false}},
                            fs::path("/songs")};
    OfflineRenderSetup setup;
    setup.sample_rate = 22050;
    setup.practice_mix = {MixEntry{2, true, false, 100, std::nullopt}};
    auto lanes = std::make_shared<audio::AudioTrackSet>();
    lanes->tracks.resize(2);
    lanes->lanes.resize(2);
    lanes->lanes[1].push_back(audio::AudioLaneClip{std::make_shared<const std::vector<float>>(10, 0.1f), 0.0, 1.0});
    setup.audio_lanes = lanes;
    const auto job = [&](const std::string& request) {
        auto read = json::read_text<ExportRequest>(request);
        EXPECT_TRUE(read) << read.error();
        return export_job(snapshot, setup, *read);
    };
    const struct {
        std::string request;
        ExportFormat format;
        std::uint32_t rate;
    } passes[] = {
        {R"({"what":"mix"})", {ExportFormat::Kind::Wav, audio::WavFormat::pcm24, 24, 320}, 22050},
        {R"({"what":"mix","format":"flac","sampleRate":22050})", {ExportFormat::Kind::Flac, audio::WavFormat::pcm24, 24, 320}, 22050},
        {R"({"what":"mix","bitDepth":16,"mp3Kbps":100})", {ExportFormat::Kind::Wav, audio::WavFormat::pcm16, 24, 320}, 22050},
        {R"({"what":"mix","bitDepth":32,"sampleRate":96000})", {ExportFormat::Kind::Wav, audio::WavFormat::float32, 24, 320}, 96000},
        {R"({"what":"mix","format":"mp3","bitDepth":8,"sampleRate":44100,"mp3Kbps":128})",
         {ExportFormat::Kind::Mp3, audio::WavFormat::pcm24, 24, 128}, 44100},
        {R"({"what":"mix","normalize":{"targetLufs":-30,"ceilingDb":0}})", {}, 22050},
        {R"({"what":"mix","normalize":[-5,-6]})", {}, 22050},
    };
    for (const auto& p : passes) {
        SCOPED_TRACE(p.request);
        const auto made = job(p.request);
        ASSERT_TRUE(made) << made.error();
        EXPECT_EQ(made->format, p.format);
        EXPECT_EQ(made->sample_rate, p.rate);
        EXPECT_EQ(made->folder, fs::path("/songs"));
    }
    EXPECT_EQ(job(R"({"what":"mix","format":"mp3"})").error(), "MP3 is written at 44.1 or 48 kHz.");

    const auto stems = job(R"({"what":"stems"})");
    ASSERT_TRUE(stems) << stems.error();
    EXPECT_EQ(stems->parts, (std::vector<ExportPart>{{ExportPart::Kind::Track, 1, "Bass"},
                                                     {ExportPart::Kind::AudioTrack, 1, "Room"}}));
    EXPECT_EQ(stems->skipped, (std::vector<std::string>{"Gtr (muted)", "Keys (muted)", "Vox (no clips)"}));
    const auto both = job(R"({"what":"both","folder":"/elsewhere","fromSpace":-4,"toSpace":16})");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->parts.front(), (ExportPart{ExportPart::Kind::Mix, 0, "Mix"}));
    EXPECT_EQ(both->parts.size(), 3u);
    EXPECT_EQ(both->folder, fs::path("/elsewhere"));
    EXPECT_EQ(both->from_space, -4.0);
    EXPECT_EQ(both->to_space, 16.0);
    // Every track muted: no parts, and that is no refusal.
    snapshot.tracks = {{"Gtr", true}};
    snapshot.audio_tracks.clear();
    const auto empty = job(R"({"what":"stems"})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->parts.empty());
}

TEST(ExportAudio, TheSnapshotNamesTitleAndTracks) {
    const struct {
        std::string title;
        std::optional<std::string> path;
        std::string expected;
    } titles[] = {
        {"  Blue Song ", "/songs/Other.tnv", "Blue Song"},
        {"   ", "/songs/My Take.v2.tnv", "My Take.v2"},
        {"", std::nullopt, "Untitled"},
    };
    for (const auto& t : titles) {
        ExportRig s(false);
        core::Song song = blue_song(false);
        song.title = t.title;
        project::Project project = blue_project();
        project.tracks[1].name = "  ";
        project.tracks[2].mix.mute = true;
        project::MidiTrack keys;
        keys.id = "m-1";
        keys.name = " Keys ";
        project.arrangement.midi_tracks = {keys};
        project::AudioTrack vox;
        vox.id = "a-1";
        vox.name = "Vox";
        vox.mix.mute = true;
        project.arrangement.audio_tracks = {vox};
        s.open(song, project, t.path);
        const auto snapshot = export_snapshot(s.docs());
        ASSERT_TRUE(snapshot) << snapshot.error();
        EXPECT_EQ(snapshot->title, t.expected);
        EXPECT_EQ(snapshot->tracks, (std::vector<SnapshotTrack>{{"Gtr", false}, {"Track 2", false}, {"Bass", true},
                                                               {" Keys ", false}}));
        EXPECT_EQ(snapshot->audio_tracks, (std::vector<SnapshotTrack>{{"Vox", true}}));
        EXPECT_EQ(snapshot->folder, t.path ? std::optional<fs::path>(fs::path(*t.path).parent_path()) : std::nullopt);
    }
}

TEST(ExportAudio, WavFilesOfTheMixAndStemsShareOneLength) {
    ExportRig s;
    const json::Value reply = s.exported(R"("what":"both")");
    const json::Array& files = files_of(reply);
    ASSERT_EQ(files.size(), 4u) << json::write_compact(reply);
    EXPECT_EQ(names_in(s.out()), (std::vector<std::string>{"Blue Song - 01 Gtr.wav", "Blue Song - 02 Lead.wav",
                                                            "Blue Song - 03 Bass.wav", "Blue Song - Mix.wav"}));
    const std::string labels[] = {"Mix", "Gtr", "Lead", "Bass"};
    std::string frames;
    for (std::size_t i = 0; i < 4; ++i) {
        const json::Value& file = files[i];
        EXPECT_EQ(testing::text_at(file, "label"), labels[i]);
        const fs::path path = testing::text_at(file, "path");
        const auto soxi = testing::soxi_report(path);
        ASSERT_TRUE(soxi);
        EXPECT_EQ(soxi->rate, "48000");
        EXPECT_EQ(soxi->bits, "24");
        EXPECT_EQ(soxi->channels, "2");
        if (frames.empty()) frames = soxi->samples;
        EXPECT_EQ(soxi->samples, frames) << path;  // brought to one length
        EXPECT_NEAR(testing::number_at(file, "seconds"), std::stod(frames) / 48000.0, 1e-9);
        const std::string info = output_of("sndfile-info", {path});
        EXPECT_NE(info.find("Sample Rate : 48000"), std::string::npos) << info;
        EXPECT_NE(info.find("Channels    : 2"), std::string::npos) << info;
        EXPECT_NE(info.find("Frames      : " + frames), std::string::npos) << info;
        EXPECT_LT(testing::number_at(file, "peakDb"), 0.0);
    }
    EXPECT_GT(std::stod(frames), 4.0 * 48000);  // the song, and a tail
    EXPECT_EQ(json::write_compact(*reply.get("skipped")), "[]");
    EXPECT_EQ(json::write_compact(*reply.get("cancelled")), "false");
}

// A stem's instruments hold a synthesizer for its own track alone: the other tracks are sent no
// note, so the stem sounds as it does with every track's synthesizer built, but for what those
// give without a note (their reverb's guard against denormal numbers, under -120 dBFS).
TEST(ExportAudio, AStemRendersTheSameWithItsOwnSynthesizerAlone) {
    ExportRig s;
    auto request = json::read_text<ExportRequest>(R"({"what":"both","folder":)" + json::write_compact(s.out().string()) + "}");
    ASSERT_TRUE(request);
    auto job = prepare_export(s.docs(), s.rig.audio, *request);
    ASSERT_TRUE(job) << job.error();
    ASSERT_EQ(job->parts.size(), 4u);
    std::atomic<bool> never{false};
    for (std::size_t i = 1; i < job->parts.size(); ++i) {
        const ExportPart& part = job->parts[i];
        ASSERT_EQ(part.kind, ExportPart::Kind::Track);
        const std::vector<std::uint16_t> own{static_cast<std::uint16_t>(part.index)};
        PartRender alone = render_export_part(*job, part, build_offline_instruments(job->setup, s.rig.audio, own),
                                              never, {});
        PartRender every = render_export_part(*job, part, build_offline_instruments(job->setup, s.rig.audio), never, {});
        ASSERT_TRUE(alone.samples && every.samples) << part.name;
        EXPECT_GT(audio::peak_dbfs(alone.samples->samples), -60.0) << part.name;
        ASSERT_EQ(alone.samples->samples.size(), every.samples->samples.size()) << part.name;
        float largest = 0.0f;
        for (std::size_t k = 0; k < every.samples->samples.size(); ++k)
            largest = std::max(largest, std::fabs(alone.samples->samples[k] - every.samples->samples[k]));
        EXPECT_LT(largest, 1e-6f) << part.name;
        EXPECT_EQ(alone.notes, every.notes);
    }
}

// A WAV mix is measured while it renders: the figures the answer gives are what the written file
// measures, in each format (16-bit with its dither, 24-bit, float).
TEST(ExportAudio, AWavMixGivesTheFiguresOfTheWrittenFile) {
    for (const char* bits : {"16", "24", "32"}) {
        SCOPED_TRACE(bits);
        ExportRig s;
        const json::Value reply = s.exported(std::string(R"("what":"mix","bitDepth":)") + bits);
        ASSERT_EQ(files_of(reply).size(), 1u) << json::write_compact(reply);
        const json::Value& file = files_of(reply)[0];
        const auto measured = audio::measure_wav_file(testing::text_at(file, "path"));
        ASSERT_TRUE(measured) << measured.error();
        ASSERT_TRUE(std::isfinite(measured->integrated));
        EXPECT_DOUBLE_EQ(testing::number_at(file, "lufs"), std::round(measured->integrated * 10.0) / 10.0);
        EXPECT_DOUBLE_EQ(testing::number_at(file, "truePeakDb"), std::round(measured->true_peak * 10.0) / 10.0);
    }
}

TEST(ExportAudio, FlacAndMp3FilesPassTheirTools) {
    ExportRig s;
    // FLAC stems keep their own lengths.
    const json::Value flac = s.exported(R"("what":"stems","format":"flac","bitDepth":16,"sampleRate":44100)");
    ASSERT_EQ(files_of(flac).size(), 3u) << json::write_compact(flac);
    for (std::size_t i = 0; i < 3; ++i) {
        const json::Value& file = files_of(flac)[i];
        const fs::path path = testing::text_at(file, "path");
        const auto tool = base::testing::find_program("flac");
        ASSERT_TRUE(tool);
        EXPECT_EQ(base::testing::run_program(*tool, {"-t", "-s", path}), 0) << path;
        EXPECT_EQ(output_of("metaflac", {"--show-sample-rate", "--show-bps", "--show-channels", path}), "44100\n16\n2\n");
        const std::string samples = output_of("metaflac", {"--show-total-samples", path});
        EXPECT_NEAR(testing::number_at(file, "seconds"), std::stod(samples) / 44100.0, 4096.0 / 44100.0);
    }
    EXPECT_EQ(fs::path(testing::text_at(files_of(flac)[0], "path")).stem(), "Blue Song - 01 Gtr");

    const json::Value mp3 = s.exported(R"("what":"mix","format":"mp3","sampleRate":44100,"mp3Kbps":192,"bitDepth":7)");
    ASSERT_EQ(files_of(mp3).size(), 1u);
    const fs::path path = testing::text_at(files_of(mp3)[0], "path");
    EXPECT_EQ(path.filename(), "Blue Song - Mix.mp3");
    const auto mpg123 = base::testing::find_program("mpg123");
    ASSERT_TRUE(mpg123);
    EXPECT_EQ(base::testing::run_program(*mpg123, {"-q", "-t", path}), 0);
    const std::string probe = output_of("ffprobe", {"-v", "error", "-show_entries", "stream=sample_rate,bit_rate,channels",
                                                    "-of", "default=noprint_wrappers=1", path});
    EXPECT_NE(probe.find("sample_rate=44100"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    EXPECT_NE(probe.find("bit_rate=192000"), std::string::npos) << probe;
    const auto python = base::testing::python_with_modules("mutagen");
    ASSERT_TRUE(python);
    const std::string tags = output_of(python->c_str(), {"-c",
        "import sys, mutagen.id3 as m; t = m.ID3(sys.argv[1]); "
        "print(t['TIT2'].text[0]); print([c.text[0] for c in t.getall('COMM')][0])",
        path});
    EXPECT_EQ(tags, "Blue Song\nMade with Tunvale\n");
}

TEST(ExportAudio, NamesNeverOverwriteAFile) {
    ExportRig s;
    for (int n = 0; n < 3; ++n) ASSERT_EQ(files_of(s.exported(R"("what":"mix","toSpace":4)")).size(), 1u);
    EXPECT_EQ(names_in(s.out()),
              (std::vector<std::string>{"Blue Song - Mix (2).wav", "Blue Song - Mix (3).wav", "Blue Song - Mix.wav"}));

    const struct {
        std::string text;
        std::string safe;
    } names[] = {
        {"/?", "__"},
        {"Blue Song.", "Blue Song"},
        {"  Café № 5 (live) & friends, 'take'.. ", "Café _ 5 (live) & friends, 'take'"},
        {"Ночь: 夜", "Ночь_ 夜"},
        {"a\tb", "a_b"},
        {"...", ""},
    };
    for (const auto& n : names) EXPECT_EQ(safe_file_name(n.text), n.safe) << n.text;

    ExportRig odd(false);
    core::Song song = blue_song();
    song.title = "/?";
    odd.open(song, blue_project(), (odd.rig.temp.path / "x.tnv").string());
    ASSERT_EQ(files_of(odd.exported(R"("what":"mix","toSpace":4)")).size(), 1u);
    EXPECT_EQ(names_in(odd.out()), (std::vector<std::string>{"__ - Mix.wav"}));
}

// A title (or a track name) longer than a file name may be is cut, on a character boundary,
// to what the folder's file system takes with the number a taken name adds and the extension;
// the cut is made before anything renders, so the export writes its file.
TEST(ExportAudio, ALongTitleIsCutToWhatTheFolderTakes) {
    std::string title;
    while (base::count_scalars(title) < 65535) title += "Ночь 夜x";
    title = std::string(base::truncate_scalars(title, 65535));
    const std::string track_name(300, 'g');
    const std::string_view numbered = " (18446744073709551615).wav";
    const struct {
        std::string title;
        std::string label;
        std::string stem;  // empty: cut, checked below
    } cases[] = {
        {"Blue Song", "Mix", "Blue Song - Mix"},
        {"Blue Song", "01 Gtr", "Blue Song - 01 Gtr"},
        {title, "Mix", ""},
        {"Blue Song", "01 " + track_name, ""},
        {title, "01 " + track_name, ""},
    };
    for (const auto& c : cases) {
        const std::string stem = export_file_stem(c.title, c.label, "wav", 255);
        SCOPED_TRACE(stem);
        EXPECT_LE(stem.size() + numbered.size(), 255u);
        EXPECT_TRUE(base::is_valid_utf8(stem));
        if (!c.stem.empty()) {
            EXPECT_EQ(stem, c.stem);
            continue;
        }
        const std::size_t between = stem.find(" - ");
        ASSERT_NE(between, std::string::npos);
        // Each half is the start of its text; the label keeps at least half the room.
        EXPECT_EQ(c.title.rfind(stem.substr(0, between), 0), 0u);
        EXPECT_EQ(c.label.rfind(stem.substr(between + 3), 0), 0u);
        EXPECT_GE(stem.size() - between - 3, std::min<std::size_t>(c.label.size(), 100));
        EXPECT_GT(stem.size() + numbered.size(), 240u);
    }

    ExportRig s(false);
    core::Song song = blue_song();
    song.title = title;
    s.open(song, blue_project(), (s.rig.temp.path / "x.tnv").string());
    ASSERT_EQ(files_of(s.exported(R"("what":"mix","toSpace":4)")).size(), 1u);
    ASSERT_EQ(files_of(s.exported(R"("what":"mix","toSpace":4)")).size(), 1u);
    const std::vector<std::string> names = names_in(s.out());
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names) {
        EXPECT_LE(name.size(), folder_name_max(s.out()));
        EXPECT_TRUE(base::is_valid_utf8(name));
        EXPECT_EQ(title.rfind(name.substr(0, name.find(" - ")), 0), 0u);
    }
    EXPECT_TRUE(names[0].ends_with(" - Mix (2).wav")) << names[0];
    EXPECT_TRUE(names[1].ends_with(" - Mix.wav")) << names[1];
}

// What a part holds is known before it renders: an export whose part the memory given cannot
// hold is refused before any part is rendered, and nothing is written.
TEST(ExportAudio, AnExportTooLargeForItsMemoryIsRefusedBeforeItRenders) {
    ExportRig s;
    const auto request = [&](const std::string& rest) {
        auto r = json::read_text<ExportRequest>(R"({"folder":)" + json::write_compact(s.out().string()) + "," + rest + "}");
        EXPECT_TRUE(r) << r.error();
        return *r;
    };
    auto job = prepare_export(s.docs(), s.rig.audio, request(R"("what":"both","toSpace":4)"));
    ASSERT_TRUE(job) << job.error();
    const std::optional<std::uint64_t> bytes = export_part_bytes(*job);
    ASSERT_TRUE(bytes);
    // A WAV at the render's rate holds its samples alone; 44.1 kHz adds the converted copy, an
    // MP3 brought to a loudness the copies normalising makes.
    auto converted = prepare_export(s.docs(), s.rig.audio, request(R"("what":"both","toSpace":4,"sampleRate":44100)"));
    auto mp3 = prepare_export(s.docs(), s.rig.audio,
                              request(R"("what":"mix","toSpace":4,"format":"mp3","normalize":{"targetLufs":-14,"ceilingDb":-1})"));
    ASSERT_TRUE(converted && mp3);
    EXPECT_GT(export_part_bytes(*converted), bytes);
    EXPECT_GE(*export_part_bytes(*mp3), 4 * *bytes);

    for (const std::uint64_t room : {std::uint64_t{0}, *bytes / 2, *bytes - 1}) {
        ExportJob small = *job;
        small.memory_room = room;
        std::vector<ExportProgress> seen;
        std::atomic<bool> never{false};
        const auto out = render_export([&](const ExportProgress& p) { seen.push_back(p); }, s.rig.audio,
                                       std::move(small), never);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), kExportTooLarge);
        EXPECT_TRUE(seen.empty());
        EXPECT_TRUE(names_in(s.out()).empty());
    }
    ExportJob enough = *job;
    enough.memory_room = *bytes;
    std::atomic<bool> never{false};
    const auto out = render_export({}, s.rig.audio, std::move(enough), never);
    ASSERT_TRUE(out) << out.error();
    EXPECT_FALSE(out->files.empty());
}

TEST(ExportLoudness, TheMixReachesItsLoudnessUnderTheCeiling) {
    ExportRig s;
    const json::Value reply = s.exported(R"("what":"mix","bitDepth":32,"normalize":{"targetLufs":-14,"ceilingDb":-1})");
    ASSERT_EQ(files_of(reply).size(), 1u);
    const json::Value& file = files_of(reply)[0];
    auto wav = audio::read_wav(base::testing::read_file_bytes(testing::text_at(file, "path")));
    ASSERT_TRUE(wav) << wav.error();
    auto meter = audio::testing::ebur128_stereo_meter(48000);
    ASSERT_EQ(ebur128_add_frames_float(meter.get(), wav->samples.data(), wav->samples.size() / 2), EBUR128_SUCCESS);
    double lufs = 0.0;
    ASSERT_EQ(ebur128_loudness_global(meter.get(), &lufs), EBUR128_SUCCESS);
    const double true_peak = audio::testing::ebur128_true_peak_db(meter.get());
    EXPECT_NEAR(lufs, -14.0, 0.1);
    EXPECT_LE(true_peak, -1.0 + 0.2);
    EXPECT_NEAR(testing::number_at(file, "lufs"), lufs, 0.1);
    EXPECT_NEAR(testing::number_at(file, "truePeakDb"), true_peak, 0.1);

    // A target that only the limiter reaches: the note, with the gain's sign and one decimal.
    const json::Value loud = s.exported(R"("what":"mix","normalize":{"targetLufs":-5,"ceilingDb":-1})");
    const std::string notes = json::write_compact(*loud.get("notes"));
    EXPECT_TRUE(has_limited_gain_note(notes, "To reach -5 LUFS the mix's peaks were limited at -1 dBTP (+")) << notes;
    // The written 24-bit file keeps the ceiling as the export's own meter reads it (4× oversampled),
    // the reply gives what that file measures, and says so when the target was missed.
    ASSERT_EQ(files_of(loud).size(), 1u);
    const json::Value& limited = files_of(loud)[0];
    const fs::path limited_path = testing::text_at(limited, "path");
    auto written = audio::read_wav(base::testing::read_file_bytes(limited_path));
    ASSERT_TRUE(written) << written.error();
    const audio::LoudnessReadings measured = audio::measure_loudness(written->samples, 48000);
    EXPECT_LE(measured.true_peak, -1.0);
    EXPECT_DOUBLE_EQ(testing::number_at(limited, "truePeakDb"), std::round(measured.true_peak * 10.0) / 10.0);
    EXPECT_DOUBLE_EQ(testing::number_at(limited, "lufs"), std::round(measured.integrated * 10.0) / 10.0);
    const bool missed = std::fabs(measured.integrated + 5.0) > 0.2;
    EXPECT_EQ(notes.find("not the -5 LUFS asked") != std::string::npos, missed) << notes << " " << measured.integrated;
    const auto sh = base::testing::find_program("sh");
    if (sh && base::testing::find_program("ffmpeg")) {
        // ffmpeg's ebur128 filter (4× oversampled, written to one decimal) agrees to 0.1 dB.
        const auto said = base::testing::program_output(
            *sh, {"-c", "ffmpeg -nostats -hide_banner -i '" + limited_path.string() +
                            "' -af ebur128=peak=true -f null - 2>&1"});
        ASSERT_TRUE(said);
        const std::size_t at = said->find("Peak:", said->find("True peak:"));
        ASSERT_NE(at, std::string::npos) << *said;
        EXPECT_LE(std::stod(said->substr(at + 5)), -0.9) << *said;
    }

    // A silent mix still gives a file, with nothing to measure.
    ExportRig quiet(false);
    quiet.open(blue_song(false), blue_project(), (quiet.rig.temp.path / "q.tnv").string());
    const json::Value silent = quiet.exported(R"("what":"both","toSpace":8,"normalize":{"targetLufs":-14,"ceilingDb":-1})");
    ASSERT_EQ(files_of(silent).size(), 1u) << json::write_compact(silent);
    // The private engine's output of a song without notes stays far below any sound.
    const std::string peak = json::write_compact(*files_of(silent)[0].get("peakDb"));
    EXPECT_TRUE(peak == "null" || std::stod(peak) < -120.0) << peak;
    EXPECT_EQ(json::write_compact(*files_of(silent)[0].get("lufs")), "null");
    EXPECT_EQ(json::write_compact(*silent.get("skipped")), R"x(["Gtr (silent)","Lead (silent)","Bass (silent)"])x");
}

// "Wall": two bars at 140 BPM of eight tracks (six square-wave leads, two synth basses) striking
// whole chords on every space, each through a distortion that clips hard or crushes, turned up
// with its tone open: a mix dense with saturated parts, whose peaks between the samples stand
// well above the samples.
core::Song wall_song() {
    core::testing::SongBuilder builder;
    builder.bars(2, 16).tempo(140);
    for (int t = 0; t < 6; ++t) builder.guitar();
    builder.bass().bass();
    for (std::uint32_t space = 0; space < 32; ++space) {
        for (std::size_t t = 0; t < 6; ++t)
            for (std::uint8_t string = 0; string < 6; ++string)
                builder.fret(t, space, string, static_cast<std::uint8_t>((space / 4 + string + 2 * t) % 12));
        builder.fret(6, space, 0, static_cast<std::uint8_t>(space % 7)).fret(7, space, 1, static_cast<std::uint8_t>(space % 5));
    }
    core::Song song = builder.build();
    song.title = "Wall";
    for (std::size_t t = 0; t < song.tracks.size(); ++t) song.tracks[t].program = t < 6 ? 80 : 38;
    return song;
}

project::Project wall_project() {
    project::Project p;
    p.tracks.resize(8);
    for (std::size_t t = 0; t < 8; ++t) {
        p.tracks[t].id = "t-" + std::to_string(t + 1);
        p.tracks[t].name = "Part " + std::to_string(t + 1);
        const float mode = t % 2 == 0 ? 1.0f : 4.0f;  // hard clip, crush
        p.tracks[t].effects = {project::EffectSpec{
            "fx-1", "drive.distortion", {{"mode", mode}, {"gain", 30.0f}, {"tone", 20000.0f}, {"level", 0.0f}}, false}};
    }
    return p;
}

// The true peak ffmpeg's ebur128 filter reads (dBTP, 4× oversampled): the largest of its running
// per-channel peaks, which it gives in its frames' metadata to three decimals (linear).
std::optional<double> ffmpeg_true_peak_db(const fs::path& file) {
    const auto sh = base::testing::find_program("sh");
    if (!sh || !base::testing::find_program("ffmpeg")) return std::nullopt;
    const auto said = base::testing::program_output(
        *sh, {"-c", "ffmpeg -nostats -hide_banner -i '" + file.string() +
                        "' -af ebur128=peak=true:metadata=1,ametadata=print:key=lavfi.r128.true_peaks_ch0,"
                        "ametadata=print:key=lavfi.r128.true_peaks_ch1 -f null - 2>&1"});
    if (!said) return std::nullopt;
    const std::string key = "lavfi.r128.true_peaks_ch";
    double most = -1.0;
    for (std::size_t at = said->find(key); at != std::string::npos; at = said->find(key, at + 1)) {
        const std::size_t eq = said->find('=', at);
        if (eq == std::string::npos) break;
        most = std::max(most, std::strtod(said->c_str() + eq + 1, nullptr));
    }
    if (!(most > 0.0)) return std::nullopt;
    return 20.0 * std::log10(most);
}

// The largest sample of the file after sox resamples it to eight times its rate with its very
// high quality filter (dBFS): a true peak read on a grid twice as fine as ffmpeg's.
std::optional<double> sox_8x_peak_db(const fs::path& file, std::uint32_t rate) {
    const auto sox = base::testing::find_program("sox");
    const auto sh = base::testing::find_program("sh");
    if (!sox || !sh) return std::nullopt;
    const auto said = base::testing::program_output(
        *sh, {"-c", "sox -V1 '" + file.string() + "' -b 32 -e floating-point -n rate -v " + std::to_string(8 * rate) +
                        " stats 2>&1"});
    if (!said) return std::nullopt;
    const std::size_t at = said->find("Pk lev dB");
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(said->c_str() + at + 9, nullptr);
}

// A dense, saturated mix brought to −9 and −5 LUFS under ceilings of −1 and 0 dBTP: the written
// file's true peak stays under the ceiling as ffmpeg reads it, and as an eight-times-oversampled
// copy of it (sox) reads it too, and the reply gives the true peak the file has.
TEST(ExportLoudness, ADenseMixKeepsItsTruePeakCeilingAsFfmpegReadsIt) {
    if (!base::testing::find_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ExportRig s(false);
    s.open(wall_song(), wall_project(), (s.rig.temp.path / "wall" / "Wall.tnv").string());
    const struct {
        int target;
        int ceiling;
        const char* format;
        std::uint32_t rate;
    } cases[] = {{-9, -1, R"("bitDepth":24)", 48000},
                 {-9, 0, R"("bitDepth":16)", 48000},
                 {-5, -1, R"("bitDepth":16)", 48000},
                 {-5, 0, R"("bitDepth":24)", 48000},
                 {-9, -1, R"("bitDepth":24,"sampleRate":44100)", 44100},
                 {-5, 0, R"("format":"flac","bitDepth":16)", 48000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " LUFS under " + std::to_string(c.ceiling) + " dBTP, " + c.format);
        const json::Value reply = s.exported(R"("what":"mix",)" + std::string(c.format) +
                                             R"(,"normalize":{"targetLufs":)" + std::to_string(c.target) +
                                             R"(,"ceilingDb":)" + std::to_string(c.ceiling) + "}");
        ASSERT_EQ(files_of(reply).size(), 1u) << json::write_compact(reply);
        const json::Value& file = files_of(reply)[0];
        const fs::path path = testing::text_at(file, "path");
        const std::string notes = json::write_compact(*reply.get("notes"));
        // The mix is too quiet for −5 LUFS without its peaks limited.
        if (c.target == -5) {
            EXPECT_NE(notes.find("were limited"), std::string::npos) << notes;
        }
        const std::optional<double> theirs = ffmpeg_true_peak_db(path);
        ASSERT_TRUE(theirs);
        EXPECT_LE(*theirs, c.ceiling);
        const double reported = testing::number_at(file, "truePeakDb");
        EXPECT_LE(reported, c.ceiling);
        // ffmpeg reads to a thousandth (linear) on a quarter-sample grid, the reply to a tenth of a
        // decibel: they agree within both roundings and what the coarser grid misses.
        EXPECT_NEAR(reported, *theirs, 0.15);
        if (const std::optional<double> fine = sox_8x_peak_db(path, c.rate)) {
            EXPECT_LE(*fine, c.ceiling);
            EXPECT_NEAR(reported, *fine, 0.1);
        }
        // The loudness reached is what the reply says, or the notes say it was missed.
        const bool missed = notes.find("LUFS asked") != std::string::npos;
        if (!missed) {
            EXPECT_NEAR(testing::number_at(file, "lufs"), c.target, 0.2);
        }
    }
}

// An MP3 decodes a little louder or softer than the mix that went in, and its true peak comes
// out higher: the export measures the decoded file and normalises the mix again until that file
// is on the target under the ceiling, at every bit rate, wherever the WAV of the same mix reaches
// its target (a target that only the limiter reaches, too). The reply gives the encoded file's
// own figures, which an outside decoder (mpg123) and meter (libebur128) confirm.
TEST(ExportMp3Loudness, AnMp3MeetsItsLoudnessTargetAsItDecodes) {
    const auto mpg123 = base::testing::find_program("mpg123");
    if (!mpg123) GTEST_SKIP() << "mpg123 is not installed";
    ExportRig s;
    bool limited_ran = false;
    for (const int target : {-14, -11}) {
        const std::string normalize =
            R"(,"normalize":{"targetLufs":)" + std::to_string(target) + R"(,"ceilingDb":-1})";
        const json::Value wav = s.exported(R"("what":"mix","bitDepth":32)" + normalize);
        ASSERT_EQ(files_of(wav).size(), 1u) << json::write_compact(wav);
        const double wav_lufs = testing::number_at(files_of(wav)[0], "lufs");
        if (std::fabs(wav_lufs - target) > 0.2) continue;  // the ceiling does not allow the target
        limited_ran = limited_ran || json::write_compact(*wav.get("notes")).find("were limited") != std::string::npos;
        for (const int kbps : {128, 192, 256, 320}) {
            SCOPED_TRACE(std::to_string(target) + " LUFS at " + std::to_string(kbps) + " kbps");
            const json::Value reply = s.exported(R"("what":"mix","format":"mp3","sampleRate":48000,"mp3Kbps":)" +
                                                 std::to_string(kbps) + normalize);
            ASSERT_EQ(files_of(reply).size(), 1u) << json::write_compact(reply);
            const json::Value& file = files_of(reply)[0];
            EXPECT_EQ(json::write_compact(*reply.get("notes")).find("LUFS asked"), std::string::npos)
                << json::write_compact(reply);
            const fs::path decoded = s.rig.temp.path / ("decoded-" + std::to_string(kbps) + ".wav");
            ASSERT_EQ(base::testing::run_program(*mpg123, {"-q", "-w", decoded, testing::text_at(file, "path")}), 0);
            auto decoded_wav = audio::read_wav(base::testing::read_file_bytes(decoded));
            ASSERT_TRUE(decoded_wav) << decoded_wav.error();
            ASSERT_EQ(decoded_wav->channels, 2);
            auto meter = audio::testing::ebur128_stereo_meter(decoded_wav->sample_rate);
            ASSERT_EQ(ebur128_add_frames_float(meter.get(), decoded_wav->samples.data(), decoded_wav->samples.size() / 2),
                      EBUR128_SUCCESS);
            double lufs = 0.0;
            ASSERT_EQ(ebur128_loudness_global(meter.get(), &lufs), EBUR128_SUCCESS);
            EXPECT_NEAR(lufs, target, 0.2);
            EXPECT_NEAR(testing::number_at(file, "lufs"), lufs, 0.1);
            const audio::LoudnessReadings ours = audio::measure_loudness(decoded_wav->samples, decoded_wav->sample_rate);
            EXPECT_NEAR(testing::number_at(file, "truePeakDb"), ours.true_peak, 0.1);
            // mpg123 writes 16-bit samples: their rounding moves a peak by far less than 0.05 dB.
            EXPECT_LE(ours.true_peak, -1.0 + 0.05);
        }
    }
    // One of the targets is reached only through the limiter.
    EXPECT_TRUE(limited_ran);
}

TEST(ExportAudio, ProgressIsThrottledWithinAPart) {
    ProgressThrottle throttle;
    const struct {
        double in;
        std::optional<double> out;
    } steps[] = {{0.0, 0.0}, {0.01, std::nullopt}, {0.50, 0.50}, {0.51, std::nullopt},
                 {0.52, 0.52}, {0.53, std::nullopt}, {1.2, 1.0}, {1.0, 1.0}};
    for (const auto& step : steps) EXPECT_EQ(throttle.pass(step.in), step.out) << step.in;

    // Through a render: every part's reports, the first of each always, ending at 1.
    ExportRig s;
    std::vector<ExportProgress> seen;
    std::atomic<bool> never{false};
    const auto result = s.render(R"({"what":"both","folder":)" + json::write_compact(s.out().string()) + "}",
                                 [&](const ExportProgress& p) { seen.push_back(p); }, never);
    ASSERT_TRUE(result) << result.error();
    std::vector<std::uint64_t> finished;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].parts, 4u);
        if (i > 0 && seen[i].part == seen[i - 1].part && seen[i].fraction < 1.0) {
            EXPECT_GE(seen[i].fraction - seen[i - 1].fraction, 0.02);
        }
        if (seen[i].fraction == 1.0) finished.push_back(seen[i].part);
    }
    EXPECT_EQ(finished, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().label, "Mix");
    EXPECT_EQ(seen.back().label, "Bass");
}

TEST(ExportAudio, CancellingKeepsTheFilesSoFar) {
    ExportRig s;
    // From the first report of the second part of three.
    const auto flag = s.cancel().start_render();
    std::vector<ExportProgress> seen;
    const auto result = s.render(R"({"what":"stems","folder":)" + json::write_compact(s.out().string()) + "}",
                                 [&](const ExportProgress& p) {
                                     seen.push_back(p);
                                     if (p.part == 1) s.cancel().cancel_all();
                                 },
                                 *flag);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->cancelled);
    ASSERT_EQ(result->files.size(), 1u);
    EXPECT_EQ(result->files[0].label, "Gtr");
    EXPECT_EQ(names_in(s.out()), (std::vector<std::string>{"Blue Song - 01 Gtr.wav"}));  // nothing half written
    EXPECT_EQ(seen.back().part, 1u);
    EXPECT_NE(json::write_compact(*result).find(R"("cancelled":true})"), std::string::npos);

    // A cancel with nothing running, and one sent while a request is still on its way to its
    // render, leave the export alone: the render's flag is made when the render starts.
    EXPECT_EQ(s.rig.call("cancel_export"), ok_outcome("null"));
    testing::ManualRuntime runtime;
    Dispatcher manual{s.rig.commands, runtime};
    testing::AnswerProbe probe;
    ASSERT_TRUE(manual.dispatch(testing::make_call("export_audio", s.request(R"("what":"mix","toSpace":4)"), probe)));
    while (runtime.run_oldest()) {
    }
    ASSERT_EQ(runtime.pending_blocking(), 1u);
    EXPECT_EQ(s.rig.call("cancel_export"), ok_outcome("null"));
    ASSERT_TRUE(runtime.run_blocking());
    const Outcome outcome = probe.wait();
    ASSERT_TRUE(outcome.ok) << outcome.json;
    auto reply = json::parse_text(outcome.json);
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::write_compact(*reply->get("cancelled")), "false");
    EXPECT_EQ(files_of(*reply).size(), 1u);
}

// One engine track playing a stored AI DI render (a 1 kHz tone at three times full scale) and an
// audio track whose take is marked AI; the set-up made by hand, as render_offline would capture it.
ExportJob ai_job(const fs::path& folder, const std::string& format_request) {
    OfflineRenderSetup setup;
    core::Song song = core::testing::guitar_song(1, 2);
    setup.timeline = std::make_shared<const audio::TimelinePair>(audio::new_timeline(1, song, {}, {}));
    setup.sources = {project::AiDi{"Tele", project::AiDiMode::Render, "b-1", "warm", 3}};
    setup.track_chains.resize(1);
    setup.track_levels = {0.0f};
    std::vector<float> tone(48000 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 3.0f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0));
    setup.aidi_audio = {std::make_shared<const std::vector<float>>(std::move(tone))};
    setup.aidi_marks = {project::AiTabTrackSource{1, "warm", {"r-1", "r-2"}}};
    setup.ai_take_marks = {project::AiAudioTrackSource{1, {"take-4"}}};
    setup.audio_lanes = std::make_shared<audio::AudioTrackSet>();
    setup.bus_graph = std::make_shared<audio::BusGraph>();
    ExportSnapshot snapshot{"AI Song", {{"Gtr", false}}, {}, folder};
    auto request = json::read_text<ExportRequest>(format_request);
    EXPECT_TRUE(request) << request.error();
    auto job = export_job(snapshot, std::move(setup), *request);
    EXPECT_TRUE(job) << job.error();
    return job ? std::move(*job) : ExportJob{};
}

TEST(ExportAudio, AiMaterialGetsItsCredentialsAndNotes) {
    testing::FakeAudio fake;
    const fs::path folder = fake.temp.path / "out";
    std::atomic<bool> never{false};
    const auto result = render_export({}, fake.audio, ai_job(folder, R"({"what":"mix"})"), never);
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->files.size(), 1u);
    EXPECT_GT(result->files[0].peak_db, 0.0);
    const std::string ai_note =
        "1 file(s) contain AI DI audio: a .credentials.json beside each says what is AI (watermarking comes in a later "
        "version).";
    const std::string clipped =
        "Some files peak above 0 dBFS and were clipped: lower the track or master levels, or export 32-bit float.";
    ASSERT_GE(result->notes.size(), 2u);
    EXPECT_EQ(result->notes[result->notes.size() - 2], ai_note);
    EXPECT_EQ(result->notes.back(), clipped);

    const fs::path sidecar = folder / "AI Song - Mix.wav.credentials.json";
    std::ifstream in(sidecar);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    const std::string created = created_stamp(bytes);
    ASSERT_FALSE(created.empty()) << bytes;
    EXPECT_EQ(bytes, "{\n  \"format\": \"ortle-credentials/1\",\n  \"file\": \"AI Song - Mix.wav\",\n  \"created\": \"" +
                         created +
                         "\",\n  \"generator\": \"Tunvale 0.1.0\",\n  \"contains_ai\": true,\n  \"ai_sources\": [\n"
                         "    {\n      \"kind\": \"tabTrack\",\n      \"track\": 1,\n      \"profile\": \"warm\",\n"
                         "      \"renderIds\": [\n        \"r-1\",\n        \"r-2\"\n      ]\n    },\n"
                         "    {\n      \"kind\": \"audioTrack\",\n      \"track\": 1,\n      \"takes\": [\n"
                         "        \"take-4\"\n      ]\n    }\n  ],\n  \"watermark\": {\n    \"applied\": false,\n"
                         "    \"method\": \"none\",\n    \"payload\": {\n      \"profile\": \"warm\",\n"
                         "      \"render_ids\": [\n        \"r-1\",\n        \"r-2\"\n      ]\n    },\n"
                         "    \"note\": \"Watermarking isn't available in this version of Tunvale yet.\"\n  }\n}");

    // 32-bit float keeps the peaks: no clipping note.
    const auto floats = render_export({}, fake.audio, ai_job(folder, R"({"what":"mix","bitDepth":32})"), never);
    ASSERT_TRUE(floats) << floats.error();
    EXPECT_EQ(floats->notes.back(), ai_note);
    EXPECT_TRUE(fs::exists(folder / "AI Song - Mix (2).wav.credentials.json"));

    // A folder that cannot be made.
    const auto blocked = render_export({}, fake.audio, ai_job(sidecar / "sub", R"({"what":"mix"})"), never);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().rfind("Could not create " + (sidecar / "sub").string() + ": ", 0), 0u) << blocked.error();
}

}  // namespace
}  // namespace ortle::desktop::export_audio_test
