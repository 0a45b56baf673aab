// sqapi.cpp: the C API. Each entry maps stack indexes to values (stack_get), checks types
// and calls into the VM; errors come back as SQ_ERROR with the VM's last error set.
#include <algorithm>
#include <cstring>

#include "script/sqarray.h"
#include "script/sqclass.h"
#include "script/sqclosure.h"
#include "script/sqcompiler.h"
#include "script/sqfuncproto.h"
#include "script/sqtable.h"
#include "script/squserdata.h"
#include "script/sqvm.h"

bool sq_aux_gettypedarg(HSQUIRRELVM v, SQInteger idx, SQObjectType t, SQObjectPtr** o) {
  *o = &stack_get(v, idx);
  if (sqtype(**o) != t) {
    SQObjectPtr oval = v->PrintObjVal(**o);
    v->Raise_Error("wrong argument type, expected '%s' got '%.50s'", IdType2Name(t), _stringval(oval));
    return false;
  }
  return true;
}

#define _GETSAFE_OBJ(v, idx, type, o)                      \
  {                                                        \
    if (!sq_aux_gettypedarg(v, idx, type, &o)) return SQ_ERROR; \
  }

#define sq_aux_paramscheck(v, count)                                                         \
  {                                                                                          \
    if (sq_gettop(v) < count) {                                                              \
      v->Raise_Error("not enough params in the stack");                                      \
      return SQ_ERROR;                                                                       \
    }                                                                                        \
  }

SQRESULT sq_aux_invalidtype(HSQUIRRELVM v, SQObjectType t) {
  v->Raise_Error("unexpected type %s", IdType2Name(t));
  return SQ_ERROR;
}

// ---- VM ------------------------------------------------------------------------------------

HSQUIRRELVM sq_open(SQInteger initialstacksize) {
  SQSharedState* ss = new SQSharedState();
  ss->Init();
  SQVM* v = new SQVM(ss);
  ss->_root_vm = v;
  v->Init(nullptr, initialstacksize);
  sq_base_register(v);
  return v;
}

HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
  SQSharedState* ss = _ss(friendvm);
  SQVM* v = new SQVM(ss);
  v->Init(friendvm, initialstacksize);
  friendvm->Push(SQObjectPtr(v));
  return v;
}

SQInteger sq_getvmstate(HSQUIRRELVM v) {
  if (v->_suspended) return SQ_VMSTATE_SUSPENDED;
  return v->_callsstacksize != 0 ? SQ_VMSTATE_RUNNING : SQ_VMSTATE_IDLE;
}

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

void sq_close(HSQUIRRELVM v) {
  SQSharedState* ss = _ss(v);
  _thread(ss->_root_vm)->Finalize();
  delete ss;
}

SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename, SQBool raiseerror) {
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
SQInteger buf_lexfeed(SQUserPointer file) {
  BufState* buf = (BufState*)file;
  if (buf->size < (buf->ptr + 1)) return 0;
  return (SQInteger)(unsigned char)buf->buf[buf->ptr++];
}
}  // namespace

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror) {
  BufState buf{s, 0, size};
  return sq_compile(v, buf_lexfeed, &buf, sourcename, raiseerror);
}

void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { _ss(v)->_debuginfo = enable ? true : false; }
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { _ss(v)->_notifyallexceptions = enable ? true : false; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { _ss(v)->_compilererrorhandler = f; }

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_foreignptr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->_foreignptr; }
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc) { _ss(v)->_printfunc = printfunc; }
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return _ss(v)->_printfunc; }

SQRESULT sq_suspendvm(HSQUIRRELVM v) {
  if (v->_suspended) return sq_throwerror(v, "cannot suspend an already suspended vm");
  if (v->_nnativecalls != 2) return sq_throwerror(v, "cannot suspend through native calls/metamethods");
  return SQ_SUSPEND_FLAG;
}

SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool wakeupret, SQBool retval, SQBool raiseerror, SQBool throwerror) {
  SQObjectPtr ret;
  if (!v->_suspended) return sq_throwerror(v, "cannot resume a vm that is not running any code");
  if (wakeupret) {
    if (v->_suspended_target != -1) v->GetAt(v->_stackbase + v->_suspended_target) = v->GetUp(-1);
    v->Pop();
  } else if (v->_suspended_target != -1) {
    v->GetAt(v->_stackbase + v->_suspended_target).Null();
  }
  SQObjectPtr dummy;
  if (!v->Execute(dummy, v->_top, -1, -1, ret, raiseerror,
                  throwerror ? SQVM::ET_RESUME_THROW_VM : SQVM::ET_RESUME_VM)) {
    return SQ_ERROR;
  }
  if (sq_getvmstate(v) == SQ_VMSTATE_IDLE) {
    while (v->_top > 1) v->_stack[--v->_top].Null();
  }
  if (retval) v->Push(ret);
  return SQ_OK;
}

// ---- stack ---------------------------------------------------------------------------------

void sq_push(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stack_get(v, idx);
  v->Push(o);
}
void sq_pop(HSQUIRRELVM v, SQInteger n) { v->Pop(n); }
void sq_poptop(HSQUIRRELVM v) { v->Pop(); }
void sq_remove(HSQUIRRELVM v, SQInteger idx) { v->Remove(idx); }
SQInteger sq_gettop(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
  SQInteger top = sq_gettop(v);
  if (top > newtop) sq_pop(v, top - newtop);
  else
    while (top++ < newtop) sq_pushnull(v);
}
void sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
  // While code runs the stack must not move (frames hold slot references); natives get
  // their headroom when they are called, so growth happens only between calls.
  if (v->_callsstacksize == 0 && (v->_top + nsize) > (SQInteger)v->_stack.size()) v->GrowStack(v->_top + nsize);
}

SQInteger sq_cmp(HSQUIRRELVM v) {
  SQInteger res = 0;
  v->ObjCmp(stack_get(v, -2), stack_get(v, -1), res);
  return res;
}

void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) {
  SQObjectPtr o = stack_get(src, idx);
  dest->Push(o);
}

// ---- creating values -----------------------------------------------------------------------

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
  SQUserData* ud = SQUserData::Create(_ss(v), (SQInteger)size);
  v->Push(SQObjectPtr(ud));
  return (SQUserPointer)ud->_val;
}
void sq_newtable(HSQUIRRELVM v) { v->Push(SQObjectPtr(SQTable::Create(_ss(v), 0))); }
void sq_newarray(HSQUIRRELVM v, SQInteger size) { v->Push(SQObjectPtr(SQArray::Create(_ss(v), size))); }

void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
  SQNativeClosure* nc = SQNativeClosure::Create(_ss(v), func);
  SQObjectPtr keep(nc);
  nc->_outervalues.resize(nfreevars);
  for (SQUnsignedInteger i = 0; i < nfreevars; i++) nc->_outervalues[i] = v->Top(), v->Pop();
  // Free variables are popped top first; keep them in push order.
  for (SQUnsignedInteger i = 0; i < nfreevars / 2; i++) std::swap(nc->_outervalues[i], nc->_outervalues[nfreevars - 1 - i]);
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
      case ' ':
        i++;
        continue;
      default: return false;
    }
    i++;
    if (typemask[i] == '|') {
      i++;
      if (typemask[i] == 0) return false;
      continue;
    }
    res.push_back(mask);
    mask = 0;
  }
  return true;
}

SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask) {
  SQObject o = stack_get(v, -1);
  if (!sq_isnativeclosure(o)) return sq_throwerror(v, "native closure expected");
  SQNativeClosure* nc = _nativeclosure(o);
  nc->_nparamscheck = nparamscheck;
  if (typemask) {
    std::vector<SQInteger> res;
    if (!CompileTypemask(res, typemask)) return sq_throwerror(v, "invalid typemask");
    nc->_typecheck = res;
  } else {
    nc->_typecheck.clear();
  }
  if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = (SQInteger)nc->_typecheck.size();
  return SQ_OK;
}

SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = stack_get(v, idx);
  if (!sq_isnativeclosure(o) && !sq_isclosure(o)) return sq_throwerror(v, "the target is not a closure");
  SQObjectPtr& env = stack_get(v, -1);
  if (!sq_istable(env) && !sq_isclass(env) && !sq_isinstance(env)) return sq_throwerror(v, "invalid environment");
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
  if (s) v->Push(SQObjectPtr(SQString::Create(_ss(v), s, len)));
  else v->Push(SQObjectPtr());
}
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->Push(SQObjectPtr(n)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->Push(SQObjectPtr(b ? true : false)); }
void sq_pushfloat(HSQUIRRELVM v, SQFloat n) { v->Push(SQObjectPtr(n)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->Push(SQObjectPtr(p)); }
void sq_pushnull(HSQUIRRELVM v) { v->Push(SQObjectPtr()); }

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return sqtype(stack_get(v, idx)); }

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
  if (_class(*o)->_base) v->Push(SQObjectPtr(_class(*o)->_base));
  else v->Push(SQObjectPtr());
  return SQ_OK;
}

SQBool sq_instanceof(HSQUIRRELVM v) {
  SQObjectPtr& inst = stack_get(v, -1);
  SQObjectPtr& cl = stack_get(v, -2);
  if (sqtype(inst) != OT_INSTANCE || sqtype(cl) != OT_CLASS) return sq_throwerror(v, "invalid param type");
  return _instance(inst)->InstanceOf(_class(cl)) ? SQTrue : SQFalse;
}

void sq_tostring(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stack_get(v, idx), res;
  v->ToString(o, res);
  v->Push(res);
}

void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b) { *b = IsFalse(stack_get(v, idx)) ? SQFalse : SQTrue; }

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
  if (!v->Clone(o, res)) return SQ_ERROR;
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
  if (typetag) *typetag = _userdata(*o)->_typetag;
  return SQ_OK;
}

SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
  SQObjectPtr& o = stack_get(v, idx);
  switch (sqtype(o)) {
    case OT_USERDATA: _userdata(o)->_typetag = typetag; break;
    case OT_CLASS: _class(o)->_typetag = typetag; break;
    default: return sq_throwerror(v, "invalid object type");
  }
  return SQ_OK;
}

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
  if (SQ_FAILED(sq_getobjtypetag(&o, typetag))) return sq_throwerror(v, "invalid object type");
  return SQ_OK;
}

void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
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

SQChar* sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) { return _ss(v)->GetScratchPad(minsize); }

SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo* fi) {
  SQInteger cssize = v->_callsstacksize;
  if (cssize > level) {
    SQCallInfo& ci = v->_callsstack[cssize - level - 1];
    if (sq_isclosure(ci._closure)) {
      SQFunctionProto* proto = _closure(ci._closure)->proto();
      fi->funcid = proto;
      fi->name = sqtype(proto->_name) == OT_STRING ? _stringval(proto->_name) : "unknown";
      fi->source = sqtype(proto->_sourcename) == OT_STRING ? _stringval(proto->_sourcename) : "unknown";
      return SQ_OK;
    }
  }
  return sq_throwerror(v, "the object is not a closure");
}

SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger* nparams, SQUnsignedInteger* nfreevars) {
  SQObjectPtr& o = stack_get(v, idx);
  if (sq_isclosure(o)) {
    SQFunctionProto* proto = _closure(o)->proto();
    *nparams = (SQUnsignedInteger)proto->_parameters.size();
    *nfreevars = (SQUnsignedInteger)proto->_outervalues.size();
    return SQ_OK;
  }
  return sq_throwerror(v, "the object is not a closure");
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name) {
  SQObjectPtr& o = stack_get(v, idx);
  if (sq_isnativeclosure(o)) {
    _nativeclosure(o)->_name = SQString::Create(_ss(v), name, -1);
    return SQ_OK;
  }
  return sq_throwerror(v, "the object is not a nativeclosure");
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
  SQObjectPtr& o = stack_get(v, idx);
  if (sqtype(o) != OT_INSTANCE) return sq_throwerror(v, "the object is not a class instance");
  _instance(o)->_userpointer = p;
  return SQ_OK;
}

SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
  SQObjectPtr& o = stack_get(v, idx);
  if (sqtype(o) != OT_CLASS) return sq_throwerror(v, "the object is not a class");
  if (_class(o)->_locked) return sq_throwerror(v, "the class is locked");
  _class(o)->_udsize = udsize;
  return SQ_OK;
}

SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag) {
  SQObjectPtr& o = stack_get(v, idx);
  if (sqtype(o) != OT_INSTANCE) return sq_throwerror(v, "the object is not a class instance");
  (*p) = _instance(o)->_userpointer;
  if (typetag != nullptr) {
    SQClass* cl = _instance(o)->_class;
    do {
      if (cl->_typetag == typetag) return SQ_OK;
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
    base = stack_get(v, -1);
    if (sqtype(base) != OT_CLASS) return sq_throwerror(v, "invalid base type");
    baseclass = _class(base);
  }
  SQObjectPtr newclass(SQClass::Create(_ss(v), baseclass));
  if (baseclass) v->Pop();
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
  SQObjectPtr cls = *o;
  SQObjectPtr key = stack_get(v, -2);
  SQObjectPtr val = stack_get(v, -1);
  SQObjectPtr attrs;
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
  return sq_throwerror(v, "wrong index");
}

SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr* o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_CLASS, o);
  SQObjectPtr cls = *o;
  SQObjectPtr key = stack_get(v, -1);
  SQObjectPtr attrs;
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
  return sq_throwerror(v, "wrong index");
}

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr* o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_INSTANCE, o);
  v->Push(SQObjectPtr(_instance(*o)->_class));
  return SQ_OK;
}

void sq_weakref(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stack_get(v, idx);
  if (ISREFCOUNTED(sqtype(o))) {
    v->Push(SQObjectPtr(_refcounted(o)->GetWeakRef(sqtype(o))));
    return;
  }
  v->Push(o);
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = stack_get(v, idx);
  if (sqtype(o) != OT_WEAKREF) return sq_throwerror(v, "the object must be a weakref");
  v->Push(SQObjectPtr(_weakref(o)->_obj));
  return SQ_OK;
}

SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t) {
  SQSharedState* ss = _ss(v);
  switch (t) {
    case OT_TABLE: v->Push(ss->_table_default_delegate); break;
    case OT_ARRAY: v->Push(ss->_array_default_delegate); break;
    case OT_STRING: v->Push(ss->_string_default_delegate); break;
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

// ---- slots ---------------------------------------------------------------------------------

void sq_pushroottable(HSQUIRRELVM v) { v->Push(v->_roottable); }
void sq_pushregistrytable(HSQUIRRELVM v) { v->Push(_ss(v)->_registry); }
void sq_pushconsttable(HSQUIRRELVM v) { v->Push(_ss(v)->_consts); }

SQRESULT sq_setroottable(HSQUIRRELVM v) {
  SQObject o = stack_get(v, -1);
  if (sq_istable(o) || sq_isnull(o)) {
    v->_roottable = o;
    v->Pop();
    return SQ_OK;
  }
  return sq_throwerror(v, "ivalid type");
}

SQRESULT sq_setconsttable(HSQUIRRELVM v) {
  SQObject o = stack_get(v, -1);
  if (sq_istable(o)) {
    _ss(v)->_consts = o;
    v->Pop();
    return SQ_OK;
  }
  return sq_throwerror(v, "ivalid type, expected table");
}

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  sq_aux_paramscheck(v, 3);
  SQObjectPtr self = stack_get(v, idx);
  if (sqtype(self) == OT_TABLE || sqtype(self) == OT_CLASS) {
    SQObjectPtr key = v->GetUp(-2);
    if (sqtype(key) == OT_NULL) return sq_throwerror(v, "null is not a valid key");
    SQObjectPtr val = v->GetUp(-1);
    if (!v->NewSlot(self, key, val, bstatic ? true : false)) return SQ_ERROR;
    v->Pop(2);
  }
  return SQ_OK;
}

SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  sq_aux_paramscheck(v, 2);
  SQObjectPtr* self = nullptr;
  _GETSAFE_OBJ(v, idx, OT_TABLE, self);
  SQObjectPtr t = *self;
  SQObjectPtr key = v->GetUp(-1);
  if (sqtype(key) == OT_NULL) return sq_throwerror(v, "null is not a valid key");
  SQObjectPtr res;
  if (!v->DeleteSlot(t, key, res)) return SQ_ERROR;
  if (pushval) v->GetUp(-1) = res;
  else v->Pop();
  return SQ_OK;
}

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
      if (!_class(self)->NewSlot(_ss(v), key, val, false)) {
        v->Pop(2);
        return sq_throwerror(v, "trying to modify a class that has already been instantiated");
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
    default: v->Pop(2); return sq_throwerror(v, "rawset works only on array/table/class and instance");
  }
  v->Raise_IdxError(key);
  return SQ_ERROR;
}

SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stack_get(v, idx);
  SQObjectPtr key = v->GetUp(-1), res;
  if (v->Get(self, key, res, false, false)) {
    v->GetUp(-1) = res;
    return SQ_OK;
  }
  v->Pop();
  return v->Raise_IdxError(key), SQ_ERROR;
}

SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stack_get(v, idx);
  SQObjectPtr key = v->GetUp(-1), res;
  bool ok = false;
  switch (sqtype(self)) {
    case OT_TABLE: ok = _table(self)->Get(key, res); break;
    case OT_CLASS: ok = _class(self)->Get(key, res); break;
    case OT_INSTANCE: ok = _instance(self)->Get(key, res); break;
    case OT_ARRAY: ok = sq_isnumeric(key) && _array(self)->Get(tointeger(key), res); break;
    default: v->Pop(); return sq_throwerror(v, "rawget works only on array/table/instance and class");
  }
  if (ok) {
    v->GetUp(-1) = res;
    return SQ_OK;
  }
  v->Pop();
  return sq_throwerror(v, "the index doesn't exist");
}

SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  sq_aux_paramscheck(v, 2);
  SQObjectPtr* self = nullptr;
  _GETSAFE_OBJ(v, idx, OT_TABLE, self);
  SQObjectPtr t = *self;
  SQObjectPtr key = v->GetUp(-1), val;
  _table(t)->Get(key, val);
  _table(t)->Remove(key);
  if (pushval) v->GetUp(-1) = val;
  else v->Pop();
  return SQ_OK;
}

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
  sq_aux_paramscheck(v, 2);
  SQObjectPtr* arr = nullptr;
  _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
  _array(*arr)->Append(v->GetUp(-1));
  v->Pop();
  return SQ_OK;
}

SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  sq_aux_paramscheck(v, 1);
  SQObjectPtr* arr = nullptr;
  _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
  SQObjectPtr a = *arr;
  if (_array(a)->Size() > 0) {
    if (pushval != 0) v->Push(_array(a)->Top());
    _array(a)->Pop();
    return SQ_OK;
  }
  return sq_throwerror(v, "empty array");
}

SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
  sq_aux_paramscheck(v, 1);
  SQObjectPtr* arr = nullptr;
  _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
  if (newsize >= 0) {
    _array(*arr)->Resize(newsize);
    return SQ_OK;
  }
  return sq_throwerror(v, "negative size");
}

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
  sq_aux_paramscheck(v, 1);
  SQObjectPtr* o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_ARRAY, o);
  auto& vals = _array(*o)->_values;
  std::reverse(vals.begin(), vals.end());
  return SQ_OK;
}

SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) {
  sq_aux_paramscheck(v, 1);
  SQObjectPtr* arr = nullptr;
  _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
  return _array(*arr)->Remove(itemidx) ? SQ_OK : sq_throwerror(v, "index out of range");
}

SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) {
  sq_aux_paramscheck(v, 1);
  SQObjectPtr* arr = nullptr;
  _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
  SQRESULT ret = _array(*arr)->Insert(destpos, v->GetUp(-1)) ? SQ_OK : sq_throwerror(v, "index out of range");
  v->Pop();
  return ret;
}

SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stack_get(v, idx);
  SQObjectPtr mt = v->GetUp(-1);
  SQObjectType t = sqtype(self);
  switch (t) {
    case OT_TABLE:
      if (sqtype(mt) == OT_TABLE) {
        if (!_table(self)->SetDelegate(_table(mt))) return sq_throwerror(v, "delagate cycle");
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
      if (!_delegable(self)->_delegate) {
        v->Push(SQObjectPtr());
        break;
      }
      v->Push(SQObjectPtr(_delegable(self)->_delegate));
      break;
    default: return sq_throwerror(v, "wrong type");
  }
  return SQ_OK;
}

SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  SQObjectPtr& self = stack_get(v, idx);
  switch (sqtype(self)) {
    case OT_CLOSURE:
      if (_closure(self)->_outervalues.size() > nval) {
        _closure(self)->_outervalues[nval] = stack_get(v, -1);
      } else {
        return sq_throwerror(v, "invalid free var index");
      }
      break;
    case OT_NATIVECLOSURE:
      if (_nativeclosure(self)->_outervalues.size() > nval) {
        _nativeclosure(self)->_outervalues[nval] = stack_get(v, -1);
      } else {
        return sq_throwerror(v, "invalid free var index");
      }
      break;
    default: return sq_aux_invalidtype(v, sqtype(self));
  }
  v->Pop();
  return SQ_OK;
}

SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stack_get(v, idx), &refpos = stack_get(v, -1), realkey, val;
  if (sqtype(o) == OT_GENERATOR) return sq_throwerror(v, "cannot iterate a generator");
  SQInteger nrefidx = -1;
  switch (sqtype(o)) {
    case OT_TABLE: nrefidx = _table(o)->Next(false, refpos, realkey, val); break;
    case OT_ARRAY: nrefidx = _array(o)->Next(refpos, realkey, val); break;
    case OT_CLASS: nrefidx = _class(o)->Next(refpos, realkey, val); break;
    case OT_STRING: {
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
      if (!v->FOREACH_OP(o, realkey, val, pos, 0, 666, jump)) return SQ_ERROR;
      if (jump == 666) return SQ_ERROR;
      stack_get(v, -1) = pos;
      v->Push(realkey);
      v->Push(val);
      return SQ_OK;
    }
    default: return sq_aux_invalidtype(v, sqtype(o));
  }
  if (nrefidx < 0) return SQ_ERROR;
  stack_get(v, -1) = nrefidx;
  v->Push(realkey);
  v->Push(val);
  return SQ_OK;
}

SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
  SQObject& o = stack_get(v, idx);
  switch (sqtype(o)) {
    case OT_TABLE: _table(o)->Clear(); break;
    case OT_ARRAY: _array(o)->Resize(0); break;
    default: return sq_throwerror(v, "clear only works on table and array");
  }
  return SQ_OK;
}

// ---- calls ---------------------------------------------------------------------------------

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
  SQObjectPtr res;
  SQObjectPtr clo = v->GetUp(-(params + 1));
  if (v->Call(clo, params, v->_top - params, res, raiseerror ? true : false)) {
    if (!v->_suspended) v->Pop(params);
    if (retval) v->Push(res);
    return SQ_OK;
  }
  v->Pop(params);
  return SQ_ERROR;
}

SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
  SQObjectPtr res;
  if (sqtype(v->GetUp(-1)) == OT_GENERATOR) {
    SQObjectPtr gen = v->GetUp(-1);
    v->Push(SQObjectPtr());   // the resumed frame's result slot
    if (!v->Execute(gen, v->_top - v->_stackbase - 1, 0, v->_top, res, raiseerror, SQVM::ET_RESUME_GENERATOR)) {
      v->Pop();
      return SQ_ERROR;
    }
    v->Pop();
    if (retval) v->Push(res);
    return SQ_OK;
  }
  return sq_throwerror(v, "only generators can be resumed");
}

const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
  SQUnsignedInteger cstksize = (SQUnsignedInteger)v->_callsstacksize;
  SQUnsignedInteger lvl = (cstksize - level) - 1;
  if (level >= cstksize) return nullptr;
  SQInteger stackbase = v->_stackbase;
  for (SQUnsignedInteger i = cstksize - 1; i > lvl; i--) stackbase = v->_callsstack[i]._prevstkbase;
  SQCallInfo& ci = v->_callsstack[lvl];
  if (sqtype(ci._closure) != OT_CLOSURE) return nullptr;
  SQClosure* c = _closure(ci._closure);
  SQFunctionProto* func = c->proto();
  if (func->_outervalues.size() > idx) {
    v->Push(c->_outervalues[idx]);
    return _stringval(func->_outervalues[idx]._name);
  }
  idx -= (SQUnsignedInteger)func->_outervalues.size();
  return func->GetLocal(v, stackbase, idx, (SQUnsignedInteger)(ci._ip - func->_instructions.data()) - 1);
}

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
  v->_lasterror = SQString::Create(_ss(v), err, -1);
  return SQ_ERROR;
}

void sq_reseterror(HSQUIRRELVM v) { v->_lasterror.Null(); }
void sq_getlasterror(HSQUIRRELVM v) { v->Push(v->_lasterror); }

// ---- raw objects ---------------------------------------------------------------------------

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po) {
  *po = stack_get(v, idx);
  return SQ_OK;
}
void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { v->Push(SQObjectPtr(obj)); }
void sq_addref(HSQUIRRELVM v, HSQOBJECT* po) {
  if (!ISREFCOUNTED(sqtype(*po))) return;
  _ss(v)->_refs_table.AddRef(*po);
}
SQBool sq_release(HSQUIRRELVM v, HSQOBJECT* po) {
  if (!ISREFCOUNTED(sqtype(*po))) return SQTrue;
  return _ss(v)->_refs_table.Release(*po);
}
void sq_resetobject(HSQOBJECT* po) {
  po->_unVal.raw = 0;
  po->_unVal.pUserPointer = nullptr;
  po->_type = OT_NULL;
}
const SQChar* sq_objtostring(HSQOBJECT* o) {
  if (sq_type(*o) == OT_STRING) return _stringval(*o);
  return nullptr;
}
SQInteger sq_objtointeger(HSQOBJECT* o) {
  if (sq_isnumeric(*o)) return tointeger(*o);
  return 0;
}
SQFloat sq_objtofloat(HSQOBJECT* o) {
  if (sq_isnumeric(*o)) return tofloat(*o);
  return 0;
}
SQBool sq_objtobool(HSQOBJECT* o) {
  if (sq_isbool(*o)) return _integer(*o) ? SQTrue : SQFalse;
  return SQFalse;
}

// ---- GC, serialization, debug --------------------------------------------------------------

SQInteger sq_collectgarbage(HSQUIRRELVM v) { return _ss(v)->CollectGarbage(v); }

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si) {
  SQInteger cssize = v->_callsstacksize;
  if (level >= 0 && cssize > level) {
    std::memset(si, 0, sizeof(SQStackInfos));
    SQCallInfo& ci = v->_callsstack[cssize - level - 1];
    switch (sqtype(ci._closure)) {
      case OT_CLOSURE: {
        SQFunctionProto* func = _closure(ci._closure)->proto();
        if (sqtype(func->_name) == OT_STRING) si->funcname = _stringval(func->_name);
        if (sqtype(func->_sourcename) == OT_STRING) si->source = _stringval(func->_sourcename);
        si->line = func->GetLine(ci._ip);
        break;
      }
      case OT_NATIVECLOSURE:
        si->source = "NATIVE";
        si->funcname = "unknown";
        if (sqtype(_nativeclosure(ci._closure)->_name) == OT_STRING) si->funcname = _stringval(_nativeclosure(ci._closure)->_name);
        si->line = -1;
        break;
      default: break;
    }
    return SQ_OK;
  }
  return SQ_ERROR;
}
