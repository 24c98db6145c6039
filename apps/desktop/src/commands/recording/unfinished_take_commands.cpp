// The take spools left in the record folder when a program ended, crashed or failed during a
// recording, and the passes a failed stop left in its "incoming" folder: listed, discarded, or
// recovered as WAV files in "Tunvale/Recovered takes" inside the user's Documents folder. The Audio lock is held only to read the record folder and to ask
// whether a take is being recorded; the file work runs without it.

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/folders.hpp"
#include "app/text_bytes.hpp"
#include "audio/audio_state.hpp"
#include "audio/pass_manifest.hpp"
#include "commands/recording/recording_commands.hpp"
#include "dispatch/handler.hpp"
#include "ortle/audio/record/spool.hpp"
#include "ortle/audio/record/take_build.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/project/clips/recorded_takes.hpp"
#include "ortle/project/payloads/recording_payloads.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;

using project::TakeRecoveryFile;
using project::UnfinishedTake;

constexpr const char* kRecordFolderNotSet = "The recording folder isn't set up yet.";
constexpr const char* kStopFirst = "Stop recording first.";
constexpr const char* kTakeGone = "That take isn't there any more.";
constexpr const char* kNoDocumentsFolder = "The Documents folder is not known: neither xdg-user-dir nor HOME names one.";

// The record folder and whether a take is being recorded, read under the Audio lock.
struct RecordFolder {
    std::optional<std::filesystem::path> folder;
    bool recording = false;
};

RecordFolder record_folder(Audio& audio) {
    auto core = audio.core.lock();
    return {core->recording_dir, core->engine && audio::engine_recording_active(*core->engine)};
}

std::optional<audio::SpoolEntry> find_spool(const std::filesystem::path& folder, const std::string& id) {
    for (auto& entry : audio::list_spools(folder))
        if (entry.stem == id) return std::move(entry);
    return std::nullopt;
}

fs::path incoming_of(const fs::path& record_folder) { return record_folder / "incoming"; }

base::Result<std::vector<UnfinishedTake>> unfinished_takes(Audio& audio) {
    const RecordFolder record = record_folder(audio);
    if (record.recording) return std::vector<UnfinishedTake>{};
    if (!record.folder) return base::fail(kRecordFolderNotSet);
    std::vector<UnfinishedTake> out;
    for (const auto& entry : audio::list_spools(*record.folder)) {
        UnfinishedTake take;
        take.id = entry.stem;
        take.started = entry.started;
        const double rate = entry.sample_rate == 0 ? 1.0 : static_cast<double>(entry.sample_rate);
        take.seconds = static_cast<double>(audio::spool_frame_count(entry)) / rate;
        for (std::uint16_t c : entry.channels) take.inputs.push_back(std::uint32_t{c} + 1);
        out.push_back(std::move(take));
    }
    for (const auto& set : list_left_passes(incoming_of(*record.folder))) {
        UnfinishedTake take{set.id, set.started, set.seconds, {}};
        for (std::uint16_t c : set.channels) take.inputs.push_back(std::uint32_t{c} + 1);
        out.push_back(std::move(take));
    }
    // Spools and left passes together, oldest first (a spool before passes of the same time).
    std::stable_sort(out.begin(), out.end(),
                     [](const UnfinishedTake& a, const UnfinishedTake& b) { return a.started < b.started; });
    return out;
}

base::Result<void> discard_take(Audio& audio, const std::string& id) {
    const RecordFolder record = record_folder(audio);
    if (record.recording) return base::fail(kStopFirst);
    if (!record.folder) return base::fail(kRecordFolderNotSet);
    if (auto entry = find_spool(*record.folder, id)) {
        audio::remove_spool_files(*entry);
        return {};
    }
    auto left = find_left_passes(incoming_of(*record.folder), id);
    if (!left) return base::fail(kTakeGone);
    remove_left_passes(*left);
    return {};
}

// A name in the folder that no file has yet: the name itself, else "{stem} ({k}).wav". A name the
// system cannot look up (too long, say) ends the search: the move to it then fails with its text.
fs::path free_name(const fs::path& folder, const fs::path& name) {
    fs::path target = folder / name;
    std::error_code ec;
    for (std::uint64_t k = 2; (void)fs::symlink_status(target, ec), !ec; ++k)
        target = folder / (name.stem().native() + " (" + std::to_string(k) + ")" + name.extension().native());
    return target;
}

// Moves the passes a failed stop left into the destination, keeping their starts (none for
// passes whose manifest is gone). A file that cannot be moved fails the command; those moved
// before it stay moved, the rest stay listed.
base::Result<std::vector<TakeRecoveryFile>> recover_left_passes(const LeftPasses& set, const fs::path& destination) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    std::vector<TakeRecoveryFile> out;
    for (const LeftPassFile& file : set.files) {
        const fs::path target = free_name(destination, file.path.filename());
        if (auto moved = project::move_file(file.path, target); !moved) {
            return base::fail(base::fill("Could not write {}: {}", path_text(target), moved.error()));
        }
        out.push_back({path_text(target), std::uint32_t{file.channel} + 1, file.start});
    }
    if (set.manifest) fs::remove(*set.manifest, ec);
    return out;
}

base::Result<std::vector<TakeRecoveryFile>> recover_take(App& app, Audio& audio, const std::string& id) {
    const RecordFolder record = record_folder(audio);
    if (record.recording) return base::fail(kStopFirst);
    const auto documents = documents_folder(app.environment());
    if (!documents) return base::fail(kNoDocumentsFolder);
    const fs::path destination = *documents / "Tunvale" / "Recovered takes";
    if (!record.folder) return base::fail(kRecordFolderNotSet);
    auto entry = find_spool(*record.folder, id);
    if (!entry) {
        auto left = find_left_passes(incoming_of(*record.folder), id);
        if (!left) return base::fail(kTakeGone);
        return recover_left_passes(*left, destination);
    }

    const auto blocks = audio::read_blocks_sidecar(*entry);
    const auto clocks = audio::read_clock_sidecar(*entry);
    ORTLE_TAKE(passes, audio::finish_take(*entry, blocks, clocks, 0.0, destination));
    std::vector<TakeRecoveryFile> out;
    for (const auto& pass : passes)
        for (std::size_t i = 0; i < pass.channels.size() && i < pass.files.size(); ++i)
            out.push_back({path_text(pass.files[i]), std::uint32_t{pass.channels[i]} + 1, pass.position});
    if (out.empty()) {
        // The capture never lined up with a running song: every frame, as it was recorded, each
        // file said to start at 0.
        std::error_code ec;
        fs::create_directories(destination, ec);
        if (ec) return base::fail(base::os_error_text(ec.value()));
        std::vector<fs::path> files;
        for (std::uint16_t c : entry->channels) {
            files.push_back(destination / (entry->stem + " input " + std::to_string(std::uint32_t{c} + 1) + ".wav"));
            out.push_back({path_text(files.back()), std::uint32_t{c} + 1, 0.0});
        }
        ORTLE_TRY(audio::write_take_from_spool(*entry, 0, audio::spool_frame_count(*entry), files));
    }
    audio::remove_spool_files(*entry);
    return out;
}

}  // namespace

void register_unfinished_take_commands(CommandSet& commands) {
    declare(commands, {"unfinished_takes", Sync, Family::AudioControl, Plain},
            make_handler([](Audio& audio) { return unfinished_takes(audio); }, state<Audio>("audio")));
    declare(commands, {"discard_take", Sync, Family::AudioControl, Plain},
            make_handler([](Audio& audio, std::string id) { return discard_take(audio, id); },
                         state<Audio>("audio"), arg<std::string>("id")));
    declare(commands, {"recover_take", Async, Family::AudioControl, Plain},
            make_handler([](App& app, Audio& audio, std::string id) { return recover_take(app, audio, id); },
                         app_handle(), state<Audio>("audio"), arg<std::string>("id")));
}

}  // namespace ortle::desktop
