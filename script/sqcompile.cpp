// sqcompile.cpp: the bridge from sq_compile to the compiler. The compiler builds a plain
// prototype tree; this turns it into VM prototypes and gives it the VM's constant table.
#include "script/sqcompiler.h"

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

    bool find(const std::string& name, sqcompiler::ConstValue& out) override {
        SQSharedState* ss = _v->_sharedstate;
        if (sqtype(ss->_consts) != OT_TABLE)
            return false;
        SQObjectPtr val;
        if (!_table(ss->_consts)
                 ->Get(SQObjectPtr(SQString::Create(ss, name.data(), (SQInteger)name.size())), val))
            return false;
        return ToConst(val, out, true);
    }

    void define(const std::string& name, const sqcompiler::ConstValue& value) override {
        SQSharedState* ss = _v->_sharedstate;
        if (sqtype(ss->_consts) != OT_TABLE)
            return;
        SQObjectPtr key(SQString::Create(ss, name.data(), (SQInteger)name.size()));
        _table(ss->_consts)->NewSlot(key, FromConst(value));
    }

private:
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

SQFunctionProto* Convert(SQSharedState* ss, const sqcompiler::FunctionPrototype& fp) {
    using LK = sqcompiler::Literal::Kind;
    SQFunctionProto* p = SQFunctionProto::Create();
    if (fp.hasSourceName)
        p->_sourcename = MakeString(ss, fp.sourceName);
    if (fp.hasName)
        p->_name = MakeString(ss, fp.name);
    for (auto& l : fp.literals) {
        switch (l.kind) {
        case LK::Null: p->_literals.emplace_back(); break;
        case LK::Integer: p->_literals.emplace_back((SQInteger)l.integer); break;
        case LK::Float: p->_literals.emplace_back((SQFloat)l.real); break;
        case LK::String: p->_literals.push_back(MakeString(ss, l.bytes)); break;
        case LK::Userdata: {
            SQUserData* ud = SQUserData::Create(ss, (SQInteger)l.bytes.size());
            if (!l.bytes.empty())
                std::memcpy(ud->_val, l.bytes.data(), l.bytes.size());
            p->_literals.emplace_back(ud);
            break;
        }
        }
    }
    for (auto& n : fp.parameters)
        p->_parameters.push_back(MakeString(ss, n));
    for (auto& o : fp.outerValues) {
        SQOuterVar ov;
        ov._type = (SQOuterType)o.kind;
        ov._name = MakeString(ss, o.name);
        if (o.kind == sqcompiler::OuterValue::Symbol)
            ov._src = MakeString(ss, o.sourceName);
        else
            ov._src = (SQInteger)o.sourceIndex;
        p->_outervalues.push_back(ov);
    }
    for (auto& lv : fp.localVarInfos) {
        SQLocalVarInfo li;
        li._name = MakeString(ss, lv.name);
        li._pos = lv.position;
        li._start_op = lv.firstInstruction;
        li._end_op = lv.lastInstruction;
        p->_localvarinfos.push_back(li);
    }
    for (auto& li : fp.lineInfos)
        p->_lineinfos.push_back(SQLineInfo{li.line, li.instruction});
    for (auto d : fp.defaultParams)
        p->_defaultparams.push_back(d);
    p->_instructions = fp.instructions;
    for (auto& f : fp.functions)
        p->_functions.emplace_back(Convert(ss, *f));
    p->_stacksize = fp.stackSize;
    p->_bgenerator = fp.isGenerator;
    p->_varparams = fp.hasVarParams;
    return p;
}

} // namespace

bool sqc_compile(SQVM* v, SQLEXREADFUNC read, SQUserPointer up, const SQChar* sourcename,
                 SQObjectPtr& out, bool raiseerror, bool lineinfo) {
    VMConstantTable consts(v);
    sqcompiler::FunctionPrototype fp;
    sqcompiler::CompileError err;
    if (!sqcompiler::compile((sqcompiler::CharReader)read, up, sourcename, lineinfo, consts, fp,
                             err)) {
        SQSharedState* ss = v->_sharedstate;
        if (raiseerror && ss->_compilererrorhandler) {
            ss->_compilererrorhandler(v, err.message.c_str(),
                                      err.hasSourceName ? err.sourceName.c_str() : "unknown",
                                      err.line, err.column);
        }
        v->_lasterror = MakeString(ss, err.message);
        return false;
    }
    out = SQObjectPtr(Convert(v->_sharedstate, fp));
    return true;
}
