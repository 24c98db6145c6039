#include "packs/pack_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>
#include <vector>

#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "support/update_source.hpp"

// No maker's web host exists for this build: the default lies under the reserved ".invalid"
// domain, so nothing leaves the machine. The default key is the public half of a key made for
// this purpose whose secret half was not kept, so no list verifies until a release build sets
// the maker's own key.
#ifndef TUNVALE_MAKER_HOST
#define TUNVALE_MAKER_HOST "tunvale.invalid"
#endif
#ifndef TUNVALE_PACKS_KEY
#define TUNVALE_PACKS_KEY                                                                                   \
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgREQ3MzE2OUQwNkJDMkY2NApSV1JrTDd3R25SWnozVG1jVWdS" \
    "VEZiaGtoRHNMVVlVUFFoaGl2Z0VNSCtPci9ZalpISzFXd0w4Rwo="
#endif

namespace ortle::desktop {

namespace {

constexpr std::size_t kFileChunk = 1048576;

// A file descriptor closed on every way out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::optional<std::uint64_t> plain_decimal(const std::string* text) {
    if (text == nullptr || text->empty()) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return v;
}

base::Result<DownloadEnd> download_web(std::string_view source, net::DownloadClient& client, const PacksHost& host,
                                       const DownloadReader& reader) {
    bool stopped = false;
    net::BodySink sink;
    sink.limit = reader.limit;
    sink.begin = [&](const net::Response& head) {
        if (reader.on_length) reader.on_length(plain_decimal(head.header("Content-Length")));
        return true;
    };
    sink.take = [&](std::string_view piece) {
        if (reader.take(piece)) return true;
        stopped = true;
        return false;
    };
    net::Request request;
    request.url = std::string(source);
    request.body_limit = 4096;  // only an answer of 300 or more keeps its body here
    request.sink = &sink;
    const auto answer = client.agent.send(request);
    if (!answer) {
        if (stopped) return DownloadEnd::Stopped;
        return base::fail("Could not reach " + host.host_name + ": " + answer.error().text + " (" + request.url + ")");
    }
    if (answer->status >= 300)
        return base::fail("Could not reach " + host.host_name + ": the server answered " + request.url +
                          " with status " + std::to_string(answer->status));
    // A body that went on past the limit is the caller's to judge: it was handed the limit.
    return DownloadEnd::Finished;
}

// A file of the plug-ins folder is read only when it is a regular file, and opened so that a
// pipe put in its place cannot stall the reader; a source the user names may be any file.
base::Result<DownloadEnd> download_local(const std::string& path, const DownloadReader& reader,
                                         bool regular_only = false) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0))};
    if (file.fd < 0) return base::fail("Could not read " + path + ": " + base::os_error_text(errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return base::fail("Could not read " + path + ": " + base::os_error_text(errno));
    if (S_ISDIR(st.st_mode)) return base::fail("Could not read " + path + ": " + base::os_error_text(EISDIR));
    if (regular_only && !S_ISREG(st.st_mode))
        return base::fail("Could not read " + path + ": " + base::os_error_text(EINVAL));
    if (reader.on_length) reader.on_length(static_cast<std::uint64_t>(st.st_size));
    std::vector<char> buffer(kFileChunk);
    std::uint64_t handed = 0;
    while (handed < reader.limit) {
        const std::uint64_t room = std::min<std::uint64_t>(buffer.size(), reader.limit - handed);
        const ssize_t got = ::read(file.fd, buffer.data(), static_cast<std::size_t>(room));
        if (got < 0) {
            if (errno == EINTR) continue;
            return base::fail(base::os_error_text(errno));
        }
        if (got == 0) break;
        handed += static_cast<std::uint64_t>(got);
        if (!reader.take(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return DownloadEnd::Stopped;
    }
    return DownloadEnd::Finished;
}

// A setting's value when it is set, not empty and valid UTF-8.
std::optional<std::string> setting(const Environment& env, std::string_view name) {
    auto value = env.non_empty(name);
    if (!value || !base::is_valid_utf8(*value)) return std::nullopt;
    return value;
}

}  // namespace

const PacksHost& built_in_packs_host() {
    static const PacksHost host = [] {
        PacksHost h;
        h.host_name = TUNVALE_MAKER_HOST;
        h.index_address = "https://" + h.host_name + "/plugins/packs.json";
        h.downloads_base = "https://" + h.host_name + "/download/";
        h.public_key = TUNVALE_PACKS_KEY;
        h.rule = built_in_update_source().rule;
        return h;
    }();
    return host;
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& path, std::uint64_t limit) {
    std::string bytes;
    DownloadReader reader;
    reader.limit = limit + 1;
    reader.take = [&](std::string_view piece) {
        bytes.append(piece);
        return true;
    };
    const auto read = download_local(path.string(), reader, true);
    if (!read || bytes.size() > limit) return std::nullopt;
    return bytes;
}

base::Result<DownloadEnd> download_file(std::string_view source, const PacksHost& host, const DownloadReader& reader) {
    ORTLE_TAKE(client, net::http_download(source, host.rule));
    if (client) return download_web(source, *client, host, reader);
    if (source.find("://") != std::string_view::npos) return base::fail(std::string(kPacksOnlyHttpsText));
    return download_local(std::string(source), reader);
}

base::Result<std::string> fetch_with_limit(std::string_view source, std::uint64_t limit, const PacksHost& host) {
    std::string bytes;
    DownloadReader reader;
    reader.limit = limit + 1;
    reader.take = [&](std::string_view piece) {
        bytes.append(piece);
        return bytes.size() <= limit;
    };
    ORTLE_TRY(download_file(source, host, reader));
    if (bytes.size() > limit) return base::fail(std::string(kPacksLargerText));
    return bytes;
}

std::string packs_index_address(const Environment& env, const PacksHost& host) {
    if (auto named = setting(env, "TUNVALE_PACKS_INDEX")) return *named;
    return host.index_address;
}

std::string downloads_folder(const Environment& env, const PacksHost& host) {
    if (auto named = setting(env, "TUNVALE_PACKS_DOWNLOADS")) return *named;
    return host.downloads_base;
}

std::string download_source(std::string_view base, std::string_view file) {
    if (base.find("://") != std::string_view::npos) {
        while (base.ends_with('/')) base.remove_suffix(1);
        return std::string(base) + "/" + std::string(file);
    }
    return (std::filesystem::path(std::string(base)) / std::string(file)).string();
}

IndexLoad load_packs_index(const std::filesystem::path& folder, const Environment& env, const PacksHost& host) {
    const std::string address = packs_index_address(env, host);
    const auto fresh = [&]() -> base::Result<std::pair<Index, std::pair<std::string, std::string>>> {
        ORTLE_TAKE(bytes, fetch_with_limit(address, kPacksIndexLimit, host));
        ORTLE_TAKE(signature, fetch_with_limit(address + ".sig", kPacksSignatureLimit, host));
        if (!base::is_valid_utf8(signature)) return base::fail(std::string(kPacksSignatureNotTextText));
        ORTLE_TAKE(index, verify_packs_index(bytes, signature, host.public_key));
        return std::pair{std::move(index), std::pair{std::move(bytes), std::move(signature)}};
    }();
    if (!fresh) return IndexLoad{load_cached_index(folder, host), false, fresh.error()};

    // The pair is stored as it came (the signature untrimmed); a failed store is passed over, and
    // a store cut short fails its next check rather than being used.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec) {
        const auto& [bytes, signature] = fresh->second;
        const auto as_span = [](const std::string& s) {
            return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
        };
        const auto index_path = folder / std::string(kPacksIndexFile);
        const auto signature_path = folder / std::string(kPacksSignatureFile);
        (void)base::write_file_safely(index_path, index_path.string() + ".tmp", as_span(bytes));
        (void)base::write_file_safely(signature_path, signature_path.string() + ".tmp", as_span(signature));
    }
    return IndexLoad{std::move(fresh->first), true, std::nullopt};
}

std::optional<Index> load_cached_index(const std::filesystem::path& folder, const PacksHost& host) {
    const auto bytes = read_file_bytes(folder / std::string(kPacksIndexFile), kPacksIndexLimit);
    if (!bytes) return std::nullopt;
    const auto signature = read_file_bytes(folder / std::string(kPacksSignatureFile), kPacksSignatureLimit);
    if (!signature || !base::is_valid_utf8(*signature)) return std::nullopt;
    auto index = verify_packs_index(*bytes, *signature, host.public_key);
    if (!index) return std::nullopt;
    return std::move(*index);
}

}  // namespace ortle::desktop
