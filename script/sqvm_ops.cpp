// sqvm_ops.cpp: the slow paths of the execute loop: slot lookup with delegates and
// metamethods, arithmetic and comparison beyond two integers, conversions and errors.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include "script/compiler/NumberText.h"
#include "script/sqarray.h"
#include "script/sqclass.h"
#include "script/sqclosure.h"
#include "script/sqerrors.h"
#include "script/sqtable.h"
#include "script/squserdata.h"
#include "script/sqvm.h"

// The current frame's slot `a`, counted from `_stackbase`; Get, Set and CLOSURE_OP use STK(0) as
// the value a root-table fallback is keyed on.
#define STK(a) _stack[_stackbase + (a)]

namespace {
// Room for any number text written here: integers from IntegerText, floats from "%.14g" and "%g",
// and the "(type : 0x...)" text ToString builds for values without `_tostring`.
constexpr SQInteger kNumberMaxChars = 64;

// An integer's decimal text (as "%d" writes it) without the formatter; answers its length.
SQInteger IntegerText(SQInteger n, char* buf) {
    // Digits come out lowest first, so they are gathered here and copied back to `buf` in reverse.
    char digits[16];
    // The magnitude is taken in unsigned arithmetic so the most negative value also works;
    // negating it as a signed value would overflow. For n = -5, 0u - (unsigned)-5 is 5.
    SQUnsignedInteger u = n < 0 ? 0u - (SQUnsignedInteger)n : (SQUnsignedInteger)n;
    int count = 0;
    // A do-while, so zero still writes a single digit "0".
    do {
        digits[count++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    // The sign goes first, then the digits in reverse. For n = -120 the loop gathers "021" (count
    // 3), and buf becomes "-120" with length 4.
    SQInteger len = 0;
    if (n < 0)
        buf[len++] = '-';
    while (count)
        buf[len++] = digits[--count];
    // The terminator is written but not counted, so `buf` needs room for len + 1 chars; callers
    // pass the returned length on to SQString::Create.
    buf[len] = '\0';
    return len;
}

// The metamethod of a delegable value: its delegate's slot, or an instance's class member.
[[gnu::cold]] bool FindMetaMethod(SQVM* v, const SQObjectPtr& o, SQMetaMethod mm,
                                  SQObjectPtr& closure) {
    // Only tables and userdata with a delegate, and instances, can hold metamethods. This only
    // finds one; callers then push the arguments, and CallMetaMethod looks the method up again
    // through the delegable.
    switch (sqtype(o)) {
    case OT_TABLE:
    case OT_USERDATA:
        // Short-circuit: a table or userdata without a delegate has no metamethod to look up.
        return _delegable(o)->_delegate && _delegable(o)->GetMetaMethod(v, mm, closure);
    case OT_INSTANCE: return _instance(o)->GetMetaMethod(v, mm, closure);
    default: return false;
    }
}
} // namespace

// ---- errors --------------------------------------------------------------------------------

bool SQVM::Raise_Error(const SQChar* s, ...) {
    // The message is formatted into this fixed buffer, with its size passed as the bound, before
    // it becomes the `_lasterror` string.
    char buf[512];
    va_list vl;
    va_start(vl, s);
    scvsprintf(buf, sizeof(buf), s, vl);
    va_end(vl);
    // Length -1, as for every NUL-terminated text created in this file; only IntegerText results
    // are created with an explicit length.
    _lasterror = SQString::Create(_sharedstate, buf, -1);
    return false;
}

bool SQVM::Raise_Error(const SQObjectPtr& desc) {
    _lasterror = desc;
    return false;
}

// Text for error messages: strings are returned as they are, numbers as their text (floats with 14
// significant digits), and any other type as its type name.
SQString* SQVM::PrintObjVal(const SQObject& o) {
    char buf[kNumberMaxChars];
    switch (sqtype(o)) {
    case OT_STRING: return _string(o);
    case OT_INTEGER: return SQString::Create(_sharedstate, buf, IntegerText(_integer(o), buf));
    case OT_FLOAT:
        scsprintf(buf, sizeof(buf), "%.14g", (double)_float(o));
        return SQString::Create(_sharedstate, buf, -1);
    default: return SQString::Create(_sharedstate, IdType2Name(sqtype(o)), -1);
    }
}

bool SQVM::Raise_IdxError(const SQObject& o) {
    SQObjectPtr oval = PrintObjVal(o);
    // %.50s caps the key's text at 50 chars inside the 512-byte message buffer.
    return Raise_Error("the index '%.50s' does not exist", _stringval(oval));
}

bool SQVM::Raise_CompareError(const SQObject& o1, const SQObject& o2) {
    // Both texts are held in SQObjectPtr locals so the strings stay referenced while their text is
    // formatted.
    SQObjectPtr oval1 = PrintObjVal(o1), oval2 = PrintObjVal(o2);
    return Raise_Error("comparsion between '%.50s' and '%.50s'", _stringval(oval1),
                       _stringval(oval2));
}

// Builds the expected-types list by walking the lowest 24 bits of `typemask`. Each set bit is
// passed to IdType2Name as a type on its own, and names are joined with "|"; a mask with two known
// bits set gives "name1|name2".
bool SQVM::Raise_ParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger t) {
    std::string exptypes;
    for (SQInteger i = 0; i < 24; i++) {
        SQInteger mask = 1 << i;
        if (typemask & mask) {
            if (!exptypes.empty())
                exptypes += "|";
            const SQChar* n = IdType2Name((SQObjectType)mask);
            // A bit with no type name is shown as "?".
            exptypes += n ? n : "?";
        }
    }
    return Raise_Error("parameter %d has an invalid type '%s' ; expected: '%s'", nparam,
                       IdType2Name((SQObjectType)t), exptypes.c_str());
}

// The handler gets the root table and the error as its two arguments. Its result is discarded, and
// raiseerror is false, so a failing handler is not handed its own error. Calling a local copy
// keeps a reference to the handler even if the call replaces `_errorhandler`.
void SQVM::CallErrorHandler(SQObjectPtr& error) {
    if (sqtype(_errorhandler) != OT_NULL) {
        SQObjectPtr out;
        SQObjectPtr handler = _errorhandler;
        Push(_roottable);
        Push(error);
        Call(handler, 2, _top - 2, out, SQFalse);
        // The two pushed arguments are popped so the stack is left as it was found.
        Pop(2);
    }
}

// The flag stops recursion: the hook's own code would otherwise trigger the hook again. Only
// script closures have a prototype with line info, so frames of native closures are skipped.
void SQVM::CallDebugHook(SQInteger htype, SQInteger forcedline) {
    if (_debughook_running || sqtype(ci->_closure) != OT_CLOSURE)
        return;
    _debughook_running = true;
    SQObjectPtr res;
    SQObjectPtr hook = _debughook;
    SQFunctionProto* func = _closure(ci->_closure)->proto();
    Push(_roottable);
    Push(SQObjectPtr(htype));
    Push(func->_sourcename);
    // The hook gets root table, event type, source name, line and function name; a nonzero
    // `forcedline` replaces the line worked out from the frame's instruction pointer.
    Push(SQObjectPtr(forcedline ? forcedline : func->GetLine(ci->_ip)));
    Push(func->_name);
    Call(hook, 5, _top - 5, res, SQFalse);
    Pop(5);
    _debughook_running = false;
}

// ---- metamethods ---------------------------------------------------------------------------

bool SQVM::CallMetaMethod(SQDelegable* del, SQMetaMethod mm, SQInteger nparams,
                          SQObjectPtr& outres) {
    // The caller must already have pushed the `nparams` arguments. They are popped on every path
    // (found or not, call ok or not), so the stack stays balanced.
    SQObjectPtr closure;
    if (del->GetMetaMethod(this, mm, closure)) {
        // `_nmetamethodscall` counts nested metamethod calls while this one runs; the header notes
        // GrowStackForCall raises "stack overflow" inside a metamethod.
        _nmetamethodscall++;
        bool ok = Call(closure, nparams, _top - nparams, outres, SQFalse);
        _nmetamethodscall--;
        Pop(nparams);
        return ok;
    }
    Pop(nparams);
    return false;
}

// Maps the operator char to its metamethod; any other op has none and gives false.
bool SQVM::ArithMetaMethod(SQInteger op, const SQObjectPtr& o1, const SQObjectPtr& o2,
                           SQObjectPtr& dest) {
    SQMetaMethod mm;
    switch (op) {
    case '+': mm = MT_ADD; break;
    case '-': mm = MT_SUB; break;
    case '/': mm = MT_DIV; break;
    case '*': mm = MT_MUL; break;
    case '%': mm = MT_MODULO; break;
    default: return false;
    }
    SQObjectPtr closure;
    // Only o1's metamethod is looked up, so `1 + obj` never reaches obj's `_add`. Arguments are
    // pushed only once the method is known to exist, since CallMetaMethod pops them either way.
    if (is_delegable(o1) && FindMetaMethod(this, o1, mm, closure)) {
        Push(o1);
        Push(o2);
        return CallMetaMethod(_delegable(o1), mm, 2, dest);
    }
    return false;
}

// ---- arithmetic ----------------------------------------------------------------------------

bool SQVM::ARITH_OP(SQUnsignedInteger op, SQObjectPtr& trg, const SQObjectPtr& o1,
                    const SQObjectPtr& o2) {
    // Two integers stay integers; any float operand promotes both to float.
    if (sq_isnumeric(o1) && sq_isnumeric(o2)) {
        if ((sqtype(o1) == OT_INTEGER) && (sqtype(o2) == OT_INTEGER)) {
            // 32-bit wrapping arithmetic; INT_MIN / -1 and INT_MIN % -1 wrap instead of trapping.
            SQInteger i1 = _integer(o1), i2 = _integer(o2);
            // The operations run on unsigned copies because unsigned overflow wraps with defined
            // behaviour, where signed overflow is undefined in C++. With 32-bit values, 2147483647
            // + 1 gives -2147483648.
            SQUnsignedInteger u1 = (SQUnsignedInteger)i1, u2 = (SQUnsignedInteger)i2;
            SQInteger res;
            switch (op) {
            case '+': res = (SQInteger)(u1 + u2); break;
            case '-': res = (SQInteger)(u1 - u2); break;
            case '*': res = (SQInteger)(u1 * u2); break;
            case '/':
                if (i2 == 0)
                    return Raise_Error("division by zero");
                // Dividing by -1 is done as unsigned negation, since the most negative value
                // divided by -1 can trap; that value comes back unchanged.
                res = (i2 == -1) ? (SQInteger)(0u - u1) : i1 / i2;
                break;
            case '%':
                if (i2 == 0)
                    return Raise_Error("modulo by zero");
                // Any value modulo -1 is 0, so the result is set without the remainder operation
                // that could trap.
                res = (i2 == -1) ? 0 : i1 % i2;
                break;
            // Any op other than the five listed yields 0.
            default: res = 0; break;
            }
            trg = res;
        } else {
            // On the float path, division by zero raises nothing and gives an IEEE infinity or
            // NaN; std::fmod keeps the dividend's sign.
            SQFloat res, f1 = tofloat(o1), f2 = tofloat(o2);
            switch (op) {
            case '+': res = f1 + f2; break;
            case '-': res = f1 - f2; break;
            case '/': res = f1 / f2; break;
            case '*': res = f1 * f2; break;
            case '%': res = std::fmod(f1, f2); break;
            default: res = 0; break;
            }
            trg = res;
        }
        return true;
    }
    // Numbers were handled above, so `1 + 2` is 3; once either side is a string, '+' joins them,
    // as in "a" + 1 giving "a1".
    if (op == '+' && (sqtype(o1) == OT_STRING || sqtype(o2) == OT_STRING))
        return StringCat(o1, o2, trg);
    SQObjectPtr res;
    // Otherwise o1's metamethod is the last resort; the error names both operand types.
    if (!ArithMetaMethod(op, o1, o2, res)) {
        return Raise_Error("arith op %c on between '%s' and '%s'", (int)op, GetTypeName(o1),
                           GetTypeName(o2));
    }
    trg = res;
    return true;
}

bool SQVM::BW_OP(SQUnsignedInteger op, SQObjectPtr& trg, const SQObjectPtr& o1,
                 const SQObjectPtr& o2) {
    // Bitwise operators take integers only; a float operand raises the error below.
    if ((sqtype(o1) == OT_INTEGER) && (sqtype(o2) == OT_INTEGER)) {
        SQInteger i1 = _integer(o1), i2 = _integer(o2);
        SQUnsignedInteger u1 = (SQUnsignedInteger)i1;
        SQInteger res;
        // The shift count is taken modulo 32, as the 32-bit machine shift does.
        switch (op) {
        case BW_AND: res = i1 & i2; break;
        case BW_OR: res = i1 | i2; break;
        case BW_XOR: res = i1 ^ i2; break;
        // The left shift runs unsigned so bits can move into the sign bit without undefined
        // behaviour; the masked count makes 1 << 33 equal 1 << 1, that is 2.
        case BW_SHIFTL: res = (SQInteger)(u1 << (i2 & 31)); break;
        // A signed shift, so the sign is kept: -8 >> 1 is -4.
        case BW_SHIFTR: res = i1 >> (i2 & 31); break;
        // An unsigned shift brings in zeros: with 32-bit values, -1 >>> 28 is 15.
        case BW_USHIFTR: res = (SQInteger)(u1 >> (i2 & 31)); break;
        default: return Raise_Error("internal vm error bitwise op failed");
        }
        trg = res;
        return true;
    }
    return Raise_Error("bitwise op between '%s' and '%s'", GetTypeName(o1), GetTypeName(o2));
}

bool SQVM::NEG_OP(SQObjectPtr& trg, const SQObjectPtr& o) {
    switch (sqtype(o)) {
    // Negation wraps the same way as ARITH_OP: the most negative integer stays as it is.
    case OT_INTEGER: trg = (SQInteger)(0u - (SQUnsignedInteger)_integer(o)); return true;
    case OT_FLOAT: trg = -_float(o); return true;
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr closure;
        if (FindMetaMethod(this, o, MT_UNM, closure)) {
            // `o` may be a slot of `_stack`, and Push can grow the stack and move it, so a copy is
            // pushed and used. A missing or failing `_unm` ends in the "attempt to negate" error,
            // which replaces any error the call left.
            SQObjectPtr self = o, res;
            Push(self);
            if (CallMetaMethod(_delegable(self), MT_UNM, 1, res)) {
                trg = res;
                return true;
            }
        }
        break;
    }
    default: break;
    }
    return Raise_Error("attempt to negate a %s", GetTypeName(o));
}

// Read-modify-write of self[key]: read with the root fallback, apply the operator, write back.
// `target` gets the old value for postfix and the new one otherwise. With t.x == 5, op '+', incr 1
// and postfix, target is 5 and t.x becomes 6.
bool SQVM::DerefInc(SQInteger op, SQObjectPtr& target, SQObjectPtr& self, SQObjectPtr& key,
                    SQObjectPtr& incr, bool postfix) {
    // Copies are used because the references may point into the stack or at the same slot as
    // `target`, and Get, Set and ARITH_OP can run script code.
    SQObjectPtr tmp, tself = self, tkey = key, tincr = incr, res;
    if (!Get(tself, tkey, tmp, false, true))
        return Raise_IdxError(tkey);
    if (!ARITH_OP(op, res, tmp, tincr))
        return false;
    // The result of the write-back is not checked; once the read and the arithmetic succeed this
    // always answers true.
    Set(tself, tkey, res, true);
    target = postfix ? tmp : res;
    return true;
}

// An increment of a local in place: `target` gets the old value and `a` the new one. With a == 3
// and incr 1, target is 3 and a is 4. On an arithmetic error neither is written.
bool SQVM::PLOCAL_INC(SQInteger op, SQObjectPtr& target, SQObjectPtr& a, SQObjectPtr& incr) {
    SQObjectPtr trg;
    if (!ARITH_OP(op, trg, a, incr))
        return false;
    target = a;
    a = trg;
    return true;
}

// ---- comparison and conversion -------------------------------------------------------------

bool SQVM::ObjCmp(const SQObjectPtr& o1, const SQObjectPtr& o2, SQInteger& result) {
    // For equal types, identical raw values are equal at once; only differing values reach the
    // switch.
    if (sqtype(o1) == sqtype(o2)) {
        if (_rawval(o1) == _rawval(o2)) {
            result = 0;
            return true;
        }
        SQObjectPtr res;
        switch (sqtype(o1)) {
        case OT_STRING: {
            // strcmp's result is reduced to -1, 0 or 1.
            int c = std::strcmp(_stringval(o1), _stringval(o2));
            result = c < 0 ? -1 : (c > 0 ? 1 : 0);
            return true;
        }
        case OT_INTEGER:
            // Compared directly: subtracting overflows for operands far apart.
            result = _integer(o1) < _integer(o2) ? -1 : 1;
            return true;
        case OT_FLOAT: result = (_float(o1) < _float(o2)) ? -1 : 1; return true;
        case OT_TABLE:
        case OT_USERDATA:
        case OT_INSTANCE: {
            SQObjectPtr closure;
            // `_cmp` is called with (o1, o2) and must return an integer, which is passed on as the
            // result; any other result raises a compare error. Without the metamethod, or when its
            // call fails, the code falls through to address order.
            if (FindMetaMethod(this, o1, MT_CMP, closure)) {
                SQObjectPtr a = o1, b = o2;
                Push(a);
                Push(b);
                if (CallMetaMethod(_delegable(a), MT_CMP, 2, res)) {
                    if (sqtype(res) != OT_INTEGER)
                        return Raise_CompareError(a, b);
                    result = _integer(res);
                    return true;
                }
            }
            [[fallthrough]];
        }
        // The remaining types are ordered by the raw payload read as a pointer: an order with no
        // meaning beyond being consistent for the same two values.
        default: result = _userpointer(o1) < _userpointer(o2) ? -1 : 1; return true;
        }
    }
    // Mixed integer and float compare as floats: 2 against 2.5 gives -1, and 2 against 2.0 gives
    // 0.
    if (sq_isnumeric(o1) && sq_isnumeric(o2)) {
        if (sqtype(o1) == OT_INTEGER) {
            SQFloat a = (SQFloat)_integer(o1), b = _float(o2);
            result = a == b ? 0 : (a < b ? -1 : 1);
        } else {
            SQFloat a = _float(o1), b = (SQFloat)_integer(o2);
            result = a == b ? 0 : (a < b ? -1 : 1);
        }
        return true;
    }
    // Null sorts below any value of another type, and any such value above null; two nulls were
    // handled as equal types above.
    if (sqtype(o1) == OT_NULL) {
        result = -1;
        return true;
    }
    if (sqtype(o2) == OT_NULL) {
        result = 1;
        return true;
    }
    // Any other pair of different types, such as "a" and 1, cannot be ordered.
    return Raise_CompareError(o1, o2);
}

// Turns ObjCmp's three-way result into a bool for the four ordering operators.
bool SQVM::CMP_OP(SQInteger op, const SQObjectPtr& o1, const SQObjectPtr& o2, SQObjectPtr& res) {
    SQInteger r;
    if (!ObjCmp(o1, o2, r))
        return false;
    switch (op) {
    case CMP_G: res = (r > 0); return true;
    case CMP_GE: res = (r >= 0); return true;
    case CMP_L: res = (r < 0); return true;
    case CMP_LE: res = (r <= 0); return true;
    default: return Raise_Error("internal vm error: bad compare op");
    }
}

// Equality never calls a metamethod. The same type compares raw values, an integer and a float
// compare as floats (1 == 1.0 is true), and any other mix is false. It never fails.
bool SQVM::IsEqual(const SQObjectPtr& o1, const SQObjectPtr& o2, bool& res) {
    if (sqtype(o1) == sqtype(o2)) {
        res = (_rawval(o1) == _rawval(o2));
    } else if (sq_isnumeric(o1) && sq_isnumeric(o2)) {
        res = (tofloat(o1) == tofloat(o2));
    } else {
        res = false;
    }
    return true;
}

void SQVM::ToString(const SQObjectPtr& o, SQObjectPtr& res) {
    char buf[kNumberMaxChars];
    switch (sqtype(o)) {
    case OT_STRING: res = o; return;
    // "%g" keeps 6 significant digits, fewer than PrintObjVal's 14: 1.0 becomes "1", and
    // 3.14159265 becomes "3.14159".
    case OT_FLOAT: scsprintf(buf, sizeof(buf), "%g", (double)_float(o)); break;
    case OT_INTEGER:
        res = SQString::Create(_sharedstate, buf, IntegerText(_integer(o), buf));
        return;
    case OT_BOOL: scsprintf(buf, sizeof(buf), "%s", _integer(o) ? "true" : "false"); break;
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr closure;
        // `_tostring` is called with self and must return a string; any other result, or a failed
        // call, falls through to the "(type : 0x...)" text below.
        if (FindMetaMethod(this, o, MT_TOSTRING, closure)) {
            SQObjectPtr self = o, r;
            Push(self);
            if (CallMetaMethod(_delegable(self), MT_TOSTRING, 1, r) && sqtype(r) == OT_STRING) {
                res = r;
                return;
            }
        }
        [[fallthrough]];
    }
    default:
        scsprintf(buf, sizeof(buf), "(%s : 0x%p)", GetTypeName(o), (void*)(size_t)_rawval(o));
        break;
    }
    res = SQString::Create(_sharedstate, buf, -1);
}

// Joins two values as text. Integers are written straight into local buffers; anything else goes
// through ToString, and `a` and `b` keep the converted strings alive while their text is copied.
bool SQVM::StringCat(const SQObjectPtr& str, const SQObjectPtr& obj, SQObjectPtr& dest) {
    // Strings and integers join without an interned string for each part.
    SQObjectPtr a, b;
    char abuf[kNumberMaxChars], bbuf[kNumberMaxChars];
    const SQChar *at, *bt;
    SQInteger l, ol;
    if (sqtype(str) == OT_INTEGER) {
        l = IntegerText(_integer(str), abuf);
        at = abuf;
    } else {
        ToString(str, a);
        at = _stringval(a);
        l = _string(a)->_len;
    }
    if (sqtype(obj) == OT_INTEGER) {
        ol = IntegerText(_integer(obj), bbuf);
        bt = bbuf;
    } else {
        ToString(obj, b);
        bt = _stringval(b);
        ol = _string(b)->_len;
    }
    // The sum is taken in 64 bits so two large lengths cannot wrap before the limit check.
    if ((int64_t)l + ol > kMaxStringLength)
        return Raise_Error(sqerror::kNotEnoughMemory);
    // The joined text is assembled in the shared state's scratch pad; a null pad is reported as
    // out of memory.
    SQChar* s = _sharedstate->GetScratchPad(l + ol);
    if (!s)
        return Raise_Error(sqerror::kNotEnoughMemory);
    std::memcpy(s, at, (size_t)l);
    std::memcpy(s + l, bt, (size_t)ol);
    SQString* joined = SQString::Create(_sharedstate, s, l + ol);
    if (!joined)
        return Raise_Error(sqerror::kNotEnoughMemory);
    dest = joined;
    return true;
}

// The `_typeof` result is returned as it is, whatever its type; with no metamethod, or when its
// call fails, the type name is used. It never fails.
bool SQVM::TypeOf(const SQObjectPtr& obj1, SQObjectPtr& dest) {
    if (is_delegable(obj1)) {
        SQObjectPtr closure;
        if (FindMetaMethod(this, obj1, MT_TYPEOF, closure)) {
            SQObjectPtr self = obj1;
            Push(self);
            if (CallMetaMethod(_delegable(self), MT_TYPEOF, 1, dest))
                return true;
        }
    }
    dest = SQString::Create(_sharedstate, GetTypeName(obj1), -1);
    return true;
}

// ---- slots ---------------------------------------------------------------------------------

bool SQVM::Get(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest, bool raw,
               bool fetchroot) {
    // The value's own slots come first. An array with a numeric key answers here whatever the
    // result, so an index out of range is a plain miss and never reaches the array's default
    // delegate.
    switch (sqtype(self)) {
    case OT_TABLE:
        if (_table(self)->Get(key, dest))
            return true;
        break;
    case OT_ARRAY:
        if (sq_isnumeric(key))
            return _array(self)->Get(tointeger(key), dest);
        break;
    case OT_INSTANCE:
        if (_instance(self)->Get(key, dest))
            return true;
        break;
    default: break;
    }
    // Then delegates, metamethods and the per-type default delegates, in FallBackGet's order.
    if (FallBackGet(self, key, dest, raw))
        return true;
    // The root table is searched only when `fetchroot` is set, a frame is running, and `self` has
    // the same type and raw value as the frame's slot 0.
    if (fetchroot && ci && _rawval(STK(0)) == _rawval(self) && sqtype(STK(0)) == sqtype(self)) {
        return _table(_roottable)->Get(key, dest);
    }
    return false;
}

bool SQVM::FallBackGet(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest,
                       bool raw) {
    SQSharedState* ss = _sharedstate;
    switch (sqtype(self)) {
    // A class answers from its own lookup, even for a raw get.
    case OT_CLASS: return _class(self)->Get(key, dest);
    case OT_TABLE:
    case OT_USERDATA:
        if (_delegable(self)->_delegate) {
            SQObjectPtr deleg(_delegable(self)->_delegate);
            // The delegate chain is searched through Get with `fetchroot` off, so a delegate is
            // never mistaken for the frame's slot 0.
            if (Get(deleg, key, dest, raw, false))
                return true;
            // A raw lookup stops after the delegates, before the `_get` metamethod and the default
            // delegate.
            if (raw)
                return false;
            SQObjectPtr closure;
            // `_get` is called with (self, key); when it is missing or fails, a table falls on to
            // its default delegate and userdata misses.
            if (_delegable(self)->GetMetaMethod(this, MT_GET, closure)) {
                SQObjectPtr s = self, k = key;
                Push(s);
                Push(k);
                if (CallMetaMethod(_delegable(s), MT_GET, 2, dest))
                    return true;
            }
        }
        if (sqtype(self) == OT_TABLE) {
            if (raw)
                return false;
            return _table(ss->_table_default_delegate)->Get(key, dest);
        }
        return false;
    case OT_ARRAY:
        if (raw)
            return false;
        return _table(ss->_array_default_delegate)->Get(key, dest);
    case OT_STRING:
        if (sq_isnumeric(key)) {
            SQInteger n = tointeger(key);
            // A negative index is an ordinary miss (it must not read outside the string).
            if (n >= 0 && n < _string(self)->_len) {
                // A string's char as a signed value: "abc"[1] is 98, and bytes from 0x80 up come
                // out negative.
                dest = (SQInteger)(signed char)_stringval(self)[n];
                return true;
            }
            return false;
        }
        if (raw)
            return false;
        return _table(ss->_string_default_delegate)->Get(key, dest);
    // Own slots were tried in Get; here `_get` runs first, then the instance default delegate, and
    // a raw lookup tries neither.
    case OT_INSTANCE: {
        if (raw)
            return false;
        SQObjectPtr closure;
        if (_instance(self)->GetMetaMethod(this, MT_GET, closure)) {
            SQObjectPtr s = self, k = key;
            Push(s);
            Push(k);
            if (CallMetaMethod(_delegable(s), MT_GET, 2, dest))
                return true;
        }
        return _table(ss->_instance_default_delegate)->Get(key, dest);
    }
    // Numbers and bools share one default delegate; as with every type below, a raw lookup misses.
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL:
        if (raw)
            return false;
        return _table(ss->_number_default_delegate)->Get(key, dest);
    case OT_GENERATOR:
        if (raw)
            return false;
        return _table(ss->_generator_default_delegate)->Get(key, dest);
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
        if (raw)
            return false;
        return _table(ss->_closure_default_delegate)->Get(key, dest);
    case OT_THREAD:
        if (raw)
            return false;
        return _table(ss->_thread_default_delegate)->Get(key, dest);
    case OT_WEAKREF:
        if (raw)
            return false;
        return _table(ss->_weakref_default_delegate)->Get(key, dest);
    default: return false;
    }
}

// `self` is taken as a delegable, so callers pass only tables, userdata or instances. The
// metamethod's result is discarded; only the success of the call counts.
bool SQVM::CallSetMetaMethod(const SQObjectPtr& self, const SQObjectPtr& key,
                             const SQObjectPtr& val) {
    SQObjectPtr closure;
    if (!_delegable(self)->GetMetaMethod(this, MT_SET, closure))
        return false;
    SQObjectPtr t, s = self, k = key, v = val;
    Push(s);
    Push(k);
    Push(v);
    return CallMetaMethod(_delegable(s), MT_SET, 3, t);
}

bool SQVM::Set(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val,
               bool fetchroot) {
    switch (sqtype(self)) {
    case OT_TABLE:
        // A table's own Set comes first; when it fails, the delegate is tried through Set with
        // `fetchroot` off, and then `_set` via the userdata case below.
        if (_table(self)->Set(key, val))
            return true;
        if (_table(self)->_delegate) {
            if (Set(SQObjectPtr(_table(self)->_delegate), key, val, false))
                return true;
        }
        [[fallthrough]];
    case OT_USERDATA:
        if (_delegable(self)->_delegate && CallSetMetaMethod(self, key, val))
            return true;
        break;
    case OT_INSTANCE:
        // An instance's own member first, then its `_set` metamethod.
        if (_instance(self)->Set(key, val) || CallSetMetaMethod(self, key, val))
            return true;
        break;
    case OT_ARRAY:
        if (!sq_isnumeric(key))
            return Raise_Error(sqerror::kIndexingWith, GetTypeName(self), GetTypeName(key));
        // SQArray::Set's answer is returned as is, without an error message of its own.
        return _array(self)->Set(tointeger(key), val);
    // Only tables, userdata, instances and arrays can be assigned into.
    default: return Raise_Error("trying to set '%s'", GetTypeName(self));
    }
    // As in Get, the root table is used only for a frame's slot 0; when nothing takes the value
    // this answers false without setting `_lasterror`.
    if (fetchroot && ci && _rawval(STK(0)) == _rawval(self) && sqtype(STK(0)) == sqtype(self)) {
        return _table(_roottable)->Set(key, val);
    }
    return false;
}

bool SQVM::NewSlot(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val,
                   bool bstatic) {
    // A null key is refused for every type.
    if (sqtype(key) == OT_NULL)
        return Raise_Error("null cannot be used as index");
    switch (sqtype(self)) {
    case OT_TABLE: {
        // `_newslot` runs only for a table with a delegate and a key not already in the table
        // itself. When it is missing or its call fails the slot is inserted raw, so the insert
        // still happens.
        bool rawcall = true;
        if (_table(self)->_delegate) {
            SQObjectPtr res, closure;
            if (!_table(self)->Get(key, res) &&
                _table(self)->GetMetaMethod(this, MT_NEWSLOT, closure)) {
                SQObjectPtr s = self, k = key, v = val;
                Push(s);
                Push(k);
                Push(v);
                rawcall = !CallMetaMethod(_table(s), MT_NEWSLOT, 3, res);
            }
        }
        if (rawcall)
            _table(self)->NewSlot(key, val);
        break;
    }
    case OT_INSTANCE: {
        SQObjectPtr res, closure;
        // Instances accept a new slot only through `_newslot`; without it, or when its call fails,
        // the error below is raised.
        if (_instance(self)->GetMetaMethod(this, MT_NEWSLOT, closure)) {
            SQObjectPtr s = self, k = key, v = val;
            Push(s);
            Push(k);
            Push(v);
            if (CallMetaMethod(_instance(s), MT_NEWSLOT, 3, res))
                break;
        }
        return Raise_Error("class instances do not support the new slot operator");
    }
    case OT_CLASS: {
        SQClass* c = _class(self);
        // `_newmember` comes from the class's own metamethods and gets four arguments: self, key,
        // value and a null. When its call succeeds, the member is not added by NewSlot below; when
        // it fails, the plain insertion still runs.
        if (sqtype(c->_metamethods[MT_NEWMEMBER]) != OT_NULL) {
            SQObjectPtr mm = c->_metamethods[MT_NEWMEMBER], res, s = self, k = key, v = val;
            Push(s);
            Push(k);
            Push(v);
            Push(SQObjectPtr());
            bool ok = Call(mm, 4, _top - 4, res, SQFalse);
            Pop(4);
            if (ok)
                break;
        }
        // A refused insertion is reported as a locked class when the class is locked, and
        // otherwise as a property that already exists.
        if (!c->NewSlot(_sharedstate, key, val, bstatic)) {
            if (c->_locked)
                return Raise_Error(sqerror::kClassLocked);
            SQObjectPtr oval = PrintObjVal(key);
            return Raise_Error("the property '%s' already exists", _stringval(oval));
        }
        break;
    }
    default: return Raise_Error(sqerror::kIndexingWith, GetTypeName(self), GetTypeName(key));
    }
    return true;
}

bool SQVM::DeleteSlot(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& res) {
    switch (sqtype(self)) {
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
        SQObjectPtr t, closure;
        bool handled = false;
        // `_delslot` gets (self, key), and its result becomes `res`. Without it, or when its call
        // fails, only a table can delete: `res` gets the removed value, and a missing key raises
        // an index error.
        if (FindMetaMethod(this, self, MT_DELSLOT, closure)) {
            SQObjectPtr s = self, k = key;
            Push(s);
            Push(k);
            handled = CallMetaMethod(_delegable(s), MT_DELSLOT, 2, t);
        }
        if (!handled) {
            if (sqtype(self) == OT_TABLE) {
                if (_table(self)->Get(key, t)) {
                    _table(self)->Remove(key);
                } else {
                    return Raise_IdxError(key);
                }
            } else {
                return Raise_Error("cannot delete a slot from %s", GetTypeName(self));
            }
        }
        res = t;
        return true;
    }
    default: return Raise_Error("attempt to delete a slot from a %s", GetTypeName(self));
    }
}

bool SQVM::Clone(const SQObjectPtr& self, SQObjectPtr& target) {
    SQObjectPtr newobj;
    switch (sqtype(self)) {
    // Tables and instances are cloned, then `_cloned` is called on the copy with (copy, original).
    // Its result and any failure are ignored.
    case OT_TABLE: newobj = _table(self)->Clone(); break;
    case OT_INSTANCE: newobj = _instance(self)->Clone(_sharedstate); break;
    case OT_ARRAY: {
        // Arrays are not delegable and skip `_cloned`; a null clone is reported as out of memory.
        SQArray* copy = _array(self)->Clone();
        if (!copy)
            return Raise_Error(sqerror::kNotEnoughMemory);
        target = copy;
        return true;
    }
    default: return Raise_Error("cloning a %s", GetTypeName(self));
    }
    SQObjectPtr closure;
    if (FindMetaMethod(this, newobj, MT_CLONED, closure)) {
        SQObjectPtr tmp, orig = self;
        Push(newobj);
        Push(orig);
        CallMetaMethod(_delegable(newobj), MT_CLONED, 2, tmp);
    }
    target = newobj;
    return true;
}

// ---- opcodes with their own helpers --------------------------------------------------------

#define _FINISH(howmuchtojump) \
    {                          \
        jump = howmuchtojump;  \
        return true;           \
    }

// o1 is the container, o2 and o3 receive key and value, and o4 carries the iteration state between
// steps. `jump` gets exitpos when the iteration is over, 1 after a step, and 0 after a generator
// was resumed.
bool SQVM::FOREACH_OP(SQObjectPtr& o1, SQObjectPtr& o2, SQObjectPtr& o3, SQObjectPtr& o4,
                      SQInteger arg_2, int exitpos, int& jump) {
    SQInteger nrefidx;
    switch (sqtype(o1)) {
    case OT_TABLE:
        // Next answers -1 at the end, or else the state for the next step, which is stored in o4.
        if ((nrefidx = _table(o1)->Next(false, o4, o2, o3)) == -1)
            _FINISH(exitpos);
        o4 = nrefidx;
        _FINISH(1);
    case OT_ARRAY:
        if ((nrefidx = _array(o1)->Next(o4, o2, o3)) == -1)
            _FINISH(exitpos);
        o4 = nrefidx;
        _FINISH(1);
    case OT_STRING: {
        // o4 holds the next index, and a non-integer (the first step) starts at 0. For "hi" the
        // steps give (0, 104) and (1, 105), and the third step, with index 2 reaching the length,
        // exits.
        SQInteger idx = sqtype(o4) == OT_INTEGER ? _integer(o4) : 0;
        if (idx >= _string(o1)->_len)
            _FINISH(exitpos);
        o2 = idx;
        o3 = (SQInteger)(signed char)_stringval(o1)[idx];
        o4 = idx + 1;
        _FINISH(1);
    }
    case OT_CLASS:
        if ((nrefidx = _class(o1)->Next(o4, o2, o3)) == -1)
            _FINISH(exitpos);
        o4 = nrefidx;
        _FINISH(1);
    case OT_USERDATA:
    case OT_INSTANCE: {
        // An instance always reaches its class's metamethods (as a userdata with a delegate
        // reaches the delegate's), so a missing _nexti is a failed _nexti call, not a type that
        // cannot be iterated.
        SQObjectPtr closure;
        // A userdata without a delegate falls out of the switch to "cannot iterate".
        if (sqtype(o1) == OT_INSTANCE || _delegable(o1)->_delegate) {
            if (!FindMetaMethod(this, o1, MT_NEXTI, closure))
                return Raise_Error(sqerror::kNextiFailed);
            SQObjectPtr itr, self = o1, prev = o4;
            Push(self);
            Push(prev);
            // `_nexti(self, previous)` answers the next key, which goes to both o2 and o4; null
            // ends the loop. The value is read with Get and no root fallback, and a key Get cannot
            // find raises the error below.
            if (CallMetaMethod(_delegable(self), MT_NEXTI, 2, itr)) {
                o4 = o2 = itr;
                if (sqtype(itr) == OT_NULL)
                    _FINISH(exitpos);
                SQObjectPtr val;
                if (!Get(self, itr, val, false, false))
                    return Raise_Error("_nexti returned an invalid idx");
                o3 = val;
                _FINISH(1);
            }
            return Raise_Error(sqerror::kNextiFailed);
        }
        break;
    }
    case OT_GENERATOR:
        // A dead generator ends the loop. A suspended one is resumed, and keys 0, 1, 2... are
        // counted in o2 and o4; resuming one that is already running raises an error.
        if (_generator(o1)->_state == SQGenerator::eDead)
            _FINISH(exitpos);
        if (_generator(o1)->_state == SQGenerator::eSuspended) {
            SQInteger idx = 0;
            if (sqtype(o4) == OT_INTEGER)
                idx = _integer(o4) + 1;
            o2 = idx;
            o4 = idx;
            if (!_generator(o1)->Resume(this, arg_2 + 1))
                return false;
            _FINISH(0);
        }
        return Raise_Error(sqerror::kResumingActive);
    default: break;
    }
    return Raise_Error("cannot iterate %s", GetTypeName(o1));
}

bool SQVM::DELEGATE_OP(SQObjectPtr& trg, SQObjectPtr& o1, SQObjectPtr& o2) {
    // Only tables take a delegate. A table delegate that SetDelegate refuses is reported as a
    // cycle, and null removes the delegate.
    if (sqtype(o1) != OT_TABLE)
        return Raise_Error("delegating a '%s'", GetTypeName(o1));
    switch (sqtype(o2)) {
    case OT_TABLE:
        if (!_table(o1)->SetDelegate(_table(o2)))
            return Raise_Error("delegate cycle detected");
        break;
    case OT_NULL: _table(o1)->SetDelegate(nullptr); break;
    default: return Raise_Error("using '%s' as delegate", GetTypeName(o2));
    }
    trg = o1;
    return true;
}

bool SQVM::GETPARENT_OP(SQObjectPtr& o, SQObjectPtr& target) {
    switch (sqtype(o)) {
    // The parent is a table's delegate or a class's base, and null when there is none.
    case OT_TABLE:
        if (_table(o)->_delegate)
            target = SQObjectPtr(_table(o)->_delegate);
        else
            target.Null();
        return true;
    case OT_CLASS:
        if (_class(o)->_base)
            target = SQObjectPtr(_class(o)->_base);
        else
            target.Null();
        return true;
    default: return Raise_Error("the %s type doesn't have a parent slot", GetTypeName(o));
    }
}

bool SQVM::CLASS_OP(SQObjectPtr& target, SQInteger baseclass, SQInteger attributes) {
    SQClass* base = nullptr;
    SQObjectPtr attrs;
    // -1 means no base class; otherwise `baseclass` is a frame slot and must hold a class.
    if (baseclass != -1) {
        if (sqtype(STK(baseclass)) != OT_CLASS)
            return Raise_Error("trying to inherit from a %s", GetTypeName(STK(baseclass)));
        base = _class(STK(baseclass));
    }
    if (attributes != SQ_NONE_ARG)
        attrs = STK(attributes);
    SQObjectPtr cls(SQClass::Create(_sharedstate, base));
    // `_inherited` is looked up on the new class, just after SQClass::Create with the base, and
    // called with (class, attributes). Its result and any failure are ignored, and the attributes
    // are stored only after it returns.
    if (sqtype(_class(cls)->_metamethods[MT_INHERITED]) != OT_NULL) {
        SQObjectPtr ret, mm = _class(cls)->_metamethods[MT_INHERITED];
        Push(cls);
        Push(attrs);
        Call(mm, 2, _top - 2, ret, SQFalse);
        Pop(2);
    }
    _class(cls)->_attributes = attrs;
    target = cls;
    return true;
}

bool SQVM::CLOSURE_OP(SQObjectPtr& target, SQFunctionProto* func) {
    SQObjectPtr cobj(SQClosure::Create(_sharedstate, func));
    SQClosure* closure = _closure(cobj);
    SQInteger nouters = (SQInteger)func->_outervalues.size();
    closure->_outervalues.reserve(nouters);
    for (SQInteger i = 0; i < nouters; i++) {
        SQOuterVar& v = func->_outervalues[i];
        // Captured values, by kind: a symbol is looked up on the frame's slot 0 with the root
        // fallback, and a missing one raises an index error; a local copies a frame slot; an outer
        // copies the running closure's own outer value.
        switch (v._type) {
        case otSYMBOL: {
            SQObjectPtr val;
            if (!Get(STK(0), v._src, val, false, true))
                return Raise_IdxError(v._src);
            closure->_outervalues.push_back(val);
            break;
        }
        case otLOCAL: closure->_outervalues.push_back(STK(_integer(v._src))); break;
        case otOUTER:
            closure->_outervalues.push_back(_closure(ci->_closure)->_outervalues[_integer(v._src)]);
            break;
        }
    }
    SQInteger ndefparams = (SQInteger)func->_defaultparams.size();
    closure->_defaultparams.reserve(ndefparams);
    // Default parameter values are read from the frame slots the prototype lists, in order.
    for (SQInteger i = 0; i < ndefparams; i++)
        closure->_defaultparams.push_back(STK(func->_defaultparams[i]));
    target = cobj;
    return true;
}

bool SQVM::GETVARGV_OP(SQObjectPtr& target, SQObjectPtr& index, SQCallInfo* c) {
    if (c->_vargs_size == 0)
        return Raise_Error("the function doesn't have var args");
    if (!sq_isnumeric(index))
        return Raise_Error("indexing 'vargv' with %s", GetTypeName(index));
    SQInteger idx = tointeger(index);
    // Indices run from 0 to `_vargs_size` - 1 inside this call's part of `_vargsstack`: with 3
    // extra args, index 3 is out of range.
    if (idx < 0 || idx >= c->_vargs_size)
        return Raise_Error("vargv index out of range");
    target = _vargsstack[c->_vargs_base + idx];
    return true;
}

// ---- prototypes ----------------------------------------------------------------------------

SQInteger SQFunctionProto::GetLine(const SQInstruction* curr) const {
    if (_lineinfos.empty())
        return 0;
    SQInteger op = (SQInteger)(curr - _instructions.data());
    SQInteger line = _lineinfos[0]._line;
    for (size_t i = 1; i < _lineinfos.size(); i++) {
        if (_lineinfos[i]._op >= op)
            return line;
        line = _lineinfos[i]._line;
    }
    return line;
}

const SQChar* SQFunctionProto::GetLocal(SQVM* vm, SQUnsignedInteger stackbase,
                                        SQUnsignedInteger nseq, SQUnsignedInteger nop) {
    SQUnsignedInteger nvars = (SQUnsignedInteger)_localvarinfos.size();
    const SQChar* res = nullptr;
    // The nseq-th local (counting from 0) that is live at instruction `nop`, in table order. Its
    // value is pushed from stackbase + _pos and its name returned. With two locals live and nseq
    // 1, the first one decrements nseq to 0 and the second one matches; with fewer live locals the
    // answer is null and nothing is pushed.
    if (nvars >= nseq) {
        for (SQUnsignedInteger i = 0; i < nvars; i++) {
            if (_localvarinfos[i]._start_op <= nop && _localvarinfos[i]._end_op >= nop) {
                if (nseq == 0) {
                    vm->Push(vm->_stack[stackbase + _localvarinfos[i]._pos]);
                    res = _stringval(_localvarinfos[i]._name);
                    break;
                }
                nseq--;
            }
        }
    }
    return res;
}
