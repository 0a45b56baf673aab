// sqvaluevector.h: the growable storage of script arrays.
//
// A value holds no pointer into itself, so the storage moves with realloc: growing copies no
// value and changes no reference count (a large block is remapped, not copied). Growth is
// geometric; an allocation that fails, or a length past kMaxArrayLength, answers false so
// that the caller can raise a script error instead of ending the process.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>

#include "script/sqobject.h"

// The longest script array: 1 GiB of values.
constexpr SQInteger kMaxArrayLength = SQInteger(1) << 26;

class SQValueVector {
public:
    SQValueVector() = default;
    SQValueVector(const SQValueVector&) = delete;
    SQValueVector& operator=(const SQValueVector&) = delete;
    ~SQValueVector() {
        clear();
        std::free(_data);
    }

    SQInteger size() const { return _size; }
    bool empty() const { return _size == 0; }
    SQObjectPtr& operator[](SQInteger i) { return _data[i]; }
    const SQObjectPtr& operator[](SQInteger i) const { return _data[i]; }
    SQObjectPtr* begin() { return _data; }
    SQObjectPtr* end() { return _data + _size; }
    const SQObjectPtr* begin() const { return _data; }
    const SQObjectPtr* end() const { return _data + _size; }
    SQObjectPtr& back() { return _data[_size - 1]; }

    bool reserve(SQInteger n) { return n <= _capacity || Reallocate(n); }
    bool push_back(const SQObject& o) {
        if (_size == _capacity && !Grow(_size + 1))
            return false;
        new (&_data[_size]) SQObjectPtr(o);
        _size++;
        return true;
    }
    void pop_back() {
        SQObjectPtr dying;
        dying.MoveFrom(_data[--_size]); // released after the array is consistent again
    }
    bool resize(SQInteger n, const SQObject& fill) {
        if (n < _size) {
            Truncate(n);
            return true;
        }
        if (n > _capacity && !Reallocate(n))
            return false;
        for (; _size < n; _size++)
            new (&_data[_size]) SQObjectPtr(fill);
        return true;
    }
    // Inserts before idx (0 <= idx <= size()).
    bool insert(SQInteger idx, const SQObject& o) {
        SQObjectPtr keep(o); // o may be one of the values that move
        if (_size == _capacity && !Grow(_size + 1))
            return false;
        std::memmove((void*)&_data[idx + 1], (void*)&_data[idx],
                     sizeof(SQObjectPtr) * (size_t)(_size - idx));
        new (&_data[idx]) SQObjectPtr();
        _data[idx].MoveFrom(keep);
        _size++;
        return true;
    }
    void erase(SQInteger idx) {
        SQObjectPtr dying;
        dying.MoveFrom(_data[idx]);
        std::memmove((void*)&_data[idx], (void*)&_data[idx + 1],
                     sizeof(SQObjectPtr) * (size_t)(_size - idx - 1));
        _size--;
    }
    void clear() { Truncate(0); }
    bool assign(const SQValueVector& from) {
        clear();
        if (!reserve(from._size))
            return false;
        for (SQInteger i = 0; i < from._size; i++)
            new (&_data[i]) SQObjectPtr(from._data[i]);
        _size = from._size;
        return true;
    }

private:
    // Drops the values from n on, first to last; the length drops first.
    void Truncate(SQInteger n) {
        SQInteger old = _size;
        _size = n;
        for (SQInteger i = n; i < old; i++)
            _data[i].~SQObjectPtr();
    }
    bool Grow(SQInteger needed) {
        SQInteger n = _capacity < 4 ? 4 : _capacity * 2;
        if (n > kMaxArrayLength)
            n = kMaxArrayLength;
        return Reallocate(n < needed ? needed : n);
    }
    bool Reallocate(SQInteger n) {
        if (n > kMaxArrayLength)
            return false;
        void* p = std::realloc((void*)_data, sizeof(SQObjectPtr) * (size_t)(n > 0 ? n : 1));
        if (!p)
            return false;
        _data = static_cast<SQObjectPtr*>(p);
        _capacity = n;
        return true;
    }

    SQObjectPtr* _data = nullptr;
    SQInteger _size = 0;
    SQInteger _capacity = 0;
};
