/*
 * Runs HTTP requests over libcurl and turns each into a Response or a Failure. Agent::send() takes
 * a handle from the pool, sets its options, and points the callbacks at a Transfer on its own
 * stack, which they fill while curl_easy_perform() blocks. Answer bytes go either into the
 * response body or to the caller's sink, a choice decide() makes once per exchange. Handles are
 * reset on their way back to the pool, so options do not leak from one request into the next while
 * open connections are reused. The pool's mutex guards only the idle list; a handle in use belongs
 * to one call.
 */
#include "ortle/net/agent.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace ortle::net {
namespace {

// Idle handles kept for reuse; each keeps its own open connections.
constexpr std::size_t max_idle_handles = 16;

// Compares header names without regard to ASCII case, so "Content-Type" matches "content-type".
// The sizes are compared first because std::equal is given no end for b and would read past a
// shorter one.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// Line ends are cut only at the back: libcurl passes a header line with its CR LF still on, so the
// value of "ETag: x" arrives as " x\r\n" and leaves as "x". The result is a view into the
// argument.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// curl_global_init() has to come before the first handle, and agents may be constructed on several
// threads at once, so call_once lets one of them run it while the others wait.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one exchange gathers while libcurl runs it.
struct Transfer {
    Response response;
    // Caps response.body only; bytes for the sink are counted in streamed against the sink's own
    // limit.
    std::size_t limit = 0;
    CURL* handle = nullptr;
    const FileBody* file = nullptr;
    const SourceBody* source = nullptr;
    // Position within the body being sent, not within the file: on_read() moves it forward and
    // on_seek() sets it back for a resend.
    std::uint64_t sent = 0;
    // Set by on_read() just before it aborts, so that send() can report this sentence in place of
    // libcurl's general one.
    std::string read_problem;
    const BodySink* sink = nullptr;
    bool decided = false;    // whether the body goes to the sink has been settled
    bool streaming = false;  // the body goes to the sink
    bool stopped = false;    // the sink ended the exchange
    std::uint64_t streamed = 0;
};

// Settles, once the head is complete, where the body goes: to the sink for an answer below 300.
bool decide(Transfer& t) {
    // Later calls only repeat the first outcome, so the sink's begin runs at most once per
    // exchange.
    if (t.decided) return !t.stopped;
    t.decided = true;
    long status = 0;
    curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = static_cast<std::uint16_t>(std::clamp<long>(status, 0, 65535));
    // An answer of 300 or more is gathered in response.body even when there is a sink, so the text
    // of an error stays out of what the sink receives and the caller can still read it.
    if (t.sink == nullptr || status >= 300) return true;
    t.streaming = true;
    // The status is already stored and the headers are in, so begin can judge the answer by both
    // before the first byte is taken.
    if (t.sink->begin && !t.sink->begin(t.response)) t.stopped = true;
    return !t.stopped;
}

// libcurl treats a return value other than the number of bytes offered as a failed write and ends
// the transfer with CURLE_WRITE_ERROR. Both ways of ending early use this; stopped and cut tell
// send() which one it was.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (!decide(t)) return 0;
    if (t.streaming) {
        // With a sink limit of 10 and 8 bytes already streamed, a piece of 5 leaves room for 2:
        // those 2 are taken, cut is set, and returning 2 instead of 5 ends the transfer. The
        // subtraction cannot wrap, since streamed grows by no more than the room.
        const std::uint64_t room = t.sink->limit - t.streamed;
        const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, room));
        if (kept > 0 && !t.sink->take(std::string_view(data, kept))) {
            t.stopped = true;
            return 0;
        }
        t.streamed += kept;
        if (kept < bytes) t.response.cut = true;
        return kept;
    }
    // The body is never grown past the limit, so this cannot wrap either. A body of exactly limit
    // bytes is complete; it takes one more byte to set cut.
    const std::size_t room = t.limit - t.response.body.size();
    if (bytes <= room) {
        t.response.body.append(data, bytes);
        return bytes;
    }
    // Past the limit: keep what fits and end the transfer; libcurl reports a refused write, which
    // send() turns back into the answer.
    t.response.body.append(data, room);
    t.response.cut = true;
    return room;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        // A new answer (after a redirect or an interim answer): only the final one's headers count.
        t.response.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        t.response.headers.push_back(
            {std::string(trim_blanks(line.substr(0, colon))), std::string(trim_blanks(line.substr(colon + 1)))});
    }
    return bytes;
}

// Hands libcurl the next piece of a file or source body. The length was announced before the first
// byte, so a body that runs short has to abort the request; a plain 0 is returned only once
// everything has been sent.
std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::uint64_t length = t.file != nullptr ? t.file->length : t.source->length;
    const std::uint64_t left = length - t.sent;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, size * count));
    if (want == 0) return 0;
    std::size_t given = 0;
    if (t.source != nullptr) {
        auto got = t.source->read(buffer, want);
        if (!got) {
            t.read_problem = std::move(got).error();
            return CURL_READFUNC_ABORT;
        }
        if (*got == 0 || *got > want) {
            t.read_problem = "the body to send ended before its length";
            return CURL_READFUNC_ABORT;
        }
        given = *got;
    } else {
        ssize_t got;
        do {
            // pread() takes its position from sent and leaves the descriptor's own offset alone,
            // so on_seek() has nothing to do but change sent. With offset 100 and 50 bytes sent,
            // it reads from byte 150. A read broken off by a signal is tried again.
            got = ::pread(t.file->fd, buffer, want, static_cast<off_t>(t.file->offset + t.sent));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            t.read_problem = "the file to send could not be read";
            return CURL_READFUNC_ABORT;
        }
        if (got == 0) {
            t.read_problem = "the file to send ended before its length";
            return CURL_READFUNC_ABORT;
        }
        given = static_cast<std::size_t>(got);
    }
    t.sent += given;
    return given;
}

// libcurl asks for this when it has to send the body again, for example after a redirect or when a
// reused connection turns out to be dead.
int on_seek(void* user, curl_off_t offset, int origin) {
    auto& t = *static_cast<Transfer*>(user);
    // A body made while it is sent cannot be made again.
    if (t.file == nullptr) return CURL_SEEKFUNC_CANTSEEK;
    if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > t.file->length) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    t.sent = static_cast<std::uint64_t>(offset);
    return CURL_SEEKFUNC_OK;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        // curl_slist_append() copies the line and returns the list's head, or null with the old
        // list untouched. Assigning the result directly to list would lose, and leak, the old list
        // on failure.
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (longer == nullptr) return false;
        list = longer;
        return true;
    }
};

// The comparison is exact: "get" in lower case is refused.
bool is_known_method(std::string_view method) {
    return method == "GET" || method == "HEAD" || method == "POST" || method == "PUT" || method == "PATCH" ||
           method == "DELETE";
}

Failure other(std::string text) { return {FailureKind::Other, std::move(text)}; }

// The codes libcurl gives when this side's TLS could not be made ready (the trust store or the
// TLS engine), as against a handshake the peer failed.
bool tls_setup_failed(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CIPHER:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The first match wins when a name occurs more than once. The pointer leads into the vector and
// holds only until that changes; null means the header is absent, which differs from a present but
// empty value.
const std::string* find_header(const std::vector<Header>& headers, std::string_view name) {
    for (const Header& h : headers) {
        if (same_name(h.name, name)) return &h.value;
    }
    return nullptr;
}

const std::string* Response::header(std::string_view name) const { return find_header(headers, name); }

struct Agent::Pool {
    std::mutex mutex;
    std::vector<CURL*> idle;

    // Frees only the idle handles, without the lock, so no send() may still be running on the
    // agent when it is destroyed.
    ~Pool() {
        for (CURL* handle : idle) curl_easy_cleanup(handle);
    }

    CURL* take() {
        {
            const std::lock_guard<std::mutex> held(mutex);
            if (!idle.empty()) {
                // The handle returned last is taken first, as its connections are the most likely
                // to be still open.
                CURL* handle = idle.back();
                idle.pop_back();
                return handle;
            }
        }
        return curl_easy_init();
    }

    // Closes the handle's connections with it, for when they must not carry another request.
    void discard(CURL* handle) { curl_easy_cleanup(handle); }

    void give_back(CURL* handle) {
        // Options go back to libcurl's defaults; the handle's open connections stay for the next user.
        curl_easy_reset(handle);
        {
            const std::lock_guard<std::mutex> held(mutex);
            if (idle.size() < max_idle_handles) {
                idle.push_back(handle);
                return;
            }
        }
        curl_easy_cleanup(handle);
    }
};

Agent::Agent(AgentSettings settings) : settings_(std::move(settings)), pool_(std::make_unique<Pool>()) {
    init_curl_once();
}

// Defined here because destroying the unique_ptr needs the complete Pool, which the header does
// not have.
Agent::~Agent() = default;

// Blocks until the exchange has ended. An HTTP error status still counts as a Response; a Failure
// means that the request could not be made, broke off, or was stopped by the sink.
base::Expected<Response, Failure> Agent::send(const Request& request) const {
    if (!is_known_method(request.method)) return base::unexpected(other("unsupported method " + request.method));
    if (request.method == "HEAD" && request.body) return base::unexpected(other("a HEAD request carries no body"));

    CURL* handle = pool_->take();
    if (handle == nullptr) return base::unexpected(other("libcurl could not make a handle"));
    // Every return from here on, early refusals included, passes the handle back through this
    // destructor.
    struct GiveBack {
        Pool& pool;
        CURL* handle;
        bool keep = true;
        ~GiveBack() {
            if (keep) pool.give_back(handle);
            else pool.discard(handle);
        }
    } give_back{*pool_, handle};

    Transfer t;
    t.limit = request.body_limit;
    t.handle = handle;
    t.sink = request.sink;
    char detail[CURL_ERROR_SIZE] = {};

    // Never less than 1 ms, because libcurl reads 0 as "no limit" for the whole transfer and as
    // its own default for connecting. A timeout of 0 is therefore passed on separately below,
    // where no limit is meant.
    const auto ms = [](std::chrono::milliseconds d) { return static_cast<long>(std::max<std::int64_t>(d.count(), 1)); };
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    // Keeps libcurl from using signals for its timeouts, which would not work with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, settings_.redirects_https_only ? "https" : "http,https");
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, settings_.timeout.count() == 0 ? 0L : ms(settings_.timeout));
    if (settings_.stall_timeout.count() > 0) {
        // Less than one byte a second for the whole stall time: the transfer has stalled.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings_.stall_timeout.count()));
    }
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, ms(settings_.connect_timeout));
    if (settings_.max_redirects > 0) {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(settings_.max_redirects));
    } else {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    }
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 asks that the certificate be issued for the host in the URL; VERIFYPEER alone
    // checks only its chain.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.tls.test_ca_file.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings_.tls.test_ca_file.c_str());
    }
    // A body that streams past comes in pieces of up to 64 KiB.
    if (request.sink != nullptr) curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &t);

    const std::string& method = request.method;
    // A view of the caller's bytes, whether the request owns or borrows them. CURLOPT_POSTFIELDS
    // does not copy, so they have to stay unchanged until curl_easy_perform() returns.
    std::optional<std::string_view> memory;
    if (request.body) {
        if (const auto* owned = std::get_if<std::string>(&*request.body)) memory = *owned;
        if (const auto* borrowed = std::get_if<BorrowedBody>(&*request.body)) memory = borrowed->bytes;
    }
    const FileBody* file = request.body ? std::get_if<FileBody>(&*request.body) : nullptr;
    const SourceBody* source = request.body ? std::get_if<SourceBody>(&*request.body) : nullptr;
    if (source != nullptr && !source->read) return base::unexpected(other("a body source without a reader"));
    if (method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (memory) {
        // libcurl takes a null pointer here as "read the body elsewhere"; an empty body needs a real one.
        static const char empty[1] = {};
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // The size is given explicitly since the body may contain zero bytes, at which libcurl
        // would otherwise end it. A PUT with a body in memory is set up as a POST, and only its
        // method name is replaced.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(memory->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, memory->empty() ? empty : memory->data());
        if (method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (file != nullptr || source != nullptr) {
        t.file = file;
        t.source = source;
        const std::uint64_t length = file != nullptr ? file->length : source->length;
        // An upload is a PUT to libcurl, so here it is the other methods that need their name set.
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length));
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, on_read);
        curl_easy_setopt(handle, CURLOPT_READDATA, &t);
        curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, on_seek);
        curl_easy_setopt(handle, CURLOPT_SEEKDATA, &t);
        if (method != "PUT") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        // A POST, PUT, PATCH or DELETE without a body: the exchange runs like a GET under another
        // method name.
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // The given headers in their order; then libcurl's own additions are taken back: its
    // "Accept: */*", the form type it gives a body, and "Expect: 100-continue".
    HeaderList headers;
    bool listed = true;
    for (const Header& h : request.headers) {
        // libcurl reads "Name:" with nothing after it as an order to leave the header out; "Name;"
        // is its form for sending a header with an empty value.
        listed = listed && headers.add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    }
    if (!find_header(request.headers, "Accept")) listed = listed && headers.add("Accept:");
    if (!find_header(request.headers, "Content-Type")) listed = listed && headers.add("Content-Type:");
    if (!find_header(request.headers, "Expect")) listed = listed && headers.add("Expect:");
    if (!listed) return base::unexpected(other("out of memory for the request's headers"));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);

    const CURLcode code = curl_easy_perform(handle);
    // A write refused because the limit was reached is a good answer with cut set; any other error
    // is a Failure.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && t.response.cut)) {
        const bool answered = t.streaming;
        // Comes before the other cases because libcurl knows a stop by the sink only as a failed
        // write.
        if (t.stopped) return base::unexpected(Failure{FailureKind::Stopped, "the receiver stopped the transfer", answered});
        std::string text = detail[0] != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code));
        if (code == CURLE_OPERATION_TIMEDOUT)
            return base::unexpected(Failure{FailureKind::TimedOut, "timed out: " + text, answered});
        if (tls_setup_failed(code)) return base::unexpected(Failure{FailureKind::TlsSetup, std::move(text), answered});
        if (code == CURLE_ABORTED_BY_CALLBACK && !t.read_problem.empty()) text = t.read_problem;
        return base::unexpected(Failure{FailureKind::Other, std::move(text), answered});
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = static_cast<std::uint16_t>(std::clamp<long>(status, 0, 65535));
    // An answer without a body still opens the sink.
    if (!decide(t)) return base::unexpected(Failure{FailureKind::Stopped, "the receiver stopped the transfer", true});
    // These answers have no body, whatever a server sends after them: bytes it did send would be
    // taken for the start of the next answer on the same connection, so the connection goes.
    if (status == 204 || status == 304) give_back.keep = false;
    return std::move(t.response);
}

}  // namespace ortle::net
