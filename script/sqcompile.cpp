// sqcompile.cpp: the bridge from sq_compile to the compiler. It gives the compiler the VM's
// constant table and makes the VM's prototypes from each function as the compiler finishes it.
#include "script/sqcompiler.h"

#include <cstring>
#include <vector>

#include "script/compiler/Compiler.h"
#include "script/sqfuncproto.h"
#include "script/sqtable.h"
#include "script/squserdata.h"
#include "script/sqvm.h"

namespace {

// The VM's constant table (const and enum) as the compiler sees it.
class VMConstantTable : public sqcompiler::ConstantTable {
public:
    explicit VMConstantTable(SQVM* v) : _v(v) {}

    // Returns false when the shared constant table is not a table, when the name is absent, or
    // when ToConst cannot convert the stored value.
    bool find(const std::string& name, sqcompiler::ConstValue& out) override {
        SQSharedState* ss = _v->_sharedstate;
        if (sqtype(ss->_consts) != OT_TABLE)
            return false;
        SQObjectPtr val;
        if (!_table(ss->_consts)
                 ->Get(SQObjectPtr(SQString::Create(ss, name.data(), (SQInteger)name.size())), val))
            return false;
        // Passing allowEnum as true lets a table stored at the top level come back as an enum.
        return ToConst(val, out, true);
    }

    // If the shared constants slot is not a table, the definition is dropped and nothing is
    // reported.
    void define(const std::string& name, const sqcompiler::ConstValue& value) override {
        SQSharedState* ss = _v->_sharedstate;
        if (sqtype(ss->_consts) != OT_TABLE)
            return;
        SQObjectPtr key(SQString::Create(ss, name.data(), (SQInteger)name.size()));
        _table(ss->_consts)->NewSlot(key, FromConst(value));
    }

private:
    // Clears out first, so a false return leaves it as a default ConstValue. Tables become enums
    // only at the top level. Inside an enum, a member with a non-string key, a table value or any
    // other unsupported value is skipped. For example, {A=1, B={...}} yields an enum with only A.
    bool ToConst(const SQObjectPtr& val, sqcompiler::ConstValue& out, bool allowEnum) {
        using K = sqcompiler::ConstValue::Kind;
        out = sqcompiler::ConstValue();
        switch (sqtype(val)) {
        case OT_NULL: out.kind = K::Null; return true;
        case OT_BOOL:
            out.kind = K::Bool;
            out.boolean = _integer(val) != 0;
            return true;
        case OT_INTEGER:
            out.kind = K::Integer;
            out.integer = _integer(val);
            return true;
        case OT_FLOAT:
            out.kind = K::Float;
            out.real = _float(val);
            return true;
        case OT_STRING:
            out.kind = K::String;
            out.text.assign(_stringval(val), _string(val)->_len);
            return true;
        case OT_TABLE: {
            if (!allowEnum)
                return false;
            out.kind = K::Enum;
            SQObjectPtr k, v, pos((SQInteger)0);
            SQInteger idx;
            // Next returns the position to resume from, or -1 at the end, so pos is advanced to
            // that value on each pass.
            while ((idx = _table(val)->Next(false, pos, k, v)) != -1) {
                pos = idx;
                sqcompiler::ConstValue m;
                if (sqtype(k) != OT_STRING || !ToConst(v, m, false))
                    continue;
                out.members.push_back({std::string(_stringval(k), _string(k)->_len), m});
            }
            return true;
        }
        default: return false;
        }
    }

    // Reverses ToConst. An enum is rebuilt as a fresh table, and Null or any kind not listed gives
    // a null object.
    SQObjectPtr FromConst(const sqcompiler::ConstValue& c) {
        using K = sqcompiler::ConstValue::Kind;
        SQSharedState* ss = _v->_sharedstate;
        switch (c.kind) {
        case K::Bool: return SQObjectPtr(c.boolean);
        case K::Integer: return SQObjectPtr((SQInteger)c.integer);
        case K::Float: return SQObjectPtr((SQFloat)c.real);
        case K::String:
            return SQObjectPtr(SQString::Create(ss, c.text.data(), (SQInteger)c.text.size()));
        case K::Enum: {
            SQObjectPtr t(SQTable::Create(ss, 0));
            for (auto& m : c.members) {
                _table(t)->NewSlot(
                    SQObjectPtr(SQString::Create(ss, m.first.data(), (SQInteger)m.first.size())),
                    FromConst(m.second));
            }
            return t;
        }
        default: return SQObjectPtr();
        }
    }

    SQVM* _v;
};

SQObjectPtr MakeString(SQSharedState* ss, const std::string& s) {
    return SQObjectPtr(SQString::Create(ss, s.data(), (SQInteger)s.size()));
}

// Makes the VM's prototypes straight from the compiler's finished functions. Each distinct text
// of the compile becomes a VM string once, however many functions use it.
class VMPrototypeBuilder : public sqcompiler::PrototypeBuilder {
public:
    explicit VMPrototypeBuilder(SQSharedState* ss) : _state(ss) {}

    // The compiler calls this once per function. The inner functions it names in code.functions
    // were finished by earlier calls. The returned number is the function's position in _finished,
    // and the compiler passes it back later to refer to that function.
    int finishFunction(const sqcompiler::FunctionCode& code) override {
        using LK = sqcompiler::Literal::Kind;
        SQFunctionProto* p = SQFunctionProto::Create();
        // Wrapping p at once holds a reference to the prototype while it is filled, and the same
        // reference is later stored in _finished.
        SQObjectPtr proto(p);
        if (code.sourceName != nullptr)
            p->_sourcename = String(code.sourceName);
        if (code.name != nullptr)
            p->_name = String(code.name);
        p->_literals.reserve(code.literals.size());
        for (const sqcompiler::CodeLiteral& l : code.literals) {
            switch (l.kind) {
            case LK::Null: p->_literals.emplace_back(); break;
            case LK::Integer: p->_literals.emplace_back((SQInteger)l.integer); break;
            case LK::Float: p->_literals.emplace_back((SQFloat)l.real); break;
            case LK::String: p->_literals.push_back(String(l.string)); break;
            // The literal's bytes are copied into a new userdata of the same size. The copy is
            // skipped when there are no bytes.
            case LK::Userdata: {
                const std::string& bytes = code.userdata[l.userdata];
                SQUserData* ud = SQUserData::Create(_state, (SQInteger)bytes.size());
                if (!bytes.empty())
                    std::memcpy(ud->_val, bytes.data(), bytes.size());
                p->_literals.emplace_back(ud);
                break;
            }
            }
        }
        p->_parameters.reserve(code.parameters.size());
        for (const sqcompiler::InternedString* n : code.parameters)
            p->_parameters.push_back(String(n));
        p->_outervalues.reserve(code.outerValues.size());
        for (const sqcompiler::CodeOuterValue& o : code.outerValues) {
            SQOuterVar ov;
            // The compiler's outer kind is cast directly to SQOuterType, so the two enumerations
            // must keep the same numbering.
            ov._type = (SQOuterType)o.kind;
            ov._name = String(o.name);
            // A Symbol outer records a name as its source; every other kind records a numeric
            // index.
            if (o.kind == sqcompiler::OuterValue::Symbol)
                ov._src = String(o.sourceName);
            else
                ov._src = (SQInteger)o.sourceIndex;
            p->_outervalues.push_back(ov);
        }
        p->_localvarinfos.reserve(code.localVarInfos.size());
        for (const sqcompiler::CodeLocalVar& lv : code.localVarInfos) {
            SQLocalVarInfo li;
            li._name = String(lv.name);
            li._pos = lv.position;
            li._start_op = lv.firstInstruction;
            li._end_op = lv.lastInstruction;
            p->_localvarinfos.push_back(li);
        }
        p->_lineinfos.reserve(code.lineInfos.size());
        for (const sqcompiler::LineInfo& li : code.lineInfos)
            p->_lineinfos.push_back(SQLineInfo{li.line, li.instruction});
        p->_defaultparams.assign(code.defaultParams.begin(), code.defaultParams.end());
        p->_instructions.assign(code.instructions.begin(), code.instructions.end());
        p->_functions.reserve(code.functions.size());
        // Each number came from an earlier finishFunction call.
        for (int f : code.functions) {
            p->_functions.push_back(_finished[(size_t)f]);
            // Clearing the slot leaves _finished holding only the prototypes that no enclosing
            // function has claimed yet.
            _finished[(size_t)f].Null(); // the enclosing prototype holds it now
        }
        p->_stacksize = code.stackSize;
        p->_bgenerator = code.isGenerator;
        p->_varparams = code.hasVarParams;
        // The push happens after the children are resolved, so the number returned is this
        // prototype's position, size minus one.
        _finished.push_back(proto);
        return (int)_finished.size() - 1;
    }

    // The main function, delivered last.
    const SQObjectPtr& Main() const { return _finished.back(); }

private:
    // Strings are cached by intern index, and the cache grows on demand. For example, index 5 with
    // a cache of size 2 resizes it to 6. The VM string is created only on first use and is reused
    // after that.
    SQObjectPtr String(const sqcompiler::InternedString* s) {
        if (_strings.size() <= s->index)
            _strings.resize(s->index + 1);
        SQObjectPtr& cached = _strings[s->index];
        if (sqtype(cached) == OT_NULL)
            cached = SQString::Create(_state, s->data, (SQInteger)s->length);
        return cached;
    }

    SQSharedState* _state;
    std::vector<SQObjectPtr> _strings;  // by the compiler's intern index
    std::vector<SQObjectPtr> _finished; // by the number given to the compiler
};

} // namespace

// The constant table and the builder live only for this call. On success, out receives the last
// finished function.
bool sqc_compile(SQVM* v, SQLEXREADFUNC read, SQUserPointer up, const SQChar* sourcename,
                 SQObjectPtr& out, bool raiseerror, bool lineinfo) {
    VMConstantTable consts(v);
    VMPrototypeBuilder builder(v->_sharedstate);
    sqcompiler::CompileError err;
    if (!sqcompiler::compile((sqcompiler::CharReader)read, up, sourcename, lineinfo, consts,
                             builder, err)) {
        SQSharedState* ss = v->_sharedstate;
        // The handler runs only when raiseerror is true and a handler is set. When the error has
        // no source name, the name passed is "unknown".
        if (raiseerror && ss->_compilererrorhandler) {
            ss->_compilererrorhandler(v, err.message.c_str(),
                                      err.hasSourceName ? err.sourceName.c_str() : "unknown",
                                      err.line, err.column);
        }
        // _lasterror is set on every failure, whether or not raiseerror is true.
        v->_lasterror = MakeString(ss, err.message);
        return false;
    }
    out = builder.Main();
    return true;
}
