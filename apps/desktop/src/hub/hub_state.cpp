/*
 * Manages the shared Hub client: builds it from the configured address, replaces it when the
 * address changes and reports what the Hub answers. The client is created on first use under
 * hub.lock, and set_hub_address drops it so that the next hub_client call reads the newly written
 * file. Callers work on their own shared_ptr after the lock is released, so a replaced client
 * lives on until its last user is done.
 */
#include "hub/hub_state.hpp"

#include "app/folders.hpp"
#include "hub/credential_session_store.hpp"
#include "hub/hub_settings.hpp"
#include "hub/live_origin.hpp"
#include "bridge/assets.hpp"
#include "ortle/base/try.hpp"
#include "ortle/hub/capabilities.hpp"
#include "ortle/hub/session.hpp"

namespace ortle::desktop {

std::optional<std::filesystem::path> built_in_hub_folder() {
#ifdef TUNVALE_HUB_DEV_DIR
    return std::filesystem::path(TUNVALE_HUB_DEV_DIR);
#else
    return std::nullopt;
#endif
}

// store_ is copied from parts_, which relies on parts_ being declared first in the class. A
// missing store or client builder is filled in here, so later code uses both without a check.
Hub::Hub(HubParts parts) : parts_(std::move(parts)), store_(parts_.store) {
    if (!store_) store_ = std::make_shared<CredentialSessionStore>(secret_service_store());
    if (!parts_.new_client)
        parts_.new_client = [](std::string base, std::shared_ptr<hub::SessionStore> store) {
            return hub::new_hub_client(std::move(base), std::move(store));
        };
}

Hub::~Hub() { stop_hub_child(*this); }

std::optional<std::filesystem::path> hub_settings_path(const App& app) {
    auto folder = app_data_folder(app.environment());
    if (!folder) return std::nullopt;
    return *folder / "hub.json";
}

// Works from the file and not from hub.client, so asking for the origin neither builds a client
// nor takes a lock.
std::string configured_socket_origin(const App& app) {
    std::optional<std::string> text;
    if (auto path = hub_settings_path(app)) text = load_hub_file(*path);
    return bridge::socket_origin_of(address_from_hub_file(text));
}

std::shared_ptr<hub::HubClient> hub_client(const App& app, Hub& hub) {
    // Held over both the check and the build, so two first callers get the same client. The caller
    // must not already hold this lock, as a std::mutex cannot be taken twice by one thread.
    std::lock_guard lock(hub.lock);
    if (hub.client) return hub.client;
    std::optional<std::string> text;
    if (auto path = hub_settings_path(app)) text = load_hub_file(*path);
    hub.client = hub.parts().new_client(address_from_hub_file(text), hub.store());
    return hub.client;
}

hub::HubResult<std::string> set_hub_address(const App& app, Hub& hub, std::string_view url) {
    ORTLE_TAKE(address, normalize_hub_address(url));
    const auto path = hub_settings_path(app);
    if (!path) return base::unexpected(hub::hub_error("invalid", "invalid_request", "No app data folder."));
    // The file is written before anything is torn down: a refused address or a failed write
    // returns with the old client, its sign-in and the local Hub still in place.
    if (auto written = write_hub_file(*path, address); !written)
        return base::unexpected(hub::hub_error("invalid", "invalid_request", written.error()));
    std::shared_ptr<hub::HubClient> old;
    {
        std::lock_guard lock(hub.lock);
        // Only the pointer is taken out under the lock; the session is forgotten afterwards
        // through the local pointer.
        old = std::move(hub.client);
        hub.client.reset();
    }
    if (old) hub::forget_session(*old);
    old.reset();
    stop_hub_child(hub);
    {
        std::lock_guard lock(hub.lock);
        // A note left from the old address would otherwise hold back a local start for the new one
        // until it expired.
        hub.failure.reset();
    }
    return hub_client(app, hub)->base_address();
}

HubStatus hub_status_report(const App& app, Hub& hub) {
    // Comes first because it may start a local Hub, which the managed flag and the request below
    // should already reflect.
    LocalHub local = ensure_local_hub(app, hub);
    HubStatus status;
    {
        std::lock_guard lock(hub.lock);
        status.managed = hub.child != nullptr;
    }
    status.signed_in = hub::is_signed_in(*local.client);
    status.url = local.client->base_address();
    auto health = hub::fetch_capabilities(*local.client);
    if (!health) {
        // The fields filled in so far (managed, signed_in and url) are still reported, with
        // reachable left false.
        status.message = add_local_hub_note(std::move(health).error(), local.note).message;
        return status;
    }
    status.reachable = true;
    if (const json::Object* answer = health->as_object()) {
        if (const json::Value* mode = answer->find("mode"); mode && mode->as_string()) status.mode = *mode->as_string();
        if (const json::Value* version = answer->find("apiVersion")) {
            // The number may be held as unsigned or as signed; a negative one leaves api_version
            // empty.
            if (const auto* u = version->as_u64()) status.api_version = *u;
            else if (const auto* i = version->as_i64(); i && *i >= 0) status.api_version = static_cast<std::uint64_t>(*i);
        }
        if (const json::Value* names = answer->find("capabilities"); names && names->as_array())
            for (const json::Value& name : *names->as_array())
                if (const auto* text = name.as_string()) status.capabilities.push_back(*text);
    }
    return status;
}

hub::HubError add_local_hub_note(hub::HubError error, const std::optional<std::string>& note) {
    if (note && error.kind == "offline") error.message += " (" + *note + ")";
    return error;
}

}  // namespace ortle::desktop
