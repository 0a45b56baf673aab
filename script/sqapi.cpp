// sqapi.cpp: the C API, part one: VM, compiler, stack and values. Each entry maps stack
// indexes to values (stack_get), checks types and calls into the VM; errors come back as
// SQ_ERROR with the VM's last error set. Slots, calls and raw handles: sqapi_slots.cpp.
#include <algorithm>
#include <cstring>

#include "script/sqapi_aux.h"
#include "script/sqarray.h"
#include "script/sqclass.h"
#include "script/sqclosure.h"
#include "script/sqcompiler.h"
#include "script/sqerrors.h"
#include "script/sqfuncproto.h"
#include "script/sqtable.h"
#include "script/squserdata.h"
#include "script/sqvm.h"

// *o is set to the stack slot even when the type does not match; on a mismatch the error quotes at
// most 50 characters of the printed value and false is returned.
bool sq_aux_gettypedarg(HSQUIRRELVM v, SQInteger idx, SQObjectType t, SQObjectPtr** o) {
    *o = &stack_get(v, idx);
    if (sqtype(**o) != t) {
        SQObjectPtr oval = v->PrintObjVal(**o);
        v->Raise_Error("wrong argument type, expected '%s' got '%.50s'", IdType2Name(t),
                       _stringval(oval));
        return false;
    }
    return true;
}

// Callers can return the SQ_ERROR it answers directly.
SQRESULT sq_aux_invalidtype(HSQUIRRELVM v, SQObjectType t) {
    v->Raise_Error("unexpected type %s", IdType2Name(t));
    return SQ_ERROR;
}

// ---- VM ------------------------------------------------------------------------------------

HSQUIRRELVM sq_open(SQInteger initialstacksize) {
    // The shared state is created before any VM; the root VM is stored in it, so sq_close can
    // reach that VM from any thread's handle. The base library is registered before the VM is
    // returned.
    SQSharedState* ss = new SQSharedState();
    ss->Init();
    SQVM* v = new SQVM(ss);
    ss->_root_vm = v;
    v->Init(nullptr, initialstacksize);
    sq_base_register(v);
    return v;
}

// The new VM shares friendvm's state and is pushed onto friendvm's stack as a thread object, so it
// stays reachable while that slot holds it.
HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
    SQSharedState* ss = _ss(friendvm);
    SQVM* v = new SQVM(ss);
    v->Init(friendvm, initialstacksize);
    friendvm->Push(SQObjectPtr(v));
    return v;
}

// Suspension is checked first, so a suspended VM is reported as suspended whatever its call stack
// holds.
SQInteger sq_getvmstate(HSQUIRRELVM v) {
    if (v->_suspended)
        return SQ_VMSTATE_SUSPENDED;
    return v->_callsstacksize != 0 ? SQ_VMSTATE_RUNNING : SQ_VMSTATE_IDLE;
}

// Only a closure, a native closure or null is taken from the top (null clears the handler); any
// other value stays on the stack and nothing changes.
void sq_seterrorhandler(HSQUIRRELVM v) {
    SQObject o = stack_get(v, -1);
    if (sq_isclosure(o) || sq_isnativeclosure(o) || sq_isnull(o)) {
        v->_errorhandler = o;
        v->Pop();
    }
}

void sq_setdebughook(HSQUIRRELVM v) {
    SQObject o = stack_get(v, -1);
    if (sq_isclosure(o) || sq_isnativeclosure(o) || sq_isnull(o)) {
        v->_debughook = o;
        v->Pop();
    }
}

// Whichever thread's handle is passed, the root VM is finalized and the shared state deleted, so
// every handle of that state is dangling afterwards.
void sq_close(HSQUIRRELVM v) {
    SQSharedState* ss = _ss(v);
    _thread(ss->_root_vm)->Finalize();
    delete ss;
}

// The debug-info flag is read from the shared state at compile time. On success the prototype is
// wrapped in a new closure that is pushed; on failure nothing is pushed.
SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename,
                    SQBool raiseerror) {
    SQObjectPtr o;
    if (sqc_compile(v, read, p, sourcename, o, raiseerror ? true : false, _ss(v)->_debuginfo)) {
        v->Push(SQObjectPtr(SQClosure::Create(_ss(v), _funcproto(o))));
        return SQ_OK;
    }
    return SQ_ERROR;
}

namespace {
struct BufState {
    const SQChar* buf;
    SQInteger ptr;
    SQInteger size;
};
// Answers 0 once every byte is read: with size 3 and ptr 3, 3 < 4 holds. Bytes go through unsigned
// char, so values 128 to 255 do not come out negative.
SQInteger buf_lexfeed(SQUserPointer file) {
    BufState* buf = (BufState*)file;
    if (buf->size < (buf->ptr + 1))
        return 0;
    return (SQInteger)(unsigned char)buf->buf[buf->ptr++];
}
} // namespace

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror) {
    // The cursor lives on this frame, which is enough because sq_compile reads all input before
    // returning.
    BufState buf{s, 0, size};
    return sq_compile(v, buf_lexfeed, &buf, sourcename, raiseerror);
}

// Affects only later calls to sq_compile, which read the flag when they run.
void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) {
    _ss(v)->_debuginfo = enable ? true : false;
}
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) {
    _ss(v)->_notifyallexceptions = enable ? true : false;
}
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) {
    _ss(v)->_compilererrorhandler = f;
}

// Kept in this VM, unlike the print function and the compiler error handler, which live in the
// shared state and so apply to every thread.
void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) {
    v->_foreignptr = p;
}
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) {
    return v->_foreignptr;
}
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc) {
    _ss(v)->_printfunc = printfunc;
}
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) {
    return _ss(v)->_printfunc;
}

// Nothing in v changes here; the caller has to return this flag from its native for the suspension
// to happen. A VM already suspended, or a native-call count other than 2, gives an error instead.
SQRESULT sq_suspendvm(HSQUIRRELVM v) {
    if (v->_suspended)
        return sq_throwerror(v, "cannot suspend an already suspended vm");
    if (v->_nnativecalls != 2)
        return sq_throwerror(v, "cannot suspend through native calls/metamethods");
    return SQ_SUSPEND_FLAG;
}

SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool wakeupret, SQBool retval, SQBool raiseerror,
                     SQBool throwerror) {
    SQObjectPtr ret;
    if (!v->_suspended)
        return sq_throwerror(v, "cannot resume a vm that is not running any code");
    // With wakeupret, the value on top fills the slot the suspended call was to fill and is
    // popped; without it, that slot is set to null. A _suspended_target of -1 means there is no
    // such slot.
    if (wakeupret) {
        if (v->_suspended_target != -1)
            v->GetAt(v->_stackbase + v->_suspended_target) = v->GetUp(-1);
        v->Pop();
    } else if (v->_suspended_target != -1) {
        v->GetAt(v->_stackbase + v->_suspended_target).Null();
    }
    SQObjectPtr dummy;
    if (!v->Execute(dummy, v->_top, -1, -1, ret, raiseerror,
                    throwerror ? SQVM::ET_RESUME_THROW_VM : SQVM::ET_RESUME_VM)) {
        return SQ_ERROR;
    }
    // When the resumed code ran to the end, every slot above index 0 is nulled and dropped, so
    // values left by the finished run do not linger.
    if (sq_getvmstate(v) == SQ_VMSTATE_IDLE) {
        while (v->_top > 1)
            v->_stack[--v->_top].Null();
    }
    if (retval)
        v->Push(ret);
    return SQ_OK;
}

// ---- stack ---------------------------------------------------------------------------------

void sq_push(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stack_get(v, idx);
    v->Push(o);
}
void sq_pop(HSQUIRRELVM v, SQInteger n) {
    v->Pop(n);
}
void sq_poptop(HSQUIRRELVM v) {
    v->Pop();
}
void sq_remove(HSQUIRRELVM v, SQInteger idx) {
    v->Remove(idx);
}
// Counted from _stackbase, so the top is relative to the current call's frame.
SQInteger sq_gettop(HSQUIRRELVM v) {
    return v->_top - v->_stackbase;
}
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
    // For example, top 5 and newtop 3 pops 2; top 2 and newtop 4 pushes 2 nulls.
    SQInteger top = sq_gettop(v);
    if (top > newtop)
        sq_pop(v, top - newtop);
    else
        while (top++ < newtop)
            sq_pushnull(v);
}
void sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
    // While code runs the stack must not move (frames hold slot references); natives get
    // their headroom when they are called, so growth happens only between calls.
    if (v->_callsstacksize == 0 && (v->_top + nsize) > (SQInteger)v->_stack.size())
        v->GrowStack(v->_top + nsize);
}

SQInteger sq_cmp(HSQUIRRELVM v) {
    // res starts at 0 and holds whatever ObjCmp leaves in it; both compared values stay on the
    // stack.
    SQInteger res = 0;
    v->ObjCmp(stack_get(v, -2), stack_get(v, -1), res);
    return res;
}

void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) {
    // The value is read from src's frame and pushed onto dest; src's stack is unchanged.
    SQObjectPtr o = stack_get(src, idx);
    dest->Push(o);
}

// ---- creating values -----------------------------------------------------------------------

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
    SQUserData* ud = SQUserData::Create(_ss(v), (SQInteger)size);
    v->Push(SQObjectPtr(ud));
    // The pointer is the payload of the userdata now on the stack and stays usable while that
    // object lives.
    return (SQUserPointer)ud->_val;
}
void sq_newtable(HSQUIRRELVM v) {
    v->Push(SQObjectPtr(SQTable::Create(_ss(v), 0)));
}
void sq_newarray(HSQUIRRELVM v, SQInteger size) {
    // Without the memory for the size asked, the host finds null where the array would be.
    SQArray* a = SQArray::Create(_ss(v), size);
    v->Push(a ? SQObjectPtr(a) : SQObjectPtr());
}

void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
    SQNativeClosure* nc = SQNativeClosure::Create(_ss(v), func);
    // `keep` holds the closure while its free variables are popped, then is what gets pushed.
    SQObjectPtr keep(nc);
    nc->_outervalues.resize(nfreevars);
    for (SQUnsignedInteger i = 0; i < nfreevars; i++)
        nc->_outervalues[i] = v->Top(), v->Pop();
    // Free variables are popped top first; keep them in push order.
    for (SQUnsignedInteger i = 0; i < nfreevars / 2; i++)
        std::swap(nc->_outervalues[i], nc->_outervalues[nfreevars - 1 - i]);
    v->Push(keep);
}

// Compiles a type mask ("n|s", ".", "t a") into one bit set per parameter position.
static bool CompileTypemask(std::vector<SQInteger>& res, const SQChar* typemask) {
    SQInteger i = 0;
    SQInteger mask = 0;
    while (typemask[i] != 0) {
        switch (typemask[i]) {
        case 'o': mask |= _RT_NULL; break;
        case 'i': mask |= _RT_INTEGER; break;
        case 'f': mask |= _RT_FLOAT; break;
        case 'n': mask |= (_RT_FLOAT | _RT_INTEGER); break;
        case 's': mask |= _RT_STRING; break;
        case 't': mask |= _RT_TABLE; break;
        case 'a': mask |= _RT_ARRAY; break;
        case 'u': mask |= _RT_USERDATA; break;
        case 'c': mask |= (_RT_CLOSURE | _RT_NATIVECLOSURE); break;
        case 'b': mask |= _RT_BOOL; break;
        case 'g': mask |= _RT_GENERATOR; break;
        case 'p': mask |= _RT_USERPOINTER; break;
        case 'v': mask |= _RT_THREAD; break;
        case 'x': mask |= _RT_INSTANCE; break;
        case 'y': mask |= _RT_CLASS; break;
        case 'r': mask |= _RT_WEAKREF; break;
        case '.':
            mask = -1;
            res.push_back(mask);
            i++;
            mask = 0;
            continue;
        case ' ': i++; continue;
        default: return false;
        }
        i++;
        if (typemask[i] == '|') {
            i++;
            if (typemask[i] == 0)
                return false;
            continue;
        }
        res.push_back(mask);
        mask = 0;
    }
    return true;
}

// The native closure must be on top. A null mask clears the type checks; SQ_MATCHTYPEMASKSTRING
// sets the parameter count to the mask's number of positions, so "tsn" gives 3.
SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask) {
    SQObject o = stack_get(v, -1);
    if (!sq_isnativeclosure(o))
        return sq_throwerror(v, "native closure expected");
    SQNativeClosure* nc = _nativeclosure(o);
    nc->_nparamscheck = nparamscheck;
    if (typemask) {
        std::vector<SQInteger> res;
        if (!CompileTypemask(res, typemask))
            return sq_throwerror(v, "invalid typemask");
        nc->_typecheck = res;
    } else {
        nc->_typecheck.clear();
    }
    if (nparamscheck == SQ_MATCHTYPEMASKSTRING)
        nc->_nparamscheck = (SQInteger)nc->_typecheck.size();
    return SQ_OK;
}

// The environment on top must be a table, class or instance and is stored as a weak reference. The
// closure at idx is not changed: a clone gets the environment and replaces the environment on top
// of the stack.
SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr& o = stack_get(v, idx);
    if (!sq_isnativeclosure(o) && !sq_isclosure(o))
        return sq_throwerror(v, "the target is not a closure");
    SQObjectPtr& env = stack_get(v, -1);
    if (!sq_istable(env) && !sq_isclass(env) && !sq_isinstance(env))
        return sq_throwerror(v, "invalid environment");
    SQObjectPtr w(_refcounted(env)->GetWeakRef(sqtype(env)));
    SQObjectPtr ret;
    if (sq_isclosure(o)) {
        SQClosure* c = _closure(o)->Clone();
        c->_env = w;
        ret = c;
    } else {
        SQNativeClosure* c = _nativeclosure(o)->Clone();
        c->_env = w;
        ret = c;
    }
    v->Pop();
    v->Push(ret);
    return SQ_OK;
}

void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len) {
    // A null pointer pushes null instead of a string.
    if (s)
        v->Push(SQObjectPtr(SQString::Create(_ss(v), s, len)));
    else
        v->Push(SQObjectPtr());
}
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) {
    v->Push(SQObjectPtr(n));
}
void sq_pushbool(HSQUIRRELVM v, SQBool b) {
    v->Push(SQObjectPtr(b ? true : false));
}
void sq_pushfloat(HSQUIRRELVM v, SQFloat n) {
    v->Push(SQObjectPtr(n));
}
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) {
    v->Push(SQObjectPtr(p));
}
void sq_pushnull(HSQUIRRELVM v) {
    v->Push(SQObjectPtr());
}

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) {
    return sqtype(stack_get(v, idx));
}

// Strings give their length, tables their used entries, arrays their size and userdata their byte
// size; any other type raises an error and SQ_ERROR comes back as the size.
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr& o = stack_get(v, idx);
    SQObjectType t = sqtype(o);
    switch (t) {
    case OT_STRING: return _string(o)->_len;
    case OT_TABLE: return _table(o)->CountUsed();
    case OT_ARRAY: return _array(o)->Size();
    case OT_USERDATA: return _userdata(o)->_size;
    default: return sq_aux_invalidtype(v, t);
    }
}

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_CLASS, o);
    // A class without a base pushes null.
    if (_class(*o)->_base)
        v->Push(SQObjectPtr(_class(*o)->_base));
    else
        v->Push(SQObjectPtr());
    return SQ_OK;
}

SQBool sq_instanceof(HSQUIRRELVM v) {
    // The instance is on top and the class below it; both stay on the stack.
    SQObjectPtr& inst = stack_get(v, -1);
    SQObjectPtr& cl = stack_get(v, -2);
    if (sqtype(inst) != OT_INSTANCE || sqtype(cl) != OT_CLASS)
        return sq_throwerror(v, "invalid param type");
    return _instance(inst)->InstanceOf(_class(cl)) ? SQTrue : SQFalse;
}

void sq_tostring(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stack_get(v, idx), res;
    v->ToString(o, res);
    v->Push(res);
}

void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
    *b = IsFalse(stack_get(v, idx)) ? SQFalse : SQTrue;
}

// Floats are accepted and converted; for a non-number only SQ_ERROR is returned and no error
// message is raised.
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i) {
    SQObjectPtr& o = stack_get(v, idx);
    if (sq_isnumeric(o)) {
        *i = tointeger(o);
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f) {
    SQObjectPtr& o = stack_get(v, idx);
    if (sq_isnumeric(o)) {
        *f = tofloat(o);
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
    SQObjectPtr& o = stack_get(v, idx);
    // A bool keeps its value in the integer field.
    if (sq_isbool(o)) {
        *b = _integer(o) ? SQTrue : SQFalse;
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c) {
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_STRING, o);
    *c = _stringval(*o);
    return SQ_OK;
}

SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM* thread) {
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_THREAD, o);
    *thread = _thread(*o);
    return SQ_OK;
}

SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stack_get(v, idx), res;
    // The clone is pushed only when cloning succeeds.
    if (!v->Clone(o, res))
        return SQ_ERROR;
    v->Push(res);
    return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p) {
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_USERPOINTER, o);
    *p = _userpointer(*o);
    return SQ_OK;
}

SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag) {
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_USERDATA, o);
    *p = _userdataval(*o);
    // The type tag is optional; a null pointer skips it.
    if (typetag)
        *typetag = _userdata(*o)->_typetag;
    return SQ_OK;
}

// Only userdata and classes carry a tag; an instance's tag is its class's, as sq_getobjtypetag
// reads it.
SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
    SQObjectPtr& o = stack_get(v, idx);
    switch (sqtype(o)) {
    case OT_USERDATA: _userdata(o)->_typetag = typetag; break;
    case OT_CLASS: _class(o)->_typetag = typetag; break;
    default: return sq_throwerror(v, sqerror::kInvalidObjectType);
    }
    return SQ_OK;
}

// Works on a raw handle with no VM, so it can only answer SQ_ERROR and raise nothing.
SQRESULT sq_getobjtypetag(HSQOBJECT* o, SQUserPointer* typetag) {
    switch (sqtype(*o)) {
    case OT_INSTANCE: *typetag = _instance(*o)->_class->_typetag; break;
    case OT_USERDATA: *typetag = _userdata(*o)->_typetag; break;
    case OT_CLASS: *typetag = _class(*o)->_typetag; break;
    default: return SQ_ERROR;
    }
    return SQ_OK;
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag) {
    SQObjectPtr& o = stack_get(v, idx);
    if (SQ_FAILED(sq_getobjtypetag(&o, typetag)))
        return sq_throwerror(v, sqerror::kInvalidObjectType);
    return SQ_OK;
}

void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
    // An empty frame, or a value of any other type, is ignored without an error.
    if (sq_gettop(v) >= 1) {
        SQObjectPtr& ud = stack_get(v, idx);
        switch (sqtype(ud)) {
        case OT_USERDATA: _userdata(ud)->_hook = hook; break;
        case OT_INSTANCE: _instance(ud)->_hook = hook; break;
        case OT_CLASS: _class(ud)->_hook = hook; break;
        default: break;
        }
    }
}

SQChar* sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) {
    return _ss(v)->GetScratchPad(minsize);
}

SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo* fi) {
    SQInteger cssize = v->_callsstacksize;
    if (cssize > level) {
        // Level 0 is the innermost call: with 3 calls, level 1 reads entry 3 - 1 - 1 = 1. A native
        // closure at that level gives the not-a-closure error.
        SQCallInfo& ci = v->_callsstack[cssize - level - 1];
        if (sq_isclosure(ci._closure)) {
            SQFunctionProto* proto = _closure(ci._closure)->proto();
            fi->funcid = proto;
            // A name or source that is not a string is reported as "unknown".
            fi->name = sqtype(proto->_name) == OT_STRING ? _stringval(proto->_name) : "unknown";
            fi->source = sqtype(proto->_sourcename) == OT_STRING ? _stringval(proto->_sourcename)
                                                                 : "unknown";
            return SQ_OK;
        }
    }
    return sq_throwerror(v, sqerror::kNotAClosure);
}

SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger* nparams,
                           SQUnsignedInteger* nfreevars) {
    SQObjectPtr& o = stack_get(v, idx);
    if (sq_isclosure(o)) {
        SQFunctionProto* proto = _closure(o)->proto();
        *nparams = (SQUnsignedInteger)proto->_parameters.size();
        *nfreevars = (SQUnsignedInteger)proto->_outervalues.size();
        return SQ_OK;
    }
    return sq_throwerror(v, sqerror::kNotAClosure);
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name) {
    SQObjectPtr& o = stack_get(v, idx);
    if (sq_isnativeclosure(o)) {
        // A new string made from `name` replaces the native's name.
        _nativeclosure(o)->_name = SQString::Create(_ss(v), name, -1);
        return SQ_OK;
    }
    return sq_throwerror(v, "the object is not a nativeclosure");
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
    SQObjectPtr& o = stack_get(v, idx);
    if (sqtype(o) != OT_INSTANCE)
        return sq_throwerror(v, sqerror::kNotAnInstance);
    _instance(o)->_userpointer = p;
    return SQ_OK;
}

SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
    SQObjectPtr& o = stack_get(v, idx);
    if (sqtype(o) != OT_CLASS)
        return sq_throwerror(v, "the object is not a class");
    // The size may change only while the class is not locked.
    if (_class(o)->_locked)
        return sq_throwerror(v, "the class is locked");
    _class(o)->_udsize = udsize;
    return SQ_OK;
}

SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag) {
    SQObjectPtr& o = stack_get(v, idx);
    if (sqtype(o) != OT_INSTANCE)
        return sq_throwerror(v, sqerror::kNotAnInstance);
    (*p) = _instance(o)->_userpointer;
    if (typetag != nullptr) {
        SQClass* cl = _instance(o)->_class;
        // The tag is matched against the class and then each base in turn: an instance of C
        // extending B passes for B's tag.
        do {
            if (cl->_typetag == typetag)
                return SQ_OK;
            cl = cl->_base;
        } while (cl != nullptr);
        return sq_throwerror(v, "invalid type tag");
    }
    return SQ_OK;
}

SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
    SQClass* baseclass = nullptr;
    SQObjectPtr base;
    if (hasbase) {
        // The base is read from the top but popped only after the new class exists, which is then
        // pushed in its place.
        base = stack_get(v, -1);
        if (sqtype(base) != OT_CLASS)
            return sq_throwerror(v, "invalid base type");
        baseclass = _class(base);
    }
    SQObjectPtr newclass(SQClass::Create(_ss(v), baseclass));
    if (baseclass)
        v->Pop();
    v->Push(newclass);
    return SQ_OK;
}

SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_CLASS, o);
    v->Push(SQObjectPtr(_class(*o)->CreateInstance()));
    return SQ_OK;
}

SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_CLASS, o);
    // A negative idx counts from the top, where the key and value already sit.
    SQObjectPtr cls = *o;
    SQObjectPtr key = stack_get(v, -2);
    SQObjectPtr val = stack_get(v, -1);
    SQObjectPtr attrs;
    // A null key replaces the class-wide attributes; any other key must name an existing member.
    // On success both are popped and the previous attributes are pushed; a wrong key leaves the
    // stack as it was.
    if (sqtype(key) == OT_NULL) {
        attrs = _class(cls)->_attributes;
        _class(cls)->_attributes = val;
        v->Pop(2);
        v->Push(attrs);
        return SQ_OK;
    } else if (_class(cls)->GetAttributes(key, attrs)) {
        _class(cls)->SetAttributes(key, val);
        v->Pop(2);
        v->Push(attrs);
        return SQ_OK;
    }
    return sq_throwerror(v, sqerror::kWrongIndex);
}

SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_CLASS, o);
    SQObjectPtr cls = *o;
    SQObjectPtr key = stack_get(v, -1);
    SQObjectPtr attrs;
    // The key on top is replaced by the attributes: the class-wide ones for a null key, otherwise
    // the member's.
    if (sqtype(key) == OT_NULL) {
        attrs = _class(cls)->_attributes;
        v->Pop();
        v->Push(attrs);
        return SQ_OK;
    } else if (_class(cls)->GetAttributes(key, attrs)) {
        v->Pop();
        v->Push(attrs);
        return SQ_OK;
    }
    return sq_throwerror(v, sqerror::kWrongIndex);
}

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_INSTANCE, o);
    v->Push(SQObjectPtr(_instance(*o)->_class));
    return SQ_OK;
}

void sq_weakref(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stack_get(v, idx);
    // Values that are not reference-counted, such as numbers, bools and null, have no weak
    // reference and are pushed as they are.
    if (ISREFCOUNTED(sqtype(o))) {
        v->Push(SQObjectPtr(_refcounted(o)->GetWeakRef(sqtype(o))));
        return;
    }
    v->Push(o);
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr& o = stack_get(v, idx);
    if (sqtype(o) != OT_WEAKREF)
        return sq_throwerror(v, "the object must be a weakref");
    v->Push(SQObjectPtr(_weakref(o)->_obj));
    return SQ_OK;
}

SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t) {
    SQSharedState* ss = _ss(v);
    switch (t) {
    case OT_TABLE: v->Push(ss->_table_default_delegate); break;
    case OT_ARRAY: v->Push(ss->_array_default_delegate); break;
    case OT_STRING: v->Push(ss->_string_default_delegate); break;
    // Integers and floats share one delegate, as do closures and native closures; any other type
    // gives an error.
    case OT_INTEGER:
    case OT_FLOAT: v->Push(ss->_number_default_delegate); break;
    case OT_GENERATOR: v->Push(ss->_generator_default_delegate); break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: v->Push(ss->_closure_default_delegate); break;
    case OT_THREAD: v->Push(ss->_thread_default_delegate); break;
    case OT_CLASS: v->Push(ss->_class_default_delegate); break;
    case OT_INSTANCE: v->Push(ss->_instance_default_delegate); break;
    case OT_WEAKREF: v->Push(ss->_weakref_default_delegate); break;
    default: return sq_throwerror(v, "the type doesn't have a default delegate");
    }
    return SQ_OK;
}
