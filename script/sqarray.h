// sqarray.h: the script array, a vector of values.
#pragma once

#include <vector>

#include "script/sqobject.h"

struct SQArray : SQCollectable {
    static SQArray* Create(SQSharedState* ss, SQInteger nInitialSize);
    ~SQArray() override;
    void Release() override;
    void Mark(SQGrayList* wl) override;
    void Finalize() override { _values.clear(); }

    bool Get(SQInteger nidx, SQObjectPtr& val) {
        if (nidx >= 0 && nidx < (SQInteger)_values.size()) {
            val = _realval(_values[nidx]);
            return true;
        }
        return false;
    }
    bool Set(SQInteger nidx, const SQObjectPtr& val) {
        if (nidx >= 0 && nidx < (SQInteger)_values.size()) {
            _values[nidx] = val;
            return true;
        }
        return false;
    }
    SQInteger Next(const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval);
    SQArray* Clone();
    SQInteger Size() const { return (SQInteger)_values.size(); }
    void Resize(SQInteger size, const SQObjectPtr& fill = SQObjectPtr()) {
        _values.resize(size, fill);
    }
    void Reserve(SQInteger size) { _values.reserve(size); }
    void Append(const SQObject& o) { _values.push_back(SQObjectPtr(o)); }
    void Extend(const SQArray* a);
    SQObjectPtr& Top() { return _values.back(); }
    void Pop() { _values.pop_back(); }
    bool Insert(SQInteger idx, const SQObject& val);
    bool Remove(SQInteger idx);

    std::vector<SQObjectPtr> _values;

private:
    explicit SQArray(SQSharedState* ss, SQInteger nsize);
};
