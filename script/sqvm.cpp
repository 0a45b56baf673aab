// sqvm.cpp: the execute loop, calls, returns and the exception trap.
//
// Script-to-script calls stay inside the loop (a new call frame, no C++ recursion); natives,
// metamethods and calls from the C API re-enter Execute, counted against MAX_NATIVE_CALLS.
// The value stack grows when a call needs more room (up to kMaxStackSlots). The loop re-derives
// its frame pointer after every call; C++ frames further out (natives, hooks) may still hold
// slot references, so a buffer the stack moved out of is kept until nothing can refer to it,
// and growth is refused inside a metamethod, whose caller writes its result through one.
#include "script/sqvm.h"

#include <cstring>

#include "script/sqarray.h"
#include "script/sqclass.h"
#include "script/sqclosure.h"
#include "script/sqerrors.h"
#include "script/sqfuncproto.h"
#include "script/sqtable.h"
#include "script/squserdata.h"

// temp_reg carries a value between a lookup (or the callee of a call) and its slot; it is
// moved out, not copied, so that it keeps no dead temporary alive.
// Inside the loop the frame's slots are reached through `stk`, re-derived (REFRESH_STK) at
// each point where the frame changes or the stack may have moved: calls, returns, resumes,
// hooks and the exception trap.
#define TARGET        stk[arg0]
#define STK(a)        stk[(a)]
#define REFRESH_STK() (stk = _stack.data() + _stackbase)
// And the instruction pointer, where the frame may have changed.
#define REFRESH_FRAME() (stk = _stack.data() + _stackbase, ip = ci->_ip)
#define SQ_THROW()      goto exception_trap
// Handlers end at one fetch that jumps through a table of handler addresses; the compiler
// copies that jump into each handler, and separate jumps predict far better than one shared
// switch. A plain goto reaches it, so locals of a handler are destroyed on the way.
// The fetch reads the instruction pointer from a local, not through the frame, which saves
// two dependent loads; the frame's copy is written at once, so errors, hooks and calls
// always find it current. A handler that changes frames re-reads it (REFRESH_FRAME) or ends
// with NEXT_INSTRUCTION, which fetches through the frame.
#define VM_OP(name) op_##name
#define DISPATCH()                \
    {                             \
        _i_ = ip++;               \
        ci->_ip = ip;             \
        goto* kHandlers[_i_->op]; \
    }
#define NEXT_INSTRUCTION() goto next_instruction
// A test followed by a JZ on its result takes that jump itself, saving a dispatch; the result
// is still stored, as later code may read it.
#define TEST_AND_BRANCH(value)                                                    \
    {                                                                             \
        const bool test_result = (value);                                         \
        TARGET = test_result;                                                     \
        SQInstruction* following = ip;                                            \
        if (following->op == OP_JZ && following->_arg0 == _i_->_arg0)             \
            ip = following + 1 + (test_result ? 0 : (SQInteger)following->_arg1); \
        DISPATCH();                                                               \
    }
#define SQ_GUARD(exp)   \
    {                   \
        if (!(exp)) {   \
            SQ_THROW(); \
        }               \
    }

namespace {
constexpr SQInteger kMinStackOverhead = 10;
// The stack's initial floor (slots).
constexpr SQInteger kMinStackSlots = 16384;
// Past this many slots (16 MiB of values, well over 100,000 frames of ordinary functions) a
// call fails with "stack overflow" instead of growing the stack further.
constexpr SQInteger kMaxStackSlots = 1 << 20;
// Free slots a native always finds above its arguments (it may push this many values
// without sq_reservestack).
constexpr SQInteger kNativeHeadroom = 256;
} // namespace

SQVM::SQVM(SQSharedState* ss) {
    _sharedstate = ss;
    ADD_TO_CHAIN(&ss->_gc_chain, this);
}

SQVM::~SQVM() {
    Finalize();
    REMOVE_FROM_CHAIN(&_sharedstate->_gc_chain, this);
}

void SQVM::Release() {
    if (sq_defer_release(this))
        return;
    delete this;
    sq_end_release();
}

bool SQVM::Init(SQVM* friendvm, SQInteger stacksize) {
    if (stacksize < kMinStackSlots)
        stacksize = kMinStackSlots;
    _stack.resize(stacksize);
    _callsstack.resize(16);
    _callsstacksize = 0;
    ci = nullptr;
    _stackbase = 0;
    _top = 0;
    if (!friendvm) {
        _roottable = SQTable::Create(_sharedstate, 0);
    } else {
        _roottable = friendvm->_roottable;
        _errorhandler = friendvm->_errorhandler;
        _debughook = friendvm->_debughook;
    }
    return true;
}

void SQVM::Mark(SQGrayList* wl) {
    for (SQInteger i = 0; i < (SQInteger)_stack.size(); i++)
        sq_gc_mark(_stack[i], wl);
    for (auto& v : _vargsstack)
        sq_gc_mark(v, wl);
    sq_gc_mark(_roottable, wl);
    sq_gc_mark(_lasterror, wl);
    sq_gc_mark(_errorhandler, wl);
    sq_gc_mark(_debughook, wl);
    sq_gc_mark(temp_reg, wl);
    for (SQInteger i = 0; i < _callsstacksize; i++) {
        sq_gc_mark(_callsstack[i]._closure, wl);
        sq_gc_mark(_callsstack[i]._generator, wl);
    }
}

void SQVM::Finalize() {
    _roottable.Null();
    _lasterror.Null();
    _errorhandler.Null();
    _debughook.Null();
    temp_reg.Null();
    for (auto& c : _callsstack) {
        c._closure.Null();
        c._generator.Null();
    }
    _callsstacksize = 0;
    ci = nullptr;
    for (auto& s : _stack)
        s.Null();
    _retiredstacks.clear();
    _vargsstack.clear();
    _top = 0;
    _stackbase = 0;
}

void SQVM::GrowStack(SQInteger needed) {
    // The stack moves. The running loop re-derives its frame pointer after each call, but a
    // native or hook further out may still hold a slot reference: unless only the outermost
    // loop is running, the old buffer (with its values) is kept until the VM is idle.
    SQInteger newsize = needed + (needed >> 1);
    if (needed <= kMaxStackSlots && newsize > kMaxStackSlots)
        newsize = kMaxStackSlots;
    const bool retire = _callsstacksize > 0 && _nnativecalls > 1;
    std::vector<SQObjectPtr> bigger(newsize);
    for (size_t i = 0; i < _stack.size(); i++) {
        if (retire)
            bigger[i] = _stack[i];
        else
            bigger[i].MoveFrom(_stack[i]);
    }
    bigger.swap(_stack);
    if (retire)
        _retiredstacks.push_back(std::move(bigger));
    else if (_callsstacksize == 0)
        _retiredstacks.clear();
}

bool SQVM::GrowStackForCall(SQInteger needed) {
    if (needed > kMaxStackSlots || _nmetamethodscall > 0)
        return Raise_Error(sqerror::kStackOverflow);
    GrowStack(needed);
    return true;
}

void SQVM::Remove(SQInteger n) {
    n = (n >= 0) ? n + _stackbase - 1 : _top + n;
    for (SQInteger i = n; i < _top - 1; i++)
        _stack[i] = _stack[i + 1];
    _stack[_top - 1].Null();
    _top--;
}

// ---- calls ---------------------------------------------------------------------------------

[[gnu::always_inline]] inline bool SQVM::StartCall(SQClosure* closure, SQInteger target,
                                                   SQInteger args, SQInteger stackbase,
                                                   bool tailcall) {
    SQFunctionProto* func = closure->proto();
    const SQInteger paramssize = (SQInteger)func->_parameters.size();
    const SQInteger newtop = stackbase + func->_stacksize;
    SQInteger nargs = args;
    if (paramssize != nargs) {
        SQInteger ndef = (SQInteger)func->_defaultparams.size();
        if (ndef && nargs < paramssize) {
            SQInteger diff = paramssize - nargs;
            if (diff > ndef)
                return Raise_Error(sqerror::kWrongParamCount);
            for (SQInteger n = ndef - diff; n < ndef; n++)
                _stack[stackbase + (nargs++)] = closure->_defaultparams[n];
        } else if (func->_varparams) {
            if (nargs < paramssize)
                return Raise_Error(sqerror::kWrongParamCount);
            for (SQInteger n = 0; n < nargs - paramssize; n++) {
                _vargsstack.push_back(_stack[stackbase + paramssize + n]);
                _stack[stackbase + paramssize + n].Null();
            }
        } else {
            return Raise_Error(sqerror::kWrongParamCount);
        }
    }
    if (newtop + kMinStackOverhead + func->_stacksize > (SQInteger)_stack.size()) {
        if (!GrowStackForCall(newtop + kMinStackOverhead + func->_stacksize))
            return false;
    }
    if (sqtype(closure->_env) == OT_WEAKREF)
        _stack[stackbase] = _weakref(closure->_env)->_obj;
    if (!tailcall) {
        if (CallStackFull())
            _callsstack.resize(_callsstack.size() * 2 + 4);
        ci = &_callsstack[_callsstacksize++]; // popped frames keep null closure/generator
        ci->_etraps = 0;
        ci->_prevstkbase = _stackbase;
        ci->_target = target;
        ci->_prevtop = _top;
        ci->_ncalls = 1;
        ci->_root = SQFalse;
        ci->_constructor = false;
    } else {
        ci->_ncalls++;
    }
    ci->_vargs_size = (unsigned short)(nargs - paramssize);
    ci->_vargs_base = (unsigned short)(_vargsstack.size() - ci->_vargs_size);
    if (sqtype(ci->_closure) == OT_NULL) {
        // A new frame (popped ones keep a null closure) takes its reference directly.
        closure->_uiRef++;
        ci->_closure._type = OT_CLOSURE;
        ci->_closure._unVal.pClosure = closure;
    } else {
        ci->_closure = closure;
    }
    ci->_literals = func->_literals.data();
    ci->_ip = func->_instructions.data();
    _top = newtop;
    _stackbase = stackbase;
    if (sqtype(_debughook) != OT_NULL && _rawval(_debughook) != _rawval(ci->_closure))
        CallDebugHook('c');
    return true;
}

namespace {
inline void PopVarArgs(SQVM* v, SQCallInfo* ci) {
    for (SQInteger n = 0; n < ci->_vargs_size; n++)
        v->_vargsstack.pop_back();
}
} // namespace

// Leaves the current frame; true when it was the frame Execute was entered with.
[[gnu::always_inline]] static inline bool DoReturn(SQVM* v, SQInteger arg0, SQInteger arg1,
                                                   SQObjectPtr& retval) {
    SQCallInfo* ci = v->ci;
    if (sqtype(v->_debughook) != OT_NULL && _rawval(v->_debughook) != _rawval(ci->_closure))
        for (SQInteger i = 0; i < ci->_ncalls; i++)
            v->CallDebugHook('r');
    ci = v->ci;
    SQBool broot = ci->_root;
    SQInteger last_top = v->_top;
    SQInteger target = ci->_target;
    SQInteger oldstackbase = v->_stackbase;
    SQObjectPtr result;
    if (ci->_constructor)
        result = v->_stack[oldstackbase]; // its this slot dies below with the callee's slots
    else if (arg0 != SQ_NONE_ARG)
        result.MoveFrom(v->_stack[oldstackbase + arg1]);
    v->_stackbase = ci->_prevstkbase;
    v->_top = ci->_prevtop;
    if (ci->_vargs_size)
        PopVarArgs(v, ci);
    v->PopCallInfo();
    // The callee's slots, including its this and arguments inside the caller's frame, die
    // now, so values a function held are released (and their hooks run) when it returns.
    v->NullSlotsDown(last_top, oldstackbase < v->_top ? oldstackbase : v->_top);
    if (broot) {
        retval.MoveFrom(result);
    } else if (target != -1) {
        v->_stack[v->_stackbase + target].MoveFrom(result);
    }
    return broot ? true : false;
}

[[gnu::always_inline]] inline bool SQVM::CallNativeInline(SQNativeClosure* nclosure,
                                                          SQInteger nargs, SQInteger stackbase,
                                                          SQObjectPtr& retval, bool& suspend) {
    if (_nnativecalls + 1 > MAX_NATIVE_CALLS)
        return Raise_Error(sqerror::kNativeStackOverflow);
    const SQInteger nparamscheck = nclosure->_nparamscheck;
    if (((nparamscheck > 0) && (nparamscheck != nargs)) ||
        ((nparamscheck < 0) && (nargs < (-nparamscheck)))) {
        return Raise_Error(sqerror::kWrongParamCount);
    }
    // A bound environment is the native's this: the checks must see what the native will read.
    if (sqtype(nclosure->_env) == OT_WEAKREF)
        _stack[stackbase] = _weakref(nclosure->_env)->_obj;
    {
        const SQInteger* masks = nclosure->_typecheck.data();
        const SQInteger nmasks = (SQInteger)nclosure->_typecheck.size();
        const SQInteger nchecked = nargs < nmasks ? nargs : nmasks;
        const SQObjectPtr* args = _stack.data() + stackbase;
        for (SQInteger i = 0; i < nchecked; i++) {
            if (!(sqtype(args[i]) & masks[i])) // -1 (any type) has every bit
                return Raise_ParamTypeError(i, masks[i], sqtype(args[i]));
        }
    }
    const SQInteger nouters = (SQInteger)nclosure->_outervalues.size();
    const SQInteger nativeneeds = _top + kMinStackOverhead + nouters + kNativeHeadroom;
    if (nativeneeds > (SQInteger)_stack.size() && !GrowStackForCall(nativeneeds))
        return false;
    _nnativecalls++;
    const SQInteger oldtop = _top;
    const SQInteger oldstackbase = _stackbase;
    _top = stackbase + nargs;
    if (CallStackFull())
        _callsstack.resize(_callsstack.size() * 2 + 4);
    ci = &_callsstack[_callsstacksize++];
    if (sqtype(ci->_closure) == OT_NULL) {
        // Popped frames keep a null closure: the new frame takes its reference directly.
        nclosure->_uiRef++;
        ci->_closure._type = OT_NATIVECLOSURE;
        ci->_closure._unVal.pNativeClosure = nclosure;
    } else {
        ci->_closure = nclosure;
    }
    ci->_ip = nullptr;
    ci->_literals = nullptr;
    ci->_etraps = 0;
    ci->_prevstkbase = oldstackbase;
    ci->_prevtop = oldtop;
    ci->_target = -1;
    ci->_constructor = false;
    ci->_ncalls = 1;
    ci->_root = SQFalse;
    ci->_vargs_size = 0;
    ci->_vargs_base = 0;
    _stackbase = stackbase;
    if (nouters) {
        for (auto& o : nclosure->_outervalues)
            Push(o);
    }
    const SQInteger ret = (nclosure->_function)(this);
    _nnativecalls--;
    suspend = false;
    const SQInteger nativetop = _top;
    // What the native pushed (its result included) dies with the call, even where those slots
    // lie inside the caller's frame: a dead temporary must not keep an object alive.
    SQInteger pushedfrom = stackbase + nargs < oldtop ? stackbase + nargs : oldtop;
    if (pushedfrom > nativetop - 1)
        pushedfrom = nativetop - 1;
    if (pushedfrom < 0)
        pushedfrom = 0;
    if (ret == SQ_SUSPEND_FLAG) {
        suspend = true;
    } else if (ret < 0) {
        _stackbase = oldstackbase;
        _top = oldtop;
        PopCallInfo();
        NullSlotsDown(nativetop - 1, pushedfrom);
        return Raise_Error(_lasterror);
    }
    if (ret != 0 && nativetop > stackbase) {
        // The result's slot dies below: take its value rather than a second reference.
        if (nativetop - 1 >= pushedfrom)
            retval.MoveFrom(_stack[nativetop - 1]);
        else
            retval = _stack[nativetop - 1];
    } else {
        retval.Null();
    }
    _stackbase = oldstackbase;
    _top = oldtop;
    PopCallInfo();
    NullSlotsDown(nativetop - 1, pushedfrom);
    return true;
}

[[gnu::always_inline]] inline bool SQVM::CallInlineNative(SQNativeClosure* nclosure,
                                                          SQInteger nargs, SQObjectPtr* args,
                                                          SQObjectPtr& target) {
    // Whatever would fail the native call before its body runs (nesting, stack room, counts,
    // a bound environment) is left to that call, and so are the builtins' own errors.
    if (nargs != nclosure->_nparamscheck || sqtype(nclosure->_env) != OT_NULL ||
        _nnativecalls + 1 > MAX_NATIVE_CALLS ||
        _top + kMinStackOverhead + (SQInteger)nclosure->_outervalues.size() + kNativeHeadroom >
            (SQInteger)_stack.size())
        return false;
    const SQObjectType self = sqtype(args[0]);
    switch (nclosure->_inline) {
    case SQInlineNative::ArrayLen:
        if (self != OT_ARRAY)
            return false;
        target = _array(args[0])->Size();
        return true;
    case SQInlineNative::StringLen:
        if (self != OT_STRING)
            return false;
        target = _string(args[0])->_len;
        return true;
    case SQInlineNative::ArrayAppend:
        if (self != OT_ARRAY || !_array(args[0])->Append(args[1]))
            return false;
        target.Null();
        return true;
    case SQInlineNative::ArrayPop: {
        if (self != OT_ARRAY || _array(args[0])->Size() == 0)
            return false;
        SQObjectPtr value;
        value.MoveFrom(_array(args[0])->Top());
        _array(args[0])->Pop();
        target.MoveFrom(value);
        return true;
    }
    case SQInlineNative::None: break;
    }
    return false;
}

bool SQVM::CallNative(SQNativeClosure* nclosure, SQInteger nargs, SQInteger stackbase,
                      SQObjectPtr& retval, bool& suspend) {
    return CallNativeInline(nclosure, nargs, stackbase, retval, suspend);
}

bool SQVM::Call(SQObjectPtr& closure, SQInteger nparams, SQInteger stackbase, SQObjectPtr& outres,
                SQBool raiseerror) {
    switch (sqtype(closure)) {
    case OT_CLOSURE:
        return Execute(closure, _top - nparams, nparams, stackbase, outres, raiseerror);
    case OT_NATIVECLOSURE: {
        bool suspend;
        return CallNative(_nativeclosure(closure), nparams, stackbase, outres, suspend);
    }
    case OT_CLASS: {
        SQObjectPtr constr;
        SQObjectPtr temp;
        CreateClassInstance(_class(closure), outres, constr);
        if (sqtype(constr) != OT_NULL) {
            _stack[stackbase] = outres;
            return Call(constr, nparams, stackbase, temp, raiseerror);
        }
        return true;
    }
    default: return Raise_Error(sqerror::kNotCallable, GetTypeName(closure));
    }
}

bool SQVM::CreateClassInstance(SQClass* theclass, SQObjectPtr& inst, SQObjectPtr& constructor) {
    inst = theclass->CreateInstance();
    if (!theclass->GetConstructor(constructor))
        constructor.Null();
    return true;
}

namespace {
// An instance's member found directly in its class (the lookup Get makes first); false when
// the class has no such member.
inline bool GetInstanceMember(SQInstance* inst, SQString* key, SQObjectPtr& dest) {
    SQObjectPtr idx;
    if (!inst->_class->_members->GetStr(key, idx))
        return false;
    if (_isfield(idx))
        dest = _realval(inst->_values[_member_idx(idx)]);
    else
        dest = inst->_class->_methods[_member_idx(idx)].val;
    return true;
}

// An instance's field slot by name, or null when the name is not a field of its class.
inline SQObjectPtr* InstanceField(SQInstance* inst, SQString* key) {
    SQObjectPtr idx;
    if (!inst->_class->_members->GetStr(key, idx) || !_isfield(idx))
        return nullptr;
    return &inst->_values[_member_idx(idx)];
}
} // namespace

// ---- the loop ------------------------------------------------------------------------------

bool SQVM::Execute(SQObjectPtr& closure, SQInteger target, SQInteger nargs, SQInteger stackbase,
                   SQObjectPtr& outres, SQBool raiseerror, ExecutionType et) {
    if ((_nnativecalls + 1) > MAX_NATIVE_CALLS)
        return Raise_Error(sqerror::kNativeStackOverflow);
    _nnativecalls++;
    AutoDec ad(&_nnativecalls);
    // Every byte value has an entry, so an opcode needs no range check: those past the
    // instruction set lead to the bad opcode error.
#define BAD_OP1  &&bad_opcode,
#define BAD_OP4  BAD_OP1 BAD_OP1 BAD_OP1 BAD_OP1
#define BAD_OP16 BAD_OP4 BAD_OP4 BAD_OP4 BAD_OP4
#define BAD_OP64 BAD_OP16 BAD_OP16 BAD_OP16 BAD_OP16
    static const void* const kHandlers[256] = {
#define SQ_OPCODE_HANDLER(name, operands, effect) &&op_##name,
        SQ_OPCODE_LIST(SQ_OPCODE_HANDLER)
#undef SQ_OPCODE_HANDLER
            BAD_OP64 BAD_OP64 BAD_OP64 BAD_OP1 BAD_OP1 BAD_OP1};
#undef BAD_OP1
#undef BAD_OP4
#undef BAD_OP16
#undef BAD_OP64
    static_assert(OP_COUNT + 3 * 64 + 3 == 256, "one handler entry per byte value");
    SQInteger traps = 0;
    SQObjectPtr* stk = nullptr;
    const SQInstruction* _i_ = nullptr;
    SQInstruction* ip = nullptr;
    SQInteger ct_target;
    SQInteger ct_stackbase;
    bool ct_tailcall;
    bool ct_constructor;

    switch (et) {
    case ET_CALL: {
        SQClosure* c = _closure(closure);
        if (c->proto()->_bgenerator) {
            // Calling a generator function from native code makes the generator.
            if (!StartCall(c, -1, nargs, stackbase, false))
                return false;
            SQGenerator* gen = SQGenerator::Create(_sharedstate, c);
            SQObjectPtr keep(gen);
            if (!gen->Yield(this))
                return false;
            SQObjectPtr dummy;
            ci->_root = SQTrue;
            DoReturn(this, SQ_NONE_ARG, 0, dummy);
            outres = keep;
            return true;
        }
        if (!StartCall(c, target, nargs, stackbase, false)) {
            if (ci == nullptr)
                CallErrorHandler(_lasterror);
            return false;
        }
        ci->_root = SQTrue;
        break;
    }
    case ET_RESUME_GENERATOR:
        if (!_generator(closure)->Resume(this, target))
            return false;
        ci->_root = SQTrue;
        traps += ci->_etraps;
        break;
    case ET_RESUME_VM:
    case ET_RESUME_THROW_VM:
        traps = _suspended_traps;
        ci->_root = _suspended_root;
        _suspended = SQFalse;
        if (et == ET_RESUME_THROW_VM)
            SQ_THROW();
        break;
    }

exception_restore:
    REFRESH_STK();
next_instruction:
    ip = ci->_ip;
    DISPATCH();
// Operands are read where an opcode uses them, not decoded up front for every instruction.
#define arg0 ((SQInteger)_i_->_arg0)
#define arg1 ((SQInteger)_i_->_arg1)
#define arg2 ((SQInteger)_i_->_arg2)
#define arg3 ((SQInteger)_i_->_arg3)
    VM_OP(LINE)
        : if (sqtype(_debughook) != OT_NULL && _rawval(_debughook) != _rawval(ci->_closure)) {
        CallDebugHook('l', arg1);
        REFRESH_FRAME();
    }
    DISPATCH();
    VM_OP(LOAD) : TARGET = ci->_literals[arg1];
    DISPATCH();
    VM_OP(LOADINT) : TARGET = (SQInteger)arg1;
    DISPATCH();
    VM_OP(LOADFLOAT) : {
        SQFloat f;
        SQInt32 bits = _i_->_arg1;
        std::memcpy(&f, &bits, sizeof(f));
        TARGET = f;
        DISPATCH();
    }
    VM_OP(DLOAD) : TARGET = ci->_literals[arg1];
    STK(arg2) = ci->_literals[arg3];
    DISPATCH();
    VM_OP(TAILCALL) : temp_reg = STK(arg1);
    // A constructor's frame must stay its own: its call's value is its this slot.
    if (sqtype(temp_reg) == OT_CLOSURE && !_closure(temp_reg)->proto()->_bgenerator &&
        !ci->_constructor) {
        ct_tailcall = true;
        ct_constructor = false;
        PopVarArgs(this, ci);
        ci->_vargs_size = 0;
        for (SQInteger i = 0; i < arg3; i++)
            STK(i) = STK(arg2 + i);
        ct_target = ci->_target;
        ct_stackbase = _stackbase;
        goto common_call;
    }
    VM_OP(CALL) : {
        {
            // Fast path: a plain script function.
            SQObjectPtr& f = STK(arg1);
            if (sqtype(f) == OT_CLOSURE && !_closure(f)->proto()->_bgenerator) {
                SQ_GUARD(StartCall(_closure(f), arg0, arg3, _stackbase + arg2, false));
                REFRESH_FRAME();
                DISPATCH();
            }
            // And a native: its closure stays in the callee slot, below the native's frame.
            if (sqtype(f) == OT_NATIVECLOSURE) {
                SQNativeClosure* nc = _nativeclosure(f);
                if (nc->_inline != SQInlineNative::None &&
                    CallInlineNative(nc, arg3, &STK(arg2), TARGET))
                    DISPATCH();
                SQObjectPtr ret;
                bool suspend = false;
                SQ_GUARD(
                    CallNativeInline(_nativeclosure(f), arg3, _stackbase + arg2, ret, suspend));
                if (suspend) {
                    NoteSuspended(arg0, traps);
                    outres = ret;
                    return true;
                }
                REFRESH_STK(); // the native may have moved the stack
                TARGET.MoveFrom(ret);
                NEXT_INSTRUCTION();
            }
        }
        ct_tailcall = false;
        ct_constructor = false;
        ct_target = arg0;
        temp_reg = STK(arg1);
        ct_stackbase = _stackbase + arg2;
    common_call:
        SQObjectPtr clo;
        clo.MoveFrom(temp_reg);
        SQInteger last_top = _top;
        switch (sqtype(clo)) {
        case OT_CLOSURE: {
            SQ_GUARD(StartCall(_closure(clo), ct_target, arg3, ct_stackbase, ct_tailcall));
            if (ct_constructor)
                ci->_constructor = true;
            if (_closure(clo)->proto()->_bgenerator) {
                SQGenerator* gen = SQGenerator::Create(_sharedstate, _closure(clo));
                SQObjectPtr genobj(gen);
                SQ_GUARD(gen->Yield(this));
                SQObjectPtr dummy;
                ci->_target = -1;
                DoReturn(this, SQ_NONE_ARG, 0, dummy);
                STK(ct_target) = genobj;
                while (last_top >= _top)
                    _stack[last_top--].Null();
            }
            REFRESH_STK();
            NEXT_INSTRUCTION();
        }
        case OT_NATIVECLOSURE: {
            bool suspend;
            SQ_GUARD(CallNative(_nativeclosure(clo), arg3, ct_stackbase, clo, suspend));
            if (suspend) {
                NoteSuspended(ct_target, traps);
                outres = clo;
                return true;
            }
            REFRESH_STK(); // a native that pushed past its headroom may have moved the stack
            if (ct_target != -1)
                STK(ct_target) = clo;
            NEXT_INSTRUCTION();
        }
        case OT_CLASS: {
            SQObjectPtr inst;
            SQ_GUARD(CreateClassInstance(_class(clo), inst, temp_reg));
            if (ct_target != -1)
                STK(ct_target) = inst;
            if (sqtype(temp_reg) != OT_NULL) {
                _stack[ct_stackbase] = inst;
                // A script constructor's frame hands the instance back to the target when
                // it returns (the target may be the this slot itself, which dies then); a
                // native constructor's result is dropped.
                if (sqtype(temp_reg) == OT_CLOSURE)
                    ct_constructor = true;
                else
                    ct_target = -1;
                goto common_call;
            }
            NEXT_INSTRUCTION();
        }
        case OT_TABLE:
        case OT_USERDATA:
        case OT_INSTANCE: {
            Push(clo);
            for (SQInteger i = 0; i < arg3; i++)
                Push(_stack[ct_stackbase + i]);
            SQObjectPtr res;
            if (CallMetaMethod(_delegable(clo), MT_CALL, arg3 + 1, res)) {
                if (ct_target != -1)
                    STK(ct_target) = res;
                NEXT_INSTRUCTION();
            }
            Raise_Error(sqerror::kNotCallable, GetTypeName(clo));
            SQ_THROW();
        }
        default: Raise_Error(sqerror::kNotCallable, GetTypeName(clo)); SQ_THROW();
        }
    }
    VM_OP(PREPCALLK) : {
        // Fast paths: a string key found directly in an instance's class or in a table. The
        // this slot is written first so it keeps the object alive if the target is its slot.
        const SQObjectPtr& key = ci->_literals[arg1];
        SQObjectPtr& o = STK(arg2);
        if (sqtype(key) == OT_STRING) {
            if (sqtype(o) == OT_INSTANCE) {
                SQInstance* inst = _instance(o);
                SQObjectPtr idx;
                if (inst->_class->_members->GetStr(_string(key), idx)) {
                    if (arg3 != arg2)
                        STK(arg3) = o;
                    if (_isfield(idx))
                        TARGET = _realval(inst->_values[_member_idx(idx)]);
                    else
                        TARGET = inst->_class->_methods[_member_idx(idx)].val;
                    NEXT_INSTRUCTION();
                }
            } else if (sqtype(o) == OT_TABLE) {
                SQTable* t = _table(o);
                if (arg3 != arg2)
                    STK(arg3) = o;
                if (t->GetStr(_string(key), TARGET))
                    DISPATCH();
            } else if (sqtype(o) == OT_ARRAY || sqtype(o) == OT_STRING) {
                // Methods of arrays and strings come from their default delegates.
                SQTable* methods =
                    _table(sqtype(o) == OT_ARRAY ? _sharedstate->_array_default_delegate
                                                 : _sharedstate->_string_default_delegate);
                if (arg3 != arg2)
                    STK(arg3) = o;
                if (methods->GetStr(_string(key), TARGET))
                    DISPATCH();
            }
        }
    }
    VM_OP(PREPCALL) : {
        const SQObjectPtr& key = _i_->op == OP_PREPCALLK ? ci->_literals[arg1] : STK(arg1);
        const SQObjectPtr& o = STK(arg2);
        if (!Get(o, key, temp_reg, false, true)) {
            if (sqtype(o) == OT_CLASS &&
                _table(_sharedstate->_class_default_delegate)->Get(key, temp_reg)) {
                STK(arg3) = o;
                TARGET.MoveFrom(temp_reg);
                DISPATCH();
            }
            Raise_IdxError(key);
            SQ_THROW();
        }
        STK(arg3) = sqtype(o) == OT_CLASS ? STK(0) : o;
        TARGET.MoveFrom(temp_reg);
        DISPATCH();
    }
    VM_OP(GETK)
        : if (sqtype(STK(arg2)) == OT_INSTANCE && sqtype(ci->_literals[arg1]) == OT_STRING) {
        SQInstance* inst = _instance(STK(arg2));
        SQObjectPtr idx;
        if (inst->_class->_members->GetStr(_string(ci->_literals[arg1]), idx)) {
            if (_isfield(idx))
                TARGET = _realval(inst->_values[_member_idx(idx)]);
            else
                TARGET = inst->_class->_methods[_member_idx(idx)].val;
            NEXT_INSTRUCTION();
        }
    }
    if (!Get(STK(arg2), ci->_literals[arg1], temp_reg, false, true)) {
        Raise_IdxError(ci->_literals[arg1]);
        SQ_THROW();
    }
    TARGET.MoveFrom(temp_reg);
    DISPATCH();
    VM_OP(MOVE) : TARGET = STK(arg1);
    DISPATCH();
    VM_OP(NEWSLOT) : SQ_GUARD(NewSlot(STK(arg1), STK(arg2), STK(arg3), false));
    if (arg0 != arg3)
        TARGET = STK(arg3);
    DISPATCH();
    VM_OP(DELETE) : {
        SQObjectPtr res;
        SQ_GUARD(DeleteSlot(STK(arg1), STK(arg2), res));
        TARGET = res;
        NEXT_INSTRUCTION();
    }
    VM_OP(SET) : {
        // Fast paths: an array element by an integer index, an instance's field by name.
        SQObjectPtr& self = STK(arg1);
        const SQObjectPtr& key = STK(arg2);
        if (sqtype(self) == OT_ARRAY && sqtype(key) == OT_INTEGER &&
            _array(self)->Set(_integer(key), STK(arg3))) {
            if (arg0 != arg3)
                TARGET = STK(arg3);
            DISPATCH();
        }
        if (sqtype(self) == OT_INSTANCE && sqtype(key) == OT_STRING) {
            SQInstance* inst = _instance(self);
            SQObjectPtr idx;
            if (inst->_class->_members->GetStr(_string(key), idx) && _isfield(idx)) {
                inst->_values[_member_idx(idx)] = STK(arg3);
                if (arg0 != arg3)
                    TARGET = STK(arg3);
                NEXT_INSTRUCTION();
            }
        }
    }
    if (!Set(STK(arg1), STK(arg2), STK(arg3), true)) {
        Raise_IdxError(STK(arg2));
        SQ_THROW();
    }
    if (arg0 != arg3)
        TARGET = STK(arg3);
    DISPATCH();
    VM_OP(GET) : if (sqtype(STK(arg1)) == OT_ARRAY && sqtype(STK(arg2)) == OT_INTEGER) {
        // Fast path: an array element by an integer index.
        SQArray* a = _array(STK(arg1));
        SQInteger i = _integer(STK(arg2));
        if (i >= 0 && i < a->Size()) {
            TARGET = _realval(a->_values[i]);
            DISPATCH();
        }
    }
    // And an instance's member by a string key.
    if (sqtype(STK(arg1)) == OT_INSTANCE && sqtype(STK(arg2)) == OT_STRING &&
        GetInstanceMember(_instance(STK(arg1)), _string(STK(arg2)), TARGET))
        DISPATCH();
    if (!Get(STK(arg1), STK(arg2), temp_reg, false, true)) {
        Raise_IdxError(STK(arg2));
        SQ_THROW();
    }
    TARGET.MoveFrom(temp_reg);
    DISPATCH();
    VM_OP(EQ) : VM_OP(NE) : {
        bool res;
        const SQObjectPtr& r = arg3 != 0 ? ci->_literals[arg1] : STK(arg1);
        const SQObjectPtr& l = STK(arg2);
        if (sqtype(l) == sqtype(r))
            res = _rawval(l) == _rawval(r);
        else if (!IsEqual(l, r, res))
            SQ_THROW();
        TEST_AND_BRANCH(_i_->op == OP_EQ ? res : !res);
    }
    VM_OP(ARITH) : {
        const SQObjectPtr& o2 = STK(arg1);
        const SQObjectPtr& o1 = STK(arg2);
        SQInteger tmask = sqtype(o1) | sqtype(o2);
        if (tmask == OT_INTEGER) {
            SQUnsignedInteger a = (SQUnsignedInteger)_integer(o1),
                              b = (SQUnsignedInteger)_integer(o2);
            switch (arg3) {
            case '+': TARGET = (SQInteger)(a + b); DISPATCH();
            case '-': TARGET = (SQInteger)(a - b); DISPATCH();
            case '*': TARGET = (SQInteger)(a * b); DISPATCH();
            default: break;
            }
        } else if (tmask == OT_FLOAT || tmask == (OT_FLOAT | OT_INTEGER)) {
            SQFloat a = tofloat(o1), b = tofloat(o2);
            switch (arg3) {
            case '+': TARGET = a + b; DISPATCH();
            case '-': TARGET = a - b; DISPATCH();
            case '*': TARGET = a * b; DISPATCH();
            case '/': TARGET = a / b; DISPATCH();
            default: break;
            }
        }
        SQ_GUARD(ARITH_OP(arg3, TARGET, STK(arg2), STK(arg1)));
        DISPATCH();
    }
    VM_OP(BITW) : SQ_GUARD(BW_OP(arg3, TARGET, STK(arg2), STK(arg1)));
    DISPATCH();
    VM_OP(RETURN) : if (sqtype(ci->_generator) == OT_GENERATOR) _generator(ci->_generator)->Kill();
    // RETURN, and YIELD once the generator holds its frame, leave the frame alike.
leave_frame : {
    SQObjectPtr ret; // outres may be temp_reg itself
    if (DoReturn(this, arg0, arg1, ret)) {
        outres = ret;
        return true;
    }
}
    REFRESH_FRAME();
    DISPATCH();
    VM_OP(LOADNULLS) : for (SQInteger n = 0; n < arg1; n++) STK(arg0 + n).Null();
    DISPATCH();
    VM_OP(LOADROOTTABLE) : TARGET = _roottable;
    DISPATCH();
    VM_OP(LOADBOOL) : TARGET = arg1 ? true : false;
    DISPATCH();
    VM_OP(DMOVE) : TARGET = STK(arg1);
    STK(arg2) = STK(arg3);
    DISPATCH();
    VM_OP(JMP) : ip += arg1;
    DISPATCH();
    VM_OP(JNZ) : if (!IsFalse(STK(arg0))) ip += arg1;
    DISPATCH();
    VM_OP(JZ) : if (IsFalse(STK(arg0))) ip += arg1;
    DISPATCH();
    VM_OP(LOADFREEVAR) : TARGET = _closure(ci->_closure)->_outervalues[arg1];
    DISPATCH();
    VM_OP(VARGC) : TARGET = (SQInteger)ci->_vargs_size;
    DISPATCH();
    VM_OP(GETVARGV) : SQ_GUARD(GETVARGV_OP(TARGET, STK(arg1), ci));
    DISPATCH();
    VM_OP(NEWTABLE) : TARGET = SQTable::Create(_sharedstate, arg1);
    DISPATCH();
    VM_OP(NEWARRAY) : {
        SQArray* a = SQArray::Create(_sharedstate, 0);
        (void)a->Reserve(arg1); // a hint: appending grows it anyway
        TARGET = a;
        DISPATCH();
    }
    VM_OP(APPENDARRAY)
        : // Compiled code only appends to the array it just made; a loaded stream is checked here.
          if (sqtype(STK(arg0)) != OT_ARRAY) {
        Raise_Error("internal vm error: appending to a %s", GetTypeName(STK(arg0)));
        SQ_THROW();
    }
    if (!_array(STK(arg0))->Append(arg3 != 0 ? ci->_literals[arg1] : STK(arg1))) {
        Raise_Error(sqerror::kNotEnoughMemory);
        SQ_THROW();
    }
    DISPATCH();
    VM_OP(GETPARENT) : SQ_GUARD(GETPARENT_OP(STK(arg1), TARGET));
    DISPATCH();
    VM_OP(COMPARITH) : {
        SQInteger selfidx = (SQInteger)(((SQUnsignedInteger)arg1 & 0xFFFF0000u) >> 16);
        {
            // Fast path: `field op= integer` on an instance field holding an integer.
            SQObjectPtr& self = STK(selfidx);
            const SQObjectPtr& key = STK(arg2);
            const SQObjectPtr& val = STK(arg1 & 0x0000FFFF);
            SQObjectPtr idx;
            if (sqtype(self) == OT_INSTANCE && sqtype(key) == OT_STRING &&
                sqtype(val) == OT_INTEGER && (arg3 == '+' || arg3 == '-') &&
                _instance(self)->_class->_members->GetStr(_string(key), idx) && _isfield(idx)) {
                SQObjectPtr& field = _instance(self)->_values[_member_idx(idx)];
                if (sqtype(field) == OT_INTEGER) {
                    SQUnsignedInteger a = (SQUnsignedInteger)_integer(field),
                                      b = (SQUnsignedInteger)_integer(val);
                    field = (SQInteger)(arg3 == '+' ? a + b : a - b);
                    TARGET = field;
                    NEXT_INSTRUCTION();
                }
            }
        }
        SQ_GUARD(DerefInc(arg3, TARGET, STK(selfidx), STK(arg2), STK(arg1 & 0x0000FFFF), false));
        DISPATCH();
    }
    VM_OP(COMPARITHL) : {
        SQObjectPtr& local = STK(arg1);
        const SQObjectPtr& operand = STK(arg2);
        if (sqtype(local) == OT_INTEGER && sqtype(operand) == OT_INTEGER &&
            (arg3 == '+' || arg3 == '-' || arg3 == '*')) {
            // Fast path: `local op= integer` on an integer, wrapping as ARITH_OP does.
            SQUnsignedInteger a = (SQUnsignedInteger)_integer(local),
                              b = (SQUnsignedInteger)_integer(operand);
            SQInteger r = (SQInteger)(arg3 == '+' ? a + b : arg3 == '-' ? a - b : a * b);
            local = r;
            TARGET = r;
            DISPATCH();
        }
        SQObjectPtr res;
        SQ_GUARD(ARITH_OP(arg3, res, STK(arg1), STK(arg2)));
        STK(arg1) = res;
        TARGET = res;
        NEXT_INSTRUCTION();
    }
    VM_OP(INC) : VM_OP(PINC) : {
        // Fast path: `++field` or `field++` on an instance field holding an integer.
        if (sqtype(STK(arg1)) == OT_INSTANCE && sqtype(STK(arg2)) == OT_STRING) {
            SQObjectPtr* field = InstanceField(_instance(STK(arg1)), _string(STK(arg2)));
            if (field && sqtype(*field) == OT_INTEGER) {
                const SQInteger old = _integer(*field);
                const SQInteger now = (SQInteger)((SQUnsignedInteger)old +
                                                  (SQUnsignedInteger)(signed char)_i_->_arg3);
                *field = now;
                TARGET = _i_->op == OP_PINC ? old : now;
                DISPATCH();
            }
        }
        SQObjectPtr incr((SQInteger)(signed char)_i_->_arg3);
        SQ_GUARD(DerefInc('+', TARGET, STK(arg1), STK(arg2), incr, _i_->op == OP_PINC));
        NEXT_INSTRUCTION();
    }
    VM_OP(INCL) : {
        SQObjectPtr& a = STK(arg1);
        SQInteger d = (signed char)_i_->_arg3;
        if (sqtype(a) == OT_INTEGER) {
            a = (SQInteger)((SQUnsignedInteger)_integer(a) + (SQUnsignedInteger)d);
        } else {
            SQObjectPtr res;
            SQ_GUARD(ARITH_OP('+', res, a, SQObjectPtr(d)));
            a = res;
        }
        TARGET = a;
        DISPATCH();
    }
    VM_OP(PINCL) : {
        SQObjectPtr& a = STK(arg1);
        SQInteger d = (signed char)_i_->_arg3;
        if (sqtype(a) == OT_INTEGER) {
            SQInteger old = _integer(a);
            a = (SQInteger)((SQUnsignedInteger)old + (SQUnsignedInteger)d);
            TARGET = old;
        } else {
            SQObjectPtr res, old = a;
            SQ_GUARD(ARITH_OP('+', res, a, SQObjectPtr(d)));
            a = res;
            TARGET = old;
        }
        DISPATCH();
    }
    VM_OP(CMP) : {
        const SQObjectPtr& o2 = STK(arg1);
        const SQObjectPtr& o1 = STK(arg2);
        if (sqtype(o1) == OT_INTEGER && sqtype(o2) == OT_INTEGER) {
            SQInteger a = _integer(o1), b = _integer(o2);
            bool r;
            switch (arg3) {
            case CMP_G: r = a > b; break;
            case CMP_GE: r = a >= b; break;
            case CMP_L: r = a < b; break;
            default: r = a <= b; break;
            }
            TEST_AND_BRANCH(r);
        }
        SQObjectPtr res;
        SQ_GUARD(CMP_OP(arg3, o1, o2, res));
        TARGET = res;
        NEXT_INSTRUCTION();
    }
    VM_OP(EXISTS) : {
        bool r = Get(STK(arg1), STK(arg2), temp_reg, true, false);
        temp_reg.Null();
        TARGET = r;
        DISPATCH();
    }
    VM_OP(INSTANCEOF) : if (sqtype(STK(arg1)) != OT_CLASS || sqtype(STK(arg2)) != OT_INSTANCE) {
        Raise_Error("cannot apply instanceof between a %s and a %s", GetTypeName(STK(arg1)),
                    GetTypeName(STK(arg2)));
        SQ_THROW();
    }
    TARGET = _instance(STK(arg2))->InstanceOf(_class(STK(arg1)));
    DISPATCH();
    VM_OP(AND) : if (IsFalse(STK(arg2))) {
        TARGET = STK(arg2);
        ip += arg1;
    }
    DISPATCH();
    VM_OP(OR) : if (!IsFalse(STK(arg2))) {
        TARGET = STK(arg2);
        ip += arg1;
    }
    DISPATCH();
    VM_OP(NEG) : SQ_GUARD(NEG_OP(TARGET, STK(arg1)));
    DISPATCH();
    VM_OP(NOT) : TARGET = IsFalse(STK(arg1));
    DISPATCH();
    VM_OP(BWNOT) : if (sqtype(STK(arg1)) == OT_INTEGER) {
        TARGET = (SQInteger)~_integer(STK(arg1));
        DISPATCH();
    }
    Raise_Error("attempt to perform a bitwise op on a %s", GetTypeName(STK(arg1)));
    SQ_THROW();
    VM_OP(CLOSURE) : {
        SQFunctionProto* fp = _closure(ci->_closure)->proto();
        SQObjectPtr res;
        SQ_GUARD(CLOSURE_OP(res, _funcproto(fp->_functions[arg1])));
        TARGET = res;
        NEXT_INSTRUCTION();
    }
    VM_OP(YIELD) : {
        if (sqtype(ci->_generator) == OT_GENERATOR) {
            if (arg1 != SQ_NONE_ARG)
                temp_reg = STK(arg1);
            SQInteger gtraps = ci->_etraps;
            SQ_GUARD(_generator(ci->_generator)->Yield(this));
            traps -= gtraps;
            if (arg1 != SQ_NONE_ARG)
                STK(arg1).MoveFrom(temp_reg);
        } else {
            Raise_Error("trying to yield a '%s',only genenerator can be yielded",
                        GetTypeName(ci->_generator));
            SQ_THROW();
        }
        goto leave_frame;
    }
    VM_OP(RESUME) : {
        if (sqtype(STK(arg1)) != OT_GENERATOR) {
            Raise_Error("trying to resume a '%s',only genenerator can be resumed",
                        GetTypeName(STK(arg1)));
            SQ_THROW();
        }
        SQObjectPtr gen = STK(arg1);
        SQ_GUARD(_generator(gen)->Resume(this, arg0));
        traps += ci->_etraps;
        REFRESH_STK();
        NEXT_INSTRUCTION();
    }
    VM_OP(FOREACH) : {
        int tojump;
        SQObjectPtr cont = STK(arg0);
        SQ_GUARD(
            FOREACH_OP(cont, STK(arg2), STK(arg2 + 1), STK(arg2 + 2), arg2, (int)arg1, tojump));
        if (sqtype(cont) == OT_GENERATOR && tojump == 0)
            traps += ci->_etraps; // now in the generator
        REFRESH_STK();
        ci->_ip += tojump;
        NEXT_INSTRUCTION();
    }
    VM_OP(POSTFOREACH)
        : if (sqtype(STK(arg0)) == OT_GENERATOR &&
              _generator(STK(arg0))->_state == SQGenerator::eDead) {
        ip += (arg1 - 1);
    }
    DISPATCH();
    VM_OP(DELEGATE) : SQ_GUARD(DELEGATE_OP(TARGET, STK(arg1), STK(arg2)));
    DISPATCH();
    VM_OP(CLONE) : {
        SQObjectPtr res;
        SQ_GUARD(Clone(STK(arg1), res));
        TARGET = res;
        NEXT_INSTRUCTION();
    }
    VM_OP(TYPEOF) : {
        SQObjectPtr res;
        SQ_GUARD(TypeOf(STK(arg1), res));
        TARGET = res;
        NEXT_INSTRUCTION();
    }
    VM_OP(PUSHTRAP) : _etraps.push_back(SQExceptionTrap(_top, _stackbase, ip + arg1, arg0));
    traps++;
    ci->_etraps++;
    DISPATCH();
    VM_OP(POPTRAP)
        : if (arg0 > ci->_etraps) { // never from the compiler; a loaded stream could ask it
        Raise_Error("internal vm error: popping %d traps of %d", (int)arg0, (int)ci->_etraps);
        SQ_THROW();
    }
    for (SQInteger i = 0; i < arg0; i++) {
        _etraps.pop_back();
        traps--;
        ci->_etraps--;
    }
    DISPATCH();
    VM_OP(THROW) : Raise_Error(TARGET);
    SQ_THROW();
    VM_OP(CLASS) : {
        SQObjectPtr res;
        SQ_GUARD(CLASS_OP(res, arg1, arg2));
        TARGET = res;
        NEXT_INSTRUCTION();
    }
    VM_OP(NEWSLOTA) : {
        bool bstatic = (arg0 & NEW_SLOT_STATIC_FLAG) ? true : false;
        SQObjectPtr self = STK(arg1);
        if (sqtype(self) == OT_CLASS &&
            sqtype(_class(self)->_metamethods[MT_NEWMEMBER]) != OT_NULL) {
            SQObjectPtr mm = _class(self)->_metamethods[MT_NEWMEMBER];
            Push(self);
            Push(STK(arg2));
            Push(STK(arg3));
            if (arg0 & NEW_SLOT_ATTRIBUTES_FLAG)
                Push(STK(arg2 - 1));
            else
                Push(SQObjectPtr());
            SQObjectPtr res;
            bool ok = Call(mm, 4, _top - 4, res, SQFalse);
            Pop(4);
            REFRESH_STK();
            if (ok)
                NEXT_INSTRUCTION();
        }
        SQ_GUARD(NewSlot(self, STK(arg2), STK(arg3), bstatic));
        if ((arg0 & NEW_SLOT_ATTRIBUTES_FLAG) && sqtype(self) == OT_CLASS) {
            _class(self)->SetAttributes(STK(arg2), STK(arg2 - 1));
        }
        NEXT_INSTRUCTION();
    }
bad_opcode:
    Raise_Error("internal vm error: bad opcode %d", (int)_i_->op);
    SQ_THROW();

#undef arg0
#undef arg1
#undef arg2
#undef arg3
exception_trap : {
    SQObjectPtr currerror = _lasterror;
    SQInteger n = 0;
    SQInteger last_top = _top;
    if (ci) {
        if (_sharedstate->_notifyallexceptions)
            CallErrorHandler(currerror);
        if (traps) {
            do {
                if (ci->_etraps > 0) {
                    SQExceptionTrap trap = _etraps.back();
                    ci->_ip = trap._ip;
                    _top = trap._stacksize;
                    _stackbase = trap._stackbase;
                    _stack[_stackbase + trap._extarget] = currerror;
                    _etraps.pop_back();
                    traps--;
                    ci->_etraps--;
                    while (last_top >= _top)
                        _stack[last_top--].Null();
                    goto exception_restore;
                }
                if (sqtype(ci->_closure) != OT_CLOSURE && n)
                    break;
                if (sqtype(ci->_generator) == OT_GENERATOR)
                    _generator(ci->_generator)->Kill();
                PopVarArgs(this, ci);
                PopCallInfo();
                n++;
            } while (_callsstacksize);
        } else if (raiseerror && !_sharedstate->_notifyallexceptions) {
            CallErrorHandler(currerror);
        }
        // Unwind to the frame this Execute was entered with (or a native frame).
        if (ci)
            do {
                SQBool exitafterthisone = ci->_root;
                if (sqtype(ci->_generator) == OT_GENERATOR)
                    _generator(ci->_generator)->Kill();
                _stackbase = ci->_prevstkbase;
                _top = ci->_prevtop;
                PopVarArgs(this, ci);
                PopCallInfo();
                if ((ci && sqtype(ci->_closure) != OT_CLOSURE) || exitafterthisone)
                    break;
            } while (_callsstacksize);
        while (last_top >= _top)
            _stack[last_top--].Null();
    }
    _lasterror = currerror;
    return false;
}
}

// ---- generators ----------------------------------------------------------------------------

bool SQGenerator::Yield(SQVM* v) {
    if (_state == eSuspended)
        return v->Raise_Error("internal vm error, yielding dead generator");
    if (_state == eDead)
        return v->Raise_Error("internal vm error, yielding a dead generator");
    SQInteger size = v->_top - v->_stackbase;
    _ci = *v->ci;
    _stack.resize(size);
    for (SQInteger n = 0; n < size; n++) {
        _stack[n] = v->_stack[v->_stackbase + n];
        v->_stack[v->_stackbase + n].Null();
    }
    SQInteger nvargs = v->ci->_vargs_size;
    SQInteger vargsbase = v->ci->_vargs_base;
    _vargsstack.clear();
    for (SQInteger j = 0; j < nvargs; j++)
        _vargsstack.push_back(v->_vargsstack[vargsbase + j]);
    _ci._generator.Null();
    _ci._closure = v->ci->_closure;
    _etraps.clear();
    for (SQInteger i = 0; i < _ci._etraps; i++) {
        SQExceptionTrap t = v->_etraps.back();
        v->_etraps.pop_back();
        // Kept relative to the frame: the generator resumes at another stack position.
        t._stackbase -= v->_stackbase;
        t._stacksize -= v->_stackbase;
        _etraps.insert(_etraps.begin(), t);
    }
    _state = eSuspended;
    return true;
}

bool SQGenerator::Resume(SQVM* v, SQInteger target) {
    if (_state == eDead)
        return v->Raise_Error("resuming dead generator");
    if (_state == eRunning)
        return v->Raise_Error(sqerror::kResumingActive);
    SQInteger size = (SQInteger)_stack.size();
    if (v->_top + size + kMinStackOverhead > (SQInteger)v->_stack.size() &&
        !v->GrowStackForCall(v->_top + size + kMinStackOverhead))
        return false;
    SQInteger prevtop = v->_top;
    SQInteger oldstackbase = v->_stackbase;
    v->PushCallInfo(_ci);
    v->_stackbase = v->_top;
    v->ci->_target = target;
    v->ci->_generator = this;
    v->ci->_prevtop = prevtop;
    v->ci->_prevstkbase = oldstackbase;
    v->ci->_root = SQFalse;
    for (auto t : _etraps) {
        t._stackbase += v->_stackbase;
        t._stacksize += v->_stackbase;
        v->_etraps.push_back(t);
    }
    _etraps.clear();
    for (SQInteger n = 0; n < size; n++) {
        v->_stack[v->_stackbase + n] = _stack[n];
        _stack[n].Null();
    }
    v->ci->_vargs_size = (unsigned short)_vargsstack.size();
    v->ci->_vargs_base = (unsigned short)v->_vargsstack.size();
    for (auto& a : _vargsstack)
        v->_vargsstack.push_back(a);
    _vargsstack.clear();
    v->_top = v->_stackbase + size;
    _state = eRunning;
    if (sqtype(v->_debughook) != OT_NULL && _rawval(v->_debughook) != _rawval(v->ci->_closure))
        v->CallDebugHook('q');
    return true;
}
