#include "core/proxy/request_setup.hpp"

#include <boost/beast/core/string.hpp>

#include "core/proxy/root_store.hpp"

namespace zc {
namespace beast = boost::beast;

namespace {

constexpr long kMaxRedirects = 10;
constexpr long kKeepAliveSeconds = 15;

}  // namespace

std::string url_for_curl(std::string_view url) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<CurlSlist> request_header_list(const HeaderList& headers) {
    bool has_expect = false, has_content_type = false;
    curl_slist* list = nullptr;
    std::string line;
    for (const auto& [name, value] : headers) {
        has_expect = has_expect || beast::iequals(name, "expect");
        has_content_type = has_content_type || beast::iequals(name, "content-type");
        // "name;" is how libcurl is told to send a header with an empty value.
        line.assign(name);
        if (value.empty()) {
            line += ';';
        } else {
            line += ": ";
            line += value;
        }
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next == nullptr) {
            curl_slist_free_all(list);
            return std::nullopt;
        }
        list = next;
    }
    // Headers libcurl would add on its own (a POST gets a form content type even without a
    // body); the proxy sends only the browser's.
    if (!has_expect) list = curl_slist_append(list, "Expect:");
    if (!has_content_type) list = curl_slist_append(list, "Content-Type:");
    return CurlSlist(list);
}

bool set_up_request(CURL* h, const ForwardRequest& r, const std::string& url, curl_slist* headers,
                    const RequestSettings& settings) {
    bool ok = true;
    const auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK; };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // The given roots only: no CA file or directory of the system's.
    set(CURLOPT_CAINFO, static_cast<char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, &use_roots);
    set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(settings.roots));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_COOKIEFILE, "");  // this exchange's own cookies, for the redirects it follows
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.exchange_timeout.count()));
    set(CURLOPT_MAXAGE_CONN, static_cast<long>(settings.idle_connection_time.count()));
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
    set(CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
    set(CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HTTPHEADER, headers);

    const std::string& method = r.method;
    if (method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        set(CURLOPT_POSTFIELDS, r.body.data());
    } else {
        // By name always: a body alone would make libcurl send a POST, even for a GET.
        set(CURLOPT_CUSTOMREQUEST, method.c_str());
        if (!r.body.empty()) {
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            set(CURLOPT_POSTFIELDS, r.body.data());
            // A 301 or 302 keeps such a method and its body; only POST turns into GET there.
            set(CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
        }
    }
    return ok;
}

}  // namespace zc
