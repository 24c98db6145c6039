// The transfer commands: the package upload, the song preview and the package download. Their
// bodies block for up to the long-transfer agent's 600 s, so their table rows run them on the
// blocking lane and the worker pool keeps serving.

#include "app/folders.hpp"
#include "commands/hub/hub_commands.hpp"
#include "hub/transfers.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {

hub::HubResult<std::filesystem::path> hub_paths(const App& app) {
    auto cache = app_cache_folder(app.environment());
    // The failure is a value, not an exception; the preview and download bodies hand it on through
    // ORTLE_TAKE.
    if (!cache)
        return base::unexpected(hub::hub_error("invalid", "invalid_request",
                                               "The cache folder is not known: neither XDG_CACHE_HOME nor HOME names one."));
    // Only the path is put together: a cache folder c gives "c/Hub downloads", whether or not it
    // exists.
    return *cache / "Hub downloads";
}

hub::HubResult<json::Value> hub_upload_body(const App& app, Hub& hub, const std::string& path,
                                            const std::optional<std::string>& song_id,
                                            const std::string& idempotency_key) {
    // local stays in scope until the transfer has ended, since both the client it holds and its
    // note are used below.
    LocalHub local = ensure_local_hub(app, hub);
    // The idempotency key is the caller's and goes on unchanged. No key is made here, so it is up
    // to the caller whether a repeated upload carries the same one.
    auto answer = upload_package(*local.client, path, song_id, idempotency_key, *long_transfer_agent());
    if (!answer) return base::unexpected(add_local_hub_note(std::move(answer).error(), local.note));
    return std::move(*answer);
}

hub::HubResult<std::string> hub_preview_body(const App& app, Hub& hub, const std::string& song_id) {
    LocalHub local = ensure_local_hub(app, hub);
    // The folder is settled before the transfer begins. An unknown cache folder returns at once
    // with its own error and without the local note, as it has nothing to do with reaching the
    // Hub.
    ORTLE_TAKE(folder, hub_paths(app));
    auto saved = fetch_preview(*local.client, song_id, folder, *long_transfer_agent());
    // From here on a failure comes from the transfer itself, so the note is joined to it.
    if (!saved) return base::unexpected(add_local_hub_note(std::move(saved).error(), local.note));
    return std::move(*saved);
}

hub::HubResult<DownloadResult> hub_download_body(const App& app, Hub& hub, const std::string& song_id,
                                                 const std::optional<std::string>& version_id,
                                                 const std::string& idempotency_key) {
    LocalHub local = ensure_local_hub(app, hub);
    ORTLE_TAKE(folder, hub_paths(app));
    // An absent version_id is passed on as absent; no default version is chosen at this level. The
    // folder comes from hub_paths, so previews and downloads share one place.
    auto saved = download_song(*local.client, song_id, version_id, idempotency_key, folder, *long_transfer_agent());
    if (!saved) return base::unexpected(add_local_hub_note(std::move(saved).error(), local.note));
    return std::move(*saved);
}

void register_hub_transfer_commands(CommandSet& commands) {
    using OptText = std::optional<std::string>;
    // The entries after the lambda supply its parameters in order, so the two lists must be
    // changed together. songId is opt because an upload may come without a song, while the path
    // and the key are required.
    declare(commands, {"hub_upload", Async, Family::Hub, Blocking},
            make_handler([](App& a, Hub& hub, std::string path, OptText song_id,
                            std::string key) { return hub_upload_body(a, hub, path, song_id, key); },
                         app_handle(), state<Hub>("hub"), arg<std::string>("path"),
                         opt<std::string>("songId"), arg<std::string>("idempotencyKey")));
    declare(
        commands, {"hub_preview", Async, Family::Hub, Blocking},
        make_handler([](App& a, Hub& hub, std::string song_id) { return hub_preview_body(a, hub, song_id); },
                     app_handle(), state<Hub>("hub"), arg<std::string>("songId")));
    // Here songId is required and versionId may be absent, the other way round from the upload's
    // optional songId. Both ids are texts, so swapping them in the lambda would still compile.
    declare(commands, {"hub_download", Async, Family::Hub, Blocking},
            make_handler([](App& a, Hub& hub, std::string song_id, OptText version_id,
                            std::string key) { return hub_download_body(a, hub, song_id, version_id, key); },
                         app_handle(), state<Hub>("hub"), arg<std::string>("songId"),
                         opt<std::string>("versionId"), arg<std::string>("idempotencyKey")));
}

}  // namespace ortle::desktop
