// sqstdstring.h: the string library (format, strip, split) and its regular expressions.
#ifndef TINELO_SQSTDSTRING_H
#define TINELO_SQSTDSTRING_H

#include "script/include/squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SQRex SQRex;

typedef struct {
    const SQChar* begin;
    SQInteger len;
} SQRexMatch;

// Compiles a pattern; null on a syntax error, with *error set to its message.
SQUIRREL_API SQRex* sqstd_rex_compile(const SQChar* pattern, const SQChar** error);
SQUIRREL_API void sqstd_rex_free(SQRex* exp);
// True when the whole text matches.
SQUIRREL_API SQBool sqstd_rex_match(SQRex* exp, const SQChar* text);
SQUIRREL_API SQBool sqstd_rex_search(SQRex* exp, const SQChar* text, const SQChar** out_begin,
                                     const SQChar** out_end);
SQUIRREL_API SQBool sqstd_rex_searchrange(SQRex* exp, const SQChar* text_begin,
                                          const SQChar* text_end, const SQChar** out_begin,
                                          const SQChar** out_end);
// Capture slots of the last match: the whole match and one per group.
SQUIRREL_API SQInteger sqstd_rex_getsubexpcount(SQRex* exp);
SQUIRREL_API SQBool sqstd_rex_getsubexp(SQRex* exp, SQInteger n, SQRexMatch* subexp);

// Formats the string at nformatstringidx with the values after it; the text lives in the
// VM's scratch buffer.
SQUIRREL_API SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen,
                                   SQChar** output);

// Adds format, strip, lstrip, rstrip, split and regexp to the table on top of the stack.
SQUIRREL_API SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);

#ifdef __cplusplus
}
#endif

#endif
