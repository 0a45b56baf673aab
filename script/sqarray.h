// sqarray.h: the script array, a vector of values.
#pragma once

#include "script/sqobject.h"
#include "script/sqvaluevector.h"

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
    SQArray* Clone(); // null when the memory is not there
    SQInteger Size() const { return (SQInteger)_values.size(); }
    // These answer false when the memory is not there (or the array would be too long).
    [[nodiscard]] bool Resize(SQInteger size, const SQObject& fill = SQObjectPtr()) {
        return _values.resize(size, fill);
    }
    [[nodiscard]] bool Reserve(SQInteger size) { return _values.reserve(size); }
    [[nodiscard]] bool Append(const SQObject& o) { return _values.push_back(o); }
    [[nodiscard]] bool Extend(const SQArray* a);
    SQObjectPtr& Top() { return _values.back(); }
    void Pop() { _values.pop_back(); }
    bool Insert(SQInteger idx, const SQObject& val); // false also when out of range
    bool Remove(SQInteger idx);

    SQValueVector _values;

private:
    explicit SQArray(SQSharedState* ss);
};
