// Lexer of the script language. Character classes are plain ASCII tests so that the process
// locale never changes what is a letter, a digit or a control character.
#include "script/compiler/Lexer.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "script/compiler/NumberText.h"

namespace sqcompiler {

namespace {

// Pairs a reserved word's spelling with its token code; lex() returns the code through the keyword
// table, and tokenSpelling() maps the code back to the spelling.
struct Keyword {
    const char* word;
    int token;
};

// The reserved words; "local" is deliberately absent: `var` takes its token.
constexpr Keyword keywords[] = {
    {"while", TK_WHILE},
    {"do", TK_DO},
    {"if", TK_IF},
    {"else", TK_ELSE},
    {"break", TK_BREAK},
    {"continue", TK_CONTINUE},
    {"return", TK_RETURN},
    {"null", TK_NULL},
    {"function", TK_FUNCTION},
    {"var", TK_VAR},
    {"for", TK_FOR},
    {"foreach", TK_FOREACH},
    {"in", TK_IN},
    {"typeof", TK_TYPEOF},
    {"delegate", TK_DELEGATE},
    {"delete", TK_DELETE},
    {"try", TK_TRY},
    {"catch", TK_CATCH},
    {"throw", TK_THROW},
    {"clone", TK_CLONE},
    {"yield", TK_YIELD},
    {"resume", TK_RESUME},
    {"switch", TK_SWITCH},
    {"case", TK_CASE},
    {"default", TK_DEFAULT},
    {"this", TK_THIS},
    {"parent", TK_PARENT},
    {"class", TK_CLASS},
    {"extends", TK_EXTENDS},
    {"constructor", TK_CONSTRUCTOR},
    {"instanceof", TK_INSTANCEOF},
    {"vargc", TK_VARGC},
    {"vargv", TK_VARGV},
    {"true", TK_TRUE},
    {"false", TK_FALSE},
    {"static", TK_STATIC},
    {"embed", TK_EMBED},
    {"enum", TK_ENUM},
    {"const", TK_CONST},
};

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
bool isOctalDigit(int c) {
    return c >= '0' && c <= '7';
}
bool isHexDigit(int c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Only ASCII letters count. Bytes 0x80 to 0xFF are neither letters nor control characters, so they
// reach lex()'s fallback and come back as single-character tokens.
bool isAlpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Tab, newline and carriage return also match here, but lex() handles them in its switch before
// this test, and 0 ends its loop. So only the remaining bytes below 0x20 and 0x7F reach
// ControlCharacter.
bool isControl(int c) {
    return (c >= 0 && c < 0x20) || c == 0x7F;
}
// The caller must pass a hex digit. For example, 'F' gives 'F' - 'A' + 10 = 15 and 'c' gives 'c' -
// 'a' + 10 = 12.
int hexValue(int c) {
    if (isDigit(c))
        return c - '0';
    return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}

// The keywords by a hash of length, first and last letter, probed linearly: every identifier
// of a script passes here, so it must cost a probe or two rather than a walk over the list.
class KeywordTable {
public:
    // The constructor runs during constant evaluation for keywordTable, so a throw here stops the
    // build instead of happening at run time. The 39 keywords fill under a third of the 128 slots,
    // so the probe loop always finds an empty slot.
    constexpr KeywordTable() {
        for (const Keyword& k : keywords) {
            size_t length = std::char_traits<char>::length(k.word);
            if (length < kShortest || length > kLongest)
                throw "a keyword outside the lengths that token() looks up";
            // Keywords that share a home slot go to the next free slot, wrapping at kSlots.
            // token() follows the same chain.
            size_t slot = hash(k.word, length);
            while (slots_[slot].word != nullptr)
                slot = (slot + 1) % kSlots;
            slots_[slot] = Slot{k.word, length, k.token};
        }
    }

    // Probing starts at the word's home slot and continues until it finds an entry with the same
    // length and bytes, or an empty slot. An empty slot means an ordinary identifier.
    int token(const std::string& word) const {
        const size_t length = word.size();
        // The length test comes first, so hash() never reads word[length - 1] of an empty word.
        // Words longer than any keyword skip probing.
        if (length < kShortest || length > kLongest)
            return TK_IDENTIFIER;
        for (size_t slot = hash(word.data(), length); slots_[slot].word != nullptr;
             slot = (slot + 1) % kSlots) {
            const Slot& s = slots_[slot];
            if (s.length == length && std::memcmp(s.word, word.data(), length) == 0)
                return s.token;
        }
        return TK_IDENTIFIER;
    }

private:
    static constexpr size_t kSlots = 128; // a power of two, over three times the keywords
    // These bounds come from the keywords themselves: "do", "if" and "in" are the shortest, and
    // "constructor" is the longest.
    static constexpr size_t kShortest = 2;
    static constexpr size_t kLongest = 11;

    // A slot whose word is null is empty. An empty slot ends a probe chain, both in the
    // constructor and in token().
    struct Slot {
        const char* word = nullptr;
        size_t length = 0;
        int token = TK_IDENTIFIER;
    };

    // For example, "do" hashes to ('d' 100 * 31 + 'o' 111 * 7 + 2) % 128 = 3879 % 128 = 39.
    // Converting to unsigned char keeps bytes above 0x7F from going negative.
    static constexpr size_t hash(const char* word, size_t length) {
        return (static_cast<unsigned char>(word[0]) * 31u +
                static_cast<unsigned char>(word[length - 1]) * 7u + length) %
               kSlots;
    }

    Slot slots_[kSlots] = {};
};

// The table is built as a constant, so lookups need no start-up work and no initialisation order.
constexpr KeywordTable keywordTable;

int keywordToken(const std::string& word) {
    return keywordTable.token(word);
}

// Eight hex digits fill 32 bits. "0xFFFFFFFF" is accepted and becomes integer -1, while a ninth
// digit fails with LongHexNumber.
constexpr size_t maxHexDigits = 8; // 32-bit integers

} // namespace

// Spellings exist for the four value tokens and for keyword tokens. Any other code, including
// single-character tokens such as '(', gives null.
const char* tokenSpelling(int token) {
    switch (token) {
    case TK_IDENTIFIER: return "IDENTIFIER";
    case TK_STRING_LITERAL: return "STRING_LITERAL";
    case TK_INTEGER: return "INTEGER";
    case TK_FLOAT: return "FLOAT";
    default: break;
    }
    for (const Keyword& k : keywords)
        if (k.token == token)
            return k.word;
    return nullptr;
}

// Priming the look-ahead means lex() starts with current_ holding the first character and
// currentColumn at 1.
Lexer::Lexer(CharReader read, void* userPointer, LexerClient* client)
    : read_(read), userPointer_(userPointer), client_(client) {
    next();
}

void Lexer::next() {
    // The reader reports the end of input as 0. A value above 255 is rejected. A negative value
    // keeps its low byte, so -23 becomes 233 (0xE9).
    int c = read_(userPointer_);
    if (c > 255)
        fail(CompileErrorId::InvalidCharacter);
    // A reader over signed chars hands bytes above 0x7F as negative numbers.
    current_ = c < 0 ? (c & 0xFF) : c;
    currentColumn++;
}

// Every returned token passes through here, so previousToken holds the token before it. The
// newline case writes currentToken directly, so the token after a line break sees '\n' as its
// previousToken.
int Lexer::returnToken(int token) {
    previousToken = currentToken;
    currentToken = token;
    return token;
}

int Lexer::lex() {
    // This is recorded before whitespace and comments are skipped. A token after blank lines
    // therefore gets the line where skipping began.
    lastTokenLine = currentLine;
    while (current_ != 0) {
        switch (current_) {
        case '\t':
        case '\r':
        case ' ': next(); continue;
        // The next character is read before the column is reset, so the first character of the new
        // line is at column 1.
        case '\n':
            currentLine++;
            previousToken = currentToken;
            currentToken = '\n';
            next();
            currentColumn = 1;
            continue;
        // A '#' anywhere outside a string or comment starts a line marker, which is consumed
        // without producing a token.
        case '#': lineMarker(); continue;
        case '/':
            next();
            switch (current_) {
            case '*':
                next();
                blockComment();
                continue;
            // A line comment stops in front of its '\n', so the newline case still counts the
            // line.
            case '/': do { next();
                } while (current_ != '\n' && current_ != 0);
                continue;
            case '=': next(); return returnToken(TK_DIVEQ);
            // '/>' closes an attribute list, just as '</' opens one.
            case '>': next(); return returnToken(TK_ATTR_CLOSE);
            default: return returnToken('/');
            }
        case '=':
            next();
            if (current_ != '=')
                return returnToken('=');
            next();
            return returnToken(TK_EQ);
        case '<':
            next();
            switch (current_) {
            case '=': next(); return returnToken(TK_LE);
            // '<-' is the new-slot operator.
            case '-': next(); return returnToken(TK_NEWSLOT);
            case '<': next(); return returnToken(TK_SHIFTL);
            case '/': next(); return returnToken(TK_ATTR_OPEN);
            default: return returnToken('<');
            }
        case '>':
            next();
            if (current_ == '=') {
                next();
                return returnToken(TK_GE);
            }
            // Two '>' give a shift right, and three give an unsigned shift right.
            if (current_ == '>') {
                next();
                if (current_ == '>') {
                    next();
                    return returnToken(TK_USHIFTR);
                }
                return returnToken(TK_SHIFTR);
            }
            return returnToken('>');
        case '!':
            next();
            if (current_ != '=')
                return returnToken('!');
            next();
            return returnToken(TK_NE);
        // '@' must be followed directly by '"'. It marks a verbatim string, with no escapes and
        // with newlines allowed.
        case '@': {
            next();
            if (current_ != '"')
                fail(CompileErrorId::StringExpected);
            // readString() returns -1 only when the input ends right after the opening quote.
            // Unfinished strings fail inside readString().
            int t = readString('"', true);
            if (t == -1)
                fail(CompileErrorId::StringUnreadable);
            return returnToken(t);
        }
        case '"':
        case '\'': {
            int t = readString(current_, false);
            if (t == -1)
                fail(CompileErrorId::StringUnreadable);
            return returnToken(t);
        }
        case '{':
        case '}':
        case '(':
        case ')':
        case '[':
        case ']':
        case ';':
        case ',':
        case '?':
        case '^':
        case '~': {
            int t = current_;
            next();
            return returnToken(t);
        }
        // A single dot is a token and three dots declare variable parameters. Exactly two dots
        // fail.
        case '.':
            next();
            if (current_ != '.')
                return returnToken('.');
            next();
            if (current_ != '.')
                fail(CompileErrorId::InvalidDoubleDot);
            next();
            return returnToken(TK_VARPARAMS);
        case '&':
            next();
            if (current_ != '&')
                return returnToken('&');
            next();
            return returnToken(TK_AND);
        case '|':
            next();
            if (current_ != '|')
                return returnToken('|');
            next();
            return returnToken(TK_OR);
        case ':':
            next();
            if (current_ != ':')
                return returnToken(':');
            next();
            return returnToken(TK_DOUBLE_COLON);
        case '*':
            next();
            if (current_ != '=')
                return returnToken('*');
            next();
            return returnToken(TK_MULEQ);
        case '%':
            next();
            if (current_ != '=')
                return returnToken('%');
            next();
            return returnToken(TK_MODEQ);
        case '-':
            next();
            if (current_ == '=') {
                next();
                return returnToken(TK_MINUSEQ);
            }
            if (current_ == '-') {
                next();
                return returnToken(TK_MINUSMINUS);
            }
            return returnToken('-');
        case '+':
            next();
            if (current_ == '=') {
                next();
                return returnToken(TK_PLUSEQ);
            }
            if (current_ == '+') {
                next();
                return returnToken(TK_PLUSPLUS);
            }
            return returnToken('+');
        default:
            // Only a decimal digit starts a number, so ".5" lexes as '.' followed by 5.
            if (isDigit(current_))
                return returnToken(readNumber());
            if (isAlpha(current_) || current_ == '_') {
                int t = readIdentifier();
                // The embed keyword is replaced by the literal that readEmbed() builds from the
                // file named next.
                if (t == TK_EMBED)
                    t = readEmbed();
                return returnToken(t);
            }
            // Other printable bytes, such as '$' or a byte 0xE9, come back as a token whose code
            // is the byte itself (233 for 0xE9).
            if (isControl(current_))
                fail(CompileErrorId::ControlCharacter);
            {
                int t = current_;
                next();
                return returnToken(t);
            }
        }
    }
    // At the end of input current_ stays 0, so later calls keep returning TK_EOF.
    return returnToken(TK_EOF);
}

void Lexer::blockComment() {
    for (;;) {
        switch (current_) {
        case '*':
            next();
            if (current_ == '/') {
                next();
                return;
            }
            continue;
        // Lines inside a comment are counted so that currentLine stays correct after it.
        case '\n':
            currentLine++;
            next();
            continue;
        case 0: fail(CompileErrorId::UnfinishedComment);
        default: next();
        }
    }
}

// current_ is on the opening delimiter when this is called. text receives the unescaped bytes, and
// may end up empty.
int Lexer::readString(int delimiter, bool verbatim) {
    text.clear();
    next();
    // This -1 is the only early return. lex() and lineMarker() both treat it as the input ending
    // right after the opening delimiter.
    if (current_ == 0)
        return -1;
    for (;;) {
        while (current_ != delimiter) {
            switch (current_) {
            case 0: fail(CompileErrorId::UnfinishedString);
            case '\n':
                // An ordinary string must close on its line. A verbatim string keeps the newline
                // and counts the line.
                if (!verbatim)
                    fail(CompileErrorId::NewlineInString);
                text.push_back(static_cast<char>(current_));
                next();
                currentLine++;
                break;
            case '\\':
                // In a verbatim string a backslash is an ordinary character, so @"a\n" holds a
                // backslash followed by 'n'.
                if (verbatim) {
                    text.push_back('\\');
                    next();
                    break;
                }
                next();
                switch (current_) {
                // A hex escape takes one to four hex digits. "\x41" gives 'A', and "\x41g" stops
                // at the 'g'.
                case 'x': {
                    next();
                    if (!isHexDigit(current_))
                        fail(CompileErrorId::HexEscapeExpected);
                    unsigned value = 0;
                    for (int n = 0; n < 4 && isHexDigit(current_); n++) {
                        value = value * 16 + static_cast<unsigned>(hexValue(current_));
                        next();
                    }
                    text.push_back(static_cast<char>(value));
                    break;
                }
                case 't':
                    text.push_back('\t');
                    next();
                    break;
                case 'a':
                    text.push_back('\a');
                    next();
                    break;
                case 'b':
                    text.push_back('\b');
                    next();
                    break;
                case 'n':
                    text.push_back('\n');
                    next();
                    break;
                case 'r':
                    text.push_back('\r');
                    next();
                    break;
                case 'v':
                    text.push_back('\v');
                    next();
                    break;
                case 'f':
                    text.push_back('\f');
                    next();
                    break;
                // "\0" stores a real zero byte, and std::string keeps it because it tracks its own
                // length.
                case '0':
                    text.push_back('\0');
                    next();
                    break;
                case '\\':
                    text.push_back('\\');
                    next();
                    break;
                case '"':
                    text.push_back('"');
                    next();
                    break;
                case '\'':
                    text.push_back('\'');
                    next();
                    break;
                default: fail(CompileErrorId::UnknownEscape);
                }
                break;
            default: text.push_back(static_cast<char>(current_)); next();
            }
        }
        // This consumes the closing delimiter.
        next();
        // In a verbatim string a doubled quote stands for one quote.
        if (verbatim && current_ == '"') {
            text.push_back('"');
            next();
        } else {
            break;
        }
    }
    // A character literal must hold exactly one byte, and it converts through signed char. 'A'
    // gives 65 and a byte 0xE9 gives -23. It returns TK_INTEGER, so the parser treats it as a
    // number.
    if (delimiter == '\'') {
        if (text.empty())
            fail(CompileErrorId::EmptyCharacter);
        if (text.size() > 1)
            fail(CompileErrorId::LongCharacter);
        integer = static_cast<signed char>(text[0]);
        return TK_INTEGER;
    }
    return TK_STRING_LITERAL;
}

// current_ is on the first digit when this is called. digits collects the text that the conversion
// below turns into integer or real.
int Lexer::readNumber() {
    enum {
        Int,
        Float,
        Hex,
        Scientific,
        Octal
    } type = Int;
    std::string digits;
    const int first = current_;
    next();
    // Only "0x" or a zero followed by an octal digit leaves decimal. "08" and "0.5" go the decimal
    // way, so "08" is 8.
    if (first == '0' && (current_ == 'x' || current_ == 'X' || isOctalDigit(current_))) {
        if (isOctalDigit(current_)) {
            // "017" reads as 15. "019" fails with InvalidOctal because the '9' stops the octal
            // digits.
            type = Octal;
            while (isOctalDigit(current_)) {
                digits.push_back(static_cast<char>(current_));
                next();
            }
            if (isDigit(current_))
                fail(CompileErrorId::InvalidOctal);
        } else {
            // This skips the 'x' so that only the hex digits are collected.
            next();
            type = Hex;
            while (isHexDigit(current_)) {
                digits.push_back(static_cast<char>(current_));
                next();
            }
            if (digits.size() > maxHexDigits)
                fail(CompileErrorId::LongHexNumber);
        }
    } else {
        digits.push_back(static_cast<char>(first));
        // Decimal text gathers digits, dots and an exponent in one pass. Any '.' makes it Float.
        while (current_ == '.' || isDigit(current_) || current_ == 'e' || current_ == 'E') {
            if (current_ == '.')
                type = Float;
            if (current_ == 'e' || current_ == 'E') {
                // An exponent needs a '.' before it. "1e5" fails with InvalidNumber, while "1.0e5"
                // is Scientific.
                if (type != Float)
                    fail(CompileErrorId::InvalidNumber);
                type = Scientific;
                digits.push_back(static_cast<char>(current_));
                next();
                if (current_ == '+' || current_ == '-') {
                    digits.push_back(static_cast<char>(current_));
                    next();
                }
                // The sign is optional, but a digit must follow. That digit is appended by the
                // shared push below.
                if (!isDigit(current_))
                    fail(CompileErrorId::ExponentExpected);
            }
            digits.push_back(static_cast<char>(current_));
            next();
        }
    }
    uint32_t value = 0; // integers wrap silently at 32 bits
    switch (type) {
    case Float:
    case Scientific: {
        char* end = nullptr;
        // The number is parsed with '.' as the decimal point whatever the host locale is, then
        // narrowed to float.
        real = static_cast<float>(scstrtod(digits.c_str(), &end));
        return TK_FLOAT;
    }
    case Int:
        // For example, "4294967295" accumulates to 0xFFFFFFFF, which becomes integer -1.
        for (char c : digits)
            value = value * 10u + static_cast<uint32_t>(c - '0');
        break;
    case Hex:
        for (char c : digits)
            value = value * 16u + static_cast<uint32_t>(hexValue(c));
        break;
    case Octal:
        for (char c : digits)
            value = value * 8u + static_cast<uint32_t>(c - '0');
        break;
    }
    integer = static_cast<int32_t>(value);
    return TK_INTEGER;
}

// lex() calls this only when current_ is a letter or '_', so the first push always takes a valid
// character.
int Lexer::readIdentifier() {
    text.clear();
    do {
        text.push_back(static_cast<char>(current_));
        next();
    } while (isAlpha(current_) || isDigit(current_) || current_ == '_');
    return keywordToken(text);
}

// The nested lex() reads the file name into text and updates the token state as it would for any
// string. So once lex() returns the embed literal, previousToken is TK_STRING_LITERAL.
int Lexer::readEmbed() {
    if (lex() != TK_STRING_LITERAL)
        fail(CompileErrorId::EmbedNameExpected);
    // An empty name is never passed to fopen and fails as not found.
    FILE* file = text.empty() ? nullptr : std::fopen(text.c_str(), "rb");
    if (file == nullptr)
        fail(CompileErrorId::EmbedFileNotFound);
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    // A length that cannot be measured (a directory, a pipe) or that no userdata can hold would
    // otherwise become a huge allocation: treat it as a file that cannot be read.
    if (length < 0 || length > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        fail(CompileErrorId::EmbedFileNotFound);
    }
    // The whole file replaces the name in text. The file can contain zero bytes, so integer
    // carries the byte count.
    text.assign(static_cast<size_t>(length), '\0');
    if (length > 0)
        (void)std::fread(&text[0], 1, static_cast<size_t>(length), file);
    std::fclose(file);
    integer = static_cast<int32_t>(length);
    return TK_EMBED_LITERAL;
}

void Lexer::lineMarker() {
    next(); // the '#'
    for (const char* letter = "line"; *letter != '\0' && current_ == *letter; letter++)
        next();
    while (current_ == ' ')
        next();
    if (current_ == 0)
        return;
    // The line number can be an integer or a float. 12.0 gives 12, and a float outside the int
    // range gives 0.
    int numberToken = readNumber();
    int32_t line = integer;
    if (numberToken == TK_FLOAT)
        line = (real > -2147483648.0f && real < 2147483648.0f) ? static_cast<int32_t>(real) : 0;
    currentLine = static_cast<int32_t>(static_cast<uint32_t>(line) - 1u);
    while (current_ == ' ')
        next();
    if (current_ == 0)
        return;
    // The source name is optional. If the input ends inside it, the marker simply ends.
    if (readString('"', false) == -1)
        return; // the input ended right after the name's opening character
    // Without a client, the name is read but not reported.
    if (client_ != nullptr)
        client_->SetSourceName(text.c_str());
    // The rest of the marker line is skipped. The '\n' is left for lex(), which counts it.
    while (current_ != '\n' && current_ != 0)
        next();
}

} // namespace sqcompiler
