// json_value.h -- a small JSON reader for the tests: enough to take apart
// what d88info writes (objects, arrays, strings with \" \\ \uXXXX escapes,
// integers, true, false, null), so that two outputs can be compared by
// their values rather than their bytes.

#ifndef D88_TESTS_JSON_VALUE_H
#define D88_TESTS_JSON_VALUE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace json {

// Parses JSON text into a tree of Value objects by recursive descent. parse hands the text to a
// Reader, whose document reads one value and checks that nothing but white space follows. The
// Reader's methods share a position and an error flag: each consumes what it recognizes, and a
// failure clears the flag, which document copies into the outermost value's valid. A caller should
// therefore check valid on the result of parse before relying on what is inside it.
struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool flag = false;
    int64_t number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;
    bool valid = true;  // false when the text was no JSON (the whole value)

    // A missing key gives a shared null Value instead of inserting one, so lookups can be chained
    // through absent members; use has to tell a missing member from a null one.
    const Value& operator[](const std::string& key) const
    {
        static const Value none;
        const auto at = members.find(key);
        return at == members.end() ? none : at->second;
    }
    bool has(const std::string& key) const { return members.count(key) != 0; }
};

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    Value document()
    {
        Value value = read();
        space();
        // Text left after the value makes the whole document invalid.
        if (at_ != text_.size())
            ok_ = false;
        value.valid = ok_;
        return value;
    }

private:
    void space()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    // Skips white space first, then consumes c only if it is next, so a false result lets the
    // caller try something else.
    bool take(char c)
    {
        space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Compares at the current position without skipping space; read has done that already.
    bool word(const char* w)
    {
        const std::string s(w);
        if (text_.compare(at_, s.size(), s) != 0)
            return false;
        at_ += s.size();
        return true;
    }
    std::string string()
    {
        std::string out;
        if (!take('"')) {
            ok_ = false;
            return out;
        }
        // An escaped quote is consumed inside the loop, so only a bare one ends the string.
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                break;
            c = text_[at_++];
            if (c == 'u' && at_ + 4 <= text_.size()) {
                const auto code = static_cast<unsigned>(std::stoul(text_.substr(at_, 4), nullptr, 16));
                at_ += 4;
                // Encodes the code as one, two or three bytes of UTF-8: 0x3042 becomes E3 81 82.
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
            } else {
                // Characters other than n, t and r stand for themselves, which covers the escaped
                // quote and backslash.
                out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
            }
        }
        if (!take('"'))
            ok_ = false;
        return out;
    }
    Value read()
    {
        Value v;
        space();
        if (at_ >= text_.size()) {
            ok_ = false;
            return v;
        }
        const char c = text_[at_];
        if (c == '{') {
            v.kind = Value::Kind::Object;
            ++at_;
            if (take('}'))
                return v;
            do {
                const std::string key = string();
                if (!take(':'))
                    ok_ = false;
                // A key given twice keeps its last value.
                v.members[key] = read();
            } while (ok_ && take(','));
            // The loop also stops once an error is recorded, so damaged input doesn't keep it
            // going.
            if (!take('}'))
                ok_ = false;
        } else if (c == '[') {
            v.kind = Value::Kind::Array;
            ++at_;
            if (take(']'))
                return v;
            do
                v.items.push_back(read());
            while (ok_ && take(','));
            if (!take(']'))
                ok_ = false;
        } else if (c == '"') {
            v.kind = Value::Kind::String;
            v.text = string();
        } else if (word("true") || word("false")) {
            v.kind = Value::Kind::Bool;
            // The word is already consumed, so this looks back at its end: "true" ends in "ue",
            // "false" in "se".
            v.flag = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
        } else if (word("null")) {
        } else {
            v.kind = Value::Kind::Number;
            const size_t start = at_;
            // Takes only minus signs and digits. For "1.5" it stops at the point, which then fails
            // the caller's check for a comma, a bracket or the end.
            while (at_ < text_.size() && (text_[at_] == '-' || (text_[at_] >= '0' && text_[at_] <= '9')))
                ++at_;
            if (at_ == start)
                ok_ = false;
            else
                v.number = std::stoll(text_.substr(start, at_ - start));
        }
        return v;
    }

    // A reference, so the text must outlive the Reader.
    const std::string& text_;
    size_t at_ = 0;
    // Once false it stays false; no method sets it back.
    bool ok_ = true;
};

inline Value parse(const std::string& text)
{
    return Reader(text).document();
}

}  // namespace json

#endif
