#pragma once
// What collaboration needs of the Hub for the audio of a shared project: the project-audio
// store of one project over the Hub client, a copy of the open shared project with its media
// folder, and handing the project's audio set-up to the engine again once takes arrived. The two
// document helpers run inside the document frame (document-changed when the stamp moved) and
// never hold Docs across a transfer.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/document_names.hpp"
#include "ortle/base/result.hpp"
#include "ortle/collab/project_audio_store.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/hub/client.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::desktop {

// The takes of one shared project at "/projects/{id}/audio/{key}" through the Hub client. A
// failure keeps only the Hub error's message.
class HubProjectAudio final : public collab::ProjectAudioStore {
public:
    HubProjectAudio(std::shared_ptr<hub::HubClient> client, std::string project_id);

    base::Result<bool> has_take(std::string_view key) override;
    base::Result<void> put_take(std::string_view key, std::string bytes) override;
    base::Result<std::string> get_take(std::string_view key) override;

private:
    std::shared_ptr<hub::HubClient> client_;
    std::string project_id_;
};

// The open document's project, copied, and its media folder.
struct SharedProjectCopy {
    project::Project project;
    std::filesystem::path media_folder;
};

// "No song is open." without a song, "This song is not shared." without a shared session.
base::Result<SharedProjectCopy> shared_project_copy(Docs& docs);

// Pushes the open project's routing and audio set-up (with its media folder) to the engine
// again; "No song is open." without a song.
base::Result<void> reload_project_audio(Docs& docs);

}  // namespace ortle::desktop
