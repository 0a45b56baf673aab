// Token streams: codes, values and the lexer's own errors.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/Lexer.h"
#include "script/compiler/NumberText.h"

namespace sqcompiler {
namespace {

// Reader state handed to the lexer through its void* argument.
struct Cursor {
    std::string text;
    size_t position = 0;
};

int readCursor(void* up) {
    auto* c = static_cast<Cursor*>(up);
    // Bytes come out as unsigned char, 0 to 255, so bytes above 127 stay positive. Past the end
    // the reader returns 0, as the other readers in this file do to stop.
    return c->position < c->text.size() ? static_cast<unsigned char>(c->text[c->position++]) : 0;
}

// Collects every source name the lexer reports from a line marker, each followed by ';', so tests
// see both order and count.
struct NameRecorder : LexerClient {
    void SetSourceName(const char* name) override { names += std::string(name) + ";"; }
    std::string names;
};

// "code" per token, with its value for literals and identifiers: 258:x 260:5 261:1.5 259:"s".
std::string tokenStream(const std::string& source, std::string* sourceNames = nullptr) {
    // Lexes up to TK_EOF, appending each code and, for identifiers, strings and numbers, its
    // value. A CompileFailure ends the stream with "error:" and its message after the tokens read
    // so far, e.g. "258:a error:invalid token '..'".
    Cursor cursor{source, 0};
    NameRecorder recorder;
    std::string out;
    try {
        Lexer lexer(readCursor, &cursor, &recorder);
        for (int t = lexer.lex(); t != TK_EOF; t = lexer.lex()) {
            if (!out.empty())
                out += ' ';
            out += std::to_string(t);
            char number[64];
            switch (t) {
            case TK_IDENTIFIER:
                out += ':';
                out += lexer.text;
                break;
            case TK_STRING_LITERAL:
                out += ":\"";
                out += lexer.text;
                out += '"';
                break;
            case TK_INTEGER:
                out += ':';
                out += std::to_string(lexer.integer);
                break;
            case TK_FLOAT:
                // %.9g shows the stored value rather than the written text, which is why 1.2 is
                // expected as 1.20000005.
                scsprintf(number, sizeof number, ":%.9g", static_cast<double>(lexer.real));
                out += number;
                break;
            default: break;
            }
        }
    } catch (const CompileFailure& failure) {
        out += (out.empty() ? "" : " ") + std::string("error:") + failure.message;
    }
    // Names are handed back even after a failure.
    if (sourceNames != nullptr)
        *sourceNames = recorder.names;
    return out;
}

struct TokenCase {
    const char* source;
    const char* tokens;
};

TEST(Lexer, TokenStreams) {
    // Integer literals wrap at 32 bits: 2147483648 becomes -2147483648 and 0xFFFFFFFF becomes -1.
    // A bare 0x reads as 0 and 09 as 9, while 018 is an octal error. ".5" lexes as '.' and then
    // the integer 5.
    const TokenCase cases[] = {
        // keywords: `var` takes the local-declaration code, "local" is an identifier
        {"var local", "283 258:local"},
        {"while do if else break continue return null function",
         "274 277 272 273 275 291 286 278 285"},
        {"for foreach in typeof delegate delete try catch throw clone",
         "276 279 280 287 262 263 293 294 295 284"},
        {"yield resume switch case default this parent class extends",
         "292 298 268 300 301 302 305 307 308"},
        {"constructor instanceof vargc vargv true false static enum const",
         "310 311 313 314 315 316 322 323 324"},
        {"base rawcall __LINE__ _x9", "258:base 258:rawcall 258:__LINE__ 258:_x9"},
        // operators, maximal munch
        {"== != <= >= && || <- << >> >>> :: ++ -- += -= *= /= %= </ /> ...",
         "264 265 266 267 270 271 281 296 297 306 299 303 304 289 290 317 318 319 320 321 312"},
        {"a<-1", "258:a 281 260:1"},
        {"{ } ( ) [ ] ; , ? ^ ~ . : = < > ! & | * % - + /",
         "123 125 40 41 91 93 59 44 63 94 126 46 58 61 60 62 33 38 124 42 37 45 43 47"},
        {"$ `", "36 96"},
        // integers wrap at 32 bits; hex, octal, characters
        {"0 7 2147483648 4294967297", "260:0 260:7 260:-2147483648 260:1"},
        {"0x1F 0XfF 0xFFFFFFFF 0x 017 09", "260:31 260:255 260:-1 260:0 260:15 260:9"},
        {"'a' '\\n' '\\xE9' '\\''", "260:97 260:10 260:-23 260:39"},
        // floats need a '.'; the whole run of digits, dots and exponents is one token
        {"1.5 1.e5 1.5e-3 2.5E+2 1.2.3 .5",
         "261:1.5 261:100000 261:0.00150000001 261:250 261:1.20000005 46 260:5"},
        // strings
        {"\"a\\tb\\x41\\x4142\" @\"x\"\"y\\n\"", "259:\"a\tbAB\" 259:\"x\"y\\n\""},
        // comments and blanks
        {"a // c\n/* x\ny */ b\t\r\nc", "258:a 258:b 258:c"},
        // errors
        {"\"abc", "error:unfinished string"},
        {"\"a\nb\"", "error:newline in a constant"},
        {"\"\\q\"", "error:unrecognised escaper char"},
        {"\"\\xg\"", "error:hexadecimal number expected"},
        {"''", "error:empty constant"},
        {"'ab'", "error:constant too long"},
        {"018", "error:invalid octal number"},
        {"0x123456789", "error:too many digits for an Hex number"},
        {"1e5", "error:invalid numeric format"},
        {"1.5e+", "error:exponent expected"},
        {"a..b", "258:a error:invalid token '..'"},
        {"/* open", "error:missing \"*/\" in comment"},
        {"@x", "error:string expected"},
        {"\"", "error:error parsing the string"},
        {"a \x01", "258:a error:unexpected character(control)"},
        {"embed 5", "error:expected file name after embed"},
        {"embed \"\"", "error:embed: file not found"},
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(tokenStream(c.source), c.tokens) << "source: " << c.source;
    // A string keeps an escaped zero byte.
    EXPECT_EQ(tokenStream("\"\\0z\""), std::string("259:\"\0z\"", 8));
}

TEST(Lexer, BytesAboveAsciiAreCharactersAndWideCharactersAreRefused) {
    // A byte above 127 is kept as-is in a string; as a character constant it gives the signed
    // value -23.
    EXPECT_EQ(tokenStream("\"\xE9\""), "259:\"\xE9\"");
    EXPECT_EQ(tokenStream("'\xE9'"), "260:-23");

    // A reader over signed chars hands such bytes as negative numbers; they are the same bytes.
    struct Signed {
        const char* text;
    } signedText{"'\xE9' \"\xFF\""};
    auto readSigned = [](void* up) -> int {
        auto* s = static_cast<Signed*>(up);
        return *s->text != '\0' ? static_cast<signed char>(*s->text++) : 0;
    };
    // A null client is passed, since these inputs hold no line markers.
    Lexer lexer(readSigned, &signedText, nullptr);
    EXPECT_EQ(lexer.lex(), TK_INTEGER);
    EXPECT_EQ(lexer.integer, -23);
    EXPECT_EQ(lexer.lex(), TK_STRING_LITERAL);
    EXPECT_EQ(lexer.text, "\xFF");

    struct Wide {
        int step = 0;
    } wide;
    auto readWide = [](void* up) -> int {
        auto* w = static_cast<Wide*>(up);
        // Hands over one value above 255, then 0.
        return w->step++ == 0 ? 0x263A : 0;
    };
    try {
        // The failure must come from the constructor itself, so the lexer reads its first
        // character while being built.
        Lexer lexer(readWide, &wide, nullptr);
        FAIL() << "a character above 255 must be refused";
    } catch (const CompileFailure& failure) {
        EXPECT_EQ(failure.message, "Invalid character");
    }
}

TEST(Lexer, NewlineIsRememberedAsPreviousToken) {
    // After crossing a newline, previousToken holds '\n' instead of the token before it, and the
    // line count is already 2. The next token on the same line gives back the real previous token.
    Cursor cursor{"a\nb c", 0};
    Lexer lexer(readCursor, &cursor, nullptr);
    lexer.lex();
    EXPECT_EQ(lexer.lex(), TK_IDENTIFIER);
    EXPECT_EQ(lexer.previousToken, '\n');
    EXPECT_EQ(lexer.currentLine, 2);
    lexer.lex();
    EXPECT_EQ(lexer.previousToken, TK_IDENTIFIER);
}

TEST(Lexer, LineMarkers) {
    struct MarkerCase {
        const char* source;
        const char* names;
        int lineOfX;
    };
    const MarkerCase cases[] = {
        {"#line 120 \"widgets.js\"\nx", "widgets.js;", 120},
        {"# 120 \"widgets.js\"\nx", "widgets.js;", 120},
        {"# 1 \"widgets.js\" 1 3\nx", "widgets.js;", 1},
        {"#line5\"w.js\"\nx", "w.js;", 5},
        {"#lin 7 \"w.js\"\nx", "w.js;", 7},
        {"#l 0x10 \"w.js\"\nx", "w.js;", 16},
        {"a\n#line 3 \"a\\tb\"\n\nx", "a\tb;", 4},
        {"#line 9 \"p.js\"\n#line 40 \"q.js\"\nx", "p.js;q.js;", 40},
        {"x \"#line 9 \\\"p\\\"\" // #line 5 \"q\"", "", 1},
    };
    for (const MarkerCase& c : cases) {
        Cursor cursor{c.source, 0};
        NameRecorder recorder;
        Lexer lexer(readCursor, &cursor, &recorder);
        // Stays -1 if no identifier x is lexed.
        int line = -1;
        for (int t = lexer.lex(); t != TK_EOF; t = lexer.lex())
            if (t == TK_IDENTIFIER && lexer.text == "x")
                line = lexer.currentLine;
        EXPECT_EQ(recorder.names, c.names) << c.source;
        EXPECT_EQ(line, c.lineOfX) << c.source;
    }
}

TEST(Lexer, LineMarkerAtTheEndOfTheInput) {
    struct EndCase {
        const char* source;
        const char* names;
        int finalLine;
    };
    // A complete marker as the last line reports its name, and the final line is 6, one below the
    // 7 it would give the next line. Without a name or closing quote, no name is reported but the
    // number still sets the line; a bare "#line" leaves it at 2.
    const EndCase cases[] = {
        {"a\n#line 7 \"last.js\"", "last.js;", 6},
        {"a\n#line", "", 2},
        {"a\n#line 7", "", 6},
        {"a\n#line 7 ", "", 6},
        {"a\n#line 7 \"", "", 6},
    };
    for (const EndCase& c : cases) {
        Cursor cursor{c.source, 0};
        NameRecorder recorder;
        Lexer lexer(readCursor, &cursor, &recorder);
        // Drains the input; only the lexer's state at the end is checked.
        while (lexer.lex() != TK_EOF) {
        }
        EXPECT_EQ(recorder.names, c.names) << c.source;
        EXPECT_EQ(lexer.currentLine, c.finalLine) << c.source;
    }
    // Errors inside a marker's name or number come from the same checks as ordinary strings and
    // numbers.
    std::string names;
    EXPECT_EQ(tokenStream("#line 3 \"a\nb\"", &names), "error:newline in a constant");
    EXPECT_EQ(tokenStream("#line 3 \"ab", &names), "error:unfinished string");
    EXPECT_EQ(tokenStream("#line 018 \"ab\"", &names), "error:invalid octal number");
}

} // namespace
} // namespace sqcompiler
