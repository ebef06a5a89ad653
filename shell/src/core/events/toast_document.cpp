/*
 * Builds the notification's XML from a room and an organizer, and reads the title and line back
 * out of such XML. Texts are cleaned first, escaped when the document is built, and unescaped by
 * the reader, so a change to the escaping or the element layout must be made on both sides. Inside
 * the reader a fault is thrown as XmlFailure from whatever depth it occurs at, and
 * read_toast_document turns it into an ordinary error result.
 */
#include "core/events/toast_document.hpp"
#include "core/base/hex_digit.hpp"
#include "core/base/utf8.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zc {
namespace {

// Reading back: a small XML parser for the document above. It keeps to XML's rules for what it
// meets (well-formed tags, references, allowed characters, line ends) and refuses what such a
// document never holds: declarations, comments, CDATA, processing instructions.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    // Held by pointer, so an element's address stays valid while its parent's list grows; such
    // addresses last as long as the root does.
    std::vector<std::unique_ptr<XmlElement>> children;
    // Text around a child is joined: "a<b/>c" leaves "ac" here.
    std::string text;  // the element's own character data, in order

    const std::string* attribute(std::string_view key) const {
        for (const auto& [k, v] : attributes) {
            if (k == key) return &v;
        }
        return nullptr;
    }
};

// Not derived from std::exception, so a handler for that type would miss it.
struct XmlFailure {
    std::string text;
};

// Leaves out most control characters, the surrogates 0xD800 to 0xDFFF, and 0xFFFE and 0xFFFF.
bool is_xml_char(std::uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// ASCII names suffice for this document, though XML itself allows more.
bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A single forward pass over text it does not own, which must outlive the reader. i_ is a byte
// offset to the next unread character, and each read method leaves it just past what it consumed.
class XmlReader {
public:
    explicit XmlReader(std::string_view s) : s_(s) {}

    std::unique_ptr<XmlElement> read_document() {
        skip_space();
        if (at_end() || s_[i_] != '<') fail("the document does not start with an element");
        auto root = read_element(0);
        skip_space();
        if (!at_end()) fail("content after the document element");
        return root;
    }

private:
    // Bounds the recursion of read_element, and so the stack. The root counts as depth 0, so 17
    // levels pass and an 18th fails.
    static constexpr int kMaxDepth = 16;  // the document is four levels deep
    std::string_view s_;
    std::size_t i_ = 0;

    bool at_end() const { return i_ >= s_.size(); }

    [[noreturn]] void fail(std::string_view what) const {
        throw XmlFailure{"invalid notification document: " + std::string(what) + " at offset " + std::to_string(i_)};
    }

    void skip_space() {
        while (!at_end() && is_space(s_[i_])) ++i_;
    }

    void expect(char c) {
        if (at_end() || s_[i_] != c) fail(std::string("expected '") + c + "'");
        ++i_;
    }

    std::string read_name() {
        if (at_end() || !is_name_start(s_[i_])) fail("expected a name");
        const std::size_t start = i_;
        while (!at_end() && is_name_char(s_[i_])) ++i_;
        return std::string(s_.substr(start, i_ - start));
    }

    // One character of text, decoded and checked; returns its code point.
    std::uint32_t read_char() {
        // A failure leaves i_ on the character's first byte, which is the offset the error
        // reports.
        const auto [cp, len] = decode_utf8(s_.substr(i_));
        if (len == 0) fail("invalid UTF-8");
        if (!is_xml_char(cp)) fail("a character XML does not allow");
        i_ += len;
        return cp;
    }

    // After '&': a predefined entity or a character reference, up to and with ';'.
    void read_reference(std::string& out) {
        const std::size_t end = s_.find(';', i_);
        // The longest reference needed for a code point without leading zeros, "#x10FFFF", has 8
        // characters; the cap stops a stray '&' from pairing with a distant ';'.
        if (end == std::string_view::npos || end - i_ > 10) fail("an unterminated reference");
        const std::string_view ref = s_.substr(i_, end - i_);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            // "#x41" gives digits "41" and 4 * 16 + 1 = 65, 'A'. A capital X is not taken as hex
            // and then fails as a decimal digit.
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            if (digits.empty()) fail("an empty character reference");
            std::uint32_t cp = 0;
            for (const char c : digits) {
                const int v = hex ? hex_digit_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
                if (v < 0) fail("a malformed character reference");
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
                // Checked after each digit, so the next multiplication starts from at most
                // 0x10FFFF and fits in 32 bits.
                if (cp > 0x10FFFF) fail("a character reference out of range");
            }
            if (!is_xml_char(cp)) fail("a character reference XML does not allow");
            append_utf8(out, cp);
        } else {
            fail("an unknown entity");
        }
        i_ = end + 1;
    }

    // Character data up to the next '<', line ends normalised to LF as XML does.
    void read_text(std::string& out) {
        while (!at_end() && s_[i_] != '<') {
            const char c = s_[i_];
            if (c == '&') {
                ++i_;
                read_reference(out);
            } else if (c == '>' && i_ >= 2 && s_.substr(i_ - 2, 2) == "]]") {
                fail("']]>' in text");
            } else if (c == '\r') {
                // CR LF and a lone CR both become one LF. A CR written as a reference takes the
                // branch above and stays a CR.
                ++i_;
                if (!at_end() && s_[i_] == '\n') ++i_;
                out += '\n';
            } else {
                const std::size_t start = i_;
                read_char();
                // The source bytes are copied as they stand; decoding served to check them.
                out.append(s_.substr(start, i_ - start));
            }
        }
    }

    std::string read_attribute_value() {
        if (at_end() || (s_[i_] != '"' && s_[i_] != '\'')) fail("expected a quoted attribute value");
        const char quote = s_[i_++];
        std::string value;
        for (;;) {
            if (at_end()) fail("an unterminated attribute value");
            const char c = s_[i_];
            if (c == quote) {
                ++i_;
                return value;
            }
            if (c == '<') fail("'<' in an attribute value");
            if (c == '&') {
                ++i_;
                read_reference(value);
            } else if (c == '\r' || c == '\n' || c == '\t') {  // attribute-value normalisation
                // CR LF counts as one line end and gives one space, not two.
                ++i_;
                if (c == '\r' && !at_end() && s_[i_] == '\n') ++i_;
                value += ' ';
            } else {
                const std::size_t start = i_;
                read_char();
                value.append(s_.substr(start, i_ - start));
            }
        }
    }

    // Called with i_ on '<'; returns with i_ past the element's end tag or its "/>".
    std::unique_ptr<XmlElement> read_element(int depth) {
        if (depth > kMaxDepth) fail("elements nested too deeply");
        expect('<');
        if (!at_end() && (s_[i_] == '!' || s_[i_] == '?')) fail("a declaration, comment or CDATA section");
        auto element = std::make_unique<XmlElement>();
        element->name = read_name();
        for (;;) {
            // Noted before the space is skipped: a="1"b="2" must fail, while "/>" and ">" need no
            // space before them.
            const bool spaced = !at_end() && is_space(s_[i_]);
            skip_space();
            if (at_end()) fail("an unterminated start tag");
            if (s_[i_] == '/') {
                ++i_;
                expect('>');
                return element;
            }
            if (s_[i_] == '>') {
                ++i_;
                break;
            }
            if (!spaced) fail("no space before an attribute");
            std::string key = read_name();
            skip_space();
            expect('=');
            skip_space();
            std::string value = read_attribute_value();
            if (element->attribute(key) != nullptr) fail("a repeated attribute");
            element->attributes.emplace_back(std::move(key), std::move(value));
        }
        for (;;) {
            // Stops at '<' or at the end of input, so what follows is an end tag, a child or an
            // unclosed element. The end tag must be tested first, since read_element would reject
            // its '/'.
            read_text(element->text);
            if (at_end()) fail("an unclosed element");
            if (s_.substr(i_, 2) == "</") {
                i_ += 2;
                if (read_name() != element->name) fail("a mismatched end tag");
                skip_space();
                expect('>');
                return element;
            }
            element->children.push_back(read_element(depth + 1));
        }
    }
};

// Null both when no child has the name and when several do, so callers refuse an ambiguous
// document like an incomplete one.
const XmlElement* only_child(const XmlElement& parent, std::string_view name) {
    const XmlElement* found = nullptr;
    for (const auto& child : parent.children) {
        if (child->name != name) continue;
        if (found != nullptr) return nullptr;
        found = child.get();
    }
    return found;
}

}  // namespace

// Line ends are written as references because the reader normalises raw ones: "a\r\nb" would come
// back as "a\nb", but "a&#xD;&#xA;b" comes back unchanged. Working bytewise is fine for UTF-8,
// whose multibyte characters contain no ASCII bytes.
std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\n': out += "&#xA;"; break;
            case '\r': out += "&#xD;"; break;
            default: out += c;
        }
    }
    return out;
}

// Version 6 gives ToastText04; 7, 10 and an unknown version give ToastGeneric.
std::string_view toast_template_for(std::optional<unsigned> windows_major) {
    if (windows_major && *windows_major < 7) return "ToastText04";
    return "ToastGeneric";
}

std::optional<unsigned> running_windows_major() {
    return std::nullopt;  // not Windows; a Windows build asks RtlGetNtVersionNumbers in its own file
}

// The names are not escaped here: build_toast_document does that, and doing it twice would show
// "&amp;" to the user.
ToastTexts conference_toast_texts(std::string_view room, std::string_view organizer) {
    ToastTexts texts;
    texts.title = "Конференция «";
    texts.title += replace_noncharacters(room);
    texts.title += "» началась";
    texts.line = "Организатор: ";
    texts.line += replace_noncharacters(organizer);
    return texts;
}

// The template name goes in unescaped, so it must hold no markup characters, as the names from
// toast_template_for do not. Ids 1 and 2 are what read_toast_document looks for.
ToastDocument build_toast_document(const ToastTexts& texts, std::string_view template_name) {
    std::string xml = "<toast duration=\"short\"><visual><binding template=\"";
    xml += template_name;
    xml += "\"><text id=\"1\">";
    xml += xml_escape(texts.title);
    xml += "</text><text id=\"2\">";
    xml += xml_escape(texts.line);
    xml += "</text></binding></visual></toast>";
    return ToastDocument{std::move(xml)};
}

Result<ToastTexts> read_toast_document(std::string_view xml) {
    std::unique_ptr<XmlElement> root;
    // Turns malformed XML into an error; other exceptions, such as running out of memory, pass
    // through to the caller.
    try {
        root = XmlReader(xml).read_document();
    } catch (const XmlFailure& failure) {
        return Error{failure.text};
    }
    if (root->name != "toast") return Error{"invalid notification document: the root element is not toast"};
    const XmlElement* visual = only_child(*root, "visual");
    // A missing visual carries on as a null binding, so one check covers both levels.
    const XmlElement* binding = visual != nullptr ? only_child(*visual, "binding") : nullptr;
    if (binding == nullptr) return Error{"invalid notification document: no binding"};
    const XmlElement* title = nullptr;
    const XmlElement* line = nullptr;
    for (const auto& child : binding->children) {
        if (child->name != "text") continue;
        const std::string* id = child->attribute("id");
        if (id == nullptr) continue;
        // The first text with each id wins; later duplicates and other ids are ignored.
        if (*id == "1" && title == nullptr) title = child.get();
        if (*id == "2" && line == nullptr) line = child.get();
    }
    if (title == nullptr || line == nullptr) return Error{"invalid notification document: no title or no line"};
    // The texts are copied out because the tree is freed on return.
    return ToastTexts{title->text, line->text};
}

}  // namespace zc
