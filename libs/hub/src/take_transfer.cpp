/*
 * Fetches, looks up and stores the audio of a project's takes on the Hub. Each of the three calls
 * builds its path from two checked ids, so a bad id is refused before a request goes out, and then
 * sends through raw_authorized, which supplies the session's token. When the Hub's answer says
 * that the session has expired, that function renews it and sends the same request a second time.
 * The caller then turns the final status into a result or a HubError.
 */
#include "ortle/hub/take_transfer.hpp"

#include <utility>

#include "ortle/hub/address.hpp"
#include "ortle/hub/answer.hpp"
#include "ortle/hub/session.hpp"
#include "raw_request.hpp"

namespace ortle::hub {
namespace {

// "/projects/{project}/audio/{key}", the project id checked before the key.
HubResult<std::string> audio_path(std::string_view project_id, std::string_view key) {
    // The ids come back percent-encoded, so a slash inside an id stays within its own segment:
    // project "a/b" with key "k" gives "/projects/a%2Fb/audio/k".
    auto project = check_item_id(project_id);
    if (!project) return project;
    auto take = check_item_id(key);
    if (!take) return take;
    return "/projects/" + *project + "/audio/" + *take;
}

}  // namespace

HubError take_too_large_error() {
    return hub_error("invalid", "invalid_request", "This take is larger than the 96 MB the Hub keeps for shared audio.");
}

HubResult<RawResponse> raw_authorized(HubClient& client, std::string_view method, std::string_view path,
                                      std::optional<std::string> body, std::size_t body_limit) {
    auto token = current_session(client);
    if (!token) return base::unexpected(std::move(token).error());
    HubRequest request = detail::raw_request(client, method, path, *token, std::move(body), body_limit);
    auto answer = detail::send_raw_request(client, request);
    if (!answer) return answer;
    // The code in the body matters as well as the status: a 401 for another reason goes back
    // untouched, as does every other status. Callers must therefore look at the status themselves,
    // since a returned answer can still be an error.
    if (answer->status != 401 || parse_error_body(401, answer->body, std::nullopt).code != "session_expired") {
        return answer;
    }
    if (auto refreshed = refresh_session(client); !refreshed) return base::unexpected(std::move(refreshed).error());
    auto fresh = current_session(client);
    if (!fresh) return base::unexpected(std::move(fresh).error());
    // The body was moved into `request`, so the request is kept and just its token is replaced.
    // The second answer is returned whatever it says, so a Hub that keeps reporting an expired
    // session can't cause a loop.
    detail::set_bearer(request, *fresh);
    return detail::send_raw_request(client, request);
}

HubResult<std::string> get_project_audio(HubClient& client, std::string_view project_id, std::string_view key) {
    auto path = audio_path(project_id, key);
    if (!path) return path;
    auto answer = raw_authorized(client, "GET", *path, std::nullopt, project_audio_limit);
    if (!answer) return base::unexpected(std::move(answer).error());
    // Tested before the cut flag, so an error answer is reported in the Hub's words and not as a
    // take that is too large.
    if (answer->status >= 300) return base::unexpected(parse_error_body(answer->status, answer->body, answer->retry_after));
    // A take longer than the Hub keeps cannot be the take that was shared: cut bytes would fail
    // their digest on every download.
    if (answer->cut) return base::unexpected(take_too_large_error());
    return std::move(answer->body);
}

HubResult<bool> head_project_audio(HubClient& client, std::string_view project_id, std::string_view key) {
    auto path = audio_path(project_id, key);
    if (!path) return base::unexpected(std::move(path).error());
    auto answer = raw_authorized(client, "HEAD", *path, std::nullopt, 0);
    if (!answer) return base::unexpected(std::move(answer).error());
    // A 404 is an ordinary "no" here, not an error. Whatever else lies outside 200 to 299, a
    // redirect included, is an error.
    if (answer->status >= 200 && answer->status <= 299) return true;
    if (answer->status == 404) return false;
    return base::unexpected(parse_error_body(answer->status, answer->body, answer->retry_after));
}

HubResult<void> put_project_audio(HubClient& client, std::string_view project_id, std::string_view key,
                                  std::string bytes) {
    auto path = audio_path(project_id, key);
    if (!path) return base::unexpected(std::move(path).error());
    // Refused before a token is looked up or a byte is sent. A take of exactly project_audio_limit
    // bytes still passes.
    if (bytes.size() > project_audio_limit) return base::unexpected(take_too_large_error());
    auto answer = raw_authorized(client, "PUT", *path, std::move(bytes), project_audio_put_answer_limit);
    if (!answer) return base::unexpected(std::move(answer).error());
    if (answer->status >= 300) return base::unexpected(parse_error_body(answer->status, answer->body, answer->retry_after));
    return {};
}

}  // namespace ortle::hub
