#pragma once

// The tokens of .x text and binary files, one stream for the parser: binary integer and
// float lists come out as one number at a time, text keywords as their binary tokens.
#include "XFile.h"

#include "ByteReader.h"

#include <string>

namespace xfile {

enum class Token : uint16_t {
    End = 0,
    Name = 1,
    String = 2,
    Integer = 3,
    GuidValue = 5,
    IntegerList = 6,
    FloatList = 7,
    OBrace = 10,
    CBrace = 11,
    OParen = 12,
    CParen = 13,
    OBracket = 14,
    CBracket = 15,
    OAngle = 16,
    CAngle = 17,
    Dot = 18,
    Comma = 19,
    Semicolon = 20,
    Template = 31,
    Word = 40,
    DWord = 41,
    Float = 42,
    Double = 43,
    Char = 44,
    UChar = 45,
    SWord = 46,
    SDWord = 47,
    Void = 48,
    LPStr = 49,
    Unicode = 50,
    CString = 51,
    Array = 52,
    Number = 200, // a float value (text, or an item of a binary float list)
    Error = 0xFFFF,
};

struct Lexeme {
    Token Type = Token::End;
    std::string Text;   // Name, String
    double Value = 0;   // Integer, Number
    Guid Id;            // GuidValue
};

class Lexer {
public:
    Lexer(std::span<const uint8_t> body, Format format, int floatBits)
        : reader_(body), text_(body), format_(format), floatBits_(floatBits) {}

    Lexeme Next();
    // The next lexeme that is not a comma or semicolon between values.
    Lexeme NextValue();
    // NextValue() for the common case of a number: false (with nothing consumed past the
    // separators) when the next value is not one.
    bool NextNumber(double& value);
    // The next lexeme without consuming it; valid until the next call.
    const Lexeme& Peek();
    // Up to count items of the binary list being read, each converted as NextNumber gives it
    // and then to a FLOAT member's 4 bytes, written one after the other at out. Returns how
    // many: 0 when the next value is not a list item (text, a peeked token, no list).
    size_t NextFloats(uint8_t* out, size_t count);
    // Bytes not yet read: no count in the file can ask for more values than this.
    size_t Remaining() const;
    // Between two tokens (nothing peeked, no list item pending): the body from the read
    // position on, and a move past count bytes of it known to hold whole tokens.
    bool BetweenTokens() const { return !peeked_ && listLeft_ == 0; }
    std::span<const uint8_t> Rest() const;
    void Skip(size_t count);
    Format GetFormat() const { return format_; }
    int FloatBits() const { return floatBits_; }
    const std::string& Error() const { return error_; }

private:
    Lexeme readText();
    // Past spaces and comments (and separators when asked) in a text body.
    void skipText(bool separators);
    // A text number at the read position; false when malformed.
    bool readTextNumber(double& value, bool& isFloat);
    bool readListItem(double& value);
    Lexeme readBinary();
    Lexeme fail(const char* why);

    d3dx::ByteReader reader_;
    std::span<const uint8_t> text_;
    size_t textPos_ = 0;
    Format format_;
    int floatBits_;
    uint32_t listLeft_ = 0;
    Token listType_ = Token::End;
    bool peeked_ = false;
    Lexeme peek_;
    std::string error_;
};

} // namespace xfile
