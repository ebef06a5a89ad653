/*
 * Fetches one https address into memory within limits of size and time. download_https sets up a
 * curl handle and blocks in the transfer, during which on_body appends each piece to a Sink on the
 * caller's stack. Afterwards the failures are told apart in order: too large, no answer, wrong
 * status.
 */
#include "core/update/update_download.hpp"

#include <curl/curl.h>

#include <cstdlib>

#include "core/base/curl_handles.hpp"

namespace zc {
namespace {

struct Sink {
    std::string body;
    std::size_t max_bytes;
    bool too_large = false;
};

// libcurl calls this for each piece of the body; returning any count other than the one delivered
// makes the transfer fail.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so the body never grows past the limit; one of exactly max_bytes
    // is accepted.
    if (sink->body.size() + n > sink->max_bytes) {
        sink->too_large = true;
        return 0;  // aborts the transfer
    }
    sink->body.append(data, n);
    return n;
}

std::string size_text(std::size_t bytes) {
    // Only whole mebibytes are shortened: 1048576 gives "1 МиБ", 1048577 is written out in bytes.
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " МиБ";
    return std::to_string(bytes) + " байт";
}

}  // namespace

Result<std::string> download_https(const std::string& url, const DownloadLimits& limits) {
    if (!url.starts_with("https://")) return Error{"адрес " + url + " не https"};
    CurlEasy h(curl_easy_init());
    if (!h) return Error{"libcurl: не удалось создать запрос"};

    Sink sink{{}, limits.max_bytes};
    char errbuf[CURL_ERROR_SIZE] = {};
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // other threads run too; no SIGALRM for DNS time-outs
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count() * 1000));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count() * 1000));
    // This refuses a body whose announced length is too big before it is read; the Sink covers
    // answers that announce no length.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    if (const char* roots = std::getenv("SSL_CERT_FILE"); roots != nullptr && *roots != '\0')
        curl_easy_setopt(c, CURLOPT_CAINFO, roots);

    const CURLcode rc = curl_easy_perform(c);
    // Tested before the general failure, since an abort by on_body comes back as a mere write
    // error.
    if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED)
        return Error{"ответ " + url + " больше " + size_text(limits.max_bytes)};
    if (rc != CURLE_OK)
        return Error{"нет ответа от " + url + ": " + (errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc))};
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // To libcurl a 404 is a successful transfer, so the status has to be checked separately.
    if (status != 200) return Error{url + " ответил HTTP " + std::to_string(status)};
    return std::move(sink.body);
}

}  // namespace zc
