// sqbaselib.cpp: the base library (global functions) and the default delegates of every type.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/compiler/NumberText.h"
#include "script/sqarray.h"
#include "script/sqclass.h"
#include "script/sqclosure.h"
#include "script/sqerrors.h"
#include "script/sqfuncproto.h"
#include "script/sqtable.h"
#include "script/squserdata.h"
#include "script/sqvm.h"

namespace {

// String to number as 2.2.4 does it: with a '.', a float (locale-free); else a base-10 integer.
bool str2num(const SQChar* s, SQObjectPtr& res) {
    // end is left at the first character the parse did not use, so end == s means no digits were
    // read; text after a number is ignored, and "7x" gives 7.
    char* end;
    // Only a '.' picks the float path, so "1.5" gives 1.5 while "1e5" goes to strtol and gives 1,
    // which stops at the 'e'.
    if (std::strchr(s, '.')) {
        double r = scstrtod(s, &end);
        if (s == end)
            return false;
        res = (SQFloat)r;
    } else {
        // Base 10 is fixed, so "0x10" reads only its leading 0 and gives 0.
        long r = std::strtol(s, &end, 10);
        if (s == end)
            return false;
        // A 32-bit strtol saturates; so does the conversion here, whatever the size of long.
        res = (SQInteger)std::clamp<long>(r, INT32_MIN, INT32_MAX);
    }
    return true;
}

// ---- global functions ----------------------------------------------------------------------

SQInteger base_dummy(HSQUIRRELVM) {
    // Returning 0 tells the VM the native pushed no result.
    return 0;
}

SQInteger base_collectgarbage(HSQUIRRELVM v) {
    // The count from sq_collectgarbage is pushed, and returning 1 makes that value the script's
    // result.
    sq_pushinteger(v, sq_collectgarbage(v));
    return 1;
}

SQInteger base_getroottable(HSQUIRRELVM v) {
    // Reads _roottable of the calling VM, which can differ between threads.
    v->Push(v->_roottable);
    return 1;
}

SQInteger base_getconsttable(HSQUIRRELVM v) {
    v->Push(_ss(v)->_consts);
    return 1;
}

SQInteger base_setroottable(HSQUIRRELVM v) {
    // o keeps a reference to the previous root table while sq_setroottable replaces it.
    SQObjectPtr o = v->_roottable;
    if (SQ_FAILED(sq_setroottable(v)))
        return SQ_ERROR;
    v->Push(o);
    return 0;
}

SQInteger base_setconsttable(HSQUIRRELVM v) {
    // o keeps a reference to the previous constant table while sq_setconsttable replaces it.
    SQObjectPtr o = _ss(v)->_consts;
    if (SQ_FAILED(sq_setconsttable(v)))
        return SQ_ERROR;
    v->Push(o);
    return 0;
}

SQInteger base_seterrorhandler(HSQUIRRELVM v) {
    // The new handler is the script argument; the count of 2 in base_funcs means one is always
    // there.
    sq_seterrorhandler(v);
    return 0;
}

SQInteger base_setdebughook(HSQUIRRELVM v) {
    sq_setdebughook(v);
    return 0;
}

SQInteger base_enabledebuginfo(HSQUIRRELVM v) {
    SQObjectPtr& o = stack_get(v, 2);
    // Only null turns debug info off; any other value, including false or 0, turns it on.
    sq_enabledebuginfo(v, (sqtype(o) != OT_NULL) ? 1 : 0);
    return 0;
}

SQInteger base_getstackinfos(HSQUIRRELVM v) {
    SQInteger level;
    SQStackInfos si;
    SQInteger seq = 0;
    const SQChar* name = nullptr;
    // The level is read from the top of the stack, which the ".n" mask guarantees is a number.
    sq_getinteger(v, -1, &level);
    if (SQ_SUCCEEDED(sq_stackinfos(v, level, &si))) {
        const SQChar* fn = "unknown";
        const SQChar* src = "unknown";
        // Frames with no function name or source are reported as "unknown".
        if (si.funcname)
            fn = si.funcname;
        if (si.source)
            src = si.source;
        // Each sq_createslot(v, -3) pops the key and value pushed after the new table, which
        // leaves the table at the top for the next pair.
        sq_newtable(v);
        sq_pushstring(v, "func", -1);
        sq_pushstring(v, fn, -1);
        sq_createslot(v, -3);
        sq_pushstring(v, "src", -1);
        sq_pushstring(v, src, -1);
        sq_createslot(v, -3);
        sq_pushstring(v, "line", -1);
        sq_pushinteger(v, si.line);
        sq_createslot(v, -3);
        sq_pushstring(v, "locals", -1);
        sq_newtable(v);
        seq = 0;
        // sq_getlocal pushes the value of local number seq and returns its name, or null after the
        // last one, which ends the loop.
        while ((name = sq_getlocal(v, level, seq))) {
            sq_pushstring(v, name, -1);
            // The stack holds the locals table, the value and the name; copying the value above
            // the name makes a key/value pair with the locals table at -4, and the first copy of
            // the value is popped afterwards.
            sq_push(v, -2);
            sq_createslot(v, -4);
            sq_pop(v, 1);
            seq++;
        }
        // The stack is now outer table, "locals", locals table, so this stores the locals and
        // leaves the outer table as the result.
        sq_createslot(v, -3);
        return 1;
    }
    // An unknown level returns no result, so the script sees null.
    return 0;
}

SQInteger base_assert(HSQUIRRELVM v) {
    // Any value IsFalse rejects raises the error; otherwise nothing is returned.
    if (IsFalse(stack_get(v, 2)))
        return sq_throwerror(v, "assertion failed");
    return 0;
}

SQInteger base_print(HSQUIRRELVM v) {
    const SQChar* str;
    // The argument is converted to a string and read back from the top of the stack.
    sq_tostring(v, 2);
    sq_getstring(v, -1, &str);
    // The text is passed as a "%s" argument so a '%' inside it is not read as a format directive;
    // nothing is printed when no print callback is set.
    if (_ss(v)->_printfunc)
        _ss(v)->_printfunc(v, "%s", str);
    return 0;
}

SQInteger base_compilestring(HSQUIRRELVM v) {
    SQInteger nargs = sq_gettop(v);
    const SQChar *src = nullptr, *name = "unnamedbuffer";
    SQInteger size;
    sq_getstring(v, 2, &src);
    // The size comes from sq_getsize, so the whole length of the source string is compiled.
    size = sq_getsize(v, 2);
    if (nargs > 2)
        sq_getstring(v, 3, &name);
    // On success the compiled closure is at the top of the stack and becomes the result.
    if (SQ_SUCCEEDED(sq_compilebuffer(v, src, size, name, SQFalse)))
        return 1;
    return SQ_ERROR;
}

SQInteger base_newthread(HSQUIRRELVM v) {
    SQObjectPtr& func = stack_get(v, 2);
    SQInteger stksize = 1024;
    // The stack size is always 1024 slots.
    HSQUIRRELVM newv = sq_newthread(v, (stksize < 1024) ? 1024 : stksize);
    // sq_newthread pushed the new thread on v, so -2 is the closure argument; it is copied onto
    // the new thread's stack and the thread at the top is returned.
    sq_move(newv, v, -2);
    (void)func;
    return 1;
}

SQInteger base_suspend(HSQUIRRELVM v) {
    // The value sq_suspendvm gives back is passed straight to the VM as this native's result.
    return sq_suspendvm(v);
}

SQInteger base_array(HSQUIRRELVM v) {
    SQArray* a;
    SQObjectPtr& size = stack_get(v, 2);
    SQInteger n = tointeger(size);
    // Only negative sizes are refused; array(0) makes an empty array.
    if (n < 0)
        return sq_throwerror(v, sqerror::kNegativeSize);
    if (sq_gettop(v) > 2) {
        // With a fill value the array starts empty and is resized, so each new slot takes the fill
        // value.
        a = SQArray::Create(_ss(v), 0);
        if (!a->Resize(n, stack_get(v, 3))) {
            // No SQObjectPtr holds the array yet, so it is deleted here and a is cleared to reach
            // the out-of-memory error.
            delete a;
            a = nullptr;
        }
    } else {
        a = SQArray::Create(_ss(v), n);
    }
    // This check covers both a failed Resize and a null from Create.
    if (!a)
        return sq_throwerror(v, sqerror::kNotEnoughMemory);
    v->Push(SQObjectPtr(a));
    return 1;
}

SQInteger base_type(HSQUIRRELVM v) {
    SQObjectPtr& o = stack_get(v, 2);
    // A new string holding the type name is pushed as the result.
    v->Push(SQObjectPtr(SQString::Create(_ss(v), GetTypeName(o), -1)));
    return 1;
}

// In each entry the third field checks the parameter count including `this`: n demands exactly n,
// -n at least n, so compilestring's -2 takes a source plus an optional name; the fourth is the
// type mask, one letter per parameter starting with `this`.
const SQRegFunction base_funcs[] = {{"seterrorhandler", base_seterrorhandler, 2, nullptr},
                                    {"setdebughook", base_setdebughook, 2, nullptr},
                                    {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
                                    {"getstackinfos", base_getstackinfos, 2, ".n"},
                                    {"getroottable", base_getroottable, 1, nullptr},
                                    {"setroottable", base_setroottable, 2, nullptr},
                                    {"getconsttable", base_getconsttable, 1, nullptr},
                                    {"setconsttable", base_setconsttable, 2, nullptr},
                                    {"assert", base_assert, 2, nullptr},
                                    {"print", base_print, 2, nullptr},
                                    {"compilestring", base_compilestring, -2, ".ss"},
                                    {"newthread", base_newthread, 2, ".c"},
                                    {"suspend", base_suspend, -1, nullptr},
                                    {"array", base_array, -2, ".n"},
                                    {"type", base_type, 2, nullptr},
                                    {"dummy", base_dummy, 0, nullptr},
                                    {"collectgarbage", base_collectgarbage, 1, "t"},
                                    {nullptr, nullptr, 0, nullptr}};

// ---- shared by several delegates -----------------------------------------------------------

SQInteger default_delegate_len(HSQUIRRELVM v) {
    // sq_getsize measures `this` at index 1, so one function serves both tables and strings.
    v->Push(SQObjectPtr(sq_getsize(v, 1)));
    return 1;
}

SQInteger default_delegate_tofloat(HSQUIRRELVM v) {
    SQObjectPtr& o = stack_get(v, 1);
    switch (sqtype(o)) {
    case OT_STRING: {
        SQObjectPtr res;
        // A numeric string is converted: "2.5" gives 2.5 and "7" gives 7.0, while "abc" raises the
        // cannot-convert error.
        if (str2num(_stringval(o), res)) {
            v->Push(SQObjectPtr(tofloat(res)));
            break;
        }
        return sq_throwerror(v, sqerror::kCannotConvert);
    }
    case OT_INTEGER:
    case OT_FLOAT: v->Push(SQObjectPtr(tofloat(o))); break;
    // Bools become 1.0 or 0.0; the "n|b" masks in number_funcs let bools reach this case.
    case OT_BOOL: v->Push(SQObjectPtr((SQFloat)(_integer(o) ? 1 : 0))); break;
    default: v->Push(SQObjectPtr()); break;
    }
    return 1;
}

SQInteger default_delegate_tointeger(HSQUIRRELVM v) {
    SQObjectPtr& o = stack_get(v, 1);
    switch (sqtype(o)) {
    case OT_STRING: {
        SQObjectPtr res;
        // A string with a '.' is parsed as a float first and then passed through tointeger.
        if (str2num(_stringval(o), res)) {
            v->Push(SQObjectPtr(tointeger(res)));
            break;
        }
        return sq_throwerror(v, sqerror::kCannotConvert);
    }
    case OT_INTEGER:
    case OT_FLOAT: v->Push(SQObjectPtr(tointeger(o))); break;
    case OT_BOOL: v->Push(SQObjectPtr((SQInteger)(_integer(o) ? 1 : 0))); break;
    default: v->Push(SQObjectPtr()); break;
    }
    return 1;
}

SQInteger default_delegate_tostring(HSQUIRRELVM v) {
    // sq_tostring pushes the string form of `this`, which becomes the result.
    sq_tostring(v, 1);
    return 1;
}

SQInteger obj_delegate_weakref(HSQUIRRELVM v) {
    // The weak reference sq_weakref pushes for `this` is the result.
    sq_weakref(v, 1);
    return 1;
}

SQInteger obj_clear(HSQUIRRELVM v) {
    // With the single parameter allowed, -1 is `this`.
    return sq_clear(v, -1);
}

SQInteger number_delegate_tochar(HSQUIRRELVM v) {
    SQObject& o = stack_get(v, 1);
    // The integer is narrowed to one SQChar, so the result is always a one-character string.
    SQChar c = (SQChar)tointeger(o);
    v->Push(SQObjectPtr(SQString::Create(_ss(v), &c, 1)));
    return 1;
}

// ---- table ---------------------------------------------------------------------------------

SQInteger table_rawdelete(HSQUIRRELVM v) {
    // The key at the top is removed without delegates, and with SQTrue the removed value is pushed
    // and returned.
    if (SQ_FAILED(sq_rawdeleteslot(v, 1, SQTrue)))
        return SQ_ERROR;
    return 1;
}

SQInteger container_rawexists(HSQUIRRELVM v) {
    // The key at the top is looked up in `this` at -2 without delegates; only success or failure
    // counts, giving true or false. Table, class and instance delegates share this function.
    if (SQ_SUCCEEDED(sq_rawget(v, -2))) {
        sq_pushbool(v, SQTrue);
        return 1;
    }
    sq_pushbool(v, SQFalse);
    return 1;
}

SQInteger table_rawset(HSQUIRRELVM v) {
    // The stack is this, key, value, so -3 is the table.
    return sq_rawset(v, -3);
}

SQInteger table_rawget(HSQUIRRELVM v) {
    // A missing key raises an error instead of giving null.
    return SQ_SUCCEEDED(sq_rawget(v, -2)) ? 1 : SQ_ERROR;
}

const SQRegFunction table_funcs[] = {{"len", default_delegate_len, 1, "t"},
                                     {"rawget", table_rawget, 2, "t"},
                                     {"rawset", table_rawset, 3, "t"},
                                     {"rawdelete", table_rawdelete, 2, "t"},
                                     {"rawin", container_rawexists, 2, "t"},
                                     {"weakref", obj_delegate_weakref, 1, nullptr},
                                     {"tostring", default_delegate_tostring, 1, "."},
                                     {"clear", obj_clear, 1, "."},
                                     {nullptr, nullptr, 0, nullptr}};

// ---- array ---------------------------------------------------------------------------------

// The commonest array methods work on the stack directly: the parameter mask has already
// checked that `this` is an array.
SQInteger array_len(HSQUIRRELVM v) {
    v->Push(SQObjectPtr(_array(stack_get(v, 1))->Size()));
    return 1;
}

SQInteger array_append(HSQUIRRELVM v) {
    // Append fails both when memory runs out and when the array would grow too long; both give the
    // out-of-memory error.
    if (!_array(stack_get(v, 1))->Append(stack_get(v, 2)))
        return sq_throwerror(v, sqerror::kNotEnoughMemory);
    return 0;
}

SQInteger array_extend(HSQUIRRELVM v) {
    if (!_array(stack_get(v, 1))->Extend(_array(stack_get(v, 2))))
        return sq_throwerror(v, sqerror::kNotEnoughMemory);
    return 0;
}

SQInteger array_reverse(HSQUIRRELVM v) {
    // With one parameter, -1 is the array itself.
    return sq_arrayreverse(v, -1);
}

SQInteger array_pop(HSQUIRRELVM v) {
    SQArray* a = _array(stack_get(v, 1));
    if (a->Size() == 0)
        return sq_throwerror(v, sqerror::kEmptyArray);
    // The top value is pushed before Pop, so the stack holds its own reference once the slot is
    // gone.
    v->Push(a->Top());
    a->Pop();
    return 1;
}

SQInteger array_top(HSQUIRRELVM v) {
    SQObject& o = stack_get(v, 1);
    // Unlike pop, top leaves the array unchanged.
    if (_array(o)->Size() > 0) {
        v->Push(_array(o)->Top());
        return 1;
    }
    return sq_throwerror(v, "top() on a empty array");
}

SQInteger array_insert(HSQUIRRELVM v) {
    SQObject& o = stack_get(v, 1);
    SQObject& idx = stack_get(v, 2);
    SQObject& val = stack_get(v, 3);
    // A false from Insert is reported as out of range, whether the index or memory caused it.
    if (!_array(o)->Insert(tointeger(idx), val))
        return sq_throwerror(v, sqerror::kIndexOutOfRange);
    return 0;
}

SQInteger array_remove(HSQUIRRELVM v) {
    SQObject& o = stack_get(v, 1);
    SQObject& idx = stack_get(v, 2);
    if (!sq_isnumeric(idx))
        return sq_throwerror(v, sqerror::kWrongType);
    SQObjectPtr val;
    // Get's check 0 <= idx < size decides the error, so a negative index such as -1 is refused
    // instead of counting from the end; the value is read before Remove so it can be returned.
    if (_array(o)->Get(tointeger(idx), val)) {
        _array(o)->Remove(tointeger(idx));
        v->Push(val);
        return 1;
    }
    return sq_throwerror(v, "idx out of range");
}

SQInteger array_resize(HSQUIRRELVM v) {
    SQObject& o = stack_get(v, 1);
    SQObject& nsize = stack_get(v, 2);
    // fill stays null when no third argument is given and is passed to Resize.
    SQObjectPtr fill;
    if (sq_isnumeric(nsize)) {
        if (sq_gettop(v) > 2)
            fill = stack_get(v, 3);
        SQInteger n = tointeger(nsize);
        if (n < 0)
            return sq_throwerror(v, sqerror::kNegativeSize);
        if (!_array(o)->Resize(n, fill))
            return sq_throwerror(v, sqerror::kNotEnoughMemory);
        return 0;
    }
    return sq_throwerror(v, "size must be a number");
}

// The comparison used by sort: the language's `<` rules or a script comparator.
bool sort_compare(HSQUIRRELVM v, SQObjectPtr& a, SQObjectPtr& b, SQInteger func, SQInteger& ret) {
    // func < 0 means no comparator: ObjCmp sets ret below, at or above zero by the language's `<`
    // rules and returns false when it cannot compare.
    if (func < 0) {
        if (!v->ObjCmp(a, b, ret))
            return false;
    } else {
        // func is the stack index of the comparator; it is called with the root table as `this`
        // and a, b, and top is kept so the returned value is dropped afterwards.
        SQInteger top = sq_gettop(v);
        sq_push(v, func);
        sq_pushroottable(v);
        v->Push(a);
        v->Push(b);
        // If the comparator's error is not a string it is replaced by a plain message.
        if (SQ_FAILED(sq_call(v, 3, SQTrue, SQFalse))) {
            if (!sq_isstring(v->_lasterror))
                v->Raise_Error("compare func failed");
            return false;
        }
        // The comparator's result at -1 must read as an integer; its sign gives the order.
        if (SQ_FAILED(sq_getinteger(v, -1, &ret))) {
            v->Raise_Error("numeric value expected as return value of the compare function");
            return false;
        }
        sq_settop(v, top);
        return true;
    }
    return true;
}

// In-place quicksort (not stable), as the 2.2.4 sort. A comparator that resizes the array
// makes an index fall outside it: that ends the sort with the comparator-defect error.
bool qsort_range(HSQUIRRELVM v, SQObjectPtr& arr, SQInteger l, SQInteger r, SQInteger func) {
    // The first element is the pivot: i walks up while elements compare <= pivot, j walks down
    // while they compare > pivot, out-of-place pairs swap, then the pivot goes to j and both sides
    // recurse. For [3,1,2], i passes r, j stops at 2, and swapping 0 and 2 gives [2,1,3]; sorting
    // 0..1 then gives [1,2,3].
    SQInteger i, j;
    SQArray* a = _array(arr);
    SQObjectPtr pivot, t;
    // Raises the error and returns false, so each check can end with `return defect();`.
    auto defect = [&]() {
        v->Raise_Error("Invalid qsort, probably compare function defect");
        return false;
    };
    if (l < r) {
        // Comparator calls in earlier ranges may have shrunk the array, so r is checked again
        // before any access.
        if (r >= a->Size())
            return defect();
        pivot = a->_values[l];
        i = l;
        j = r + 1;
        for (;;) {
            SQInteger ret;
            do {
                ++i;
                // Past r the upward scan stops without another compare.
                if (i > r)
                    break;
                if (i >= a->Size())
                    return defect();
                t = a->_values[i];
                if (!sort_compare(v, t, pivot, func, ret))
                    return false;
            } while (ret <= 0);
            do {
                --j;
                // With a consistent comparator j stops at l at the latest, where the pivot
                // compares equal to itself; j < 0 comes only from a comparator that is not
                // consistent.
                if (j < 0 || j >= a->Size())
                    return defect();
                t = a->_values[j];
                if (!sort_compare(v, t, pivot, func, ret))
                    return false;
            } while (ret > 0);
            // Once the scans meet or cross, every element left of j is <= pivot and every element
            // right of it is > pivot.
            if (i >= j)
                break;
            if (i >= a->Size())
                return defect();
            std::swap(a->_values[i], a->_values[j]);
        }
        if (j >= a->Size())
            return defect();
        // j is the pivot's final place; the ranges on each side do not include it.
        std::swap(a->_values[l], a->_values[j]);
        if (!qsort_range(v, arr, l, j - 1, func))
            return false;
        if (!qsort_range(v, arr, j + 1, r, func))
            return false;
    }
    return true;
}

SQInteger array_sort(HSQUIRRELVM v) {
    SQInteger func = -1;
    // o is a copy, so the array stays referenced while script comparators run.
    SQObjectPtr o = stack_get(v, 1);
    if (_array(o)->Size() > 1) {
        // A comparator sits at stack index 2, and the "ac" mask makes sure it is a closure.
        if (sq_gettop(v) == 2)
            func = 2;
        // Arrays of 0 or 1 elements are left as they are and no comparator is called.
        if (!qsort_range(v, o, 0, _array(o)->Size() - 1, func))
            return SQ_ERROR;
    }
    return 0;
}

SQInteger array_slice(HSQUIRRELVM v) {
    SQObjectPtr o = stack_get(v, 1);
    SQInteger alen = _array(o)->Size();
    SQInteger sidx = 0, eidx = alen;
    // The "ann" mask makes sure the bounds are numbers, so these reads are not checked.
    if (sq_gettop(v) > 1)
        sq_getinteger(v, 2, &sidx);
    if (sq_gettop(v) > 2)
        sq_getinteger(v, 3, &eidx);
    // Negative bounds count from the end: with length 5, slice(-2) gives indexes 3 to 5 and
    // slice(1, -1) gives 1 to 4; equal bounds give an empty array.
    if (sidx < 0)
        sidx = alen + sidx;
    if (eidx < 0)
        eidx = alen + eidx;
    if (eidx < sidx)
        return sq_throwerror(v, sqerror::kWrongIndexes);
    if (eidx > alen || sidx < 0)
        return sq_throwerror(v, sqerror::kSliceOutOfRange);
    // The new array is sized to the range first, then filled by index, which the checks above keep
    // inside both arrays.
    SQArray* arr = SQArray::Create(_ss(v), eidx - sidx);
    if (!arr)
        return sq_throwerror(v, sqerror::kNotEnoughMemory);
    for (SQInteger i = sidx; i < eidx; i++)
        arr->_values[i - sidx] = _array(o)->_values[i];
    v->Push(SQObjectPtr(arr));
    return 1;
}

const SQRegFunction array_funcs[] = {{"len", array_len, 1, "a"},
                                     {"append", array_append, 2, "a"},
                                     {"extend", array_extend, 2, "aa"},
                                     {"push", array_append, 2, "a"},
                                     {"pop", array_pop, 1, "a"},
                                     {"top", array_top, 1, "a"},
                                     {"insert", array_insert, 3, "an"},
                                     {"remove", array_remove, 2, "an"},
                                     {"resize", array_resize, -2, "an"},
                                     {"reverse", array_reverse, 1, "a"},
                                     {"sort", array_sort, -1, "ac"},
                                     {"slice", array_slice, -1, "ann"},
                                     {"weakref", obj_delegate_weakref, 1, nullptr},
                                     {"tostring", default_delegate_tostring, 1, "."},
                                     {"clear", obj_clear, 1, "."},
                                     {nullptr, nullptr, 0, nullptr}};

// ---- string --------------------------------------------------------------------------------

SQInteger string_slice(HSQUIRRELVM v) {
    SQObjectPtr o = stack_get(v, 1);
    SQInteger slen = _string(o)->_len;
    SQInteger sidx = 0, eidx = slen;
    if (sq_gettop(v) > 1)
        sq_getinteger(v, 2, &sidx);
    if (sq_gettop(v) > 2)
        sq_getinteger(v, 3, &eidx);
    // Negative bounds count from the end in bytes: "hello".slice(1, -1) gives sidx 1 and eidx 4,
    // which is "ell".
    if (sidx < 0)
        sidx = slen + sidx;
    if (eidx < 0)
        eidx = slen + eidx;
    if (eidx < sidx)
        return sq_throwerror(v, sqerror::kWrongIndexes);
    if (eidx > slen || sidx < 0)
        return sq_throwerror(v, sqerror::kSliceOutOfRange);
    // The new string copies eidx - sidx bytes starting at sidx.
    v->Push(SQObjectPtr(SQString::Create(_ss(v), &_stringval(o)[sidx], eidx - sidx)));
    return 1;
}

SQInteger string_find(HSQUIRRELVM v) {
    SQInteger top, start_idx = 0;
    const SQChar *str, *substr;
    if (((top = sq_gettop(v)) > 1) && SQ_SUCCEEDED(sq_getstring(v, 1, &str)) &&
        SQ_SUCCEEDED(sq_getstring(v, 2, &substr))) {
        if (top > 2)
            sq_getinteger(v, 3, &start_idx);
        SQInteger len = sq_getsize(v, 1);
        // A start below 0 or at or past the length returns null, even for an empty substring.
        // Example: "banana".find("na", 3) searches "ana" and returns 4.
        if ((len > start_idx) && (start_idx >= 0)) {
            const SQChar* ret = std::strstr(&str[start_idx], substr);
            if (ret) {
                // The offset is taken from the start of the whole string, not from start_idx.
                sq_pushinteger(v, (SQInteger)(ret - str));
                return 1;
            }
        }
        // Not found gives no result, which the script sees as null.
        return 0;
    }
    return sq_throwerror(v, "invalid param");
}

SQInteger string_case(HSQUIRRELVM v, bool upper) {
    SQObject str = stack_get(v, 1);
    SQInteger len = _string(str)->_len;
    // The bytes are copied, since the string object itself is not changed.
    std::string s(_stringval(str), len);
    for (auto& c : s)
        c = (SQChar)(upper ? std::toupper((unsigned char)c) : std::tolower((unsigned char)c));
    v->Push(SQObjectPtr(SQString::Create(_ss(v), s.data(), len)));
    return 1;
}
SQInteger string_tolower(HSQUIRRELVM v) {
    return string_case(v, false);
}
SQInteger string_toupper(HSQUIRRELVM v) {
    return string_case(v, true);
}

const SQRegFunction string_funcs[] = {{"len", default_delegate_len, 1, "s"},
                                      {"tointeger", default_delegate_tointeger, 1, "s"},
                                      {"tofloat", default_delegate_tofloat, 1, "s"},
                                      {"tostring", default_delegate_tostring, 1, "."},
                                      {"slice", string_slice, -1, " s n  n"},
                                      {"find", string_find, -2, "s s n "},
                                      {"tolower", string_tolower, 1, "s"},
                                      {"toupper", string_toupper, 1, "s"},
                                      {"weakref", obj_delegate_weakref, 1, nullptr},
                                      {nullptr, nullptr, 0, nullptr}};

// ---- number --------------------------------------------------------------------------------

const SQRegFunction number_funcs[] = {{"tointeger", default_delegate_tointeger, 1, "n|b"},
                                      {"tofloat", default_delegate_tofloat, 1, "n|b"},
                                      {"tostring", default_delegate_tostring, 1, "."},
                                      {"tochar", number_delegate_tochar, 1, "n|b"},
                                      {"weakref", obj_delegate_weakref, 1, nullptr},
                                      {nullptr, nullptr, 0, nullptr}};

// ---- closure -------------------------------------------------------------------------------

SQInteger closure_pcall(HSQUIRRELVM v) {
    // The closure is at index 1 and everything above it, first argument as `this`, is passed;
    // pcall calls with raiseerror off, call with it on.
    return SQ_SUCCEEDED(sq_call(v, sq_gettop(v) - 1, SQTrue, SQFalse)) ? 1 : SQ_ERROR;
}
SQInteger closure_call(HSQUIRRELVM v) {
    return SQ_SUCCEEDED(sq_call(v, sq_gettop(v) - 1, SQTrue, SQTrue)) ? 1 : SQ_ERROR;
}

SQInteger _closure_acall(HSQUIRRELVM v, SQBool raiseerror) {
    SQArray* aparams = _array(stack_get(v, 2));
    SQInteger nparams = aparams->Size();
    // The closure is pushed again, then every array element: the first element becomes `this`, so
    // f.acall([obj, 1, 2]) calls f on obj with 1 and 2.
    v->Push(stack_get(v, 1));
    for (SQInteger i = 0; i < nparams; i++)
        v->Push(aparams->_values[i]);
    return SQ_SUCCEEDED(sq_call(v, nparams, SQTrue, raiseerror)) ? 1 : SQ_ERROR;
}
SQInteger closure_acall(HSQUIRRELVM v) {
    return _closure_acall(v, SQTrue);
}
SQInteger closure_pacall(HSQUIRRELVM v) {
    return _closure_acall(v, SQFalse);
}

SQInteger closure_bindenv(HSQUIRRELVM v) {
    // The environment at the top, which the mask allows to be an instance, class or table, is
    // bound and the new closure is returned.
    if (SQ_FAILED(sq_bindenv(v, 1)))
        return SQ_ERROR;
    return 1;
}

SQInteger closure_getinfos(HSQUIRRELVM v) {
    SQObject o = stack_get(v, 1);
    SQTable* res = SQTable::Create(_ss(v), 4);
    // keep holds the table so it stays referenced while the NewSlot calls allocate keys and
    // arrays.
    SQObjectPtr keep(res);
    SQSharedState* ss = _ss(v);
    auto key = [&](const char* s) { return SQObjectPtr(SQString::Create(ss, s, -1)); };
    if (sqtype(o) == OT_CLOSURE) {
        SQFunctionProto* f = _closure(o)->proto();
        // A variadic prototype gets one more slot: two declared parameters give nparams 3 with
        // "..." in slot 2.
        SQInteger nparams = (SQInteger)f->_parameters.size() + (f->_varparams ? 1 : 0);
        SQObjectPtr params(SQArray::Create(ss, nparams));
        for (size_t n = 0; n < f->_parameters.size(); n++)
            _array(params)->Set((SQInteger)n, f->_parameters[n]);
        if (f->_varparams)
            _array(params)->Set(nparams - 1, key("..."));
        res->NewSlot(key("native"), SQObjectPtr(false));
        res->NewSlot(key("name"), f->_name);
        res->NewSlot(key("src"), f->_sourcename);
        res->NewSlot(key("parameters"), params);
        res->NewSlot(key("varargs"), SQObjectPtr(f->_varparams));
    } else {
        SQNativeClosure* nc = _nativeclosure(o);
        res->NewSlot(key("native"), SQObjectPtr(true));
        res->NewSlot(key("name"), nc->_name);
        res->NewSlot(key("paramscheck"), SQObjectPtr(nc->_nparamscheck));
        SQObjectPtr typecheck;
        // A native with no type mask reports typecheck as null.
        if (!nc->_typecheck.empty()) {
            typecheck = SQArray::Create(ss, (SQInteger)nc->_typecheck.size());
            for (size_t n = 0; n < nc->_typecheck.size(); n++)
                _array(typecheck)->Set((SQInteger)n, SQObjectPtr(nc->_typecheck[n]));
        }
        res->NewSlot(key("typecheck"), typecheck);
    }
    v->Push(keep);
    return 1;
}

const SQRegFunction closure_funcs[] = {{"call", closure_call, -1, "c"},
                                       {"pcall", closure_pcall, -1, "c"},
                                       {"acall", closure_acall, 2, "ca"},
                                       {"pacall", closure_pacall, 2, "ca"},
                                       {"weakref", obj_delegate_weakref, 1, nullptr},
                                       {"tostring", default_delegate_tostring, 1, "."},
                                       {"bindenv", closure_bindenv, 2, "c x|y|t"},
                                       {"getinfos", closure_getinfos, 1, "c"},
                                       {nullptr, nullptr, 0, nullptr}};

// ---- generator -----------------------------------------------------------------------------

SQInteger generator_getstatus(HSQUIRRELVM v) {
    SQObject& o = stack_get(v, 1);
    // Each of the three generator states maps to a fixed string.
    switch (_generator(o)->_state) {
    case SQGenerator::eSuspended:
        v->Push(SQObjectPtr(SQString::Create(_ss(v), "suspended", -1)));
        break;
    case SQGenerator::eRunning:
        v->Push(SQObjectPtr(SQString::Create(_ss(v), "running", -1)));
        break;
    case SQGenerator::eDead: v->Push(SQObjectPtr(SQString::Create(_ss(v), "dead", -1))); break;
    }
    return 1;
}

const SQRegFunction generator_funcs[] = {{"getstatus", generator_getstatus, 1, "g"},
                                         {"weakref", obj_delegate_weakref, 1, nullptr},
                                         {"tostring", default_delegate_tostring, 1, "."},
                                         {nullptr, nullptr, 0, nullptr}};

// ---- thread --------------------------------------------------------------------------------

SQInteger thread_call(HSQUIRRELVM v) {
    SQObjectPtr o = stack_get(v, 1);
    if (sqtype(o) == OT_THREAD) {
        // A suspended thread goes on with wakeup(); its stack is left as it is.
        if (sq_getvmstate(_thread(o)) == SQ_VMSTATE_SUSPENDED)
            return sq_throwerror(v, "cannot call a suspended thread");
        // The count of arguments is top - 1 without the thread at index 1, plus the root table
        // pushed as `this`; t.call(5, 6) gives top 3 and the thread gets root, 5, 6.
        SQInteger nparams = sq_gettop(v);
        _thread(o)->Push(_thread(o)->_roottable);
        for (SQInteger i = 2; i < (nparams + 1); i++)
            sq_move(_thread(o), v, i);
        if (SQ_SUCCEEDED(sq_call(_thread(o), nparams, SQTrue, SQFalse))) {
            // The result is moved to the caller and popped from the thread's stack.
            sq_move(v, _thread(o), -1);
            sq_pop(_thread(o), 1);
            return 1;
        }
        // The thread's error is copied so the caller reports it.
        v->_lasterror = _thread(o)->_lasterror;
        return SQ_ERROR;
    }
    return sq_throwerror(v, sqerror::kWrongParameter);
}

SQInteger thread_wakeup(HSQUIRRELVM v) {
    SQObjectPtr o = stack_get(v, 1);
    if (sqtype(o) == OT_THREAD) {
        SQVM* thread = _thread(o);
        SQInteger state = sq_getvmstate(thread);
        if (state != SQ_VMSTATE_SUSPENDED) {
            switch (state) {
            case SQ_VMSTATE_IDLE: return sq_throwerror(v, "cannot wakeup a idle thread");
            case SQ_VMSTATE_RUNNING: return sq_throwerror(v, "cannot wakeup a running thread");
            }
        }
        // The value at index 2, if given, is moved onto the thread and becomes the value of the
        // suspend it resumes from.
        SQInteger wakeupret = sq_gettop(v) > 1 ? 1 : 0;
        if (wakeupret)
            sq_move(thread, v, 2);
        if (SQ_SUCCEEDED(sq_wakeupvm(thread, wakeupret, SQTrue, SQTrue, SQFalse))) {
            sq_move(v, thread, -1);
            sq_pop(thread, 1);
            // A thread that has finished running is trimmed back to its first slot so it can be
            // called again.
            if (sq_getvmstate(thread) == SQ_VMSTATE_IDLE)
                sq_settop(thread, 1);
            return 1;
        }
        // After a failure the stack is trimmed the same way and the error is handed to the caller.
        sq_settop(thread, 1);
        v->_lasterror = thread->_lasterror;
        return SQ_ERROR;
    }
    return sq_throwerror(v, sqerror::kWrongParameter);
}

SQInteger thread_getstatus(HSQUIRRELVM v) {
    SQObjectPtr& o = stack_get(v, 1);
    switch (sq_getvmstate(_thread(o))) {
    case SQ_VMSTATE_IDLE: sq_pushstring(v, "idle", -1); break;
    case SQ_VMSTATE_RUNNING: sq_pushstring(v, "running", -1); break;
    case SQ_VMSTATE_SUSPENDED: sq_pushstring(v, "suspended", -1); break;
    // Any state other than the three known ones is reported as an internal error.
    default: return sq_throwerror(v, "internal VM error");
    }
    return 1;
}

const SQRegFunction thread_funcs[] = {{"call", thread_call, -1, "v"},
                                      {"wakeup", thread_wakeup, -1, "v"},
                                      {"getstatus", thread_getstatus, 1, "v"},
                                      {"weakref", obj_delegate_weakref, 1, nullptr},
                                      {"tostring", default_delegate_tostring, 1, "."},
                                      {nullptr, nullptr, 0, nullptr}};

// ---- class, instance, weakref --------------------------------------------------------------

SQInteger class_getattributes(HSQUIRRELVM v) {
    // The class sits at -2 below the key argument.
    return SQ_SUCCEEDED(sq_getattributes(v, -2)) ? 1 : SQ_ERROR;
}
SQInteger class_setattributes(HSQUIRRELVM v) {
    // The stack is class, key, value, so -3 is the class.
    return SQ_SUCCEEDED(sq_setattributes(v, -3)) ? 1 : SQ_ERROR;
}
SQInteger class_instance(HSQUIRRELVM v) {
    return SQ_SUCCEEDED(sq_createinstance(v, -1)) ? 1 : SQ_ERROR;
}

const SQRegFunction class_funcs[] = {{"getattributes", class_getattributes, 2, "y."},
                                     {"setattributes", class_setattributes, 3, "y.."},
                                     {"rawin", container_rawexists, 2, "y"},
                                     {"weakref", obj_delegate_weakref, 1, nullptr},
                                     {"tostring", default_delegate_tostring, 1, "."},
                                     {"instance", class_instance, 1, "y"},
                                     {nullptr, nullptr, 0, nullptr}};

SQInteger instance_getclass(HSQUIRRELVM v) {
    // The class of the instance at index 1 is pushed as the result.
    return SQ_SUCCEEDED(sq_getclass(v, 1)) ? 1 : SQ_ERROR;
}

const SQRegFunction instance_funcs[] = {{"getclass", instance_getclass, 1, "x"},
                                        {"rawin", container_rawexists, 2, "x"},
                                        {"weakref", obj_delegate_weakref, 1, nullptr},
                                        {"tostring", default_delegate_tostring, 1, "."},
                                        {nullptr, nullptr, 0, nullptr}};

SQInteger weakref_ref(HSQUIRRELVM v) {
    // The object the weak reference at index 1 points to is pushed as the result.
    if (SQ_FAILED(sq_getweakrefval(v, 1)))
        return SQ_ERROR;
    return 1;
}

const SQRegFunction weakref_funcs[] = {{"ref", weakref_ref, 1, "r"},
                                       {"weakref", obj_delegate_weakref, 1, nullptr},
                                       {"tostring", default_delegate_tostring, 1, "."},
                                       {nullptr, nullptr, 0, nullptr}};

void RegisterInto(HSQUIRRELVM v, SQTable* t, const SQRegFunction* funcs) {
    SQSharedState* ss = _ss(v);
    // The loop stops at the entry with a null name, so every table must end with one.
    for (SQInteger i = 0; funcs[i].name; i++) {
        SQNativeClosure* nc = SQNativeClosure::Create(ss, funcs[i].f);
        // keep holds the new closure while the calls below allocate strings.
        SQObjectPtr keep(nc);
        nc->_nparamscheck = funcs[i].nparamscheck;
        nc->_name = SQString::Create(ss, funcs[i].name, -1);
        if (funcs[i].typemask) {
            // sq_setparamscheck works on the closure at the top of the stack, so it is pushed just
            // for the call and popped afterwards.
            v->Push(keep);
            sq_setparamscheck(v, funcs[i].nparamscheck, funcs[i].typemask);
            v->Pop();
        }
        t->NewSlot(SQObjectPtr(SQString::Create(ss, funcs[i].name, -1)), keep);
    }
}

SQObjectPtr MakeDelegate(HSQUIRRELVM v, const SQRegFunction* funcs) {
    // Each call makes a new table holding one native closure per entry.
    SQObjectPtr t(SQTable::Create(_ss(v), 0));
    RegisterInto(v, _table(t), funcs);
    return t;
}

// Lets the execute loop run a delegate's builtin in place (the names are registered above).
void MarkInline(HSQUIRRELVM v, const SQObjectPtr& delegate, const char* name, SQInlineNative kind) {
    SQObjectPtr f;
    // Only an entry that is found and is a native closure is marked; an unknown name is passed
    // over without error.
    if (_table(delegate)->Get(SQObjectPtr(SQString::Create(_ss(v), name, -1)), f) &&
        sqtype(f) == OT_NATIVECLOSURE)
        _nativeclosure(f)->_inline = kind;
}

} // namespace

void sq_base_register(HSQUIRRELVM v) {
    SQSharedState* ss = _ss(v);
    // One delegate table per type is kept in the shared state and so is used by every VM sharing
    // it.
    ss->_table_default_delegate = MakeDelegate(v, table_funcs);
    ss->_array_default_delegate = MakeDelegate(v, array_funcs);
    ss->_string_default_delegate = MakeDelegate(v, string_funcs);
    ss->_number_default_delegate = MakeDelegate(v, number_funcs);
    ss->_closure_default_delegate = MakeDelegate(v, closure_funcs);
    ss->_generator_default_delegate = MakeDelegate(v, generator_funcs);
    ss->_thread_default_delegate = MakeDelegate(v, thread_funcs);
    ss->_class_default_delegate = MakeDelegate(v, class_funcs);
    ss->_instance_default_delegate = MakeDelegate(v, instance_funcs);
    ss->_weakref_default_delegate = MakeDelegate(v, weakref_funcs);
    // Inline marks come after the delegates are built, since MarkInline looks up their entries;
    // "push" gets the same kind as "append" because both run array_append.
    MarkInline(v, ss->_array_default_delegate, "len", SQInlineNative::ArrayLen);
    MarkInline(v, ss->_array_default_delegate, "append", SQInlineNative::ArrayAppend);
    MarkInline(v, ss->_array_default_delegate, "push", SQInlineNative::ArrayAppend);
    MarkInline(v, ss->_array_default_delegate, "pop", SQInlineNative::ArrayPop);
    MarkInline(v, ss->_string_default_delegate, "len", SQInlineNative::StringLen);

    SQTable* root = _table(v->_roottable);
    // The global functions go into this VM's root table, so it must exist before this runs.
    RegisterInto(v, root, base_funcs);
    auto str = [&](const char* s) { return SQObjectPtr(SQString::Create(ss, s, -1)); };
    root->NewSlot(str("_version_"), str(SQUIRREL_VERSION));
    // The sizes are in bytes, taken from this build's types.
    root->NewSlot(str("_charsize_"), SQObjectPtr((SQInteger)sizeof(SQChar)));
    root->NewSlot(str("_intsize_"), SQObjectPtr((SQInteger)sizeof(SQInteger)));
    root->NewSlot(str("_floatsize_"), SQObjectPtr((SQInteger)sizeof(SQFloat)));
}
