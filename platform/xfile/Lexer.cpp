#include "Lexer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

namespace xfile {
namespace {

bool space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

bool nameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool nameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

Token keyword(std::string_view word) {
    static constexpr struct {
        std::string_view Word;
        Token Type;
    } kKeywords[] = {
        {"template", Token::Template}, {"array", Token::Array},   {"WORD", Token::Word},
        {"DWORD", Token::DWord},       {"FLOAT", Token::Float},   {"DOUBLE", Token::Double},
        {"CHAR", Token::Char},         {"UCHAR", Token::UChar},   {"BYTE", Token::UChar},
        {"SWORD", Token::SWord},       {"SDWORD", Token::SDWord}, {"STRING", Token::LPStr},
        {"LPSTR", Token::LPStr},       {"UNICODE", Token::Unicode}, {"CSTRING", Token::CString},
    };
    // Most names are members' and objects' own: their length alone rules out every keyword.
    if (word.size() < 4 || word.size() > 8)
        return Token::Name;
    for (const auto& k : kKeywords)
        if (word == k.Word)
            return k.Type;
    return Token::Name;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "3cf169ce-ff7c-44ab-93c0-f78f62d172e2"
bool parseGuid(const std::string& text, Guid& id) {
    std::string hex;
    for (char c : text)
        if (c != '-' && !std::isspace(static_cast<unsigned char>(c)))
            hex += c;
    if (hex.size() != 32)
        return false;
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = uint8_t(hi * 16 + lo);
    }
    id.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    id.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    id.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(id.Data4, bytes + 8, 8);
    return true;
}

bool startsNumber(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

bool numberChar(char c) {
    return digit(c) || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
}

// Decimals of up to 15 significant digits and small exponents, as modelling tools write
// them, are exact in a double and so rounded once by one multiply or divide, the same
// value from_chars gives. Returns where the number ends, or null for anything else, which
// goes to from_chars.
const char* quickDecimal(const char* s, const char* end, double& value, bool& isFloat) {
    static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool negative = s < end && *s == '-';
    s += negative;
    uint64_t mantissa = 0;
    int digits = 0, scale = 0;
    for (; s < end && digit(*s); ++s, ++digits)
        mantissa = mantissa * 10 + uint64_t(*s - '0');
    if (s < end && *s == '.') {
        isFloat = true;
        for (++s; s < end && digit(*s); ++s, ++digits, --scale)
            mantissa = mantissa * 10 + uint64_t(*s - '0');
    }
    if (digits == 0 || digits > 15)
        return nullptr;
    if (s < end && (*s == 'e' || *s == 'E')) {
        isFloat = true;
        ++s;
        bool minus = s < end && *s == '-';
        s += s < end && (*s == '-' || *s == '+');
        int exponent = 0, expDigits = 0;
        for (; s < end && digit(*s) && expDigits < 4; ++s, ++expDigits)
            exponent = exponent * 10 + (*s - '0');
        if (expDigits == 0)
            return nullptr;
        scale += minus ? -exponent : exponent;
    }
    if ((s < end && numberChar(*s)) || scale < -22 || scale > 22)
        return nullptr;
    double m = double(mantissa);
    m = scale < 0 ? m / kPowers[-scale] : m * kPowers[scale];
    value = negative ? -m : m;
    return s;
}

} // namespace

bool Lexer::readTextNumber(double& value, bool& isFloat) {
    const char* s = reinterpret_cast<const char*>(text_.data());
    size_t n = text_.size();
    size_t& p = textPos_;
    size_t end;
    if (const char* quick = quickDecimal(s + p, s + n, value, isFloat)) {
        end = size_t(quick - s);
    } else {
        end = p;
        isFloat = false;
        for (; end < n && numberChar(s[end]); ++end)
            isFloat |= s[end] == '.' || s[end] == 'e' || s[end] == 'E';
        const char* first = s + p + (s[p] == '+' ? 1 : 0);
        auto [ptr, ec] = std::from_chars(first, s + end, value);
        if (ec != std::errc() || ptr != s + end)
            return false;
    }
    // Windows writes infinities and NaNs as "1.#INF00", "-1.#IND00": read them as 0.
    if (end < n && s[end] == '#') {
        while (end < n && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '#'))
            ++end;
        value = 0;
        isFloat = true;
    }
    p = end;
    return true;
}

Lexeme Lexer::fail(const char* why) {
    if (error_.empty())
        error_ = why;
    Lexeme l;
    l.Type = Token::Error;
    return l;
}

const Lexeme& Lexer::Peek() {
    if (!peeked_) {
        peek_ = format_ == Format::Text ? readText() : readBinary();
        peeked_ = true;
    }
    return peek_;
}

Lexeme Lexer::Next() {
    if (!peeked_)
        return format_ == Format::Text ? readText() : readBinary();
    peeked_ = false;
    return std::move(peek_);
}

size_t Lexer::Remaining() const {
    return format_ == Format::Text ? text_.size() - textPos_ : reader_.remaining() / 4 + listLeft_;
}

std::span<const uint8_t> Lexer::Rest() const {
    return format_ == Format::Text ? text_.subspan(textPos_) : text_.subspan(reader_.position());
}

void Lexer::Skip(size_t count) {
    if (format_ == Format::Text)
        textPos_ += count;
    else
        reader_.skip(count);
}

Lexeme Lexer::NextValue() {
    // Text values are mostly numbers between separators: those are passed over here without
    // making a lexeme of each.
    if (format_ == Format::Text && !peeked_)
        skipText(true);
    for (;;) {
        Lexeme l = Next();
        if (l.Type != Token::Comma && l.Type != Token::Semicolon)
            return l;
    }
}

bool Lexer::NextNumber(double& value) {
    if (!peeked_ && format_ == Format::Text) {
        skipText(true);
        const char* s = reinterpret_cast<const char*>(text_.data());
        size_t p = textPos_, n = text_.size();
        bool dot = p < n && s[p] == '.' && !(p + 1 < n && digit(s[p + 1]));
        bool isFloat = false;
        if (p < n && startsNumber(s[p]) && !dot) {
            if (readTextNumber(value, isFloat))
                return true;
            fail("malformed number");
            return false;
        }
    }
    if (!peeked_ && format_ == Format::Binary && listLeft_ > 0) {
        if (readListItem(value))
            return true;
        fail("list runs past the end of the file");
        return false;
    }
    Lexeme l = NextValue();
    value = l.Value;
    return l.Type == Token::Integer || l.Type == Token::Number;
}

void Lexer::skipText(bool separators) {
    const char* s = reinterpret_cast<const char*>(text_.data());
    size_t n = text_.size();
    size_t& p = textPos_;
    for (;;) {
        while (p < n && (space(s[p]) || (separators && (s[p] == ',' || s[p] == ';'))))
            ++p;
        if (p < n && (s[p] == '#' || (s[p] == '/' && p + 1 < n && s[p + 1] == '/'))) {
            while (p < n && s[p] != '\n')
                ++p;
            continue;
        }
        break;
    }
}

Lexeme Lexer::readText() {
    const char* s = reinterpret_cast<const char*>(text_.data());
    size_t n = text_.size();
    size_t& p = textPos_;
    skipText(false);
    Lexeme l;
    if (p >= n)
        return l;
    char c = s[p];
    auto single = [&](Token t) {
        ++p;
        l.Type = t;
        return l;
    };
    switch (c) {
    case '{': return single(Token::OBrace);
    case '}': return single(Token::CBrace);
    case '[': return single(Token::OBracket);
    case ']': return single(Token::CBracket);
    case '(': return single(Token::OParen);
    case ')': return single(Token::CParen);
    case ',': return single(Token::Comma);
    case ';': return single(Token::Semicolon);
    default: break;
    }
    if (c == '.' && !(p + 1 < n && digit(s[p + 1])))
        return single(Token::Dot);
    if (c == '<') {
        size_t end = p + 1;
        while (end < n && s[end] != '>' && end - p < 64)
            ++end;
        if (end >= n || s[end] != '>' || !parseGuid(std::string(s + p + 1, end - p - 1), l.Id))
            return fail("malformed GUID");
        p = end + 1;
        l.Type = Token::GuidValue;
        return l;
    }
    if (c == '"') {
        size_t end = p + 1;
        while (end < n && s[end] != '"')
            ++end;
        if (end >= n)
            return fail("unterminated string");
        l.Type = Token::String;
        l.Text.assign(s + p + 1, end - p - 1);
        p = end + 1;
        return l;
    }
    if (nameStart(c)) {
        size_t end = p;
        while (end < n && nameChar(s[end]))
            ++end;
        l.Text.assign(s + p, end - p);
        l.Type = keyword(l.Text);
        p = end;
        return l;
    }
    if (startsNumber(c)) {
        bool isFloat = false;
        if (!readTextNumber(l.Value, isFloat))
            return fail("malformed number");
        l.Type = isFloat ? Token::Number : Token::Integer;
        return l;
    }
    return fail("unexpected character");
}

bool Lexer::readListItem(double& value) {
    --listLeft_;
    if (listType_ == Token::IntegerList) {
        value = reader_.u32();
    } else if (floatBits_ == 64) {
        uint32_t lo = reader_.u32(), hi = reader_.u32();
        uint64_t bits = uint64_t(hi) << 32 | lo;
        double d;
        std::memcpy(&d, &bits, 8);
        value = d;
    } else {
        uint32_t bits = reader_.u32();
        float f;
        std::memcpy(&f, &bits, 4);
        value = f;
    }
    return reader_.ok();
}

size_t Lexer::NextFloats(uint8_t* out, size_t count) {
    if (peeked_ || format_ != Format::Binary || listLeft_ == 0)
        return 0;
    const size_t n = std::min<size_t>(count, listLeft_);
    const size_t itemSize = listType_ == Token::FloatList && floatBits_ == 64 ? 8 : 4;
    if (n * itemSize > reader_.remaining())
        return 0; // the item by item reading says why
    for (size_t i = 0; i < n; ++i, out += 4) {
        double value;
        readListItem(value);
        const float f = float(value);
        std::memcpy(out, &f, 4);
    }
    return n;
}

Lexeme Lexer::readBinary() {
    Lexeme l;
    if (listLeft_ > 0) {
        l.Type = listType_ == Token::IntegerList ? Token::Integer : Token::Number;
        return readListItem(l.Value) ? l : fail("list runs past the end of the file");
    }
    if (reader_.remaining() == 0)
        return l;
    uint16_t token = reader_.u16();
    if (!reader_.ok())
        return fail("truncated token");
    l.Type = Token(token);
    switch (l.Type) {
    case Token::Name:
    case Token::String: {
        uint32_t count = reader_.u32();
        auto chars = reader_.bytes(count);
        if (!reader_.ok())
            return fail("name runs past the end of the file");
        l.Text.assign(reinterpret_cast<const char*>(chars.data()), chars.size());
        if (l.Type == Token::String) {
            // A string ends with its separator token, written by some tools as a 32-bit word.
            d3dx::ByteReader probe = reader_;
            uint16_t end = probe.u16();
            if (probe.ok() && (end == uint16_t(Token::Semicolon) || end == uint16_t(Token::Comma))) {
                reader_.skip(2);
                probe = reader_;
                if (probe.remaining() >= 2 && probe.u16() == 0)
                    reader_.skip(2);
            }
        }
        return l;
    }
    case Token::Integer:
        l.Value = reader_.u32();
        return reader_.ok() ? l : fail("truncated integer");
    case Token::GuidValue: {
        l.Id.Data1 = reader_.u32();
        l.Id.Data2 = reader_.u16();
        l.Id.Data3 = reader_.u16();
        auto tail = reader_.bytes(8);
        if (!reader_.ok())
            return fail("truncated GUID");
        std::memcpy(l.Id.Data4, tail.data(), 8);
        return l;
    }
    case Token::IntegerList:
    case Token::FloatList: {
        uint32_t count = reader_.u32();
        uint64_t itemSize = l.Type == Token::FloatList && floatBits_ == 64 ? 8 : 4;
        if (!reader_.ok() || uint64_t(count) * itemSize > reader_.remaining())
            return fail("list longer than the file");
        listType_ = l.Type;
        listLeft_ = count;
        return readBinary();
    }
    case Token::OBrace: case Token::CBrace: case Token::OParen: case Token::CParen:
    case Token::OBracket: case Token::CBracket: case Token::OAngle: case Token::CAngle:
    case Token::Dot: case Token::Comma: case Token::Semicolon: case Token::Template:
    case Token::Word: case Token::DWord: case Token::Float: case Token::Double:
    case Token::Char: case Token::UChar: case Token::SWord: case Token::SDWord:
    case Token::Void: case Token::LPStr: case Token::Unicode: case Token::CString:
    case Token::Array:
        return l;
    default:
        return fail("unknown binary token");
    }
}

} // namespace xfile
