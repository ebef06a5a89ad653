/*
 * Collects response header lines into one AnswerHead per answer, so a redirect chain leaves
 * several, then builds the final response. take_head_line expects lines in arrival order, each
 * with its line ending; final_head_came tells whether the last head ends the chain; final_answer
 * then moves the collected values into a ForwardResponse.
 */
#include "core/proxy/answer_head.hpp"

#include <boost/beast/core/string.hpp>

namespace zc {
namespace beast = boost::beast;

namespace {

unsigned parse_status(std::string_view line) {
    // "HTTP/1.1 200 OK"
    const std::size_t sp = line.find(' ');
    if (sp == line.npos) return 0;
    unsigned code = 0;
    std::size_t i = sp + 1, digits = 0;
    // A fourth digit is read so that 1000 stays out of range instead of passing as 100; no digits
    // give 0.
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 4; ++i, ++digits) {
        code = code * 10 + static_cast<unsigned>(line[i] - '0');
    }
    return code;
}

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

void take_head_line(std::vector<AnswerHead>& heads, std::string_view line) {
    if (line.rfind("HTTP/", 0) == 0) {
        heads.push_back(AnswerHead{parse_status(line), {}, false, false});
        return;
    }
    if (heads.empty() || line.empty()) return;
    AnswerHead& head = heads.back();
    if (head.complete) return;  // trailer fields after a chunked body are no part of the head
    if (line == "\r\n" || line == "\n") {
        head.complete = true;
        // An interim answer (100 Continue and the like) is no answer of its own.
        if (head.status >= 100 && head.status < 200 && head.status != 101) heads.pop_back();
        return;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !head.headers.empty()) {
        // An obsolete folded line continues the previous value.
        head.headers.back().second += ' ';
        head.headers.back().second += trim_ows(line);
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == line.npos) return;
    std::string name(line.substr(0, colon));
    // Trimming also drops the line ending, so a value of " /a" plus CR LF is stored as "/a".
    std::string value(trim_ows(line.substr(colon + 1)));
    if (beast::iequals(name, "location")) head.has_location = true;
    head.headers.emplace_back(std::move(name), std::move(value));
}

bool final_head_came(const std::vector<AnswerHead>& heads) {
    if (heads.empty() || !heads.back().complete) return false;
    const AnswerHead& h = heads.back();
    // A 302 with Location waits for the next head; a 302 or 304 without Location is final.
    return !(h.status >= 300 && h.status < 400 && h.has_location);
}

// Needs at least one head, since back() on an empty vector is undefined. Values are moved out, so
// it works once per vector.
ForwardResponse final_answer(std::vector<AnswerHead>& heads, std::string body) {
    ForwardResponse response;
    // Covers each head but the last: in a 302 then 200 chain the 302's cookies are saved here,
    // while the 200's stay in its headers.
    for (std::size_t i = 0; i + 1 < heads.size(); ++i) {
        for (auto& [name, value] : heads[i].headers) {
            if (beast::iequals(name, "set-cookie")) response.redirect_set_cookies.push_back(std::move(value));
        }
    }
    response.status = heads.back().status;
    response.headers = std::move(heads.back().headers);
    response.body = std::move(body);
    return response;
}

}  // namespace zc
