/*
 * Checks, stores and reads back the Hub address kept in a small JSON file. A new address passes
 * through normalize_hub_address before write_hub_file; on the way back load_hub_file gives the
 * text and address_from_hub_file chooses the address. The scheme rule is applied in both
 * directions, because the file can be edited in between.
 */
#include "hub/hub_settings.hpp"

#include <fstream>
#include <system_error>

#include "ortle/base/safe_file.hpp"
#include "ortle/base/text.hpp"
#include "ortle/hub/address.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"

#ifndef TUNVALE_HUB_DEFAULT_URL
#define TUNVALE_HUB_DEFAULT_URL "https://hub.tunvale.invalid/hub-api/v1"
#endif

namespace ortle::desktop {

namespace {
// A settings file of one address; anything larger is not one.
constexpr std::uintmax_t max_hub_file_bytes = 64 * 1024;
}  // namespace

std::string_view default_hub_address() { return TUNVALE_HUB_DEFAULT_URL; }

bool is_allowed_hub_address(std::string_view address) {
    return address.starts_with("https://") || hub::local_hub_port(address).has_value();
}

hub::HubResult<std::string> normalize_hub_address(std::string_view url) {
    std::string_view trimmed = base::trim_white_space(url);
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    // The check sees the trimmed text, so surrounding spaces do not refuse an address, and one
    // ending in "/api//" is kept ending in "/api". Empty text skips the check and is returned
    // empty, which address_from_hub_file later turns into the default.
    if (!trimmed.empty() && !is_allowed_hub_address(trimmed))
        return base::unexpected(hub::hub_error("invalid", "invalid_request", std::string(hub_address_sentence)));
    return std::string(trimmed);
}

std::optional<std::string> read_hub_file(std::string_view text) {
    auto value = json::parse_text(text);
    if (!value) return std::nullopt;
    const json::Object* object = value->as_object();
    if (object == nullptr) return std::nullopt;
    const json::Value* url = object->find("url");
    if (url == nullptr || url->as_string() == nullptr) return std::nullopt;
    return *url->as_string();
}

std::string address_from_hub_file(const std::optional<std::string>& text) {
    if (text) {
        auto url = read_hub_file(*text);
        // A planted address that is neither https nor this computer is not used.
        if (url && !url->empty() && is_allowed_hub_address(*url)) return *url;
    }
    return std::string(default_hub_address());
}

std::string hub_file_text(const std::string& url) {
    return json::write_pretty(json::Value(json::Object{{"url", url}}));
}

base::Result<void> write_hub_file(const std::filesystem::path& path, const std::string& url) {
    std::error_code ec;
    // A folder that already exists is not an error here, so ec is set only when the folder could
    // not be made.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    const std::string text = hub_file_text(url);
    return base::write_file_safely(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::string> load_hub_file(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is tested before the buffer is allocated: a file of 65536 bytes is still read, one
    // of 65537 is not. A missing file also ends here, through ec.
    if (ec || size > max_hub_file_bytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A read that gets fewer bytes than asked for sets the fail state, so a file that shrank after
    // file_size gives none instead of a text padded with zero bytes. An empty file gives an empty
    // text.
    if (!in) return std::nullopt;
    return text;
}

}  // namespace ortle::desktop
