// The compile errors, written once: each one's name, the text raised (the words of the 2.2.4
// compiler, which scripts and tools match, so they stay as they are; a % takes a printf
// argument) and when it is raised. Every compile error is raised through `fail`.
#pragma once

#include <string>

namespace sqcompiler {

// Each X(name, text, when) entry is expanded twice, into CompileErrorId below and into the kTexts
// table of CompileErrors.cpp. So an error's id is its position in this list and also the index of
// its text: InvalidCharacter is 0 and StringExpected is 1. A new entry keeps both expansions in
// step wherever it goes, but it shifts the id of every entry after it. Neither expansion uses the
// when argument; it only records the case. The % directives in a text set the arguments that fail
// expects: one string for ExpectedToken, one char for ExpectedCharacter, and two strings for
// InvalidConstant.
#define SQ_COMPILE_ERROR_LIST(X)                                                                \
    /* the lexer */                                                                             \
    X(InvalidCharacter, "Invalid character", "the reader delivered a code above 255")           \
    X(StringExpected, "string expected", "'@' not followed by '\"'")                            \
    X(StringUnreadable, "error parsing the string", "a quote at the end of the input")          \
    X(InvalidDoubleDot, "invalid token '..'", "two dots, not one or three")                     \
    X(ControlCharacter, "unexpected character(control)", "outside strings and comments")        \
    X(UnfinishedComment, "missing \"*/\" in comment", "the input ends inside /* */")            \
    X(UnfinishedString, "unfinished string", "the input ends inside a string")                  \
    X(NewlineInString, "newline in a constant", "a line break in a non-verbatim string")        \
    X(HexEscapeExpected, "hexadecimal number expected", "\\x without a hex digit")              \
    X(UnknownEscape, "unrecognised escaper char", "a \\ before a character with no escape")     \
    X(EmptyCharacter, "empty constant", "''")                                                   \
    X(LongCharacter, "constant too long", "more than one character between single quotes")      \
    X(InvalidOctal, "invalid octal number", "8 or 9 in a number that starts with 0")            \
    X(LongHexNumber, "too many digits for an Hex number", "more than 8 hex digits")             \
    X(InvalidNumber, "invalid numeric format", "an exponent without a decimal point")           \
    X(ExponentExpected, "exponent expected", "e or E (and a sign) without a digit")             \
    X(EmbedNameExpected, "expected file name after embed", "embed without a string literal")    \
    X(EmbedFileNotFound, "embed: file not found", "the embedded file cannot be opened")         \
    /* the parser */                                                                            \
    X(ExpectedToken, "expected '%s'", "a keyword or token class (its spelling) is missing")     \
    X(ExpectedCharacter, "expected '%c'", "a one-character token is missing")                   \
    X(ExpectedParenOrComma, "expected ')' or ','", "a parameter or free variable list goes on") \
    X(EndOfStatementExpected, "end of statement expected (; or lf)",                            \
      "two statements on a line without ';'")                                                   \
    X(NestedTooDeeply, "script nested too deeply", "statements or expressions nested too deep") \
    X(BreakOutsideLoop, "'break' has to be in a loop block", "break outside a loop or switch")  \
    X(ContinueOutsideLoop, "'continue' has to be in a loop block", "continue outside a loop")   \
    X(InvalidClassName, "invalid class name", "class followed by something else than a name")   \
    X(ClassInLocal, "cannot create a class in a local with the syntax(class <local>)",          \
      "class followed by a local's name")                                                       \
    X(NumberExpected, "scalar expected : integer,float", "a constant's '-' without a number")   \
    X(ScalarExpected, "scalar expected : integer,float or string",                              \
      "a constant's value that is no literal")                                                  \
    X(InvalidConstant, "invalid constant [%s.%s]", "an enum member that does not exist")        \
    X(DefaultsWithVarParams,                                                                    \
      "function with default parameters cannot have variable number of parameters",             \
      "'...' after a parameter with a default")                                                 \
    X(AssignToExpression, "can't assign expression", "=, <-, +=, ++ ... of a plain value")      \
    X(AssignToFreeVariable, "free variables cannot be modified",                                \
      "= or <- of a free variable or a constant")                                               \
    X(NewSlotOfLocal, "can't 'create' a local slot", "<- of a local")                           \
    X(AssignToParent, "parent cannot be set", ".parent followed by an assignment or call")      \
    X(IndexAtLineStart, "cannot brake deref/or comma needed after [exp]=exp slot declaration",  \
      "'[' at the start of a line after an expression")                                         \
    X(ArgumentExpected, "expression expected, found ')'", "f(a,)")                              \
    X(ExpressionExpected, "expression expected", "a token that cannot start an expression")     \
    X(DeleteOfExpression, "can't delete an expression", "delete of a plain value")              \
    X(DeleteOfLocal, "cannot delete a local", "delete of a local")                              \
    /* the emitter */                                                                           \
    X(TooManyLocals, "internal compiler error: too many locals", "more than 255 stack slots")   \
    X(TooManyLiterals, "internal compiler error: too many literals", "2^31 literals")

// The enumerators take no explicit values, so they run from 0 in list order. fail casts the id to
// int and uses it directly as a kTexts index, so it must receive one of these enumerators and
// never an integer cast into the enum. Because fail is variadic, the char passed for
// ExpectedCharacter arrives promoted to int, which is what %c reads.
enum class CompileErrorId {
// This expander keeps only the name and drops the text and when arguments. It is undefined right
// after the list so that it does not leak to files that include this header.
#define SQ_COMPILE_ERROR_ID(name, text, when) name,
    SQ_COMPILE_ERROR_LIST(SQ_COMPILE_ERROR_ID)
#undef SQ_COMPILE_ERROR_ID
};

// What a compile error throws; the compiler adds source name, line and column.
struct CompileFailure {
    // The text after printf-style formatting, which fail builds in a 512-byte stack buffer and
    // then copies into this string. Because the thrown object owns its copy, the message stays
    // valid after fail's frame is gone, while the exception propagates to wherever the compiler
    // catches it.
    std::string message;
};

// Raises `id` as a CompileFailure, its text formatted with the arguments.
[[noreturn]] void fail(CompileErrorId id, ...);

} // namespace sqcompiler
