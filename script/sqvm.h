// sqvm.h: the virtual machine (one per thread): value stack, call frames, the execute
// loop and the operations it shares with the C API.
#pragma once

#include <cassert>
#include <vector>

#include "script/sqclosure.h"
#include "script/sqobject.h"
#include "script/sqstate.h"

#define MAX_NATIVE_CALLS 100
#define SQ_SUSPEND_FLAG  -666
#define DONT_FALL_BACK   666

struct SQVM : SQCollectable {
    enum ExecutionType {
        ET_CALL,
        ET_RESUME_GENERATOR,
        ET_RESUME_VM,
        ET_RESUME_THROW_VM
    };

    SQVM(SQSharedState* ss);
    ~SQVM() override;
    bool Init(SQVM* friendvm, SQInteger stacksize);
    void Release() override;
    void Mark(SQGrayList* wl) override;
    void Finalize() override;

    // Runs closure with nargs arguments at stackbase; the result goes to outres.
    bool Execute(SQObjectPtr& closure, SQInteger target, SQInteger nargs, SQInteger stackbase,
                 SQObjectPtr& outres, SQBool raiseerror, ExecutionType et = ET_CALL);
    bool Call(SQObjectPtr& closure, SQInteger nparams, SQInteger stackbase, SQObjectPtr& outres,
              SQBool raiseerror);
    bool CallNative(SQNativeClosure* nclosure, SQInteger nargs, SQInteger stackbase,
                    SQObjectPtr& retval, bool& suspend);
    // The same, inlined into the execute loop's call of a native.
    bool CallNativeInline(SQNativeClosure* nclosure, SQInteger nargs, SQInteger stackbase,
                          SQObjectPtr& retval, bool& suspend);
    // Runs a builtin marked for it in place; false, having done nothing, where the ordinary
    // native call must run instead.
    bool CallInlineNative(SQNativeClosure* nclosure, SQInteger nargs, SQObjectPtr* args,
                          SQObjectPtr& target);
    bool StartCall(SQClosure* closure, SQInteger target, SQInteger nargs, SQInteger stackbase,
                   bool tailcall);
    bool CreateClassInstance(SQClass* theclass, SQObjectPtr& inst, SQObjectPtr& constructor);
    SQInteger CallMetaMethodCount(SQDelegable* del, SQMetaMethod mm, SQInteger nparams,
                                  SQObjectPtr& outres);
    bool CallMetaMethod(SQDelegable* del, SQMetaMethod mm, SQInteger nparams, SQObjectPtr& outres);

    // Slot access with the language's lookup rules.
    bool Get(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest, bool raw,
             bool fetchroot);
    bool FallBackGet(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest, bool raw);
    bool InvokeDefaultDelegate(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest);
    bool Set(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val,
             bool fetchroot);
    // Calls the `_set` metamethod of a table, userdata or instance; false when it has none or
    // the call failed.
    bool CallSetMetaMethod(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val);
    bool NewSlot(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val,
                 bool bstatic);
    bool DeleteSlot(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& res);
    bool Clone(const SQObjectPtr& self, SQObjectPtr& target);
    bool ObjCmp(const SQObjectPtr& o1, const SQObjectPtr& o2, SQInteger& res);
    bool CMP_OP(SQInteger op, const SQObjectPtr& o1, const SQObjectPtr& o2, SQObjectPtr& res);
    bool StringCat(const SQObjectPtr& str, const SQObjectPtr& obj, SQObjectPtr& dest);
    bool IsEqual(const SQObjectPtr& o1, const SQObjectPtr& o2, bool& res);
    void ToString(const SQObjectPtr& o, SQObjectPtr& res);
    SQString* PrintObjVal(const SQObject& o);
    [[gnu::cold]] bool ArithMetaMethod(SQInteger op, const SQObjectPtr& o1, const SQObjectPtr& o2,
                                       SQObjectPtr& dest);
    bool ARITH_OP(SQUnsignedInteger op, SQObjectPtr& trg, const SQObjectPtr& o1,
                  const SQObjectPtr& o2);
    bool BW_OP(SQUnsignedInteger op, SQObjectPtr& trg, const SQObjectPtr& o1,
               const SQObjectPtr& o2);
    bool NEG_OP(SQObjectPtr& trg, const SQObjectPtr& o1);
    bool DerefInc(SQInteger op, SQObjectPtr& target, SQObjectPtr& self, SQObjectPtr& key,
                  SQObjectPtr& incr, bool postfix);
    bool PLOCAL_INC(SQInteger op, SQObjectPtr& target, SQObjectPtr& a, SQObjectPtr& incr);
    bool FOREACH_OP(SQObjectPtr& o1, SQObjectPtr& o2, SQObjectPtr& o3, SQObjectPtr& o4,
                    SQInteger arg_2, int exitpos, int& jump);
    bool DELEGATE_OP(SQObjectPtr& trg, SQObjectPtr& o1, SQObjectPtr& o2);
    bool GETPARENT_OP(SQObjectPtr& o, SQObjectPtr& target);
    bool CLASS_OP(SQObjectPtr& target, SQInteger base, SQInteger attrs);
    bool CLOSURE_OP(SQObjectPtr& target, SQFunctionProto* func);
    bool GETVARGV_OP(SQObjectPtr& target, SQObjectPtr& idx, SQCallInfo* ci);
    bool TypeOf(const SQObjectPtr& obj1, SQObjectPtr& dest);
    bool EnterFrame(SQInteger newbase, SQInteger newtop, bool tailcall);
    // A native suspended the thread: where its result goes and how many traps are open when
    // it is woken up.
    void NoteSuspended(SQInteger target, SQInteger traps) {
        _suspended = SQTrue;
        _suspended_target = target;
        _suspended_root = ci->_root;
        _suspended_traps = traps;
    }
    void LeaveFrame();

    // Errors: each sets _lasterror and returns false so callers can `return Raise_Error(...)`.
    [[gnu::cold]] bool Raise_Error(const SQChar* s, ...);
    [[gnu::cold]] bool Raise_Error(const SQObjectPtr& desc);
    [[gnu::cold]] bool Raise_IdxError(const SQObject& o);
    [[gnu::cold]] bool Raise_CompareError(const SQObject& o1, const SQObject& o2);
    [[gnu::cold]] bool Raise_ParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type);
    [[gnu::cold]] void CallErrorHandler(SQObjectPtr& e);
    [[gnu::cold]] void CallDebugHook(SQInteger type, SQInteger forcedline = 0);

    // Stack.
    void Push(const SQObjectPtr& o) {
        if (_top >= (SQInteger)_stack.size())
            GrowStack(_top + 1);
        _stack[_top++] = o;
    }
    void Pop() { _stack[--_top].Null(); }
    void Pop(SQInteger n) {
        for (SQInteger i = 0; i < n; i++)
            _stack[--_top].Null();
    }
    void Remove(SQInteger n);
    // Nulls the slots from `high` down to `low`, releasing their values in that order. Most
    // dead slots hold no reference: those are only overwritten, and null ones left alone.
    [[gnu::always_inline]] void NullSlotsDown(SQInteger high, SQInteger low) {
        SQObjectPtr* slot = _stack.data() + high;
        SQObjectPtr* end = _stack.data() + low;
        for (; slot >= end; slot--) {
            const SQObjectType t = sqtype(*slot);
            if (t == OT_NULL)
                continue;
            if (ISREFCOUNTED(t)) {
                const SQInteger at = slot - _stack.data();
                slot->Null();
                // A release hook may have run script code and moved the stack.
                slot = _stack.data() + at;
                end = _stack.data() + low;
            } else {
                slot->_type = OT_NULL;
                slot->_unVal.raw = 0;
            }
        }
    }
    SQObjectPtr& Top() { return _stack[_top - 1]; }
    SQObjectPtr& PopGet() { return _stack[--_top]; }
    SQObjectPtr& GetUp(SQInteger n) { return _stack[_top + n]; }
    SQObjectPtr& GetAt(SQInteger n) { return _stack[n]; }
    void GrowStack(SQInteger needed);
    // Grows the stack for a call, or raises "stack overflow" past the limit or in a
    // metamethod.
    [[gnu::cold]] bool GrowStackForCall(SQInteger needed);
    SQInteger LastStackIndex() const { return _top - 1; }

    std::vector<SQObjectPtr> _stack;
    std::vector<std::vector<SQObjectPtr>> _retiredstacks; // see GrowStack
    std::vector<SQObjectPtr> _vargsstack;
    SQInteger _top = 0;
    SQInteger _stackbase = 0;
    SQObjectPtr _roottable;
    SQObjectPtr _lasterror;
    SQObjectPtr _errorhandler;
    SQObjectPtr _debughook;
    SQObjectPtr temp_reg;

    std::vector<SQCallInfo> _callsstack;
    SQInteger _callsstacksize = 0;
    SQCallInfo* ci = nullptr;
    std::vector<SQExceptionTrap> _etraps;

    SQUserPointer _foreignptr = nullptr;
    SQInteger _nnativecalls = 0; // native/VM re-entry depth
    SQBool _suspended = SQFalse;
    SQBool _suspended_root = SQFalse;
    SQInteger _suspended_target = -1;
    SQInteger _suspended_traps = -1;
    SQInteger _nmetamethodscall = 0;
    bool _debughook_running = false;

    // Compared as addresses: the frame size is not a power of two, and a count would divide.
    bool CallStackFull() const {
        return _callsstack.begin() + _callsstacksize == _callsstack.end();
    }
    void PushCallInfo(const SQCallInfo& nci) {
        if (CallStackFull()) {
            _callsstack.resize(_callsstack.size() * 2 + 4);
        }
        ci = &_callsstack[_callsstacksize++];
        *ci = nci;
    }
    void PopCallInfo() {
        _callsstacksize--;
        _callsstack[_callsstacksize]._closure.Null();
        _callsstack[_callsstacksize]._generator.Null();
        ci = _callsstacksize ? &_callsstack[_callsstacksize - 1] : nullptr;
    }
};

// Marks one re-entry from native code into the VM (and checks the nesting limit).
struct AutoDec {
    explicit AutoDec(SQInteger* n) : _n(n) {}
    ~AutoDec() { (*_n)--; }
    SQInteger* _n;
};

// A value of the running frame by API index: 1 is the frame's first slot, -1 the top. The
// index must name a slot of the frame (checked in debug builds; callers check counts first).
inline SQObjectPtr& stack_get(HSQUIRRELVM v, SQInteger idx) {
    assert(idx != 0 &&
           (idx > 0 ? idx <= v->_top - v->_stackbase : -idx <= v->_top - v->_stackbase));
    return (idx >= 0) ? v->GetAt(idx + v->_stackbase - 1) : v->GetUp(idx);
}

#define _opt_ss(v) (v)->_sharedstate

bool sq_aux_gettypedarg(HSQUIRRELVM v, SQInteger idx, SQObjectType type, SQObjectPtr** o);
SQRESULT sq_aux_invalidtype(HSQUIRRELVM v, SQObjectType type);
