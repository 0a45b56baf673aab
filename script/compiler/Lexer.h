// The script lexer: turns characters from a reader into tokens, handling line markers
// (`#line 12 "file"`) and `embed "file"` literals on the way.
#pragma once

#include <cstdint>
#include <string>

#include "script/compiler/CompileErrors.h"
#include "script/compiler/Tokens.h"

namespace sqcompiler {

using CharReader = int (*)(void* userPointer); // next character, 0 at the end of the input

// What the lexer needs from its owner.
class LexerClient {
public:
    virtual ~LexerClient() = default;
    // A line marker names the source that the following lines come from.
    virtual void SetSourceName(const char* name) = 0;
};

class Lexer {
public:
    Lexer(CharReader read, void* userPointer, LexerClient* client);

    // Reads the next token, updates the token state below and returns its code.
    int lex();

    // Token state, as the parser reads it.
    int currentToken = 0;
    int previousToken = 0; // '\n' when a line break came before the current token
    int currentLine = 1;
    int currentColumn = 0;
    int lastTokenLine = 1; // the line at which the current token started being read
    std::string text;      // identifier, string literal or embed bytes
    int32_t integer = 0;   // integer literal, character literal, or embed byte count
    float real = 0.0f;

private:
    void next();
    int returnToken(int token);
    void blockComment();
    int readString(int delimiter, bool verbatim);
    int readNumber();
    int readIdentifier();
    int readEmbed();
    void lineMarker();

    CharReader read_;
    void* userPointer_;
    LexerClient* client_;
    int current_ = 0; // the look-ahead character, 0 at the end
};

} // namespace sqcompiler
