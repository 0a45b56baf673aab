// sqstdstring.cpp: the string library: format, strip/lstrip/rstrip, split and the regexp
// class. Numbers are formatted with "C" conventions whatever the process locale.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "script/compiler/NumberText.h"
#include "script/stdlib/StdlibCommon.h"
#include "script/stdlib/StdlibErrors.h"
#include "script/stdlib/include/sqstdstring.h"

namespace {

constexpr int kMaxWidthDigits = 2; // a third digit of width or precision is refused
constexpr int kMaxDirective = 20;  // characters between '%' and the conversion letter

// Reads the flags, width and precision of one directive starting after its '%'; returns the
// position of the conversion letter, or -1 with the error raised.
SQInteger ValidateDirective(HSQUIRRELVM v, const SQChar* src, SQInteger len, SQInteger n,
                            std::string& directive) {
    const SQInteger start = n;
    // The src[n] test is needed because strchr also matches the string's terminating null, which
    // would otherwise be taken as a flag.
    while (n < len && std::strchr("-+ #0", src[n]) && src[n])
        n++;
    // At most two width digits: "%12d" passes and "%123d" raises.
    for (int digits = 0; n < len && std::isdigit((unsigned char)src[n]); n++) {
        if (++digits > kMaxWidthDigits)
            return sq_throwerror(v, "width format too long");
    }
    if (n < len && src[n] == '.') {
        n++;
        for (int digits = 0; n < len && std::isdigit((unsigned char)src[n]); n++) {
            if (++digits > kMaxWidthDigits)
                return sq_throwerror(v, "precision format too long");
        }
    }
    // Width and precision are bounded by the digit checks, so this limit is reached only through
    // long runs of flags.
    if (n - start > kMaxDirective)
        return sq_throwerror(v, "format too long");
    directive.clear();
    directive.push_back('%');
    directive.append(src + start, (size_t)(n - start));
    // When the format ends before a conversion letter, none is appended and the caller sees '\0'
    // as the conversion.
    if (n < len)
        directive.push_back(src[n]);
    // The index of the conversion letter, or len when the format ended first.
    return n;
}

// Argument 2 is the format and the following arguments are its values; the text is pushed with its
// explicit length so embedded nulls survive.
SQInteger str_format(HSQUIRRELVM v) {
    SQChar* out;
    SQInteger len;
    if (SQ_FAILED(sqstd_format(v, 2, &len, &out)))
        return SQ_ERROR;
    sq_pushstring(v, out, len);
    return 1;
}

bool IsSpace(SQChar c) {
    // The cast keeps negative char values within the range isspace accepts.
    return std::isspace((unsigned char)c) != 0;
}

// Pushes s[begin, end) after trimming the chosen sides.
SQInteger Strip(HSQUIRRELVM v, bool left, bool right) {
    const SQChar* s;
    sq_getstring(v, 2, &s);
    // Trims by index without copying: "  ab " with only the left side gives begin 2, end 5 and
    // pushes "ab ".
    SQInteger begin = 0, end = sq_getsize(v, 2);
    if (left)
        while (begin < end && IsSpace(s[begin]))
            begin++;
    // The end > begin guard makes an all-space string collapse to empty rather than cross begin.
    if (right)
        while (end > begin && IsSpace(s[end - 1]))
            end--;
    sq_pushstring(v, s + begin, end - begin);
    return 1;
}
SQInteger str_strip(HSQUIRRELVM v) {
    return Strip(v, true, true);
}
SQInteger str_lstrip(HSQUIRRELVM v) {
    return Strip(v, true, false);
}
SQInteger str_rstrip(HSQUIRRELVM v) {
    return Strip(v, false, true);
}

// Pieces between separator characters; empty pieces are dropped.
SQInteger str_split(HSQUIRRELVM v) {
    const SQChar *s, *seps;
    sq_getstring(v, 2, &s);
    sq_getstring(v, 3, &seps);
    const SQInteger len = sq_getsize(v, 2), nseps = sq_getsize(v, 3);
    if (nseps == 0)
        return sq_throwerror(v, "empty separators string");
    // Uses memchr with the explicit length, so the separator set may itself contain a null
    // character.
    auto isSep = [&](SQChar c) { return std::memchr(seps, c, (size_t)nseps) != nullptr; };
    sq_newarray(v, 0);
    // Each pass skips a run of separators and then takes a run of other characters; split("a,,b",
    // ",") yields ["a", "b"] and a string of only separators yields an empty array.
    for (SQInteger i = 0; i < len;) {
        while (i < len && isSep(s[i]))
            i++;
        const SQInteger start = i;
        while (i < len && !isSep(s[i]))
            i++;
        if (i > start) {
            sq_pushstring(v, s + start, i - start);
            sq_arrayappend(v, -2);
        }
    }
    return 1;
}

// ---- regexp class --------------------------------------------------------------------------

SQInteger rex_release(SQUserPointer p, SQInteger) {
    // Frees the compiled expression when the instance is collected; the hook is installed only by
    // the constructor after a successful compile.
    sqstd_rex_free(static_cast<SQRex*>(p));
    return 1;
}

// Raises the type-tag error whenever no regexp pointer is obtained for this.
#define SETUP_REX(v)                                                   \
    SQRex* self = nullptr;                                             \
    sq_getinstanceup(v, 1, (SQUserPointer*)&self, SQSTD_REX_TYPE_TAG); \
    if (!self)                                                         \
        return sq_throwerror(v, sqstderror::kInvalidTypeTag);

// Leaves a table {begin, end} on the stack; end is exclusive.
void PushMatch(HSQUIRRELVM v, SQInteger begin, SQInteger end) {
    sq_newtable(v);
    sq_pushstring(v, "begin", -1);
    sq_pushinteger(v, begin);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "end", -1);
    sq_pushinteger(v, end);
    sq_newslot(v, -3, SQFalse);
}

// The string argument and the optional start; false when start lies outside the string.
bool SubjectAndStart(HSQUIRRELVM v, const SQChar*& str, SQInteger& len, SQInteger& start) {
    sq_getstring(v, 2, &str);
    len = sq_getsize(v, 2);
    start = 0;
    if (sq_gettop(v) > 2)
        sq_getinteger(v, 3, &start);
    // start equal to len is allowed and searches the empty tail.
    return start >= 0 && start <= len;
}

// Offsets are measured from the start of the whole string, not from start: searching "b" in "abcb"
// from 2 gives begin 3, end 4. No match, or a start out of range, gives null.
SQInteger rex_search(HSQUIRRELVM v) {
    SETUP_REX(v);
    const SQChar *str, *begin, *end;
    SQInteger len, start;
    if (SubjectAndStart(v, str, len, start) &&
        sqstd_rex_searchrange(self, str + start, str + len, &begin, &end)) {
        PushMatch(v, begin - str, end - str);
    } else {
        sq_pushnull(v);
    }
    return 1;
}

// Returns an array with one {begin, end} table for each of sqstd_rex_getsubexpcount entries, or
// null when there is no match.
SQInteger rex_capture(HSQUIRRELVM v) {
    SETUP_REX(v);
    const SQChar *str, *begin, *end;
    SQInteger len, start;
    if (!SubjectAndStart(v, str, len, start) ||
        !sqstd_rex_searchrange(self, str + start, str + len, &begin, &end)) {
        sq_pushnull(v);
        return 1;
    }
    const SQInteger n = sqstd_rex_getsubexpcount(self);
    sq_newarray(v, 0);
    for (SQInteger i = 0; i < n; i++) {
        SQRexMatch m;
        sqstd_rex_getsubexp(self, i, &m);
        // A capture of length zero, matched empty or not matched, is reported as {0, 0}, not at
        // its position.
        if (m.len > 0)
            PushMatch(v, m.begin - str, m.begin - str + m.len);
        else
            PushMatch(v, 0, 0);
        sq_arrayappend(v, -2);
    }
    return 1;
}

SQInteger rex_match(HSQUIRRELVM v) {
    SETUP_REX(v);
    const SQChar* str;
    sq_getstring(v, 2, &str);
    // Passes the null-terminated text, so any length stored with the string is not used here.
    sq_pushbool(v, sqstd_rex_match(self, str));
    return 1;
}

SQInteger rex_subexpcount(HSQUIRRELVM v) {
    SETUP_REX(v);
    sq_pushinteger(v, sqstd_rex_getsubexpcount(self));
    return 1;
}

SQInteger rex_constructor(HSQUIRRELVM v) {
    const SQChar *pattern, *error = nullptr;
    sq_getstring(v, 2, &pattern);
    SQRex* rex = sqstd_rex_compile(pattern, &error);
    if (!rex)
        return sq_throwerror(v, error);
    // The compiled expression is attached only on success, so a failed compile leaves nothing for
    // the release hook to free.
    sq_setinstanceup(v, 1, rex);
    sq_setreleasehook(v, 1, rex_release);
    return 0;
}

// As the _typeof metamethod, this makes typeof report "regexp" for instances.
SQInteger rex_typeof(HSQUIRRELVM v) {
    sq_pushstring(v, "regexp", -1);
    return 1;
}

// search and capture take -2 so the start offset may be omitted; the constructor's '.' accepts any
// this.
const SQRegFunction rex_methods[] = {{"constructor", rex_constructor, 2, ".s"},
                                     {"search", rex_search, -2, "xsn"},
                                     {"match", rex_match, 2, "xs"},
                                     {"capture", rex_capture, -2, "xsn"},
                                     {"subexpcount", rex_subexpcount, 1, "x"},
                                     {"_typeof", rex_typeof, 1, "x"},
                                     {nullptr, nullptr, 0, nullptr}};

// format takes -2 so any number of values may follow the format string.
const SQRegFunction string_funcs[] = {
    {"format", str_format, -2, ".s"}, {"strip", str_strip, 2, ".s"},
    {"lstrip", str_lstrip, 2, ".s"},  {"rstrip", str_rstrip, 2, ".s"},
    {"split", str_split, 3, ".ss"},   {nullptr, nullptr, 0, nullptr}};

} // namespace

// Copies literal text, turns "%%" into one '%', and formats each other directive with scsprintf
// using the next argument in order from nformatstringidx + 1. The result is written into the VM's
// scratchpad and returned through outlen and output.
SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen,
                      SQChar** output) {
    const SQChar* format;
    if (SQ_FAILED(sq_getstring(v, nformatstringidx, &format)))
        return SQ_ERROR;
    const SQInteger len = sq_getsize(v, nformatstringidx);
    SQInteger nparam = nformatstringidx + 1;
    std::string out, directive;
    std::string piece;
    for (SQInteger n = 0; n < len;) {
        if (format[n] != '%') {
            out.push_back(format[n++]);
            continue;
        }
        if (n + 1 < len && format[n + 1] == '%') {
            out.push_back('%');
            n += 2;
            continue;
        }
        n++;
        // Checked before each directive: with this at 1, a format at 2 and one value at 3, "%d %d"
        // fails on the second directive because nparam becomes 4 while the top is 3.
        if (nparam > sq_gettop(v))
            return sq_throwerror(v, "not enough paramters for the given format string");
        n = ValidateDirective(v, format, len, n, directive);
        if (n < 0)
            return SQ_ERROR;
        // A format that ends inside a directive yields '\0', which reaches the invalid-format
        // error.
        const SQChar conversion = n < len ? format[n] : '\0';
        switch (conversion) {
        case 's': {
            const SQChar* s;
            if (SQ_FAILED(sq_getstring(v, nparam, &s)))
                return sq_throwerror(v, "string expected for the specified format");
            // Room for the text and any width or precision (at most two digits each).
            piece.resize((size_t)sq_getsize(v, nparam) + 256);
            int w = scsprintf(piece.data(), piece.size(), directive.c_str(), s);
            out.append(piece.data(), w > 0 ? (size_t)w : 0);
            break;
        }
        case 'i':
        case 'd':
        case 'c':
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            SQInteger i;
            if (SQ_FAILED(sq_getinteger(v, nparam, &i)))
                return sq_throwerror(v, "integer expected for the specified format");
            // 256 bytes hold a 64-bit integer in any of these bases together with a width of at
            // most 99.
            piece.resize(256);
            int w = scsprintf(piece.data(), piece.size(), directive.c_str(), i);
            out.append(piece.data(), w > 0 ? (size_t)w : 0);
            break;
        }
        case 'f':
        case 'g':
        case 'G':
        case 'e':
        case 'E': {
            SQFloat f;
            if (SQ_FAILED(sq_getfloat(v, nparam, &f)))
                return sq_throwerror(v, "float expected for the specified format");
            // %f of the largest float has 39 integer digits plus up to 99 decimals.
            piece.resize(512);
            int w = scsprintf(piece.data(), piece.size(), directive.c_str(), (double)f);
            out.append(piece.data(), w > 0 ? (size_t)w : 0);
            break;
        }
        default: return sq_throwerror(v, sqstderror::kInvalidFormat);
        }
        // Skips past the conversion letter and moves to the next argument.
        n++;
        nparam++;
    }
    SQChar* dest =
        out.size() < (size_t)INT32_MAX ? sq_getscratchpad(v, (SQInteger)out.size() + 1) : nullptr;
    if (!dest)
        return sq_throwerror(v, "not enough memory");
    std::memcpy(dest, out.data(), out.size());
    dest[out.size()] = '\0';
    *outlen = (SQInteger)out.size();
    *output = dest;
    return SQ_OK;
}

// Expects the target table at the top of the stack: the regexp class is stored there under
// "regexp" and the string functions are then added to the same table.
SQRESULT sqstd_register_stringlib(HSQUIRRELVM v) {
    sq_pushstring(v, "regexp", -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, SQSTD_REX_TYPE_TAG);
    sqstd_register_functions(v, -1, rex_methods);
    sq_newslot(v, -3, SQFalse);
    sqstd_register_functions(v, -1, string_funcs);
    return SQ_OK;
}
