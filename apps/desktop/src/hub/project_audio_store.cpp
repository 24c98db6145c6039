/*
 * Puts the Hub client's project-audio calls behind the store interface that collaboration uses,
 * and adds two helpers that work on the open document. The client and the project id are fixed
 * when the store is made, so a caller passes only a take's key and bytes. Each store call goes
 * through `message_only`, which narrows a Hub error to its text.
 */
#include "hub/project_audio_store.hpp"

#include "app/document_names.hpp"
#include "ortle/document/install.hpp"
#include "ortle/hub/take_transfer.hpp"

namespace ortle::desktop {

namespace {

template <class T>
base::Result<T> message_only(hub::HubResult<T> result) {
    if (!result) return base::fail(std::move(result).error().message);
    // A `void` result has no value to move out, so the branch is picked at compile time; with a
    // plain `if`, both returns would have to compile for each `T`.
    if constexpr (std::is_void_v<T>) return {};
    else return std::move(*result);
}

}  // namespace

HubProjectAudio::HubProjectAudio(std::shared_ptr<hub::HubClient> client, std::string project_id)
    : client_(std::move(client)), project_id_(std::move(project_id)) {}

base::Result<bool> HubProjectAudio::has_take(std::string_view key) {
    return message_only(hub::head_project_audio(*client_, project_id_, key));
}

base::Result<void> HubProjectAudio::put_take(std::string_view key, std::string bytes) {
    return message_only(hub::put_project_audio(*client_, project_id_, key, std::move(bytes)));
}

base::Result<std::string> HubProjectAudio::get_take(std::string_view key) {
    return message_only(hub::get_project_audio(*client_, project_id_, key));
}

base::Result<SharedProjectCopy> shared_project_copy(Docs& docs) {
    return with_open_document(docs, [&](OpenDocument& document) -> base::Result<SharedProjectCopy> {
        if (!document.shared_session) return base::fail("This song is not shared.");
        // The project is copied while the document is still in hand, so the caller can go on using
        // it after this frame has ended.
        return SharedProjectCopy{document.project, docs.engine().media_folder(document)};
    });
}

base::Result<void> reload_project_audio(Docs& docs) {
    return with_open_document(docs, [&](OpenDocument& document) {
        // The plan's warnings concern the routing the user set up, which did not change here.
        (void)push_routing_to_engine(document, docs.engine());
    });
}

}  // namespace ortle::desktop
