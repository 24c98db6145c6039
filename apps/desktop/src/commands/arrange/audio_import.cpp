/*
 * Imports an audio file into a track as one project edit, estimates the tempo of a clip, and
 * declares both as async commands. The import writes its file inside the edit, so the path is
 * carried out of the callback for removal if the edit is refused afterwards. The estimate changes
 * nothing in the document.
 */
#include "commands/arrange/audio_import.hpp"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "commands/arrange/arrange_commands.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/audio/wav/imported_take.hpp"

namespace ortle::desktop {

base::Result<DocumentView> import_audio(Docs& docs, const std::string& track, const std::string& path, double start) {
    std::optional<std::filesystem::path> copy;
    auto view = media_arrangement_edit(docs, [&](project::Arrangement& a, const std::filesystem::path& media) {
        auto name = audio::import_audio_op(a, track, path, start, media);
        if (!name) return base::Result<void>(base::fail(std::move(name).error()));
        // Set only once the import has succeeded, so a refusal by the import itself leaves nothing
        // to remove here.
        copy = media / *name;
        return base::Result<void>();
    });
    if (!view && copy) {
        // The edit was refused after the copy was written: nothing refers to it.
        std::error_code ec;
        // The error code form does not throw: if the file cannot be removed, the caller still gets
        // the edit's refusal.
        std::filesystem::remove(*copy, ec);
    }
    return view;
}

base::Result<audio::TempoEstimate> clip_tempo(Docs& docs, const std::string& track, const std::string& clip) {
    struct Copy {
        std::vector<project::AudioTrack> tracks;
        std::filesystem::path media_folder;
    };
    // The tracks are copied by value, so an edit made during the analysis cannot change or move
    // them underneath it.
    auto copy = with_open_document(docs, [&](OpenDocument& d) {
        return Copy{d.project.arrangement.audio_tracks, docs.engine().media_folder(d)};
    });
    if (!copy) return base::fail(std::move(copy).error());
    return audio::clip_tempo_op(copy->tracks, track, clip, copy->media_folder);
}

void register_audio_import_commands(CommandSet& commands) {
    using Text = std::string;
    declare(commands, {"import_audio", Async, Family::Arrangement, View},
            make_handler([](Docs& docs, Text track, Text path,
                            double start) { return view_answer(import_audio(docs, track, path, start)); },
                         state<Docs>("docs"), arg<Text>("track"), arg<Text>("path"), arg<double>("start")));
    declare(commands, {"clip_tempo", Async, Family::Arrangement, Plain},
            make_handler([](Docs& docs, Text track, Text clip) { return clip_tempo(docs, track, clip); },
                         state<Docs>("docs"), arg<Text>("track"), arg<Text>("clip")));
}

}  // namespace ortle::desktop
