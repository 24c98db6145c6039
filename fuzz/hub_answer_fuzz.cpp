// Any bytes the Hub may send, read by each reader of its answers: the JSON answer reader (with a
// status from the first two bytes), the error-body reader, the session answer reader, the
// Retry-After reader, the timestamp reader, and the readers of the upload id and the download
// ticket. Each ends in a value or a HubError of its kind, never a crash, and a session that reads
// is the one kept; a ticket's address and file name are only ever ones the rules let through.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "hub/transfer_rules.hpp"
#include "ortle/hub/answer.hpp"
#include "ortle/hub/session.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace {

using namespace ortle;
using fuzz::check;

// Nothing is sent: the session reader never asks the network.
struct NoTransport final : hub::HubTransport {
    base::Expected<hub::RawResponse, hub::TransportFailure> send(const hub::HubRequest&) override {
        return base::unexpected(hub::TransportFailure{false, "no network here"});
    }
};

struct OneToken final : hub::SessionStore {
    std::optional<std::string> token;
    std::optional<std::string> load(const std::string&) override { return token; }
    void save(const std::string&, const std::string& t) override { token = t; }
    void clear(const std::string&) override { token.reset(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::uint16_t status = 200;
    std::string_view body = all;
    if (size >= 2) {
        status = static_cast<std::uint16_t>((data[0] << 8 | data[1]) % 700);
        body.remove_prefix(2);
    }

    const auto answer = hub::read_json_answer(hub::RawResponse{std::nullopt, std::string(body), status, false},
                                              hub::offline_message);
    if (status >= 300) check(!answer && answer.error().kind == "http" && answer.error().status == status);
    else check(answer || answer.error() == hub::malformed_error());

    const auto retry = hub::read_retry_after(body);
    const hub::HubError error = hub::parse_error_body(status, body, retry);
    check(error.kind == "http" && !error.code.empty() && !error.message.empty());
    check(!error.field_errors || error.field_errors->is_object());
    (void)hub::hub_error_json(error);

    const net::Response direct{status, {{"Retry-After", std::string(body.substr(0, 40))}}, std::string(body), false};
    (void)hub::check_response(direct);
    const auto read = hub::read_json_body(direct);
    check(read || read.error() == hub::offline_error() || read.error() == hub::malformed_error());

    (void)hub::read_timestamp(all);

    if (auto value = json::parse_text(all)) {
        const auto id = ortle::desktop::read_upload_id(*value);
        check(id || id.error().message == "The Hub didn't return an upload id.");
        const auto ticket = ortle::desktop::read_download_ticket(*value);
        if (ticket.content_path && ortle::desktop::is_content_path(*ticket.content_path)) {
            check(ticket.content_path->starts_with("/v1/downloads/"));
            check(ticket.content_path->find("..") == std::string::npos);
        }
        if (const auto name = ortle::desktop::safe_package_file_name(ticket.file_name)) {
            check(ortle::desktop::is_package_name(*name) && name->find_first_of("/\\:") == std::string::npos);
        }

        auto store = std::make_shared<OneToken>();
        auto client = hub::new_hub_client_with("http://hub.test/v1", std::make_shared<NoTransport>(), store);
        const auto session = hub::parse_session(*client, *value);
        if (session) {
            check(hub::is_signed_in(*client) && store->token == *value->get("refreshToken")->as_string());
            check(hub::session_view(*client) == *session);
        } else {
            check(session.error().message == "The Hub sent an incomplete session." && !hub::is_signed_in(*client));
        }
    }
    return 0;
}
