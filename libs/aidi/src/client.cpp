/*
 * Sends requests to the AI DI server and sorts each outcome into a response or an AidiError that
 * can be worded for people. make_aidi_client settles the base address and the agent's settings
 * once, and send builds every request from them, pausing and sending again while the server
 * answers 503. aidi_error_text words a failure, and aidi_error_sentence gives the same wording
 * with a capital first letter.
 */
#include "ortle/aidi/client.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <thread>
#include <utility>

#include "ortle/aidi/server_file.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/io.hpp"

namespace ortle::aidi {

std::string aidi_error_text(const AidiError& error) {
    switch (error.kind) {
        case AidiErrorKind::Unreachable: return "the AI DI server can't be reached (" + error.text + ")";
        case AidiErrorKind::Busy: return "the AI DI server is busy";
        case AidiErrorKind::Unauthorized: return "the AI DI server refused the access token";
        case AidiErrorKind::Reported: return "the AI DI server reported: " + error.text;
        case AidiErrorKind::Unexpected: return "the AI DI server answered unexpectedly (" + error.text + ")";
    }
    return {};
}

std::string aidi_error_sentence(const AidiError& error) {
    const std::string text = aidi_error_text(error);
    const auto first = base::decode_utf8_at(text, 0);
    if (!first) return text;
    // The root locale keeps the capital independent of the user's language; under Turkish rules
    // "i" would become a dotted capital.
    icu::UnicodeString upper(static_cast<UChar32>(first->scalar));
    upper.toUpper(icu::Locale::getRoot());
    std::string out;
    upper.toUTF8String(out);
    out.append(text, first->length);
    return out;
}

namespace {

// The error an answer of 400 or more stands for (503 aside).
AidiError reported(const net::Response& answer) {
    // This text stands when the body isn't JSON, so a plain-text 500 reads "HTTP 500" and counts
    // as not retryable.
    AidiError error{AidiErrorKind::Reported, "HTTP " + std::to_string(answer.status), answer.status, false};
    const std::string text = base::decode_utf8_lossy(answer.body);
    auto parsed = json::read_text<json::Value>(text);
    if (!parsed) return error;
    // Any JSON body replaces the status text whole; an object's string "error" then replaces that,
    // so {"error":"no bundle","retryable":true} gives "no bundle" and true.
    error.text = text;
    if (const auto* object = parsed->as_object()) {
        if (const auto* message = object->find("error"); message && message->is_string())
            error.text = *message->as_string();
        if (const auto* retryable = object->find("retryable"); retryable && retryable->is_bool())
            error.retryable = *retryable->as_bool();
    }
    return error;
}

}  // namespace

base::Expected<net::Response, AidiError> AidiClient::send(std::string method, std::string_view path,
                                                          std::optional<net::Body> body,
                                                          std::size_t body_limit) const {
    net::Request request;
    request.method = std::move(method);
    request.url = base + std::string(path);
    // The token travels only where it cannot be read on the way; the header itself always goes.
    const std::string& carried = token_may_go_to(base) ? token : std::string();
    request.headers.push_back({"Authorization", "Bearer " + carried});
    if (body) request.headers.push_back({"Content-Type", "application/json"});
    request.body = std::move(body);
    request.body_limit = body_limit;
    // The count of pauses bounds the re-sends: with two pauses the request goes out at most three
    // times, and a third 503 ends in Busy. Only 503 loops; a transport failure returns at once.
    for (std::size_t sent = 0;; ++sent) {
        auto answer = agent->send(request);
        if (!answer) return base::unexpected(AidiError{AidiErrorKind::Unreachable, answer.error().text});
        const auto status = answer->status;
        if (status == 503) {
            if (sent >= busy_retry_pauses.size()) return base::unexpected(AidiError{AidiErrorKind::Busy});
            if (sleep) sleep(busy_retry_pauses[sent]);
            else std::this_thread::sleep_for(busy_retry_pauses[sent]);
            continue;
        }
        // Tested before the general range below, which would otherwise report a refused token as
        // an ordinary server error.
        if (status == 401 || status == 403) return base::unexpected(AidiError{AidiErrorKind::Unauthorized});
        if (status >= 400) return base::unexpected(reported(*answer));
        // Any status below 400 passes, and a body cut at body_limit is no error here, so the
        // caller must check for that.
        return std::move(*answer);
    }
}

AidiClient make_aidi_client(std::string_view url, std::string token, net::TlsSetup tls) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    AidiClient client;
    client.base = std::string(url);
    client.token = std::move(token);
    net::AgentSettings settings;
    settings.timeout = client.timeout;
    settings.connect_timeout = std::chrono::seconds(30);
    settings.max_redirects = 5;
    // From https:// a redirect never leads to plain http://; libcurl itself keeps the
    // Authorization header to the first host, port and scheme.
    settings.redirects_https_only = client.base.starts_with("https://");
    settings.tls = std::move(tls);
    client.agent = std::make_shared<const net::Agent>(settings);
    return client;
}

}  // namespace ortle::aidi
