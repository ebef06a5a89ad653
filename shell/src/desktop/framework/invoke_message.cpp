#include "desktop/framework/invoke_message.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace json = boost::json;

namespace zc::desktop {

std::optional<Result<InvokeMessage>> parse_invoke_message(std::string_view text) {
    if (!text.starts_with(kInvokePrefix)) return std::nullopt;
    text.remove_prefix(kInvokePrefix.size());
    boost::system::error_code ec;
    json::value v = json::parse(text, ec);
    if (ec || !v.is_object()) return Result<InvokeMessage>(Error{"invoke: not a JSON object"});
    auto& o = v.get_object();
    const auto* cmd = o.if_contains("cmd");
    if (!cmd || !cmd->is_string()) return Result<InvokeMessage>(Error{"invoke: no command"});
    InvokeMessage m;
    if (const auto* id = o.if_contains("id"); id && (id->is_number() || id->is_string())) m.id = *id;
    m.cmd = std::string(cmd->get_string());
    if (const auto* args = o.if_contains("args")) {
        if (!args->is_object()) return Result<InvokeMessage>(Error{"invoke: args must be an object"});
        m.args = args->get_object();
    }
    return Result<InvokeMessage>(std::move(m));
}

std::string invoke_reply_script(const json::value& id, const Result<json::value>& result) {
    json::object detail;
    detail["id"] = id;
    detail["ok"] = result.ok();
    if (result.ok()) {
        detail["value"] = result.value();
    } else {
        detail["error"] = result.error().text;
    }
    return "window.dispatchEvent(new CustomEvent(\"" + std::string(kInvokeReplyEvent) +
           "\", {detail: " + json::serialize(detail) + "}));";
}

}  // namespace zc::desktop
