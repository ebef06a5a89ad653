#pragma once
// The framework's one IPC entry from a page: a console message
//   zorvik:invoke:{"id":1,"cmd":"plugin:window|title","args":{}}
// answered by a "zorvik:invoke-reply" event on the page's window, whose detail is
//   {"id":1,"ok":true,"value":...}  or  {"id":1,"ok":false,"error":"..."}.
// The page learns nothing else from the framework: no global object is injected.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.hpp"

namespace zc::desktop {

inline constexpr std::string_view kInvokePrefix = "zorvik:invoke:";
inline constexpr std::string_view kInvokeReplyEvent = "zorvik:invoke-reply";

struct InvokeMessage {
    boost::json::value id;
    std::string cmd;
    boost::json::object args;
};

// Nothing for a console message that is not an invoke; an invoke that does not parse is answered
// with the error (id null when the id is unreadable).
std::optional<Result<InvokeMessage>> parse_invoke_message(std::string_view console_text);

// The script that hands the reply to the page.
std::string invoke_reply_script(const boost::json::value& id, const Result<boost::json::value>& result);

}  // namespace zc::desktop
