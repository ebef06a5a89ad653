#pragma once
// The backend's answer heads as libcurl hands them over, one header line at a time: a redirect
// followed brings the next head, an interim answer (100 Continue) is none of its own.
#include <string>
#include <string_view>
#include <vector>

#include "core/proxy/forwarding_client.hpp"
#include "core/proxy/header_list.hpp"

namespace zc {

struct AnswerHead {
    unsigned status = 0;
    HeaderList headers;
    bool complete = false;  // its blank line came
    bool has_location = false;
};

// Takes one line (a status line, a field, a folded continuation or the blank line) into `heads`.
void take_head_line(std::vector<AnswerHead>& heads, std::string_view line);

// Whether the last head is complete and no redirect to follow.
bool final_head_came(const std::vector<AnswerHead>& heads);

// The final answer: the last head with `body`, and the Set-Cookie values of the heads before it.
ForwardResponse final_answer(std::vector<AnswerHead>& heads, std::string body);

}  // namespace zc
