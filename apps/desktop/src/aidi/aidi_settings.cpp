#include "aidi/aidi_settings.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <span>
#include <system_error>

#include "app/folders.hpp"
#include "ortle/aidi/server_file.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {

namespace {

// The most of the settings file that is read: a larger file is no settings file.
constexpr std::uintmax_t kServerFileLimit = 1 << 20;

std::optional<std::string> read_server_file(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kServerFileLimit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

base::Result<void> write_server_file(const std::filesystem::path& path, std::string_view url) {
    const std::string text = aidi::server_file_text(url);
    return base::write_file_safely(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The store's token; none when it holds none or cannot be read.
std::optional<std::string> stored_token(CredentialStore& store) {
    auto token = store.read(std::string(aidi_credential_service), std::string(aidi_credential_account));
    if (!token || !*token || (*token)->empty()) return std::nullopt;
    return **token;
}

}  // namespace

std::string aidi_token_not_kept(std::string_view store_error) {
    return fmt::format("The access token can't be kept: no keyring ({}).", store_error);
}

base::Result<std::filesystem::path> aidi_server_config_path(const Environment& environment) {
    const auto folder = app_data_folder(environment);
    if (!folder) return base::fail(kNoDataFolderText);
    return *folder / std::string(aidi_server_file_name);
}

std::optional<AidiServerSettings> load_aidi_server(const Environment& environment, CredentialStore& store) {
    const auto path = aidi_server_config_path(environment);
    if (!path) return std::nullopt;
    const auto bytes = read_server_file(*path);
    if (!bytes) return std::nullopt;
    auto file = aidi::read_server_file(*bytes);
    if (!file || base::is_blank(file->url)) return std::nullopt;
    AidiServerSettings settings{file->url, {}};
    if (auto kept = stored_token(store)) {
        settings.token = std::move(*kept);
        // A stale token left in the file is not needed: the store's is the one in force.
        if (!file->token.empty()) (void)write_server_file(*path, file->url);
    } else if (!file->token.empty()) {
        settings.token = file->token;
        // A token in the file is moved into the store; the file keeps it until the store has it.
        if (store.write(std::string(aidi_credential_service), std::string(aidi_credential_account), file->token))
            (void)write_server_file(*path, file->url);
    }
    return settings;
}

base::Result<AidiServerInfo> save_aidi_server(const Environment& environment, CredentialStore& store,
                                              std::string_view url, const std::optional<std::string>& token) {
    ORTLE_TAKE(address, aidi::normalise_server_address(url));
    std::string kept;
    if (token) {
        kept = *token;
    } else if (auto current = load_aidi_server(environment, store)) {
        kept = std::move(current->token);
    }
    if (!kept.empty() && !address.empty() && !aidi::token_may_go_to(address))
        return base::fail(std::string(kAidiTokenInClearText));
    ORTLE_TAKE(path, aidi_server_config_path(environment));
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    const std::string service(aidi_credential_service);
    const std::string account(aidi_credential_account);
    // The token goes first: a file that names a server whose token could not be kept would make
    // the save look done. Should the file then fail, the token stored before is put back.
    std::optional<std::string> previous;
    if (!kept.empty()) {
        if (auto before = store.read(service, account); before && *before) previous = std::move(**before);
        if (auto stored = store.write(service, account, kept); !stored)
            return base::fail(aidi_token_not_kept(stored.error()));
    }
    if (auto written = write_server_file(path, address); !written) {
        if (!kept.empty()) (void)(previous ? store.write(service, account, *previous) : store.remove(service, account));
        return base::fail(std::move(written).error());
    }
    if (kept.empty()) (void)store.remove(service, account);
    return AidiServerInfo{address, !kept.empty()};
}

std::optional<aidi::AidiClient> aidi_client_from_settings(const Environment& environment, CredentialStore& store,
                                                          net::TlsSetup tls) {
    auto settings = load_aidi_server(environment, store);
    if (!settings) return std::nullopt;
    return aidi::make_aidi_client(settings->url, std::move(settings->token), std::move(tls));
}

}  // namespace ortle::desktop
