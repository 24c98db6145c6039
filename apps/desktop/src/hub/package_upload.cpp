// The package upload: a hashing pass that gives the size and digest to register, then a send pass
// that streams exactly those bytes and hashes them again on the way.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "hub/transfers.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/hub/address.hpp"
#include "ortle/hub/answer.hpp"
#include "ortle/hub/capabilities.hpp"
#include "ortle/hub/request.hpp"
#include "ortle/hub/session.hpp"

namespace ortle::desktop {

namespace {

struct OpenFile {
    int fd = -1;
    OpenFile() = default;
    explicit OpenFile(int f) : fd(f) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens for reading; a pipe or device named like a package neither blocks the open nor the reads.
hub::HubResult<int> open_package(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return base::unexpected(package_read_error(base::os_error_text(errno)));
    return fd;
}

ssize_t read_some(int fd, char* into, std::size_t room, std::uint64_t at) {
    ssize_t got;
    do {
        got = ::pread(fd, into, room, static_cast<off_t>(at));
    } while (got < 0 && errno == EINTR);
    return got;
}

struct Measured {
    std::uint64_t bytes = 0;
    std::array<std::uint8_t, 32> digest{};
};

// The hashing pass. It stops once the count is past the limit (the answer is then the same
// refusal), so an endless source cannot keep it reading.
hub::HubResult<Measured> measure(int fd) {
    base::Sha256 digest;
    std::array<char, transfer_piece> buffer;
    Measured out;
    for (;;) {
        const ssize_t got = read_some(fd, buffer.data(), buffer.size(), out.bytes);
        if (got < 0) return base::unexpected(local_file_error(base::os_error_text(errno)));
        if (got == 0) break;
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        out.bytes += static_cast<std::uint64_t>(got);
        if (out.bytes > package_size_limit) break;
    }
    out.digest = digest.finish();
    return out;
}

// The send pass: hands out exactly the announced bytes and, before the last piece leaves, checks
// that they hash to the announced digest and that the file ends there.
struct SendPass {
    int fd = -1;
    Measured announced;
    std::uint64_t sent = 0;
    base::Sha256 digest;
    std::optional<hub::HubError> problem;

    base::Expected<std::size_t, std::string> read(char* buffer, std::size_t room) {
        const ssize_t got = read_some(fd, buffer, room, sent);
        if (got < 0) return stop(package_read_error(base::os_error_text(errno)));
        if (got == 0) return stop(package_changed_error());
        const auto n = static_cast<std::size_t>(got);
        digest.update(std::string_view(buffer, n));
        sent += n;
        if (sent == announced.bytes) {
            char more = 0;
            if (read_some(fd, &more, 1, sent) != 0 || digest.finish() != announced.digest)
                return stop(package_changed_error());
        }
        return n;
    }

    base::Unexpected<std::string> stop(hub::HubError error) {
        std::string text = error.message;
        problem = std::move(error);
        return base::fail(std::move(text));
    }
};

}  // namespace

hub::HubResult<json::Value> upload_package(hub::HubClient& client, const std::filesystem::path& path,
                                           const std::optional<std::string>& song_id, std::string_view idempotency_key,
                                           const net::Agent& agent) {
    ORTLE_TRY(hub::require_capability(client, "uploads"));
    ORTLE_TAKE(key, hub::check_idempotency_key(idempotency_key));

    const std::string name = base::decode_utf8_lossy(path.filename().native());
    if (!is_package_name(name) || base::count_scalars(name) > package_name_limit)
        return base::unexpected(hub::hub_error("invalid", "invalid_request", std::string(package_name_sentence)));

    Measured measured;
    {
        ORTLE_TAKE(fd, open_package(path));
        const OpenFile file(fd);
        ORTLE_TAKE(pass, measure(file.fd));
        measured = pass;
    }
    if (measured.bytes < 1 || measured.bytes > package_size_limit)
        return base::unexpected(hub::hub_error("invalid", "invalid_request", "Packages are up to 256 MB."));

    // The members "bytes", "fileName", "sha256" and "songId", in that order (an object's keys are
    // kept sorted).
    json::Object registration;
    registration.insert("bytes", json::Value(measured.bytes));
    registration.insert("fileName", json::Value(name));
    registration.insert("sha256", json::Value(base::hex_string(measured.digest)));
    if (song_id) registration.insert("songId", json::Value(*song_id));
    auto registered =
        hub::send_authorized(client, "POST", "/uploads", {}, key, json::Value(std::move(registration)), true);
    if (!registered) return base::unexpected(std::move(registered).error());
    ORTLE_TAKE(upload_id, read_upload_id(*registered));

    ORTLE_TAKE(fd, open_package(path));
    const OpenFile file(fd);
    ORTLE_TAKE(id, hub::check_item_id(upload_id));
    net::Request put;
    put.method = "PUT";
    put.url = client.base_address() + "/uploads/" + id + "/content";
    put.headers.push_back({"x-hub-client", "app"});
    ORTLE_TAKE(token, hub::current_session(client));
    put.headers.push_back({"Authorization", "Bearer " + token});
    put.headers.push_back({"Content-Type", "application/octet-stream"});
    put.headers.push_back({"Content-Length", std::to_string(measured.bytes)});
    put.body_limit = hub::json_body_limit;

    SendPass pass{file.fd, measured};
    put.body = net::Body(net::SourceBody{
        measured.bytes, [&pass](char* buffer, std::size_t room) { return pass.read(buffer, room); }});
    auto answer = agent.send(put);
    if (pass.problem) return base::unexpected(std::move(*pass.problem));
    if (!answer) return base::unexpected(hub::check_response(answer.error()));
    if (answer->status >= 300) return base::unexpected(hub::check_response(*answer));
    return hub::read_json_body(*answer);
}

}  // namespace ortle::desktop
