// The page's invoke entry: which console messages are invokes, and the reply handed back.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "desktop/framework/invoke_message.hpp"

using namespace zc::desktop;

TEST(InvokeMessage, OnlyPrefixedConsoleTextsAreInvokes) {
    EXPECT_FALSE(parse_invoke_message("hello"));
    // The prefix has to be the very first character run: one leading space turns the text into an
    // ordinary console message.
    EXPECT_FALSE(parse_invoke_message(" zorvik:invoke:{}"));
    auto m = parse_invoke_message(R"(zorvik:invoke:{"id":7,"cmd":"plugin:window|title","args":{"a":1}})");
    // The result has two layers. The outer one is empty when the text is no invoke at all; the
    // inner one holds either the parsed invoke or the error to answer with.
    ASSERT_TRUE(m);
    ASSERT_TRUE(*m) << m->error().text;
    EXPECT_EQ(boost::json::serialize((*m)->id), "7");
    EXPECT_EQ((*m)->cmd, "plugin:window|title");
    EXPECT_EQ(boost::json::serialize((*m)->args), R"({"a":1})");
}

TEST(InvokeMessage, MalformedInvokesAreAnsweredWithAnError) {
    struct Case {
        std::string_view text, error;
    };
    // The last case also lacks an id, yet the error is about args, so a missing id is not what
    // gets reported.
    for (const auto& c : {Case{"zorvik:invoke:", "invoke: not a JSON object"},
                          Case{"zorvik:invoke:[1]", "invoke: not a JSON object"},
                          Case{R"(zorvik:invoke:{"id":1})", "invoke: no command"},
                          Case{R"(zorvik:invoke:{"id":1,"cmd":5})", "invoke: no command"},
                          Case{R"(zorvik:invoke:{"cmd":"x","args":[]})", "invoke: args must be an object"}}) {
        SCOPED_TRACE(c.text);
        auto m = parse_invoke_message(c.text);
        // A malformed invoke still counts as an invoke; an empty outer result would leave the page
        // without an answer.
        ASSERT_TRUE(m);
        ASSERT_FALSE(*m);
        EXPECT_EQ(m->error().text, c.error);
    }
}

TEST(InvokeMessage, TheReplyIsAnEventWithTheResult) {
    EXPECT_EQ(invoke_reply_script(boost::json::value(3), zc::Result<boost::json::value>(boost::json::value("Zorvik Call"))),
              R"(window.dispatchEvent(new CustomEvent("zorvik:invoke-reply", {detail: {"id":3,"ok":true,"value":"Zorvik Call"}}));)");
    // The id may be any JSON value and goes back as it came, with its quote escaped so that the
    // script's string literal stays whole. On failure "error" takes the place of "value".
    EXPECT_EQ(invoke_reply_script(boost::json::value("a\"b"), zc::Result<boost::json::value>(zc::Error{"нельзя </script>"})),
              R"(window.dispatchEvent(new CustomEvent("zorvik:invoke-reply", {detail: {"id":"a\"b","ok":false,"error":"нельзя </script>"}}));)");
}
