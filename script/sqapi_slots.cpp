// sqapi_slots.cpp: the C API, part two: slots and containers, calls, raw object handles,
// collection and stack infos.
#include <algorithm>
#include <cstring>

#include "script/sqapi_aux.h"
#include "script/sqarray.h"
#include "script/sqclass.h"
#include "script/sqclosure.h"
#include "script/sqerrors.h"
#include "script/sqfuncproto.h"
#include "script/sqtable.h"
#include "script/squserdata.h"
#include "script/sqvm.h"

// ---- slots ---------------------------------------------------------------------------------

void sq_pushroottable(HSQUIRRELVM v) {
    // Pushes the VM's own root table, which sq_setroottable can replace, so the value depends on
    // that VM's last setting.
    v->Push(v->_roottable);
}
void sq_pushregistrytable(HSQUIRRELVM v) {
    // The registry belongs to the shared state reached through _ss, so every VM on that state sees
    // the same table.
    v->Push(_ss(v)->_registry);
}
void sq_pushconsttable(HSQUIRRELVM v) {
    v->Push(_ss(v)->_consts);
}

// Takes the new root from the top of the stack and pops it only on success; a null value is
// accepted as well as a table, while any other type leaves the value on the stack and sets the
// last error.
SQRESULT sq_setroottable(HSQUIRRELVM v) {
    SQObject o = stack_get(v, -1);
    if (sq_istable(o) || sq_isnull(o)) {
        v->_roottable = o;
        v->Pop();
        return SQ_OK;
    }
    return sq_throwerror(v, "ivalid type");
}

// Unlike sq_setroottable, null is refused here, so the constants table is always replaced by a
// table.
SQRESULT sq_setconsttable(HSQUIRRELVM v) {
    SQObject o = stack_get(v, -1);
    if (sq_istable(o)) {
        _ss(v)->_consts = o;
        v->Pop();
        return SQ_OK;
    }
    return sq_throwerror(v, "ivalid type, expected table");
}

// Expects the container at idx, the key at -2 and the value at -1, and pops key and value only
// after NewSlot succeeds. With bstatic set, the slot is created as static on a class.
SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
    sq_aux_paramscheck(v, 3);
    SQObjectPtr self = stack_get(v, idx);
    if (sqtype(self) == OT_TABLE || sqtype(self) == OT_CLASS) {
        SQObjectPtr key = v->GetUp(-2);
        // A null key is refused before NewSlot is reached, leaving key and value on the stack.
        if (sqtype(key) == OT_NULL)
            return sq_throwerror(v, sqerror::kNullKey);
        SQObjectPtr val = v->GetUp(-1);
        if (!v->NewSlot(self, key, val, bstatic ? true : false))
            return SQ_ERROR;
        v->Pop(2);
    }
    return SQ_OK;
}

// Expects the key at -1. With pushval set, the key's slot is overwritten by the removed value, so
// the stack keeps its height; otherwise the key is popped.
SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
    sq_aux_paramscheck(v, 2);
    SQObjectPtr* self = nullptr;
    _GETSAFE_OBJ(v, idx, OT_TABLE, self);
    SQObjectPtr t = *self;
    SQObjectPtr key = v->GetUp(-1);
    if (sqtype(key) == OT_NULL)
        return sq_throwerror(v, sqerror::kNullKey);
    SQObjectPtr res;
    if (!v->DeleteSlot(t, key, res))
        return SQ_ERROR;
    if (pushval)
        v->GetUp(-1) = res;
    else
        v->Pop();
    return SQ_OK;
}

// Goes through v->Set, unlike sq_rawset, and pops key and value only when the set succeeds; on
// failure both stay on the stack and the error names the key.
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stack_get(v, idx);
    SQObjectPtr key = v->GetUp(-2), val = v->GetUp(-1);
    if (v->Set(self, key, val, false)) {
        v->Pop(2);
        return SQ_OK;
    }
    v->Raise_IdxError(key);
    return SQ_ERROR;
}

// Dispatches on the container type so that tables, classes and instances are written through their
// own methods rather than through v->Set; arrays still go through v->Set.
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stack_get(v, idx);
    SQObjectPtr key = v->GetUp(-2);
    if (sqtype(key) == OT_NULL) {
        v->Pop(2);
        return sq_throwerror(v, "null key");
    }
    SQObjectPtr val = v->GetUp(-1);
    switch (sqtype(self)) {
    case OT_TABLE:
        _table(self)->NewSlot(key, val);
        v->Pop(2);
        return SQ_OK;
    case OT_CLASS:
        // A false result from the class's NewSlot is reported as a locked class.
        if (!_class(self)->NewSlot(_ss(v), key, val, false)) {
            v->Pop(2);
            return sq_throwerror(v, sqerror::kClassLocked);
        }
        v->Pop(2);
        return SQ_OK;
    case OT_INSTANCE:
        if (_instance(self)->Set(key, val)) {
            v->Pop(2);
            return SQ_OK;
        }
        break;
    case OT_ARRAY:
        if (v->Set(self, key, val, false)) {
            v->Pop(2);
            return SQ_OK;
        }
        break;
    default:
        v->Pop(2);
        return sq_throwerror(v, "rawset works only on array/table/class and instance");
    }
    v->Raise_IdxError(key);
    return SQ_ERROR;
}

// Replaces the key at -1 with the value found, so the stack height is unchanged. For example, with
// [table, "x"] on the stack and idx -2, the stack becomes [table, value of x]; on failure the key
// is popped instead.
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stack_get(v, idx);
    SQObjectPtr key = v->GetUp(-1), res;
    if (v->Get(self, key, res, false, false)) {
        v->GetUp(-1) = res;
        return SQ_OK;
    }
    v->Pop();
    // The API's own text, without the key (the VM's index message is for script code).
    return sq_throwerror(v, sqerror::kNoSuchIndex);
}

SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stack_get(v, idx);
    SQObjectPtr key = v->GetUp(-1), res;
    bool ok = false;
    switch (sqtype(self)) {
    case OT_TABLE: ok = _table(self)->Get(key, res); break;
    case OT_CLASS: ok = _class(self)->Get(key, res); break;
    case OT_INSTANCE: ok = _instance(self)->Get(key, res); break;
    // Arrays need a numeric key, which is converted with tointeger, so a float index is accepted;
    // any other key type gives the no-such-index error.
    case OT_ARRAY: ok = sq_isnumeric(key) && _array(self)->Get(tointeger(key), res); break;
    default:
        v->Pop();
        return sq_throwerror(v, "rawget works only on array/table/instance and class");
    }
    if (ok) {
        v->GetUp(-1) = res;
        return SQ_OK;
    }
    v->Pop();
    return sq_throwerror(v, sqerror::kNoSuchIndex);
}

// Reads the value before removing it so that it can still be handed back. If the key is absent,
// val keeps its default, Remove is still called and the result is still SQ_OK.
SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
    sq_aux_paramscheck(v, 2);
    SQObjectPtr* self = nullptr;
    _GETSAFE_OBJ(v, idx, OT_TABLE, self);
    SQObjectPtr t = *self;
    SQObjectPtr key = v->GetUp(-1), val;
    _table(t)->Get(key, val);
    _table(t)->Remove(key);
    if (pushval)
        v->GetUp(-1) = val;
    else
        v->Pop();
    return SQ_OK;
}

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
    sq_aux_paramscheck(v, 2);
    SQObjectPtr* arr = nullptr;
    _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
    // The value at -1 is popped only after Append succeeds; a failed append leaves it on the
    // stack.
    if (!_array(*arr)->Append(v->GetUp(-1)))
        return sq_throwerror(v, sqerror::kNotEnoughMemory);
    v->Pop();
    return SQ_OK;
}

SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
    sq_aux_paramscheck(v, 1);
    SQObjectPtr* arr = nullptr;
    _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
    SQObjectPtr a = *arr;
    // The top element is pushed before Pop removes it, so with pushval set the caller still holds
    // the value. The array itself stays on the stack, and an empty array is an error.
    if (_array(a)->Size() > 0) {
        if (pushval != 0)
            v->Push(_array(a)->Top());
        _array(a)->Pop();
        return SQ_OK;
    }
    return sq_throwerror(v, sqerror::kEmptyArray);
}

SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
    sq_aux_paramscheck(v, 1);
    SQObjectPtr* arr = nullptr;
    _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
    // A negative size is refused before Resize is called; growing can fail for lack of memory.
    if (newsize >= 0) {
        if (!_array(*arr)->Resize(newsize))
            return sq_throwerror(v, sqerror::kNotEnoughMemory);
        return SQ_OK;
    }
    return sq_throwerror(v, sqerror::kNegativeSize);
}

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
    sq_aux_paramscheck(v, 1);
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_ARRAY, o);
    auto& vals = _array(*o)->_values;
    // Reverses the element vector in place; no new array is made and the stack is untouched.
    std::reverse(vals.begin(), vals.end());
    return SQ_OK;
}

SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) {
    sq_aux_paramscheck(v, 1);
    SQObjectPtr* arr = nullptr;
    _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
    // Takes itemidx as given; a false result from Remove is reported as an index out of range.
    return _array(*arr)->Remove(itemidx) ? SQ_OK : sq_throwerror(v, sqerror::kIndexOutOfRange);
}

SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) {
    sq_aux_paramscheck(v, 1);
    SQObjectPtr* arr = nullptr;
    _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
    // The result, including the error text, is settled before the pop, so the value at -1 is
    // removed whether or not the insert succeeded.
    SQRESULT ret = _array(*arr)->Insert(destpos, v->GetUp(-1))
                       ? SQ_OK
                       : sq_throwerror(v, sqerror::kIndexOutOfRange);
    v->Pop();
    return ret;
}

// Takes the delegate from -1 and pops it on success; a null delegate detaches the current one.
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stack_get(v, idx);
    SQObjectPtr mt = v->GetUp(-1);
    SQObjectType t = sqtype(self);
    switch (t) {
    case OT_TABLE:
        if (sqtype(mt) == OT_TABLE) {
            // For tables, SetDelegate returning false is reported as a cycle and the delegate
            // stays on the stack.
            if (!_table(self)->SetDelegate(_table(mt)))
                return sq_throwerror(v, "delagate cycle");
            v->Pop();
        } else if (sqtype(mt) == OT_NULL) {
            _table(self)->SetDelegate(nullptr);
            v->Pop();
        } else {
            return sq_aux_invalidtype(v, t);
        }
        break;
    case OT_USERDATA:
        if (sqtype(mt) == OT_TABLE) {
            _userdata(self)->SetDelegate(_table(mt));
            v->Pop();
        } else if (sqtype(mt) == OT_NULL) {
            _userdata(self)->SetDelegate(nullptr);
            v->Pop();
        } else {
            return sq_aux_invalidtype(v, t);
        }
        break;
    default: return sq_aux_invalidtype(v, t);
    }
    return SQ_OK;
}

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr& self = stack_get(v, idx);
    switch (sqtype(self)) {
    case OT_TABLE:
    case OT_USERDATA:
        // Pushes null when there is no delegate, so a successful call always grows the stack by
        // exactly one.
        if (!_delegable(self)->_delegate) {
            v->Push(SQObjectPtr());
            break;
        }
        v->Push(SQObjectPtr(_delegable(self)->_delegate));
        break;
    default: return sq_throwerror(v, sqerror::kWrongType);
    }
    return SQ_OK;
}

// nval must be below the closure's count of outer values. The new value is taken from -1 and
// popped only after it has been stored.
SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
    SQObjectPtr& self = stack_get(v, idx);
    switch (sqtype(self)) {
    case OT_CLOSURE:
        if (_closure(self)->_outervalues.size() > nval) {
            _closure(self)->_outervalues[nval] = stack_get(v, -1);
        } else {
            return sq_throwerror(v, sqerror::kInvalidFreeVar);
        }
        break;
    case OT_NATIVECLOSURE:
        if (_nativeclosure(self)->_outervalues.size() > nval) {
            _nativeclosure(self)->_outervalues[nval] = stack_get(v, -1);
        } else {
            return sq_throwerror(v, sqerror::kInvalidFreeVar);
        }
        break;
    default: return sq_aux_invalidtype(v, sqtype(self));
    }
    v->Pop();
    return SQ_OK;
}

SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
    // o is held by value while refpos is a reference to the iterator slot at -1. A null iterator
    // starts the walk; on success the slot is advanced and the key and value are pushed, growing
    // the stack by two.
    SQObjectPtr o = stack_get(v, idx), &refpos = stack_get(v, -1), realkey, val;
    if (sqtype(o) == OT_GENERATOR)
        return sq_throwerror(v, "cannot iterate a generator");
    SQInteger nrefidx = -1;
    switch (sqtype(o)) {
    case OT_TABLE: nrefidx = _table(o)->Next(false, refpos, realkey, val); break;
    case OT_ARRAY: nrefidx = _array(o)->Next(refpos, realkey, val); break;
    case OT_CLASS: nrefidx = _class(o)->Next(refpos, realkey, val); break;
    case OT_STRING: {
        // Strings use the byte index itself as the iterator. For "ab" with a null iterator, i is
        // 0, the key is 0, the value is the code of 'a' and the iterator becomes 1. Bytes go
        // through signed char, so 0xE9 yields -23.
        SQInteger i = sqtype(refpos) == OT_INTEGER ? _integer(refpos) : 0;
        if (i < _string(o)->_len) {
            realkey = i;
            val = (SQInteger)(signed char)_stringval(o)[i];
            nrefidx = i + 1;
        }
        break;
    }
    case OT_USERDATA:
    case OT_INSTANCE: {
        // Iterated through their _nexti metamethod, as foreach does.
        SQObjectPtr pos = refpos;
        int jump = 0;
        // The loop exit passed to FOREACH_OP is 666, and a jump equal to it is returned as
        // SQ_ERROR, which is also how the other types report running out of entries.
        if (!v->FOREACH_OP(o, realkey, val, pos, 0, 666, jump))
            return SQ_ERROR;
        if (jump == 666)
            return SQ_ERROR;
        stack_get(v, -1) = pos;
        v->Push(realkey);
        v->Push(val);
        return SQ_OK;
    }
    default: return sq_aux_invalidtype(v, sqtype(o));
    }
    // A negative index from Next, or the -1 left when a string is exhausted, means no further
    // entries and returns SQ_ERROR.
    if (nrefidx < 0)
        return SQ_ERROR;
    // The iterator slot is written before the pushes, while -1 still refers to it; after the two
    // pushes, -1 is the value.
    stack_get(v, -1) = nrefidx;
    v->Push(realkey);
    v->Push(val);
    return SQ_OK;
}

SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
    SQObject& o = stack_get(v, idx);
    switch (sqtype(o)) {
    case OT_TABLE: _table(o)->Clear(); break;
    // The result of Resize is ignored because a size of zero only shrinks.
    case OT_ARRAY: (void)_array(o)->Resize(0); break; // shrinking needs no memory
    default: return sq_throwerror(v, "clear only works on table and array");
    }
    return SQ_OK;
}

// ---- calls ---------------------------------------------------------------------------------

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
    SQObjectPtr res;
    // The callee sits just below its params arguments, which include the this value. For example,
    // a closure, the root table and one argument give params 2, with the closure at -3.
    SQObjectPtr clo = v->GetUp(-(params + 1));
    bool ok = v->Call(clo, params, v->_top - params, res, raiseerror ? true : false);
    // Once no call frames remain, stacks retired during calls are released.
    if (v->_callsstacksize == 0)
        v->_retiredstacks.clear(); // nothing refers to them any more
    if (ok) {
        // When the call suspended the VM, the arguments are left in place. Otherwise they are
        // popped, leaving the closure on the stack; a failed call also pops them.
        if (!v->_suspended)
            v->Pop(params);
        if (retval)
            v->Push(res);
        return SQ_OK;
    }
    v->Pop(params);
    return SQ_ERROR;
}

SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
    SQObjectPtr res;
    if (sqtype(v->GetUp(-1)) == OT_GENERATOR) {
        SQObjectPtr gen = v->GetUp(-1);
        // The extra null slot is popped again whether or not Execute succeeds.
        v->Push(SQObjectPtr()); // the resumed frame's result slot
        if (!v->Execute(gen, v->_top - v->_stackbase - 1, 0, v->_top, res, raiseerror,
                        SQVM::ET_RESUME_GENERATOR)) {
            v->Pop();
            return SQ_ERROR;
        }
        v->Pop();
        if (retval)
            v->Push(res);
        return SQ_OK;
    }
    return sq_throwerror(v, "only generators can be resumed");
}

const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
    SQUnsignedInteger cstksize = (SQUnsignedInteger)v->_callsstacksize;
    // Level 0 is the innermost frame. lvl is computed before the range check, but it is used only
    // after that check passes.
    SQUnsignedInteger lvl = (cstksize - level) - 1;
    if (level >= cstksize)
        return nullptr;
    SQInteger stackbase = v->_stackbase;
    // Each frame above the target stores the stack base of the frame below it. For example, with 3
    // frames and level 1, the single step reads frame 2's _prevstkbase, which is frame 1's base.
    for (SQUnsignedInteger i = cstksize - 1; i > lvl; i--)
        stackbase = v->_callsstack[i]._prevstkbase;
    SQCallInfo& ci = v->_callsstack[lvl];
    if (sqtype(ci._closure) != OT_CLOSURE)
        return nullptr;
    SQClosure* c = _closure(ci._closure);
    SQFunctionProto* func = c->proto();
    // Indexes below the number of free variables name outer values and push their current value;
    // larger indexes are shifted down and looked up as locals at one before the current ip offset.
    if (func->_outervalues.size() > idx) {
        v->Push(c->_outervalues[idx]);
        return _stringval(func->_outervalues[idx]._name);
    }
    idx -= (SQUnsignedInteger)func->_outervalues.size();
    return func->GetLocal(v, stackbase, idx,
                          (SQUnsignedInteger)(ci._ip - func->_instructions.data()) - 1);
}

// Returns nullptr and pushes nothing when the object is not a closure or nval is out of range;
// native closures have no variable names, so they report "@NATIVE".
const SQChar* sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
    SQObjectPtr& self = stack_get(v, idx);
    const SQChar* name = nullptr;
    if (sqtype(self) == OT_CLOSURE) {
        if (_closure(self)->_outervalues.size() > nval) {
            v->Push(_closure(self)->_outervalues[nval]);
            SQFunctionProto* fp = _closure(self)->proto();
            name = _stringval(fp->_outervalues[nval]._name);
        }
    } else if (sqtype(self) == OT_NATIVECLOSURE) {
        if (_nativeclosure(self)->_outervalues.size() > nval) {
            v->Push(_nativeclosure(self)->_outervalues[nval]);
            name = "@NATIVE";
        }
    }
    return name;
}

SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err) {
    // Always returns SQ_ERROR so that callers can write return sq_throwerror(...) and store the
    // message in one step.
    v->_lasterror = SQString::Create(_ss(v), err, -1);
    return SQ_ERROR;
}

void sq_reseterror(HSQUIRRELVM v) {
    v->_lasterror.Null();
}
void sq_getlasterror(HSQUIRRELVM v) {
    v->Push(v->_lasterror);
}

// ---- raw objects ---------------------------------------------------------------------------

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po) {
    *po = stack_get(v, idx);
    return SQ_OK;
}
void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) {
    v->Push(SQObjectPtr(obj));
}
void sq_addref(HSQUIRRELVM v, HSQOBJECT* po) {
    // Objects that are not reference-counted are not tracked; for them, sq_release simply reports
    // SQTrue.
    if (!ISREFCOUNTED(sqtype(*po)))
        return;
    _ss(v)->_refs_table.AddRef(*po);
}
SQBool sq_release(HSQUIRRELVM v, HSQOBJECT* po) {
    if (!ISREFCOUNTED(sqtype(*po)))
        return SQTrue;
    return _ss(v)->_refs_table.Release(*po);
}
void sq_resetobject(HSQOBJECT* po) {
    // Both union members are cleared before the type is set to null.
    po->_unVal.raw = 0;
    po->_unVal.pUserPointer = nullptr;
    po->_type = OT_NULL;
}
const SQChar* sq_objtostring(HSQOBJECT* o) {
    if (sq_type(*o) == OT_STRING)
        return _stringval(*o);
    return nullptr;
}
SQInteger sq_objtointeger(HSQOBJECT* o) {
    // A non-numeric object yields 0, which cannot be told apart from a real zero.
    if (sq_isnumeric(*o))
        return tointeger(*o);
    return 0;
}
SQFloat sq_objtofloat(HSQOBJECT* o) {
    if (sq_isnumeric(*o))
        return tofloat(*o);
    return 0;
}
SQBool sq_objtobool(HSQOBJECT* o) {
    // Only bool-typed objects count, so an integer 1 yields SQFalse.
    if (sq_isbool(*o))
        return _integer(*o) ? SQTrue : SQFalse;
    return SQFalse;
}

// ---- GC, serialization, debug --------------------------------------------------------------

SQInteger sq_collectgarbage(HSQUIRRELVM v) {
    return _ss(v)->CollectGarbage(v);
}

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si) {
    SQInteger cssize = v->_callsstacksize;
    // Level 0 is the innermost frame, as in sq_getlocal; an out-of-range level returns SQ_ERROR
    // and leaves si untouched.
    if (level >= 0 && cssize > level) {
        // Zeroing first means that fields not filled in below stay null or 0, for example the
        // function name of an unnamed script function.
        std::memset(si, 0, sizeof(SQStackInfos));
        SQCallInfo& ci = v->_callsstack[cssize - level - 1];
        switch (sqtype(ci._closure)) {
        case OT_CLOSURE: {
            SQFunctionProto* func = _closure(ci._closure)->proto();
            if (sqtype(func->_name) == OT_STRING)
                si->funcname = _stringval(func->_name);
            if (sqtype(func->_sourcename) == OT_STRING)
                si->source = _stringval(func->_sourcename);
            si->line = func->GetLine(ci._ip);
            break;
        }
        case OT_NATIVECLOSURE:
            si->source = "NATIVE";
            si->funcname = "unknown";
            if (sqtype(_nativeclosure(ci._closure)->_name) == OT_STRING)
                si->funcname = _stringval(_nativeclosure(ci._closure)->_name);
            // Native frames have no source line, so the line is reported as -1.
            si->line = -1;
            break;
        default: break;
        }
        return SQ_OK;
    }
    return SQ_ERROR;
}
