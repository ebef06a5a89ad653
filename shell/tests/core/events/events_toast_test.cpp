// The conference toast: its XML document, the escaping, the template, and reading it back.
#include <gtest/gtest.h>

#include <string>

#include "core/events/notifier_freedesktop.hpp"
#include "core/events/toast_document.hpp"

namespace {

// The document is compared whole, so a change in attribute order, quoting or spacing fails here.
// Cyrillic letters and guillemets go in as raw UTF-8, not as numeric references.
TEST(ToastDocument, HoldsTitleAndLineInTheGenericTemplate) {
    const auto document =
        zc::build_toast_document(zc::conference_toast_texts("Планёрка", "Иван"), zc::toast_template_for(std::nullopt));
    EXPECT_EQ(document.xml,
              "<toast duration=\"short\"><visual><binding template=\"ToastGeneric\">"
              "<text id=\"1\">Конференция «Планёрка» началась</text>"
              "<text id=\"2\">Организатор: Иван</text>"
              "</binding></visual></toast>");
}

// The change of template lies between majors 6 and 7: 7 still gets ToastGeneric, 6 and everything
// tried below it ToastText04. No version at all counts as new, not as 0.
TEST(ToastDocument, TemplateFollowsTheWindowsMajorVersion) {
    EXPECT_EQ(zc::toast_template_for(std::nullopt), "ToastGeneric");  // not Windows, as here
    EXPECT_EQ(zc::toast_template_for(10u), "ToastGeneric");
    EXPECT_EQ(zc::toast_template_for(7u), "ToastGeneric");
    EXPECT_EQ(zc::toast_template_for(6u), "ToastText04");
    EXPECT_EQ(zc::toast_template_for(0u), "ToastText04");
    EXPECT_EQ(zc::toast_template_for(zc::running_windows_major()), "ToastGeneric");
    // The builder writes the template name it is handed and does not look at the system version
    // itself, so the older template can be checked on any host.
    EXPECT_NE(zc::build_toast_document({"t", "l"}, "ToastText04").xml.find("<binding template=\"ToastText04\">"),
              std::string::npos);
}

// An empty name is neither replaced by a fallback nor does it drop its line: the fixed words stay,
// down to the space after the colon.
TEST(ToastDocument, EmptyRoomLeavesNothingBetweenTheGuillemets) {
    const auto texts = zc::conference_toast_texts("", "");
    EXPECT_EQ(texts.title, "Конференция «» началась");
    EXPECT_EQ(texts.line, "Организатор: ");
}

// The replacement is made in conference_toast_texts, before any XML exists: the texts themselves
// already hold U+FFFD, and the document is then built from them.
TEST(ToastDocument, NoncharactersInTheNamesBecomeReplacementCharacters) {
    struct Case {
        const char* name;
        const char* shown;
    };
    // The rows take both ends of U+FDD0..U+FDEF and the last two code points of planes 0, 1 and
    // 16. Each noncharacter gives one U+FFFD in its place, so the three letters around two of them
    // keep their positions.
    constexpr Case cases[] = {
        {"\uFDD0", "\uFFFD"},       {"\uFDEF", "\uFFFD"},       {"\uFFFE", "\uFFFD"},
        {"\uFFFF", "\uFFFD"},       {"\U0001FFFE", "\uFFFD"},   {"\U0010FFFF", "\uFFFD"},
        {"a\uFDD0b\uFFFEc", "a\uFFFDb\uFFFDc"},
        // Their neighbours are characters like any other.
        {"\uFDCF\uFDF0\uFFFD\uFFFC\U00010000\U0010FFFD", "\uFDCF\uFDF0\uFFFD\uFFFC\U00010000\U0010FFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texts = zc::conference_toast_texts(c.name, c.name);
        EXPECT_EQ(texts.title, std::string("Конференция «") + c.shown + "» началась");
        EXPECT_EQ(texts.line, std::string("Организатор: ") + c.shown);
        auto read = zc::read_toast_document(zc::build_toast_document(texts, "ToastGeneric").xml);
        // Reading through read-> needs a successful result, so a refusal has to stop the test here
        // and show its reason.
        ASSERT_TRUE(read) << read.error().text;
        EXPECT_EQ(read->title, texts.title);
    }
}

// The seven are & < > " ' and the line ends LF and CR. Tab and guillemets pass unchanged, and in
// "]]>" only the last character is escaped.
TEST(ToastDocument, EscapesSevenCharactersAndNothingElse) {
    // CR and LF become references because an XML reader turns a raw CR LF into a single LF, while
    // a character reference comes through as written.
    EXPECT_EQ(zc::xml_escape("a&b<c>d\"e'f\ng\rh«»\t]]>"), "a&amp;b&lt;c&gt;d&quot;e&apos;f&#xA;g&#xD;h«»\t]]&gt;");
    const auto document = zc::build_toast_document(zc::conference_toast_texts("R&D <1>", "O'Brien"), "ToastGeneric");
    EXPECT_NE(document.xml.find(">Конференция «R&amp;D &lt;1&gt;» началась<"), std::string::npos);
    EXPECT_NE(document.xml.find(">Организатор: O&apos;Brien<"), std::string::npos);
}

TEST(ToastDocument, ReadsBackTheTextsItWasBuiltFrom) {
    // Each row breaks under a different mistake. With raw line ends "b\r\nc\rd" would come back as
    // "b\nc\nd"; "&amp; stays &amp;" is written as "&amp;amp; stays &amp;amp;" and must be decoded
    // once, not twice; the last row loses its outer spaces if the reader trims.
    const zc::ToastTexts cases[] = {
        {"Конференция «Планёрка» началась", "Организатор: Иван"},
        {"<&>\"'", "a\nb\r\nc\rd\te"},
        {"]]>", "&amp; stays &amp;"},
        {"", ""},
        {"\xF0\x9F\x98\x80", "  leading and trailing  "},
    };
    for (const auto& texts : cases) {
        SCOPED_TRACE(texts.title);
        auto read = zc::read_toast_document(zc::build_toast_document(texts, "ToastGeneric").xml);
        ASSERT_TRUE(read) << read.error().text;
        EXPECT_EQ(read->title, texts.title);
        EXPECT_EQ(read->line, texts.line);
    }
}

// The builder passes bad characters through without an error, so the first three rows show that
// the refusal comes from reading the document back.
TEST(ToastDocument, RefusesWhatTheToastPlatformRefuses) {
    struct Case {
        const char* title;
        // Owns its text, because the rows are built from temporaries and a pointer into them would
        // dangle.
        std::string xml;
    };
    const std::string head = "<toast duration=\"short\"><visual><binding template=\"ToastGeneric\">";
    const std::string tail = "</binding></visual></toast>";
    // "\x01" and "b" are separate literals since "\x01b" would be read as the one byte 0x1B. The
    // NUL row passes a length of 3, as a plain C string would end after "a". In the UTF-8 row 0xC3
    // opens a two-byte sequence that 0x28 cannot continue.
    const Case cases[] = {
        {"a control character in a text", zc::build_toast_document({"a\x01" "b", "l"}, "ToastGeneric").xml},
        {"a NUL in a text", zc::build_toast_document({std::string("a\0b", 3), "l"}, "ToastGeneric").xml},
        {"invalid UTF-8", zc::build_toast_document({"\xC3\x28", "l"}, "ToastGeneric").xml},
        {"a reference to a control character", head + "<text id=\"1\">&#x1;</text><text id=\"2\">l</text>" + tail},
        {"an unknown entity", head + "<text id=\"1\">&nbsp;</text><text id=\"2\">l</text>" + tail},
        {"a raw ampersand", head + "<text id=\"1\">a & b</text><text id=\"2\">l</text>" + tail},
        {"a mismatched end tag", head + "<text id=\"1\">t</txet><text id=\"2\">l</text>" + tail},
        {"no line", head + "<text id=\"1\">t</text>" + tail},
        {"another root", "<note>" + head + tail + "</note>"},
        {"content after the root", head + "<text id=\"1\">t</text><text id=\"2\">l</text>" + tail + "<x/>"},
        {"not XML", "Конференция началась"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto read = zc::read_toast_document(c.xml);
        ASSERT_FALSE(read);
        // Only the prefix is fixed; the detail after it is free to differ between causes.
        EXPECT_TRUE(read.error().text.starts_with("invalid notification document: ")) << read.error().text;
    }
}

// Texts are told apart by id and not by position: id 2 comes first here and still ends up as the
// line. Single quotes, spaces around the equals sign and white space between elements are
// accepted. Both reference forms are decoded: decimal 1051 is Л and hexadecimal 438 is и.
TEST(ToastDocument, ReadsWhatXmlAllowsBeyondOurOwnShape) {
    const std::string xml =
        "<toast duration='short'>\n  <visual>\r\n    <binding template=\"ToastGeneric\">\n"
        "      <text id=\"2\">line &#1051;&#x438;</text>\n      <text id = '1' >T\r\nx</text>\n"
        "    </binding>\n  </visual>\n</toast>\n";
    auto read = zc::read_toast_document(xml);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(read->title, "T\nx");  // a raw CR LF reads as LF
    EXPECT_EQ(read->line, "line Ли");
}

// A narrower escape than xml_escape: only & < > are replaced, and both kinds of quotes stay as
// they are.
TEST(NotificationBody, EscapesTheServiceMarkup) {
    EXPECT_EQ(zc::notification_body_markup("Организатор: <b>R&D</b> \"q\" 'a'"),
              "Организатор: &lt;b&gt;R&amp;D&lt;/b&gt; \"q\" 'a'");
}

}  // namespace
