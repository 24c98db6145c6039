#pragma once
// The AI DI server's settings: the address in "aidi-server.json" in the application data folder
// (beside audio-settings.json) and the access token in one entry of the system's credential store.
// Nothing is kept in memory: every call reads the file again.
//
// A token found in the file (written there by hand, or by an older version) is still honoured,
// and on reading it is moved into the credential store and the file rewritten with "token": "".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/credentials.hpp"
#include "app/environment.hpp"
#include "ortle/aidi/client.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

inline constexpr std::string_view aidi_credential_service = "Tunvale AI DI";
inline constexpr std::string_view aidi_credential_account = "server";
inline constexpr std::string_view aidi_server_file_name = "aidi-server.json";

// "The access token can't be kept: no keyring ({})."
std::string aidi_token_not_kept(std::string_view store_error);
// "The access token goes only to https:// servers (http:// only on this computer or the local
// network, where it travels unencrypted)."
inline constexpr std::string_view kAidiTokenInClearText =
    "The access token goes only to https:// servers (http:// only on this computer or the local network, where it "
    "travels unencrypted).";

// The reply of aidi_set_server and aidi_get_server.
struct AidiServerInfo {
    std::string url;
    bool has_token = false;
    friend bool operator==(const AidiServerInfo&, const AidiServerInfo&) = default;
};

inline auto describe_json(json::Tag<AidiServerInfo>) {
    return json::record<AidiServerInfo>("AidiServerInfo", json::field("url", &AidiServerInfo::url),
                                        json::field("hasToken", &AidiServerInfo::has_token));
}

// The settings in force: the address as stored and the effective token.
struct AidiServerSettings {
    std::string url;
    std::string token;
};

// "aidi-server.json" in the application data folder, or kNoDataFolderText.
base::Result<std::filesystem::path> aidi_server_config_path(const Environment& environment);

// The settings, or none when no server is set up (no file, an unreadable one, or a blank address).
// The effective token is the credential store's when it holds one, else the file's.
std::optional<AidiServerSettings> load_aidi_server(const Environment& environment, CredentialStore& store);

// Saves the address (normalised) and the token: absent keeps the effective one, "" clears it.
// Refused, with nothing changed, for a bad address, for a non-empty token to a plain http://
// server that is neither this computer nor an address of the local network (aidi::token_may_go_to),
// and when a non-empty token cannot be stored. To a local-network server over plain http the
// token travels unencrypted.
base::Result<AidiServerInfo> save_aidi_server(const Environment& environment, CredentialStore& store,
                                              std::string_view url, const std::optional<std::string>& token);

// A client from the settings, or none when no server is set up.
std::optional<aidi::AidiClient> aidi_client_from_settings(const Environment& environment, CredentialStore& store,
                                                          net::TlsSetup tls = {});

}  // namespace ortle::desktop
