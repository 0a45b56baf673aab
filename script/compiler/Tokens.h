// Token codes of the script lexer. Single-character tokens are their own character code; the
// multi-character tokens and keywords keep the codes of the 2.2.4 language so that anything that
// records tokens stays comparable with it.
#pragma once

namespace sqcompiler {

enum Token : int {
    TK_EOF = 0,
    TK_IDENTIFIER = 258,
    TK_STRING_LITERAL = 259,
    TK_INTEGER = 260,
    TK_FLOAT = 261,
    TK_DELEGATE = 262,
    TK_DELETE = 263,
    TK_EQ = 264,
    TK_NE = 265,
    TK_LE = 266,
    TK_GE = 267,
    TK_SWITCH = 268,
    TK_ARROW = 269,
    TK_AND = 270,
    TK_OR = 271,
    TK_IF = 272,
    TK_ELSE = 273,
    TK_WHILE = 274,
    TK_BREAK = 275,
    TK_FOR = 276,
    TK_DO = 277,
    TK_NULL = 278,
    TK_FOREACH = 279,
    TK_IN = 280,
    TK_NEWSLOT = 281,
    TK_MODULO = 282,
    TK_VAR = 283, // spelled "var"; "local" is an ordinary identifier
    TK_CLONE = 284,
    TK_FUNCTION = 285,
    TK_RETURN = 286,
    TK_TYPEOF = 287,
    TK_UMINUS = 288,
    TK_PLUSEQ = 289,
    TK_MINUSEQ = 290,
    TK_CONTINUE = 291,
    TK_YIELD = 292,
    TK_TRY = 293,
    TK_CATCH = 294,
    TK_THROW = 295,
    TK_SHIFTL = 296,
    TK_SHIFTR = 297,
    TK_RESUME = 298,
    TK_DOUBLE_COLON = 299,
    TK_CASE = 300,
    TK_DEFAULT = 301,
    TK_THIS = 302,
    TK_PLUSPLUS = 303,
    TK_MINUSMINUS = 304,
    TK_PARENT = 305,
    TK_USHIFTR = 306,
    TK_CLASS = 307,
    TK_EXTENDS = 308,
    TK_CONSTRUCTOR = 310,
    TK_INSTANCEOF = 311,
    TK_VARPARAMS = 312,
    TK_VARGC = 313,
    TK_VARGV = 314,
    TK_TRUE = 315,
    TK_FALSE = 316,
    TK_MULEQ = 317,
    TK_DIVEQ = 318,
    TK_MODEQ = 319,
    TK_ATTR_OPEN = 320,
    TK_ATTR_CLOSE = 321,
    TK_STATIC = 322,
    TK_ENUM = 323,
    TK_CONST = 324,
    TK_EMBED = 1000,         // the keyword; the lexer turns it into TK_EMBED_LITERAL
    TK_EMBED_LITERAL = 1001, // file bytes in the string buffer, byte count in the integer value
};

// Spelling used in "expected '%s'" messages: the keyword text or the token class name; null for
// tokens that have neither (the message then prints "(null)", as the original compiler did).
const char* tokenSpelling(int token);

} // namespace sqcompiler
