/*
 * Parses an event in two stages. read_event runs a recursive-descent Reader once over the text:
 * the top-level object becomes an Event whose `type` is kept apart from its other members. A fault
 * at whatever depth throws ReadFailure, which unwinds the whole descent and reaches the caller as
 * an Error. read_room_started then works on the finished members, not on the text, so its errors
 * carry no position.
 */
#include "core/events/event_reader.hpp"
#include "core/base/hex_digit.hpp"
#include "core/base/utf8.hpp"

// A small JSON reader of our own: Boost.JSON has no field names and no positions in its errors, and
// these texts ("missing field `type` at line 1 column 12") are what the log shows. Values other than
// "type" are built as Boost.JSON values. Positions count lines from 1 and bytes within the line;
// a fault found in a byte looked at names that byte, a fault found after a value names its last byte.
#include <boost/json/array.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>

namespace zc {
namespace json = boost::json;
namespace {

// Thrown inside the reader only; read_event turns it into an Error.
struct ReadFailure {
    // The message with its position already appended by fail_at.
    std::string text;
};

// Deeper nesting than this is refused before the stack is at risk (a message may hold 64 MiB of "[").
constexpr int kNestingLimit = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A string as the reader quotes it in a type error: string "a\"b".
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u{";
                    if (c >= 0x10) out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                    out += '}';
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

// Shortest text that reads back as the same number, always with a fraction or an exponent: 1.0, 1.5e-7.
std::string float_text(double d) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string text(buf, res.ptr);
    const auto e = text.find('e');
    // to_chars writes an exponent with a sign and at least two digits. The plus sign and the
    // leading zeros are dropped, so 1e+05 becomes 1e5 and 1.5e-07 becomes 1.5e-7.
    if (e != std::string::npos) {
        std::string mantissa = text.substr(0, e);
        std::string exponent = text.substr(e + 1);
        if (!exponent.empty() && exponent[0] == '+') exponent.erase(0, 1);
        const bool negative = !exponent.empty() && exponent[0] == '-';
        std::string digits = exponent.substr(negative ? 1 : 0);
        while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
        return mantissa + "e" + (negative ? "-" : "") + digits;
    }
    // A whole double such as 100 comes out as `100`; the added `.0` keeps it from looking like an
    // integer in the error text.
    if (text.find_first_of(".ni") == std::string::npos) text += ".0";  // not for nan, inf
    return text;
}

// What a type error says was found.
std::string describe(const json::value& v) {
    switch (v.kind()) {
        case json::kind::null: return "null";
        case json::kind::bool_: return v.get_bool() ? "boolean `true`" : "boolean `false`";
        // read_number picks int64 for negative and uint64 for other integers, so both kinds get
        // the same wording.
        case json::kind::int64: return "integer `" + std::to_string(v.get_int64()) + "`";
        case json::kind::uint64: return "integer `" + std::to_string(v.get_uint64()) + "`";
        case json::kind::double_: return "floating point `" + float_text(v.get_double()) + "`";
        case json::kind::string: return "string " + quoted(v.get_string());
        case json::kind::array: return "sequence";
        case json::kind::object: return "map";
    }
    return "value";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    std::string text = "invalid type: ";
    text += found;
    text += ", expected ";
    text += expected;
    return text;
}

// Reads one event from a text it only views, so the text must outlive the reader. `i_` is the next
// unread byte and only moves forward; peek() does no bounds check and needs at_end() ruled out
// first. A failure leaves `i_` and `depth_left_` as they were at that moment, so a reader serves
// for a single read_whole_event call.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    Event read_whole_event() {
        skip_space();
        if (at_end()) fail_here("EOF while parsing a value");
        // The argument is evaluated first: read_wrong_value moves past a scalar, and fail_after
        // then uses the new position, so the text `12` is reported at column 2. A malformed scalar
        // throws its own syntax error instead.
        if (peek() != '{') fail_after(invalid_type(read_wrong_value(), "struct Event"));
        Event event = read_event_object();
        skip_space();
        // One message holds one event; after its closing brace just whitespace may follow.
        if (!at_end()) fail_here("trailing characters");
        return event;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    int depth_left_ = kNestingLimit;

    bool at_end() const { return i_ >= s_.size(); }
    char peek() const { return s_[i_]; }

    void skip_space() {
        while (!at_end() && (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r')) ++i_;
    }

    [[noreturn]] void fail_at(std::size_t end, std::string_view message) const {
        std::size_t line = 1;
        std::size_t column = 0;
        for (std::size_t k = 0; k < end; ++k) {
            if (s_[k] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        std::string text(message);
        text += " at line " + std::to_string(line) + " column " + std::to_string(column);
        throw ReadFailure{std::move(text)};
    }
    // A fault after the last byte read.
    [[noreturn]] void fail_after(std::string_view message) const { fail_at(i_, message); }
    // A fault in the byte looked at (or at the end of the text).
    [[noreturn]] void fail_here(std::string_view message) const {
        // The byte looked at is not consumed yet, so one is added to count it in.
        fail_at(at_end() ? s_.size() : i_ + 1, message);
    }

    // Pairs with leave(), and is called before the bracket is consumed so that the error names
    // that bracket. The count starts at 128 and the 128th open container brings it to 0, so 127
    // levels pass, the event object included.
    void enter() {
        if (--depth_left_ == 0) fail_here("recursion limit exceeded");
    }
    void leave() { ++depth_left_; }

    // The rest of a literal whose first letter has been read.
    void expect_word(std::string_view rest) {
        // Each byte is consumed before it is compared, so a mismatch names the wrong byte: `nulx`
        // fails at column 4. Letters after a complete word are left for the caller's next check to
        // refuse.
        for (const char c : rest) {
            if (at_end()) fail_after("EOF while parsing a value");
            if (s_[i_++] != c) fail_after("expected ident");
        }
    }

    // A value where another type was wanted: reads scalars to name them, not containers.
    std::string read_wrong_value() {
        // Needs a byte to look at. Brackets are not consumed, so for containers the caller's
        // position is the byte before: `{"type":[1]}` is reported at column 8, the colon.
        switch (peek()) {
            case 'n': ++i_; expect_word("ull"); return "null";
            case 't': ++i_; expect_word("rue"); return "boolean `true`";
            case 'f': ++i_; expect_word("alse"); return "boolean `false`";
            case '"': ++i_; return "string " + quoted(read_string_rest());
            case '[': return "sequence";
            case '{': return "map";
            default:
                if (peek() == '-' || is_digit(peek())) return describe(read_number());
                fail_here("expected value");
        }
    }

    // Follows the same steps as read_object, but takes `type` out of the members and requires it
    // exactly once. The caller has already seen the opening brace.
    Event read_event_object() {
        enter();
        ++i_;  // '{'
        Event event;
        bool have_type = false;
        skip_space();
        if (!at_end() && peek() == '}') {
            ++i_;
        } else {
            for (;;) {
                std::string key = read_key();
                const bool is_type = key == "type";
                // Checked before the colon and the value are read, so the position is the closing
                // quote of the second key.
                if (is_type && have_type) fail_after("duplicate field `type`");
                read_colon();
                if (is_type) {
                    event.type = read_string_value("a string");
                    have_type = true;
                } else {
                    event.members[key] = read_value();  // a later member of the same name wins
                }
                if (!read_separator('}', "EOF while parsing an object", "expected `,` or `}`")) break;
            }
        }
        leave();
        // Absence is known only once the object is closed, so the position is its closing brace:
        // `{}` fails at column 2.
        if (!have_type) fail_after("missing field `type`");
        return event;
    }

    std::string read_key() {
        skip_space();
        if (at_end()) fail_here("EOF while parsing an object");
        if (peek() != '"') fail_here("key must be a string");
        ++i_;
        return read_string_rest();
    }

    void read_colon() {
        skip_space();
        if (at_end()) fail_here("EOF while parsing an object");
        if (peek() != ':') fail_here("expected `:`");
        ++i_;
    }

    // After a member or element: true on ",", false on the closing bracket.
    bool read_separator(char close, std::string_view eof_text, std::string_view wrong_text) {
        skip_space();
        if (at_end()) fail_here(eof_text);
        if (peek() == close) {
            ++i_;
            return false;
        }
        if (peek() != ',') fail_here(wrong_text);
        ++i_;
        // Moving on to the next item here lets `[1,]` be refused at its bracket as a trailing
        // comma; otherwise read_value or read_key would refuse it with a less exact message.
        skip_space();
        if (!at_end() && peek() == close) fail_here("trailing comma");
        return true;
    }

    // A null is a wrong type here, not an absent field: `"type": null` gives "invalid type: null,
    // expected a string".
    std::string read_string_value(std::string_view expected) {
        skip_space();
        if (at_end()) fail_here("EOF while parsing a value");
        if (peek() != '"') fail_after(invalid_type(read_wrong_value(), expected));
        ++i_;
        return read_string_rest();
    }

    // Skips whitespace before the value and leaves what follows to the caller. Recursion goes
    // through read_array and read_object, whose enter() calls bound the stack depth.
    json::value read_value() {
        skip_space();
        if (at_end()) fail_here("EOF while parsing a value");
        switch (peek()) {
            case 'n': ++i_; expect_word("ull"); return nullptr;
            case 't': ++i_; expect_word("rue"); return true;
            case 'f': ++i_; expect_word("alse"); return false;
            case '"': ++i_; return json::string(read_string_rest());
            case '[': return read_array();
            case '{': return read_object();
            default:
                if (peek() == '-' || is_digit(peek())) return read_number();
                fail_here("expected value");
        }
    }

    json::value read_array() {
        enter();
        ++i_;
        json::array array;
        skip_space();
        if (!at_end() && peek() == ']') {
            ++i_;
        } else {
            do {
                array.push_back(read_value());
            } while (read_separator(']', "EOF while parsing a list", "expected `,` or `]`"));
        }
        leave();
        return array;
    }

    json::value read_object() {
        enter();
        ++i_;
        json::object object;
        skip_space();
        if (!at_end() && peek() == '}') {
            ++i_;
        } else {
            do {
                std::string key = read_key();
                read_colon();
                // A repeated name keeps its last value, as among the event's own members.
                object[key] = read_value();
            } while (read_separator('}', "EOF while parsing an object", "expected `,` or `}`"));
        }
        leave();
        return object;
    }

    void read_digits() {
        while (!at_end() && is_digit(peek())) ++i_;
    }

    // At least one digit, after "." or the exponent's sign.
    void read_required_digits() {
        if (at_end()) fail_after("EOF while parsing a value");
        if (!is_digit(peek())) {
            // Consumed so that the error names the byte found in place of a digit: `1.x` fails at
            // column 3.
            ++i_;
            fail_after("invalid number");
        }
        read_digits();
    }

    // Walks the JSON number grammar first and converts afterwards, because from_chars alone would
    // take forms JSON forbids, such as `01`. The caller has seen a minus sign or a digit. The
    // number ends at the first byte that cannot continue it, so `12a` yields 12 and the caller
    // meets the `a`.
    json::value read_number() {
        const std::size_t start = i_;
        const bool negative = peek() == '-';
        if (negative) ++i_;
        if (at_end()) fail_after("EOF while parsing a value");
        if (peek() == '0') {
            ++i_;
            if (!at_end() && is_digit(peek())) fail_here("invalid number");
        } else if (is_digit(peek())) {
            read_digits();
        } else {
            ++i_;
            fail_after("invalid number");
        }
        bool is_float = false;
        if (!at_end() && peek() == '.') {
            ++i_;
            is_float = true;
            read_required_digits();
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++i_;
            is_float = true;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
            read_required_digits();
        }
        const std::string_view token = s_.substr(start, i_ - start);
        const char* first = token.data();
        const char* last = token.data() + token.size();
        if (!is_float) {  // integers that do not fit are read as floating point, like the reader's peers
            if (negative) {
                std::int64_t v = 0;
                if (auto r = std::from_chars(first, last, v); r.ec == std::errc{} && r.ptr == last) return v;
            } else {
                std::uint64_t v = 0;
                if (auto r = std::from_chars(first, last, v); r.ec == std::errc{} && r.ptr == last) return v;
            }
        }
        // Reached by fractions, exponents and integers beyond 64 bits: 18446744073709551616 is one
        // too large for uint64 and becomes the double 1.8446744073709552e19.
        double d = 0;
        const auto r = std::from_chars(first, last, d);
        // from_chars reports too large and too small with the same code and leaves `d` unchanged,
        // so the token has to tell them apart: 1e400 is refused, while -1e-400 becomes zero with
        // its sign kept.
        if (r.ec == std::errc::result_out_of_range) {
            if (magnitude_exponent(token) > 0) fail_after("number out of range");
            return negative ? -0.0 : 0.0;  // too small to tell from zero
        }
        if (r.ec != std::errc{} || !std::isfinite(d)) fail_after("number out of range");
        return d;
    }

    // Roughly the power of ten of a number token: above 0 means large, otherwise small.
    static long magnitude_exponent(std::string_view token) {
        // Adds the written exponent to the place of the first nonzero digit: `1e400` gives 400 + 1
        // = 401, `0.001e-400` gives -400 - 2 = -402. A rough figure is enough, since it is asked
        // for only when the value lies outside the range of a double, far from the boundary at 0.
        long exponent = 0;
        const auto e = token.find_first_of("eE");
        if (e != std::string_view::npos) {
            std::size_t k = e + 1;
            const bool negative = k < token.size() && token[k] == '-';
            if (k < token.size() && (token[k] == '+' || token[k] == '-')) ++k;
            for (; k < token.size(); ++k) {
                // The cap stops a long run of exponent digits from growing the value further.
                exponent = std::min<long>(exponent * 10 + (token[k] - '0'), 1'000'000'000L);
            }
            if (negative) exponent = -exponent;
        }
        const std::string_view mantissa = token.substr(0, e);
        const auto dot = mantissa.find('.');
        const std::string_view whole = mantissa.substr(0, dot);
        // The token keeps its sign, so the minus is skipped together with leading zeros.
        const auto first_nonzero_whole = whole.find_first_not_of("-0");
        if (first_nonzero_whole != std::string_view::npos) {
            return exponent + static_cast<long>(whole.size() - first_nonzero_whole);
        }
        if (dot == std::string_view::npos) return exponent;
        const std::string_view fraction = mantissa.substr(dot + 1);
        const auto first_nonzero = fraction.find_first_not_of('0');
        if (first_nonzero == std::string_view::npos) return exponent;
        return exponent - static_cast<long>(first_nonzero);
    }

    // Takes exactly four digits, the most significant first: `00e9` gives 0xE9.
    std::uint32_t read_hex4() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) fail_after("EOF while parsing a string");
            const int h = hex_digit_value(s_[i_++]);
            if (h < 0) fail_after("invalid escape");
            v = (v << 4) | static_cast<std::uint32_t>(h);
        }
        return v;
    }

    void read_unicode_escape(std::string& out) {
        std::uint32_t cp = read_hex4();
        if (cp >= 0xDC00 && cp <= 0xDFFF) fail_after("lone leading surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate means nothing without the low one that must follow as a second
            // escape. `i_` never passes the end, so the subtraction cannot wrap, and testing the
            // length first guards both byte reads.
            if (s_.size() - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
                if (at_end()) fail_after("EOF while parsing a string");
                fail_after("unexpected end of hex escape");
            }
            i_ += 2;
            const std::uint32_t low = read_hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail_after("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
    }

    // The rest of a string whose opening quote has been read, up to and with the closing quote.
    std::string read_string_rest() {
        std::string out;
        for (;;) {
            // Plain ASCII is copied in whole runs; the loop stops at a byte that needs a decision:
            // a quote, a backslash, a control byte or the start of a multi-byte character.
            const std::size_t run = i_;
            while (!at_end()) {
                const auto c = static_cast<unsigned char>(peek());
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++i_;
            }
            out.append(s_.substr(run, i_ - run));
            if (at_end()) fail_after("EOF while parsing a string");
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c == '\\') {
                ++i_;
                if (at_end()) fail_after("EOF while parsing a string");
                const char e = s_[i_++];
                switch (e) {
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    case '/': out += '/'; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'u': read_unicode_escape(out); break;
                    default: fail_after("invalid escape");
                }
            } else if (c < 0x20) {
                ++i_;
                fail_after("control character (\\u0000-\\u001F) found while parsing a string");
            } else {
                // decode_utf8 gives length 0 for overlong forms, encoded surrogates and truncated
                // characters as well, so strings leave the reader as well-formed UTF-8.
                const std::size_t len = decode_utf8(s_.substr(i_)).length;
                if (len == 0) {
                    ++i_;
                    fail_after("invalid unicode code point");
                }
                out.append(s_.substr(i_, len));
                i_ += len;
            }
        }
    }
};

}  // namespace

Result<Event> read_event(std::string_view text) {
    try {
        return Reader(text).read_whole_event();
    } catch (const ReadFailure& failure) {
        return Error{failure.text};
    }
}

// Members with other names are ignored, and empty strings are accepted.
Result<RoomStarted> read_room_started(const json::object& members) {
    std::optional<std::string> room;
    std::optional<std::string> organizer;
    for (const auto& member : members) {
        std::optional<std::string>* slot = member.key() == "room"        ? &room
                                           : member.key() == "organizer" ? &organizer
                                                                         : nullptr;
        if (slot == nullptr) continue;
        // Ends the loop at once, so a wrong type is reported ahead of a missing field: with
        // `organizer` 5 and no `room`, the error is "invalid type: integer `5`, expected a
        // string".
        if (!member.value().is_string()) return Error{invalid_type(describe(member.value()), "a string")};
        *slot = std::string(member.value().get_string());
    }
    // When both are absent, `room` is the one reported.
    if (!room) return Error{"missing field `room`"};
    if (!organizer) return Error{"missing field `organizer`"};
    return RoomStarted{std::move(*room), std::move(*organizer)};
}

}  // namespace zc
