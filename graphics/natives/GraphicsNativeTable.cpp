// The table of graphics natives and cairo constants, and their registration.
//
// Each native is one line: its script name, the operation behind it and its type mask. For
// cairo's own functions the operation is the function of the same name; the others stand in
// the natives namespace (or, for the image additions, under their own names). The thunk, the
// parameter descriptions and the mask all follow from the operation's C signature
// (NativeThunk.h); the mask written here is checked against it at compile time.
#include "graphics/natives/GraphicsNativeTable.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include <cairo-tee.h>
#include <cairo.h>

#include "graphics/natives/ArrayNatives.h"
#include "graphics/natives/ContextSource.h"
#include "graphics/natives/FinishedSurfaces.h"
#include "graphics/natives/FontFaces.h"
#include "graphics/natives/GraphicsNatives.h"
#include "graphics/natives/ImageAdditions.h"
#include "graphics/natives/NativeThunk.h"
#include "graphics/natives/ObjectModelNatives.h"
#include "graphics/natives/RegionNatives.h"
#include "graphics/natives/TeeNatives.h"
#include "graphics/natives/TextScale.h"

namespace tinelo {

namespace {

// Wraps a string literal so that it can be passed as a template argument. The class is a
// structural type, and its constructor lets the compiler deduce N from the literal; N counts the
// terminating null, so ".u" gives N = 3.
template <std::size_t N>
struct MaskText {
    // Left public, as a class-type template argument requires all its members to be.
    char text[N];
    // Not explicit, so a bare literal written in the template argument list converts to it. It
    // copies all N characters, the terminator included.
    constexpr MaskText(const char (&mask)[N]) { std::copy_n(mask, N, text); }
};

// Compares, at compile time, the mask NativeThunk derives from the operation's C signature with
// the mask written in the table. Both carry the terminating null, so equal sizes mean equal
// parameter counts.
template <std::size_t N, std::size_t M>
constexpr bool sameMask(const std::array<char, N>& derived, const MaskText<M>& written) {
    // A different size means a different number of parameters: ".uu" has 4 characters and ".u" has
    // 3.
    if (N != M)
        return false;
    // A loop a constexpr function may run. Here it runs only inside the static_assert, during
    // compilation.
    for (std::size_t i = 0; i < N; ++i) {
        // One differing character is a differing parameter type, such as 'i' written where the
        // signature takes a double and so derives 'n'.
        if (derived[i] != written.text[i])
            return false;
    }
    // Only a character-for-character match, terminator included, passes.
    return true;
}

// Builds one table entry from an operation. Op is its function address, Mask the written type
// mask, and Nullable a bit set of the parameters that may hold a null address. The thunk type
// instantiated from Op and Nullable converts and checks the arguments.
template <auto Op, MaskText Mask, uint32_t Nullable = 0>
constexpr NativeEntry native(const char* name) {
    using Thunk = NativeThunk<Op, Nullable>;
    // A mask that disagrees with the signature stops the build. A table typo therefore cannot
    // register a native whose VM type check and thunk conversions differ.
    static_assert(sameMask(Thunk::kMask, Mask), "the mask differs from the operation's signature");
    // The entry takes the derived mask, not the written one. The name is a string literal and the
    // mask is the thunk's static array, so the entry's pointers stay valid for the whole process.
    return {name, &Thunk::call, Thunk::kMask.data(), Thunk::kResult, Thunk::kArgs};
}

// The three natives that work on the VM's own values.
constexpr ArgSpec kUserdataArgs[] = {{ArgClass::Userdata}};
// VM_NATIVE entries bypass NativeThunk, so nothing checks their masks. Each ArgSpec array must
// list the same classes as its mask after the '.'; for ".us" that is a userdata, then a string.
constexpr ArgSpec kAutodeleteArgs[] = {{ArgClass::Userdata}, {ArgClass::String}};

// The script name is the cairo function's own name, stringized. &::name takes the global cairo
// function, so a natives:: operation of the same name is never picked up in its place.
#define CAIRO_NATIVE(name, mask)                      native<&::name, mask>(#name)
// Nullable numbers the parameters after the receiver from bit 0. For cairo_set_user_data's ".uuuu"
// (context, key, data, destroy), 12 sets bits 2 and 3, so the data and the destroy function may be
// null. A value of 1 frees the first parameter, the object of the reference, destroy and
// reference-count natives.
#define CAIRO_NATIVE_NULLABLE(name, mask, nullable)   native<&::name, mask, nullable>(#name)
// The script name comes first and need not match the operation. This is how cairo names are served
// by natives:: functions that add their own checks or workarounds.
#define OWN_NATIVE(name, op, mask)                    native<&op, mask>(#name)
// Used where the natives' own block functions accept null, as the byteptr, doubleptr and matrixptr
// destroy natives do with bit 0 set.
#define OWN_NATIVE_NULLABLE(name, op, mask, nullable) native<&op, mask, nullable>(#name)
// clang-format off
#define VM_NATIVE(name, function, mask, result, args) NativeEntry{#name, &function, mask, result, args}
// clang-format on

// Ownership: every address a native hands out is a new pointer userdata without a release
// hook. The script owns what create, copy, reference and pop-group natives answer and the
// buffers it creates: contexts, surfaces, patterns, regions and buffers it releases with
// autodelete or their destroy native; font options, font faces, scaled fonts, paths and
// rectangle lists with their destroy native only. Everything else (targets, sources, current
// fonts, pixel memory, user data, userdata_ptr) is borrowed.
//
// Errors: the VM refuses a wrong count or type (the mask) before the native runs; the thunk
// refuses a userdata that is not ours, a null or wrong-kind address, a buffer too short, a
// value outside a cairo enumeration and a number that is not finite; the natives' own checks
// raise their NativeError texts. Everything else cairo reports through its status values.
//
// Nullable: bit k lets parameter k (0 the first after the receiver) hold a null address, where
// the operation gives null a meaning: reference, destroy and reference count of cairo's
// objects and the natives' own blocks, user data and its destroy function, stream closures,
// the unbounded recording surface, the pixel operations.
constexpr NativeEntry kNatives[] = {
    // Context life and state
    OWN_NATIVE(cairo_create, natives::createContext, ".u"),
    CAIRO_NATIVE_NULLABLE(cairo_reference, ".u", 1),
    CAIRO_NATIVE_NULLABLE(cairo_destroy, ".u", 1),
    CAIRO_NATIVE_NULLABLE(cairo_get_reference_count, ".u", 1),
    CAIRO_NATIVE(cairo_get_user_data, ".uu"),
    CAIRO_NATIVE_NULLABLE(cairo_set_user_data, ".uuuu", 12),
    CAIRO_NATIVE(cairo_save, ".u"),
    CAIRO_NATIVE(cairo_restore, ".u"),
    CAIRO_NATIVE(cairo_push_group, ".u"),
    CAIRO_NATIVE(cairo_push_group_with_content, ".ui"),
    CAIRO_NATIVE(cairo_pop_group, ".u"),
    CAIRO_NATIVE(cairo_pop_group_to_source, ".u"),
    CAIRO_NATIVE(cairo_get_target, ".u"),
    CAIRO_NATIVE(cairo_get_group_target, ".u"),
    CAIRO_NATIVE(cairo_status, ".u"),
    // Context settings
    CAIRO_NATIVE(cairo_set_operator, ".ui"),
    CAIRO_NATIVE(cairo_set_source, ".uu"),
    CAIRO_NATIVE(cairo_set_source_rgb, ".unnn"),
    CAIRO_NATIVE(cairo_set_source_rgba, ".unnnn"),
    OWN_NATIVE(cairo_set_source_surface, natives::setSourceSurface, ".uunn"),
    CAIRO_NATIVE(cairo_set_tolerance, ".un"),
    CAIRO_NATIVE(cairo_set_antialias, ".ui"),
    CAIRO_NATIVE(cairo_set_fill_rule, ".ui"),
    CAIRO_NATIVE(cairo_set_line_width, ".un"),
    CAIRO_NATIVE(cairo_set_line_cap, ".ui"),
    CAIRO_NATIVE(cairo_set_line_join, ".ui"),
    OWN_NATIVE(cairo_set_dash, natives::setDash, ".uunn"),
    CAIRO_NATIVE(cairo_set_miter_limit, ".un"),
    CAIRO_NATIVE(cairo_get_operator, ".u"),
    OWN_NATIVE(cairo_get_source, natives::getSource, ".u"),
    CAIRO_NATIVE(cairo_get_tolerance, ".u"),
    CAIRO_NATIVE(cairo_get_antialias, ".u"),
    CAIRO_NATIVE(cairo_get_fill_rule, ".u"),
    CAIRO_NATIVE(cairo_get_line_width, ".u"),
    CAIRO_NATIVE(cairo_get_line_cap, ".u"),
    CAIRO_NATIVE(cairo_get_line_join, ".u"),
    CAIRO_NATIVE(cairo_get_miter_limit, ".u"),
    CAIRO_NATIVE(cairo_get_dash_count, ".u"),
    OWN_NATIVE(cairo_get_dash, natives::getDash, ".uuu"),
    // Transformations
    CAIRO_NATIVE(cairo_translate, ".unn"),
    CAIRO_NATIVE(cairo_scale, ".unn"),
    CAIRO_NATIVE(cairo_rotate, ".un"),
    CAIRO_NATIVE(cairo_transform, ".uu"),
    CAIRO_NATIVE(cairo_set_matrix, ".uu"),
    CAIRO_NATIVE(cairo_identity_matrix, ".u"),
    CAIRO_NATIVE(cairo_user_to_device, ".uuu"),
    CAIRO_NATIVE(cairo_user_to_device_distance, ".uuu"),
    CAIRO_NATIVE(cairo_device_to_user, ".uuu"),
    CAIRO_NATIVE(cairo_device_to_user_distance, ".uuu"),
    CAIRO_NATIVE(cairo_get_matrix, ".uu"),
    // Paths
    CAIRO_NATIVE(cairo_new_path, ".u"),
    CAIRO_NATIVE(cairo_move_to, ".unn"),
    CAIRO_NATIVE(cairo_new_sub_path, ".u"),
    CAIRO_NATIVE(cairo_line_to, ".unn"),
    CAIRO_NATIVE(cairo_curve_to, ".unnnnnn"),
    CAIRO_NATIVE(cairo_arc, ".unnnnn"),
    CAIRO_NATIVE(cairo_arc_negative, ".unnnnn"),
    CAIRO_NATIVE(cairo_rel_move_to, ".unn"),
    CAIRO_NATIVE(cairo_rel_line_to, ".unn"),
    CAIRO_NATIVE(cairo_rel_curve_to, ".unnnnnn"),
    CAIRO_NATIVE(cairo_rectangle, ".unnnn"),
    CAIRO_NATIVE(cairo_close_path, ".u"),
    CAIRO_NATIVE(cairo_get_current_point, ".uuu"),
    CAIRO_NATIVE(cairo_copy_path, ".u"),
    CAIRO_NATIVE(cairo_copy_path_flat, ".u"),
    CAIRO_NATIVE(cairo_append_path, ".uu"),
    CAIRO_NATIVE_NULLABLE(cairo_path_destroy, ".u", 1),
    // Painting and clipping
    CAIRO_NATIVE(cairo_paint, ".u"),
    CAIRO_NATIVE(cairo_paint_with_alpha, ".un"),
    CAIRO_NATIVE(cairo_mask, ".uu"),
    CAIRO_NATIVE(cairo_mask_surface, ".uunn"),
    CAIRO_NATIVE(cairo_stroke, ".u"),
    CAIRO_NATIVE(cairo_stroke_preserve, ".u"),
    CAIRO_NATIVE(cairo_fill, ".u"),
    CAIRO_NATIVE(cairo_fill_preserve, ".u"),
    CAIRO_NATIVE(cairo_copy_page, ".u"),
    CAIRO_NATIVE(cairo_show_page, ".u"),
    CAIRO_NATIVE(cairo_in_stroke, ".unn"),
    CAIRO_NATIVE(cairo_in_fill, ".unn"),
    CAIRO_NATIVE(cairo_stroke_extents, ".uuuuu"),
    CAIRO_NATIVE(cairo_fill_extents, ".uuuuu"),
    CAIRO_NATIVE(cairo_reset_clip, ".u"),
    CAIRO_NATIVE(cairo_clip, ".u"),
    CAIRO_NATIVE(cairo_clip_preserve, ".u"),
    CAIRO_NATIVE(cairo_clip_extents, ".uuuuu"),
    CAIRO_NATIVE(cairo_copy_clip_rectangle_list, ".u"),
    CAIRO_NATIVE_NULLABLE(cairo_rectangle_list_destroy, ".u", 1),
    // Text and fonts on the context
    OWN_NATIVE(cairo_select_font_face, natives::selectFontFace, ".usii"),
    CAIRO_NATIVE(cairo_set_font_size, ".un"),
    CAIRO_NATIVE(cairo_set_font_matrix, ".uu"),
    CAIRO_NATIVE(cairo_get_font_matrix, ".uu"),
    CAIRO_NATIVE(cairo_set_font_options, ".uu"),
    CAIRO_NATIVE(cairo_get_font_options, ".uu"),
    CAIRO_NATIVE(cairo_set_font_face, ".uu"),
    CAIRO_NATIVE(cairo_get_font_face, ".u"),
    CAIRO_NATIVE(cairo_set_scaled_font, ".uu"),
    OWN_NATIVE(cairo_get_scaled_font, natives::getScaledFont, ".u"),
    OWN_NATIVE(cairo_show_text, natives::showText, ".us"),
    OWN_NATIVE(cairo_show_glyphs, natives::showGlyphs, ".uun"),
    OWN_NATIVE(cairo_text_path, natives::textPath, ".us"),
    OWN_NATIVE(cairo_glyph_path, natives::glyphPath, ".uun"),
    OWN_NATIVE(cairo_text_extents, natives::textExtents, ".usu"),
    OWN_NATIVE(cairo_glyph_extents, natives::glyphExtents, ".uunu"),
    OWN_NATIVE(cairo_font_extents, natives::fontExtents, ".uu"),
    // Font options
    CAIRO_NATIVE(cairo_font_options_create, "."),
    CAIRO_NATIVE(cairo_font_options_copy, ".u"),
    CAIRO_NATIVE_NULLABLE(cairo_font_options_destroy, ".u", 1),
    CAIRO_NATIVE_NULLABLE(cairo_font_options_status, ".u", 1),
    CAIRO_NATIVE(cairo_font_options_merge, ".uu"),
    CAIRO_NATIVE(cairo_font_options_equal, ".uu"),
    CAIRO_NATIVE(cairo_font_options_hash, ".u"),
    CAIRO_NATIVE(cairo_font_options_set_antialias, ".ui"),
    CAIRO_NATIVE(cairo_font_options_get_antialias, ".u"),
    CAIRO_NATIVE(cairo_font_options_set_subpixel_order, ".ui"),
    CAIRO_NATIVE(cairo_font_options_get_subpixel_order, ".u"),
    CAIRO_NATIVE(cairo_font_options_set_hint_style, ".ui"),
    CAIRO_NATIVE(cairo_font_options_get_hint_style, ".u"),
    CAIRO_NATIVE(cairo_font_options_set_hint_metrics, ".ui"),
    CAIRO_NATIVE(cairo_font_options_get_hint_metrics, ".u"),
    // Font faces
    CAIRO_NATIVE_NULLABLE(cairo_font_face_reference, ".u", 1),
    CAIRO_NATIVE_NULLABLE(cairo_font_face_destroy, ".u", 1),
    CAIRO_NATIVE_NULLABLE(cairo_font_face_get_reference_count, ".u", 1),
    CAIRO_NATIVE(cairo_font_face_status, ".u"),
    CAIRO_NATIVE(cairo_font_face_get_type, ".u"),
    CAIRO_NATIVE(cairo_font_face_get_user_data, ".uu"),
    CAIRO_NATIVE_NULLABLE(cairo_font_face_set_user_data, ".uuuu", 12),
    // Scaled fonts
    OWN_NATIVE(cairo_scaled_font_create, natives::scaledFontCreate, ".uuuu"),
    CAIRO_NATIVE_NULLABLE(cairo_scaled_font_reference, ".u", 1),
    CAIRO_NATIVE_NULLABLE(cairo_scaled_font_destroy, ".u", 1),
    CAIRO_NATIVE_NULLABLE(cairo_scaled_font_get_reference_count, ".u", 1),
    CAIRO_NATIVE(cairo_scaled_font_status, ".u"),
    CAIRO_NATIVE(cairo_scaled_font_get_type, ".u"),
    CAIRO_NATIVE(cairo_scaled_font_get_user_data, ".uu"),
    CAIRO_NATIVE_NULLABLE(cairo_scaled_font_set_user_data, ".uuuu", 12),
    CAIRO_NATIVE(cairo_scaled_font_extents, ".uu"),
    CAIRO_NATIVE(cairo_scaled_font_text_extents, ".usu"),
    OWN_NATIVE(cairo_scaled_font_glyph_extents, natives::scaledFontGlyphExtents, ".uunu"),
    CAIRO_NATIVE(cairo_scaled_font_get_font_face, ".u"),
    CAIRO_NATIVE(cairo_scaled_font_get_font_matrix, ".uu"),
    CAIRO_NATIVE(cairo_scaled_font_get_ctm, ".uu"),
    CAIRO_NATIVE(cairo_scaled_font_get_font_options, ".uu"),
    // Status and debug
    CAIRO_NATIVE(cairo_status_to_string, ".i"),
    OWN_NATIVE(cairo_debug_reset_static_data, natives::resetStaticData, "."),
    // Surfaces
    CAIRO_NATIVE(cairo_surface_create_similar, ".uinn"),
    CAIRO_NATIVE_NULLABLE(cairo_surface_reference, ".u", 1),
    OWN_NATIVE(cairo_surface_finish, natives::surfaceFinish, ".u"),
    CAIRO_NATIVE_NULLABLE(cairo_surface_destroy, ".u", 1),
    CAIRO_NATIVE_NULLABLE(cairo_surface_get_reference_count, ".u", 1),
    CAIRO_NATIVE(cairo_surface_status, ".u"),
    CAIRO_NATIVE(cairo_surface_get_type, ".u"),
    CAIRO_NATIVE(cairo_surface_get_content, ".u"),
    CAIRO_NATIVE(cairo_surface_get_user_data, ".uu"),
    CAIRO_NATIVE_NULLABLE(cairo_surface_set_user_data, ".uuuu", 12),
    CAIRO_NATIVE(cairo_surface_get_font_options, ".uu"),
    CAIRO_NATIVE(cairo_surface_flush, ".u"),
    CAIRO_NATIVE(cairo_surface_mark_dirty, ".u"),
    CAIRO_NATIVE(cairo_surface_mark_dirty_rectangle, ".unnnn"),
    CAIRO_NATIVE(cairo_surface_set_device_offset, ".unn"),
    CAIRO_NATIVE(cairo_surface_get_device_offset, ".uuu"),
    CAIRO_NATIVE(cairo_surface_set_fallback_resolution, ".unn"),
    // Image surfaces
    CAIRO_NATIVE(cairo_image_surface_create, ".inn"),
    OWN_NATIVE(cairo_image_surface_create_for_data, natives::imageSurfaceCreateForData, ".uinnn"),
    OWN_NATIVE(cairo_image_surface_get_data, natives::imageSurfaceGetData, ".u"),
    CAIRO_NATIVE(cairo_image_surface_get_format, ".u"),
    CAIRO_NATIVE(cairo_image_surface_get_width, ".u"),
    CAIRO_NATIVE(cairo_image_surface_get_height, ".u"),
    CAIRO_NATIVE(cairo_image_surface_get_stride, ".u"),
    // PNG
    CAIRO_NATIVE(cairo_surface_write_to_png, ".us"),
    CAIRO_NATIVE_NULLABLE(cairo_surface_write_to_png_stream, ".uuu", 4),
    CAIRO_NATIVE(cairo_image_surface_create_from_png, ".s"),
    CAIRO_NATIVE_NULLABLE(cairo_image_surface_create_from_png_stream, ".uu", 2),
    // Recording surfaces
    CAIRO_NATIVE_NULLABLE(cairo_recording_surface_create, ".iu", 2),
    CAIRO_NATIVE(cairo_recording_surface_ink_extents, ".uuuuu"),
    CAIRO_NATIVE(cairo_recording_surface_get_extents, ".uu"),
    // Tee surfaces
    CAIRO_NATIVE(cairo_tee_surface_create, ".u"),
    OWN_NATIVE(cairo_tee_surface_add, natives::teeSurfaceAdd, ".uu"),
    CAIRO_NATIVE(cairo_tee_surface_remove, ".uu"),
    CAIRO_NATIVE(cairo_tee_surface_index, ".un"),
    // Patterns
    CAIRO_NATIVE(cairo_pattern_create_rgb, ".nnn"),
    CAIRO_NATIVE(cairo_pattern_create_rgba, ".nnnn"),
    CAIRO_NATIVE(cairo_pattern_create_for_surface, ".u"),
    CAIRO_NATIVE(cairo_pattern_create_linear, ".nnnn"),
    CAIRO_NATIVE(cairo_pattern_create_radial, ".nnnnnn"),
    CAIRO_NATIVE_NULLABLE(cairo_pattern_reference, ".u", 1),
    CAIRO_NATIVE_NULLABLE(cairo_pattern_destroy, ".u", 1),
    CAIRO_NATIVE_NULLABLE(cairo_pattern_get_reference_count, ".u", 1),
    CAIRO_NATIVE(cairo_pattern_status, ".u"),
    CAIRO_NATIVE(cairo_pattern_get_user_data, ".uu"),
    CAIRO_NATIVE_NULLABLE(cairo_pattern_set_user_data, ".uuuu", 12),
    CAIRO_NATIVE(cairo_pattern_get_type, ".u"),
    CAIRO_NATIVE(cairo_pattern_add_color_stop_rgb, ".unnnn"),
    CAIRO_NATIVE(cairo_pattern_add_color_stop_rgba, ".unnnnn"),
    CAIRO_NATIVE(cairo_pattern_set_matrix, ".uu"),
    CAIRO_NATIVE(cairo_pattern_get_matrix, ".uu"),
    CAIRO_NATIVE(cairo_pattern_set_extend, ".ui"),
    CAIRO_NATIVE(cairo_pattern_get_extend, ".u"),
    CAIRO_NATIVE(cairo_pattern_set_filter, ".ui"),
    CAIRO_NATIVE(cairo_pattern_get_filter, ".u"),
    CAIRO_NATIVE(cairo_pattern_get_rgba, ".uuuuu"),
    CAIRO_NATIVE(cairo_pattern_get_surface, ".uu"),
    CAIRO_NATIVE(cairo_pattern_get_color_stop_rgba, ".unuuuuu"),
    CAIRO_NATIVE(cairo_pattern_get_color_stop_count, ".uu"),
    CAIRO_NATIVE(cairo_pattern_get_linear_points, ".uuuuu"),
    CAIRO_NATIVE(cairo_pattern_get_radial_circles, ".uuuuuuu"),
    // Matrices
    CAIRO_NATIVE(cairo_matrix_init, ".unnnnnn"),
    CAIRO_NATIVE(cairo_matrix_init_identity, ".u"),
    CAIRO_NATIVE(cairo_matrix_init_translate, ".unn"),
    CAIRO_NATIVE(cairo_matrix_init_scale, ".unn"),
    CAIRO_NATIVE(cairo_matrix_init_rotate, ".un"),
    CAIRO_NATIVE(cairo_matrix_translate, ".unn"),
    CAIRO_NATIVE(cairo_matrix_scale, ".unn"),
    CAIRO_NATIVE(cairo_matrix_rotate, ".un"),
    CAIRO_NATIVE(cairo_matrix_invert, ".u"),
    CAIRO_NATIVE(cairo_matrix_multiply, ".uuu"),
    CAIRO_NATIVE(cairo_matrix_transform_distance, ".uuu"),
    CAIRO_NATIVE(cairo_matrix_transform_point, ".uuu"),
    // Object model and buffers
    VM_NATIVE(autodelete, natives::autodelete, ".us", 0, kAutodeleteArgs),
    VM_NATIVE(userdata_size, natives::userdataSize, ".u", 'I', kUserdataArgs),
    VM_NATIVE(userdata_ptr, natives::userdataPtr, ".u", 'U', kUserdataArgs),
    OWN_NATIVE(cairo_byteptr_create, natives::byteptrCreate, ".n"),
    OWN_NATIVE_NULLABLE(cairo_byteptr_destroy, natives::byteptrDestroy, ".u", 1),
    OWN_NATIVE(cairo_byteptr_size, natives::byteptrSize, ".u"),
    OWN_NATIVE(cairo_doubleptr_create, natives::doubleptrCreate, ".n"),
    OWN_NATIVE_NULLABLE(cairo_doubleptr_destroy, natives::doubleptrDestroy, ".u", 1),
    OWN_NATIVE(cairo_doubleptr_length, natives::doubleptrLength, ".u"),
    OWN_NATIVE(cairo_doubleptr_get_value, natives::doubleptrGetValue, ".un"),
    OWN_NATIVE(cairo_doubleptr_set_value, natives::doubleptrSetValue, ".unn"),
    OWN_NATIVE(cairo_matrixptr_create, natives::matrixptrCreate, "."),
    OWN_NATIVE_NULLABLE(cairo_matrixptr_destroy, natives::matrixptrDestroy, ".u", 1),
    OWN_NATIVE(cairo_matrixptr_get_xx, natives::matrixptrGetXx, ".u"),
    OWN_NATIVE(cairo_matrixptr_get_yx, natives::matrixptrGetYx, ".u"),
    OWN_NATIVE(cairo_matrixptr_get_xy, natives::matrixptrGetXy, ".u"),
    OWN_NATIVE(cairo_matrixptr_get_yy, natives::matrixptrGetYy, ".u"),
    OWN_NATIVE(cairo_matrixptr_get_x0, natives::matrixptrGetX0, ".u"),
    OWN_NATIVE(cairo_matrixptr_get_y0, natives::matrixptrGetY0, ".u"),
    OWN_NATIVE(cairo_matrixptr_set_xx, natives::matrixptrSetXx, ".un"),
    OWN_NATIVE(cairo_matrixptr_set_yx, natives::matrixptrSetYx, ".un"),
    OWN_NATIVE(cairo_matrixptr_set_xy, natives::matrixptrSetXy, ".un"),
    OWN_NATIVE(cairo_matrixptr_set_yy, natives::matrixptrSetYy, ".un"),
    OWN_NATIVE(cairo_matrixptr_set_x0, natives::matrixptrSetX0, ".un"),
    OWN_NATIVE(cairo_matrixptr_set_y0, natives::matrixptrSetY0, ".un"),
    // Regions
    OWN_NATIVE(pixman_region32_t_create, natives::regionCreate, "."),
    OWN_NATIVE(pixman_region32_reinit, natives::regionReinit, ".u"),
    OWN_NATIVE(pixman_region32_add_rectangle, natives::regionAddRectangle, ".unnnn"),
    OWN_NATIVE(pixman_region32_overlaps, natives::regionOverlaps, ".unnnn"),
    // Image additions
    OWN_NATIVE_NULLABLE(cairo_process_image_gamma1, tinelo::cairo_process_image_gamma1, ".unnn", 1),
    OWN_NATIVE_NULLABLE(cairo_process_image_blur1, tinelo::cairo_process_image_blur1, ".u", 1),
    OWN_NATIVE_NULLABLE(cairo_image_get_pixel, tinelo::cairo_image_get_pixel, ".unn", 1),
    OWN_NATIVE(cairo_image_surface_create_from_png_data, natives::imageSurfaceCreateFromPngData,
               ".un"),
    OWN_NATIVE(cairo_set_source_rgba_gamma1, tinelo::cairo_set_source_rgba_gamma1, ".unnnnnnn"),
    OWN_NATIVE(cairo_set_source_rgb_gamma1, tinelo::cairo_set_source_rgb_gamma1, ".unnnnnn"),
    OWN_NATIVE(cairo_pattern_create_rgba_gamma1, tinelo::cairo_pattern_create_rgba_gamma1,
               ".nnnnnnn"),
    OWN_NATIVE(cairo_pattern_create_rgb_gamma1, tinelo::cairo_pattern_create_rgb_gamma1, ".nnnnnn"),
    OWN_NATIVE(cairo_pattern_add_color_stop_rgba_gamma1,
               tinelo::cairo_pattern_add_color_stop_rgba_gamma1, ".unnnnnnnn"),
    OWN_NATIVE(cairo_pattern_add_color_stop_rgb_gamma1,
               tinelo::cairo_pattern_add_color_stop_rgb_gamma1, ".unnnnnnn"),
    OWN_NATIVE(cairo_add_font, natives::addFont, ".sun"),
    OWN_NATIVE(cairo_strstr, tinelo::cairo_strstr, ".ss"),
};

#undef CAIRO_NATIVE
#undef CAIRO_NATIVE_NULLABLE
#undef OWN_NATIVE
#undef OWN_NATIVE_NULLABLE
#undef VM_NATIVE

// Pins the number of natives. A line dropped, doubled or added then fails the build until this
// number is changed with it.
static_assert(std::size(kNatives) == 257);

// Pairs the constant's name, stringized, with its value from cairo's headers.
#define CONSTANT(name) \
    ConstantEntry {    \
#name, name    \
    }

// Each constant becomes an integer slot in the root table beside the natives. Scripts can then
// compare statuses and pass enumeration values by the names cairo uses.
constexpr ConstantEntry kConstants[] = {
    CONSTANT(CAIRO_STATUS_SUCCESS),
    CONSTANT(CAIRO_STATUS_NO_MEMORY),
    CONSTANT(CAIRO_STATUS_INVALID_RESTORE),
    CONSTANT(CAIRO_STATUS_INVALID_POP_GROUP),
    CONSTANT(CAIRO_STATUS_NO_CURRENT_POINT),
    CONSTANT(CAIRO_STATUS_INVALID_MATRIX),
    CONSTANT(CAIRO_STATUS_INVALID_STATUS),
    CONSTANT(CAIRO_STATUS_NULL_POINTER),
    CONSTANT(CAIRO_STATUS_INVALID_STRING),
    CONSTANT(CAIRO_STATUS_INVALID_PATH_DATA),
    CONSTANT(CAIRO_STATUS_READ_ERROR),
    CONSTANT(CAIRO_STATUS_WRITE_ERROR),
    CONSTANT(CAIRO_STATUS_SURFACE_FINISHED),
    CONSTANT(CAIRO_STATUS_SURFACE_TYPE_MISMATCH),
    CONSTANT(CAIRO_STATUS_PATTERN_TYPE_MISMATCH),
    CONSTANT(CAIRO_STATUS_INVALID_CONTENT),
    CONSTANT(CAIRO_STATUS_INVALID_FORMAT),
    CONSTANT(CAIRO_STATUS_INVALID_VISUAL),
    CONSTANT(CAIRO_STATUS_FILE_NOT_FOUND),
    CONSTANT(CAIRO_STATUS_INVALID_DASH),
    CONSTANT(CAIRO_STATUS_INVALID_DSC_COMMENT),
    CONSTANT(CAIRO_STATUS_INVALID_INDEX),
    CONSTANT(CAIRO_STATUS_CLIP_NOT_REPRESENTABLE),
    CONSTANT(CAIRO_CONTENT_COLOR),
    CONSTANT(CAIRO_CONTENT_ALPHA),
    CONSTANT(CAIRO_CONTENT_COLOR_ALPHA),
    CONSTANT(CAIRO_OPERATOR_CLEAR),
    CONSTANT(CAIRO_OPERATOR_SOURCE),
    CONSTANT(CAIRO_OPERATOR_OVER),
    CONSTANT(CAIRO_OPERATOR_IN),
    CONSTANT(CAIRO_OPERATOR_OUT),
    CONSTANT(CAIRO_OPERATOR_ATOP),
    CONSTANT(CAIRO_OPERATOR_DEST),
    CONSTANT(CAIRO_OPERATOR_DEST_OVER),
    CONSTANT(CAIRO_OPERATOR_DEST_IN),
    CONSTANT(CAIRO_OPERATOR_DEST_OUT),
    CONSTANT(CAIRO_OPERATOR_DEST_ATOP),
    CONSTANT(CAIRO_OPERATOR_XOR),
    CONSTANT(CAIRO_OPERATOR_ADD),
    CONSTANT(CAIRO_OPERATOR_SATURATE),
    CONSTANT(CAIRO_OPERATOR_MULTIPLY),
    CONSTANT(CAIRO_OPERATOR_SCREEN),
    CONSTANT(CAIRO_OPERATOR_OVERLAY),
    CONSTANT(CAIRO_OPERATOR_DARKEN),
    CONSTANT(CAIRO_OPERATOR_LIGHTEN),
    CONSTANT(CAIRO_OPERATOR_COLOR_DODGE),
    CONSTANT(CAIRO_OPERATOR_COLOR_BURN),
    CONSTANT(CAIRO_OPERATOR_HARD_LIGHT),
    CONSTANT(CAIRO_OPERATOR_SOFT_LIGHT),
    CONSTANT(CAIRO_OPERATOR_DIFFERENCE),
    CONSTANT(CAIRO_OPERATOR_EXCLUSION),
    CONSTANT(CAIRO_OPERATOR_HSL_HUE),
    CONSTANT(CAIRO_OPERATOR_HSL_SATURATION),
    CONSTANT(CAIRO_OPERATOR_HSL_COLOR),
    CONSTANT(CAIRO_OPERATOR_HSL_LUMINOSITY),
    CONSTANT(CAIRO_ANTIALIAS_DEFAULT),
    CONSTANT(CAIRO_ANTIALIAS_NONE),
    CONSTANT(CAIRO_ANTIALIAS_GRAY),
    CONSTANT(CAIRO_ANTIALIAS_SUBPIXEL),
    CONSTANT(CAIRO_FILL_RULE_WINDING),
    CONSTANT(CAIRO_FILL_RULE_EVEN_ODD),
    CONSTANT(CAIRO_LINE_CAP_BUTT),
    CONSTANT(CAIRO_LINE_CAP_ROUND),
    CONSTANT(CAIRO_LINE_CAP_SQUARE),
    CONSTANT(CAIRO_LINE_JOIN_MITER),
    CONSTANT(CAIRO_LINE_JOIN_ROUND),
    CONSTANT(CAIRO_LINE_JOIN_BEVEL),
    CONSTANT(CAIRO_PATTERN_TYPE_SOLID),
    CONSTANT(CAIRO_PATTERN_TYPE_SURFACE),
    CONSTANT(CAIRO_PATTERN_TYPE_LINEAR),
    CONSTANT(CAIRO_PATTERN_TYPE_RADIAL),
    CONSTANT(CAIRO_FONT_SLANT_NORMAL),
    CONSTANT(CAIRO_FONT_SLANT_ITALIC),
    CONSTANT(CAIRO_FONT_SLANT_OBLIQUE),
    CONSTANT(CAIRO_FONT_WEIGHT_NORMAL),
    CONSTANT(CAIRO_FONT_WEIGHT_BOLD),
    CONSTANT(CAIRO_SUBPIXEL_ORDER_DEFAULT),
    CONSTANT(CAIRO_SUBPIXEL_ORDER_RGB),
    CONSTANT(CAIRO_SUBPIXEL_ORDER_BGR),
    CONSTANT(CAIRO_SUBPIXEL_ORDER_VRGB),
    CONSTANT(CAIRO_SUBPIXEL_ORDER_VBGR),
    CONSTANT(CAIRO_HINT_STYLE_DEFAULT),
    CONSTANT(CAIRO_HINT_STYLE_NONE),
    CONSTANT(CAIRO_HINT_STYLE_SLIGHT),
    CONSTANT(CAIRO_HINT_STYLE_MEDIUM),
    CONSTANT(CAIRO_HINT_STYLE_FULL),
    CONSTANT(CAIRO_HINT_METRICS_DEFAULT),
    CONSTANT(CAIRO_HINT_METRICS_OFF),
    CONSTANT(CAIRO_HINT_METRICS_ON),
    CONSTANT(CAIRO_FONT_TYPE_TOY),
    CONSTANT(CAIRO_FONT_TYPE_FT),
    CONSTANT(CAIRO_FONT_TYPE_WIN32),
    CONSTANT(CAIRO_FONT_TYPE_QUARTZ),
    CONSTANT(CAIRO_FORMAT_ARGB32),
    CONSTANT(CAIRO_FORMAT_RGB24),
    CONSTANT(CAIRO_FORMAT_A8),
    CONSTANT(CAIRO_FORMAT_A1),
    CONSTANT(CAIRO_SURFACE_TYPE_IMAGE),
    CONSTANT(CAIRO_SURFACE_TYPE_PDF),
    CONSTANT(CAIRO_SURFACE_TYPE_PS),
    CONSTANT(CAIRO_SURFACE_TYPE_XLIB),
    CONSTANT(CAIRO_SURFACE_TYPE_XCB),
    CONSTANT(CAIRO_SURFACE_TYPE_GLITZ),
    CONSTANT(CAIRO_SURFACE_TYPE_QUARTZ),
    CONSTANT(CAIRO_SURFACE_TYPE_WIN32),
    CONSTANT(CAIRO_SURFACE_TYPE_BEOS),
    CONSTANT(CAIRO_SURFACE_TYPE_DIRECTFB),
    CONSTANT(CAIRO_SURFACE_TYPE_SVG),
    CONSTANT(CAIRO_SURFACE_TYPE_OS2),
    CONSTANT(CAIRO_SURFACE_TYPE_GL),
    CONSTANT(CAIRO_SURFACE_TYPE_QT),
    CONSTANT(CAIRO_SURFACE_TYPE_TEE),
    CONSTANT(CAIRO_SURFACE_TYPE_XML),
    CONSTANT(CAIRO_PATH_MOVE_TO),
    CONSTANT(CAIRO_PATH_LINE_TO),
    CONSTANT(CAIRO_PATH_CURVE_TO),
    CONSTANT(CAIRO_PATH_CLOSE_PATH),
    CONSTANT(CAIRO_EXTEND_NONE),
    CONSTANT(CAIRO_EXTEND_REPEAT),
    CONSTANT(CAIRO_EXTEND_REFLECT),
    CONSTANT(CAIRO_EXTEND_PAD),
    CONSTANT(CAIRO_FILTER_FAST),
    CONSTANT(CAIRO_FILTER_GOOD),
    CONSTANT(CAIRO_FILTER_BEST),
    CONSTANT(CAIRO_FILTER_NEAREST),
    CONSTANT(CAIRO_FILTER_BILINEAR),
    CONSTANT(CAIRO_FILTER_GAUSSIAN),
};

#undef CONSTANT

// Pins the number of constants, as the count of kNatives is pinned.
static_assert(std::size(kConstants) == 127);

} // namespace

// A view over the static table that stays valid for the process, in the table's order.
std::span<const NativeEntry> graphicsNatives() {
    return kNatives;
}

// A view over the static constants, valid for the process, in the table's order.
std::span<const ConstantEntry> graphicsConstants() {
    return kConstants;
}

// Installs every native, then every constant, as a slot of the root table. Each pass pushes the
// root table, the name and the value, creates the slot and pops the table, so the VM's stack is
// unchanged after each entry.
void registerGraphicsNatives(HSQUIRRELVM v) {
    // Runs over the entries in table order, natives before constants.
    for (const NativeEntry& entry : kNatives) {
        // The root table sits at -1 now and at -3 once the name and closure are pushed above it,
        // which is the index sq_newslot receives.
        sq_pushroottable(v);
        // The length -1 lets Squirrel measure the null-terminated name itself.
        sq_pushstring(v, entry.name, -1);
        // No free variables are bound to the closure; the thunk works from its arguments alone.
        sq_newclosure(v, entry.function, 0);
        // The mask's length, the receiver's '.' included, is the exact argument count Squirrel
        // demands: ".unn" gives 4, the receiver and three arguments. In the mask, '.' accepts any
        // value, 'u' a userdata, 'n' an integer or float, 'i' an integer and 's' a string.
        const std::size_t count = std::char_traits<char>::length(entry.mask);
        // Applies to the closure on top of the stack, so it must come after sq_newclosure and
        // before the closure is moved into the table.
        sq_setparamscheck(v, static_cast<SQInteger>(count), entry.mask);
        // Names the closure, so Squirrel's error messages and call stacks show the script name.
        sq_setnativeclosurename(v, -1, entry.name);
        // Pops the name and the closure into a new slot of the root table at -3. SQFalse makes it
        // an ordinary, non-static slot.
        sq_newslot(v, -3, SQFalse);
        // Pops the root table pushed at the start of the pass.
        sq_pop(v, 1);
    }
    // Constants follow the natives with the same push, slot and pop sequence.
    for (const ConstantEntry& constant : kConstants) {
        sq_pushroottable(v);
        sq_pushstring(v, constant.name, -1);
        // The value goes in as a Squirrel integer, matching the 'i' in the masks of natives that
        // take enumeration values.
        sq_pushinteger(v, constant.value);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }
}

} // namespace tinelo
