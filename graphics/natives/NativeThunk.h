// Native functions generated from the C signature of the operation behind them.
//
// NativeThunk<&op>::call reads the script arguments by the C types of op's parameters, calls
// op, and pushes its result by its C result type; the same types give the native's type mask
// and the description of its parameters (ArgSpec). So a native is one line of the table: the
// conversion rules live here once.
//
// Parameters, by C type:
//   double                          'n', a script float widened (finite)
//   int, unsigned                   'n', a script integer (floats truncate toward zero)
//   cairo enumerations              'i', one of the enumeration's values
//   const char*                     's'
//   cairo_t*, cairo_surface_t*, ... 'u', a pointer userdata of that kind
//   other T*                        'u', memory of at least sizeof(T) bytes, of a known length
//                                   (written into unless T is const)
//   void*, user-data keys           'u', any pointer userdata, passed through unread
//   function pointers               'u', null only (nothing a script holds is a function)
//   ArrayArg<T>, BlockArg<T, kind>   see below
// A pointer holding null is refused unless the table marks the parameter nullable.
//
// Results: object pointers become pointer userdata of their kind (contexts, surfaces, patterns,
// font faces and scaled fonts marked as live, LiveObjects.h), other addresses of unknown kind
// (NewPointer sets one explicitly); integers and enumerations script integers (their low
// 32 bits), doubles script floats, bool script booleans, const char* script strings.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include <cairo.h>
#include <pixman.h>
#include <squirrel.h>

#include "graphics/natives/ArgSpec.h"
#include "graphics/natives/Buffers.h"
#include "graphics/natives/LiveObjects.h"
#include "graphics/natives/NativeError.h"
#include "graphics/natives/PointerUserdata.h"

namespace tinelo {

// An array argument: the operation checks its element count with require().
template <typename T>
struct ArrayArg {
    T* data = nullptr;
    int64_t knownBytes = -1; // -1: the natives cannot know the length

    // Throws NativeError when count elements do not fit the known length.
    void require(int64_t count, const char* what) const {
        if (count <= 0 || knownBytes < 0)
            return;
        if (count > knownBytes / static_cast<int64_t>(sizeof(T))) {
            char text[128];
            std::snprintf(text, sizeof text, "%s of %lld bytes is too short for %lld entries", what,
                          static_cast<long long>(knownBytes), static_cast<long long>(count));
            throw NativeError(text);
        }
    }
};

// A block made by these natives: kind SizedBuffer (byteptr, doubleptr), Matrix or Region.
template <typename T, PointerKind K>
struct BlockArg {
    T* data = nullptr;
};
template <typename T>
using SizedArg = BlockArg<T, PointerKind::SizedBuffer>;
using MatrixBlockArg = BlockArg<cairo_matrix_t, PointerKind::Matrix>;
using RegionArg = BlockArg<pixman_region32_t, PointerKind::Region>;

// A result that is a new pointer userdata of a given kind.
struct NewPointer {
    const void* address = nullptr;
    PointerKind kind = PointerKind::Unknown;
    uint32_t length = 0; // PointerKind::Pixels: the bytes it designates
};

namespace thunk {

template <typename T>
struct ObjectKindOf {
    static constexpr PointerKind kind = PointerKind::Unknown;
};
template <typename T>
inline constexpr bool kIsObject = ObjectKindOf<T>::kind != PointerKind::Unknown;

#define TINELO_OBJECT_KIND(type, pointerKind)                         \
    template <>                                                       \
    struct ObjectKindOf<type> {                                       \
        static constexpr PointerKind kind = PointerKind::pointerKind; \
    };
TINELO_OBJECT_KIND(cairo_t, Context)
TINELO_OBJECT_KIND(cairo_surface_t, Surface)
TINELO_OBJECT_KIND(cairo_pattern_t, Pattern)
TINELO_OBJECT_KIND(cairo_font_face_t, FontFace)
TINELO_OBJECT_KIND(cairo_scaled_font_t, ScaledFont)
TINELO_OBJECT_KIND(cairo_font_options_t, FontOptions)
TINELO_OBJECT_KIND(cairo_path_t, Path)
TINELO_OBJECT_KIND(cairo_rectangle_list_t, RectangleList)
#undef TINELO_OBJECT_KIND

// Addresses that the operation passes on without reading what they designate.
template <typename T>
inline constexpr bool kIsOpaque =
    std::is_void_v<T> || std::is_same_v<std::remove_const_t<T>, cairo_user_data_key_t>;

// Reads a pointer argument and checks it against its parameter's description.
bool readPointerArg(HSQUIRRELVM v, SQInteger index, const ArgSpec& spec, PointerArg* arg);

template <typename T>
struct Arg;

// Raises "parameter N is not a finite number"; answers false.
bool raiseNotFinite(HSQUIRRELVM v, SQInteger index);

// Infinities and NaN are refused: cairo meets some of them with assertions that end the
// process (arcs through them, for one), and no drawing needs them.
template <>
struct Arg<double> {
    static constexpr ArgSpec spec(bool) { return {ArgClass::Number}; }
    static bool read(HSQUIRRELVM v, SQInteger index, const ArgSpec&, double* out) {
        SQFloat value = 0;
        sq_getfloat(v, index, &value);
        if (!std::isfinite(value))
            return raiseNotFinite(v, index);
        *out = value;
        return true;
    }
};

// The values of each cairo enumeration a native takes. Any other value is refused: cairo
// stores most enumerations unchecked and later meets them in a switch whose default case
// asserts, and converting a value outside an enumeration's range to its type is undefined.
template <typename E>
struct EnumValues; // one for every enumeration a native takes

#define TINELO_ENUM_RANGE(type, first, last)                                   \
    template <>                                                                \
    struct EnumValues<type> {                                                  \
        static constexpr bool valid(int v) { return v >= first && v <= last; } \
    };
TINELO_ENUM_RANGE(cairo_status_t, CAIRO_STATUS_SUCCESS, CAIRO_STATUS_LAST_STATUS)
TINELO_ENUM_RANGE(cairo_format_t, CAIRO_FORMAT_INVALID, CAIRO_FORMAT_RGB30)
TINELO_ENUM_RANGE(cairo_operator_t, CAIRO_OPERATOR_CLEAR, CAIRO_OPERATOR_HSL_LUMINOSITY)
TINELO_ENUM_RANGE(cairo_antialias_t, CAIRO_ANTIALIAS_DEFAULT, CAIRO_ANTIALIAS_BEST)
TINELO_ENUM_RANGE(cairo_fill_rule_t, CAIRO_FILL_RULE_WINDING, CAIRO_FILL_RULE_EVEN_ODD)
TINELO_ENUM_RANGE(cairo_line_cap_t, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE)
TINELO_ENUM_RANGE(cairo_line_join_t, CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_BEVEL)
TINELO_ENUM_RANGE(cairo_font_slant_t, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_SLANT_OBLIQUE)
TINELO_ENUM_RANGE(cairo_font_weight_t, CAIRO_FONT_WEIGHT_NORMAL, CAIRO_FONT_WEIGHT_BOLD)
TINELO_ENUM_RANGE(cairo_subpixel_order_t, CAIRO_SUBPIXEL_ORDER_DEFAULT, CAIRO_SUBPIXEL_ORDER_VBGR)
TINELO_ENUM_RANGE(cairo_hint_style_t, CAIRO_HINT_STYLE_DEFAULT, CAIRO_HINT_STYLE_FULL)
TINELO_ENUM_RANGE(cairo_hint_metrics_t, CAIRO_HINT_METRICS_DEFAULT, CAIRO_HINT_METRICS_ON)
TINELO_ENUM_RANGE(cairo_extend_t, CAIRO_EXTEND_NONE, CAIRO_EXTEND_PAD)
TINELO_ENUM_RANGE(cairo_filter_t, CAIRO_FILTER_FAST, CAIRO_FILTER_GAUSSIAN)
#undef TINELO_ENUM_RANGE

template <>
struct EnumValues<cairo_content_t> {
    static constexpr bool valid(int v) {
        return v == CAIRO_CONTENT_COLOR || v == CAIRO_CONTENT_ALPHA ||
               v == CAIRO_CONTENT_COLOR_ALPHA;
    }
};

// Raises "parameter N holds V, which is no value of its cairo enumeration"; answers false.
bool raiseEnumError(HSQUIRRELVM v, SQInteger index, SQInteger value);

template <typename T>
requires(std::is_integral_v<T>) struct Arg<T> {
    static constexpr ArgSpec spec(bool) { return {ArgClass::Integer}; }
    static bool read(HSQUIRRELVM v, SQInteger index, const ArgSpec&, T* out) {
        SQInteger value = 0;
        sq_getinteger(v, index, &value);
        *out = static_cast<T>(value);
        return true;
    }
};

template <typename T>
requires(std::is_enum_v<T>) struct Arg<T> {
    static constexpr ArgSpec spec(bool) { return {ArgClass::Enum}; }
    static bool read(HSQUIRRELVM v, SQInteger index, const ArgSpec&, T* out) {
        SQInteger value = 0;
        sq_getinteger(v, index, &value);
        if (!EnumValues<T>::valid(value))
            return raiseEnumError(v, index, value);
        *out = static_cast<T>(value);
        return true;
    }
};

template <>
struct Arg<const char*> {
    static constexpr ArgSpec spec(bool) { return {ArgClass::String}; }
    static bool read(HSQUIRRELVM v, SQInteger index, const ArgSpec&, const char** out) {
        return SQ_SUCCEEDED(sq_getstring(v, index, out));
    }
};

template <typename P>
struct Arg<P*> {
    static constexpr ArgSpec spec(bool nullable) {
        using Pointee = std::remove_const_t<P>;
        if constexpr (std::is_function_v<P>)
            return {ArgClass::Callback, PointerKind::Unknown, 0, nullable};
        else if constexpr (kIsObject<Pointee>)
            return {ArgClass::Object, ObjectKindOf<Pointee>::kind, 0, nullable};
        else if constexpr (kIsOpaque<P>)
            return {ArgClass::Opaque, PointerKind::Unknown, 0, nullable};
        else
            return {ArgClass::Buffer, PointerKind::Unknown, sizeof(P), nullable,
                    !std::is_const_v<P>};
    }
    static bool read(HSQUIRRELVM v, SQInteger index, const ArgSpec& spec, P** out) {
        PointerArg arg;
        if (!readPointerArg(v, index, spec, &arg))
            return false;
        *out = reinterpret_cast<P*>(arg.address);
        return true;
    }
};

template <typename T>
struct Arg<ArrayArg<T>> {
    static constexpr ArgSpec spec(bool nullable) {
        return {ArgClass::Array, PointerKind::Unknown, sizeof(T), nullable, !std::is_const_v<T>};
    }
    static bool read(HSQUIRRELVM v, SQInteger index, const ArgSpec& spec, ArrayArg<T>* out) {
        PointerArg arg;
        if (!readPointerArg(v, index, spec, &arg))
            return false;
        out->data = static_cast<T*>(arg.address);
        out->knownBytes = knownLength(arg);
        return true;
    }
};

template <typename T, PointerKind K>
struct Arg<BlockArg<T, K>> {
    static constexpr ArgSpec spec(bool nullable) { return {ArgClass::Block, K, 0, nullable}; }
    static bool read(HSQUIRRELVM v, SQInteger index, const ArgSpec& spec, BlockArg<T, K>* out) {
        PointerArg arg;
        if (!readPointerArg(v, index, spec, &arg))
            return false;
        out->data = static_cast<T*>(arg.address);
        return true;
    }
};

// Results.
template <typename R>
struct Result;

template <>
struct Result<void> {
    static constexpr char letter = 0;
};

template <>
struct Result<bool> {
    static constexpr char letter = 'B';
    static void push(HSQUIRRELVM v, bool value) { sq_pushbool(v, value ? SQTrue : SQFalse); }
};

template <>
struct Result<double> {
    static constexpr char letter = 'F';
    static void push(HSQUIRRELVM v, double value) { sq_pushfloat(v, static_cast<SQFloat>(value)); }
};

template <typename T>
requires(std::is_integral_v<T> || std::is_enum_v<T>) struct Result<T> {
    static constexpr char letter = 'I';
    // Wider values keep their low 32 bits.
    static void push(HSQUIRRELVM v, T value) {
        sq_pushinteger(v, static_cast<SQInteger>(static_cast<uint32_t>(value)));
    }
};

template <>
struct Result<const char*> {
    static constexpr char letter = 'S';
    static void push(HSQUIRRELVM v, const char* text) {
        if (text)
            sq_pushstring(v, text, -1);
        else
            sq_pushnull(v);
    }
};

template <typename P>
struct Result<P*> {
    static constexpr char letter = 'U';
    static void push(HSQUIRRELVM v, P* address) {
        if constexpr (requires { markLiveObject(address); })
            markLiveObject(address);
        pushPointer(v, address, ObjectKindOf<std::remove_const_t<P>>::kind);
    }
};

template <>
struct Result<NewPointer> {
    static constexpr char letter = 'U';
    static void push(HSQUIRRELVM v, const NewPointer& result) {
        pushPointer(v, result.address, result.kind, result.length);
    }
};

template <typename F>
struct Signature;

template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using ResultType = R;
    static constexpr std::size_t kArgs = sizeof...(A);

    template <uint32_t Nullable>
    static constexpr std::array<ArgSpec, sizeof...(A)> specs() {
        return specsOf<Nullable>(std::index_sequence_for<A...>{});
    }

    template <auto Op, uint32_t Nullable>
    static SQInteger call(HSQUIRRELVM v) {
        return callWith<Op, Nullable>(v, std::index_sequence_for<A...>{});
    }

private:
    template <uint32_t Nullable, std::size_t... I>
    static constexpr std::array<ArgSpec, sizeof...(A)> specsOf(std::index_sequence<I...>) {
        return {Arg<A>::spec(((Nullable >> I) & 1u) != 0)...};
    }

    template <auto Op, uint32_t Nullable, std::size_t... I>
    static SQInteger callWith(HSQUIRRELVM v, std::index_sequence<I...>) {
        [[maybe_unused]] static constexpr std::array<ArgSpec, sizeof...(A)> kSpecs =
            specs<Nullable>();
        std::tuple<A...> args{};
        // Argument k of the operation is script argument k + 1; the receiver stands at 1.
        const bool read =
            (... && Arg<A>::read(v, static_cast<SQInteger>(I + 2), kSpecs[I], &std::get<I>(args)));
        if (!read)
            return SQ_ERROR;
        try {
            if constexpr (std::is_void_v<R>) {
                Op(std::get<I>(args)...);
                return 0;
            } else {
                Result<R>::push(v, Op(std::get<I>(args)...));
                return 1;
            }
        } catch (const NativeError& error) {
            return sq_throwerror(v, error.what());
        } catch (const std::bad_alloc&) {
            return sq_throwerror(v, "out of memory");
        }
    }
};

} // namespace thunk

// The native for operation Op; bit k of Nullable lets parameter k (0: the first after the
// receiver) hold a null address.
template <auto Op, uint32_t Nullable = 0>
struct NativeThunk {
    using Sig = thunk::Signature<decltype(Op)>;
    static constexpr std::array<ArgSpec, Sig::kArgs> kArgs = Sig::template specs<Nullable>();
    static constexpr char kResult = thunk::Result<typename Sig::ResultType>::letter;

    // The type mask: '.' for the receiver, then one letter per parameter, zero-terminated.
    static constexpr std::array<char, Sig::kArgs + 2> kMask = [] {
        std::array<char, Sig::kArgs + 2> mask{};
        mask[0] = '.';
        for (std::size_t i = 0; i < Sig::kArgs; ++i)
            mask[i + 1] = maskLetter(kArgs[i].cls);
        return mask;
    }();

    static SQInteger call(HSQUIRRELVM v) { return Sig::template call<Op, Nullable>(v); }
};

} // namespace tinelo
