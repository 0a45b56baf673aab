// The Painter, and the colour functions and font registration beside it.

// Painter: a drawing context on a surface, with colour forms, image drawing, paths and text
// measured the way the toolkit lays out its labels.
class Painter {
    static OBJ_ERR = "object not initialized";
    static STR_INTEGER = "integer";
    static D255 = 1.0 / 255.0;

    static CLEAR = CAIRO_OPERATOR_CLEAR;
    static SRC = CAIRO_OPERATOR_SOURCE;
    static SRCOVER = CAIRO_OPERATOR_OVER;
    static SRCIN = CAIRO_OPERATOR_IN;
    static SRCOUT = CAIRO_OPERATOR_OUT;
    static SRCATOP = CAIRO_OPERATOR_ATOP;
    static DEST = CAIRO_OPERATOR_DEST;
    static DESTOVER = CAIRO_OPERATOR_DEST_OVER;
    static DESTIN = CAIRO_OPERATOR_DEST_IN;
    static DESTOUT = CAIRO_OPERATOR_DEST_OUT;
    static DESTATOP = CAIRO_OPERATOR_DEST_ATOP;
    static XOR = CAIRO_OPERATOR_XOR;
    static ADD = CAIRO_OPERATOR_ADD;
    static SATURATE = CAIRO_OPERATOR_SATURATE;
    static MULTIPLY = CAIRO_OPERATOR_MULTIPLY;
    static SCREEN = CAIRO_OPERATOR_SCREEN;
    static OVERLAY = CAIRO_OPERATOR_OVERLAY;
    static DARKEN = CAIRO_OPERATOR_DARKEN;
    static LIGHTEN = CAIRO_OPERATOR_LIGHTEN;
    static COLOR_DODGE = CAIRO_OPERATOR_COLOR_DODGE;
    static COLOR_BURN = CAIRO_OPERATOR_COLOR_BURN;
    static HARD_LIGHT = CAIRO_OPERATOR_HARD_LIGHT;
    static SOFT_LIGHT = CAIRO_OPERATOR_SOFT_LIGHT;
    static DIFFERENCE = CAIRO_OPERATOR_DIFFERENCE;
    static EXCLUSION = CAIRO_OPERATOR_EXCLUSION;
    static HSL_HUE = CAIRO_OPERATOR_HSL_HUE;
    static HSL_SATURATION = CAIRO_OPERATOR_HSL_SATURATION;
    static HSL_COLOR = CAIRO_OPERATOR_HSL_COLOR;
    static HSL_LUMINOSITY = CAIRO_OPERATOR_HSL_LUMINOSITY;

    static DEFAULT = CAIRO_ANTIALIAS_DEFAULT;
    static NONE = CAIRO_ANTIALIAS_NONE;
    static GRAY = CAIRO_ANTIALIAS_GRAY;
    static SUBPIXEL = CAIRO_ANTIALIAS_SUBPIXEL;

    static WINDING = CAIRO_FILL_RULE_WINDING;
    static EVEN_ODD = CAIRO_FILL_RULE_EVEN_ODD;

    static BUTT = CAIRO_LINE_CAP_BUTT;
    static ROUND = CAIRO_LINE_CAP_ROUND;
    static SQUARE = CAIRO_LINE_CAP_SQUARE;

    static MITER = CAIRO_LINE_JOIN_MITER;
    static BEVEL = CAIRO_LINE_JOIN_BEVEL;

    id = null;
    surface = null;
    tmpdptr = null; // scratch doubles for extents and the font matrix
    stk = 0;        // save depth

    constructor(surf) {
        if (typeof surf != "instance" || !(surf instanceof ::Surface))
            throw "Painter should be created with Surface object";
        if (surf.id == null)
            throw "surface is not initialized";
        id = ::cairo_create(surf.id);
        ::autodelete(id, "cairo_t");
        surface = surf;
        tmpdptr = ::cairo_doubleptr_create(8);
        ::autodelete(tmpdptr, "double*");
    }

    function destroy() {
        if (id == null)
            return;
        ::autodelete(tmpdptr, "");
        ::cairo_doubleptr_destroy(tmpdptr);
        ::autodelete(id, "");
        ::cairo_destroy(id);
        id = null;
        surface = null;
        tmpdptr = null;
    }

    // -- state

    function push() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_save(id);
        stk++;
    }

    // A restore without a matching save would put the context into a lasting error state in
    // which nothing draws any more, so an unmatched pop does nothing.
    function pop() {
        if (id == null)
            throw OBJ_ERR;
        if (stk <= 0)
            return;
        ::cairo_restore(id);
        stk--;
    }

    function pushGroup() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_push_group(id);
    }

    function popGroupToSource() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_pop_group_to_source(id);
    }

    // -- source

    // A Pattern or a colour in any form. The one-argument forms, which painting uses most,
    // are converted here without building arrays.
    function setColor(...) {
        if (id == null)
            throw OBJ_ERR;
        if (vargc == 1) {
            var c = vargv[0];
            if (typeof c == STR_INTEGER) {
                ::cairo_set_source_rgb(id, ((c >> 16) & 255) * D255, ((c >> 8) & 255) * D255,
                                       (c & 255) * D255);
                return;
            }
            if (typeof c == "instance" && c instanceof ::Color) {
                ::cairo_set_source_rgba(id, c.r, c.g, c.b, c.a);
                return;
            }
            if (typeof c == "instance" && c instanceof ::Pattern) {
                setPattern(c);
                return;
            }
        }
        var args = [];
        for (var i = 0; i < vargc; i++)
            args.push(vargv[i]);
        var rgba = ::Color.components(args, 0);
        if (rgba == null)
            throw "setColor should be (r,g,b) or (r,g,b,a) with all parameters 0.0...0.1";
        if (rgba[3] == null)
            ::cairo_set_source_rgb(id, rgba[0], rgba[1], rgba[2]);
        else
            ::cairo_set_source_rgba(id, rgba[0], rgba[1], rgba[2], rgba[3]);
    }

    function setPattern(pat) {
        if (id == null)
            throw OBJ_ERR;
        if (typeof pat != "instance" || !(pat instanceof ::Pattern) || pat.id == null)
            throw OBJ_ERR;
        ::cairo_set_source(id, pat.id);
    }

    function setSurface(surf, x, y) {
        if (id == null)
            throw OBJ_ERR;
        if (typeof surf != "instance" || !(surf instanceof ::Surface) || surf.id == null)
            throw OBJ_ERR;
        ::cairo_set_source_surface(id, surf.id, x, y);
    }

    // -- images

    function drawImage(surf, x, y) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_save(id);
        ::cairo_set_source_surface(id, surf.id, x, y);
        ::cairo_paint(id);
        ::cairo_restore(id);
    }

    // The part of surf that starts at (x0, y0), drawn into the rectangle (x, y, w, h).
    function drawImageRect(surf, x, y, w, h, x0, y0) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_save(id);
        ::cairo_set_source_surface(id, surf.id, x - x0, y - y0);
        ::cairo_rectangle(id, x, y, w, h);
        ::cairo_clip(id);
        ::cairo_paint(id);
        ::cairo_restore(id);
    }

    function drawImageWithAlpha(surf, x, y, alpha) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_save(id);
        ::cairo_set_source_surface(id, surf.id, x, y);
        ::cairo_paint_with_alpha(id, alpha);
        ::cairo_restore(id);
    }

    // -- properties

    function _get(name) {
        if (name == "valid")
            return id != null;
        if (id == null)
            throw OBJ_ERR;
        switch (name) {
        case "operator": return ::cairo_get_operator(id);
        case "tolerance": return ::cairo_get_tolerance(id);
        case "antialias": return ::cairo_get_antialias(id);
        case "fillrule":
        case "fillRule": return ::cairo_get_fill_rule(id);
        case "lineWidth":
        case "linewidth": return ::cairo_get_line_width(id);
        case "cap": return ::cairo_get_line_cap(id);
        case "join": return ::cairo_get_line_join(id);
        case "miterLimit": return ::cairo_get_miter_limit(id);
        }
        throw "invalid property '" + name + "'";
    }

    function _set(name, value) {
        if (id == null)
            throw OBJ_ERR;
        switch (name) {
        case "operator": ::cairo_set_operator(id, value); return;
        case "color": setColor(value); return;
        case "pattern": setPattern(value); return;
        case "tolerance": ::cairo_set_tolerance(id, value); return;
        case "antialias":
        case "antiAlias": ::cairo_set_antialias(id, value); return;
        case "fillRule":
        case "fillrule": ::cairo_set_fill_rule(id, value); return;
        case "lineWidth":
        case "linewidth": ::cairo_set_line_width(id, value); return;
        case "cap": ::cairo_set_line_cap(id, value); return;
        case "join": ::cairo_set_line_join(id, value); return;
        case "miterLimit": ::cairo_set_miter_limit(id, value); return;
        }
        throw "invalid property '" + name + "'";
    }

    // -- transform

    function translate(tx, ty) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_translate(id, tx, ty);
    }

    function scale(sx, sy) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_scale(id, sx, sy);
    }

    function rotate(a) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_rotate(id, a);
    }

    function resetTransform() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_identity_matrix(id);
    }

    // -- path

    function newPath() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_new_path(id);
    }

    function newSubPath() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_new_sub_path(id);
    }

    function moveTo(x, y) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_move_to(id, x, y);
    }

    function lineTo(x, y) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_line_to(id, x, y);
    }

    function line(x1, y1, x2, y2) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_move_to(id, x1, y1);
        ::cairo_line_to(id, x2, y2);
    }

    function curveTo(x1, y1, x2, y2, x3, y3) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_curve_to(id, x1, y1, x2, y2, x3, y3);
    }

    function arc(xc, yc, r, a1, a2) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_arc(id, xc, yc, r, a1, a2);
    }

    function circle(xc, yc, r) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_arc(id, xc, yc, r, 0, 2 * 3.1415927);
    }

    function arc2(xc, yc, r, a1, a2) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_arc_negative(id, xc, yc, r, a1, a2);
    }

    function moveToRel(dx, dy) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_rel_move_to(id, dx, dy);
    }

    function lineToRel(dx, dy) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_rel_line_to(id, dx, dy);
    }

    function curveToRel(dx1, dy1, dx2, dy2, dx3, dy3) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_rel_curve_to(id, dx1, dy1, dx2, dy2, dx3, dy3);
    }

    function rect(x, y, w, h) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_rectangle(id, x, y, w, h);
    }

    // The rectangle inset by half the line width, so that a stroke stays inside (x, y, w, h).
    function recti(x, y, w, h) {
        if (id == null)
            throw OBJ_ERR;
        var d = ::cairo_get_line_width(id);
        ::cairo_rectangle(id, x + d / 2, y + d / 2, w - d, h - d);
    }

    // A rectangle with rounded corners of radius r, left open.
    function roundRect(x, y, w, h, r) {
        if (id == null)
            throw OBJ_ERR;
        var pi = 3.1415927;
        ::cairo_move_to(id, x + r, y);
        ::cairo_line_to(id, x + w - r, y);
        ::cairo_arc(id, x + w - r, y + r, r, -pi / 2, 0);
        ::cairo_line_to(id, x + w, y + h - r);
        ::cairo_arc(id, x + w - r, y + h - r, r, 0, pi / 2);
        ::cairo_line_to(id, x + r, y + h);
        ::cairo_arc(id, x + r, y + h - r, r, pi / 2, pi);
        ::cairo_line_to(id, x, y + r);
        ::cairo_arc(id, x + r, y + r, r, pi, 1.5 * pi);
    }

    function roundRecti(x, y, w, h, r) {
        if (id == null)
            throw OBJ_ERR;
        var d = ::cairo_get_line_width(id);
        roundRect(x + d / 2, y + d / 2, w - d, h - d, r);
    }

    function closePath() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_close_path(id);
    }

    // -- painting and clipping

    function paint() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_paint(id);
    }

    function paintWithAlpha(alpha) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_paint_with_alpha(id, alpha);
    }

    function mask(pat) {
        if (id == null)
            throw OBJ_ERR;
        if (typeof pat != "instance" || !(pat instanceof ::Pattern))
            throw "invalid pattern";
        ::cairo_mask(id, pat.id);
    }

    function maskSurface(surf, x, y) {
        if (id == null)
            throw OBJ_ERR;
        if (typeof surf != "instance" || !(surf instanceof ::Surface))
            throw "invalid surface";
        ::cairo_mask_surface(id, surf.id, x, y);
    }

    function stroke() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_stroke(id);
    }

    function strokePreserve() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_stroke_preserve(id);
    }

    function fill() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_fill(id);
    }

    function fillPreserve() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_fill_preserve(id);
    }

    function copyPage() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_copy_page(id);
    }

    function showPage() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_show_page(id);
    }

    function resetClip() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_reset_clip(id);
    }

    function clip() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_clip(id);
    }

    function clipPreserve() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_clip_preserve(id);
    }

    // -- text

    function showText(text) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_show_text(id, text);
    }

    // The text with its baseline starting at (x, y).
    function drawText(x, y, text) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_save(id);
        ::cairo_move_to(id, x, y);
        ::cairo_show_text(id, text);
        ::cairo_restore(id);
    }

    function drawTextRect(text, x, y, w, h) {
        drawTextRectPos(text, x, y, w, h, 0.5, 0.5);
    }

    // The text placed in the rectangle: px and py run from 0 (left, top) to 1 (right, bottom).
    function drawTextRectPos(text, x, y, w, h, px, py) {
        var size = textSize(text);
        ::cairo_save(id);
        ::cairo_move_to(id, x + (w - size[0]) * px, y + (h - size[1]) * py + size[1]);
        ::cairo_show_text(id, text);
        ::cairo_restore(id);
    }

    // [width, ascent]: the width counts leading and trailing spaces (it is measured between
    // two letters), the ascent is that of the tall glyphs of the current font.
    function textSize(text) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_text_extents(id, "A" + text + "A", tmpdptr);
        var tw = ::cairo_doubleptr_get_value(tmpdptr, 2);
        ::cairo_text_extents(id, "AA", tmpdptr);
        tw -= ::cairo_doubleptr_get_value(tmpdptr, 2);
        ::cairo_text_extents(id, "AWHQI.,igjypq012345679", tmpdptr);
        return [tw, -::cairo_doubleptr_get_value(tmpdptr, 1)];
    }

    // (face = "Arial", style, size) or (face, style, [sx, sy]) or (face, style, sx, sy); the
    // style text asks for italic with an "i", oblique with an "o", bold with a "b".
    function setFont(...) {
        if (id == null)
            throw OBJ_ERR;
        var face = vargc > 0 && vargv[0] != null ? vargv[0] : "Arial";
        var slant = ::CAIRO_FONT_SLANT_NORMAL;
        var weight = ::CAIRO_FONT_WEIGHT_NORMAL;
        if (vargc > 1 && typeof vargv[1] == "string") {
            var style = vargv[1];
            if (::cairo_strstr(style, "i") || ::cairo_strstr(style, "I"))
                slant = ::CAIRO_FONT_SLANT_ITALIC;
            if (::cairo_strstr(style, "o") || ::cairo_strstr(style, "O"))
                slant = ::CAIRO_FONT_SLANT_OBLIQUE;
            if (::cairo_strstr(style, "b") || ::cairo_strstr(style, "B"))
                weight = ::CAIRO_FONT_WEIGHT_BOLD;
        }
        ::cairo_select_font_face(id, face, slant, weight);
        if (vargc == 3) {
            if (typeof vargv[2] == "array")
                setFontSize(vargv[2][0], vargv[2][1]);
            else
                setFontSize(vargv[2]);
        } else if (vargc == 4) {
            setFontSize(vargv[2], vargv[3]);
        }
    }

    function setFontSize(...) {
        if (id == null)
            throw OBJ_ERR;
        if (vargc == 1) {
            ::cairo_set_font_size(id, vargv[0]);
        } else if (vargc == 2) {
            ::cairo_set_font_size(id, 1.0);
            scaleFont(vargv[0], vargv[1]);
        } else {
            throw "invalid number of parameters to setFontSize";
        }
    }

    function scaleFont(x, y) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_get_font_matrix(id, tmpdptr);
        ::cairo_doubleptr_set_value(tmpdptr, 0, ::cairo_doubleptr_get_value(tmpdptr, 0) * x);
        ::cairo_doubleptr_set_value(tmpdptr, 3, ::cairo_doubleptr_get_value(tmpdptr, 3) * y);
        ::cairo_set_font_matrix(id, tmpdptr);
    }

    function setFontHinting(style, metrics) {
        if (id == null)
            throw OBJ_ERR;
        var options = ::cairo_font_options_create();
        ::cairo_get_font_options(id, options);
        ::cairo_font_options_set_hint_style(options, style);
        ::cairo_font_options_set_hint_metrics(options, metrics);
        ::cairo_set_font_options(id, options);
        ::cairo_font_options_destroy(options);
    }

    function turnOffHinting() {
        setFontHinting(1, 1);
    }

    // A copy made with `clone` draws through its own reference to the same context and has
    // scratch space of its own (see Surface._cloned).
    function _cloned(original) {
        if (id == null)
            return;
        id = ::cairo_reference(id);
        ::autodelete(id, "cairo_t");
        tmpdptr = ::cairo_doubleptr_create(8);
        ::autodelete(tmpdptr, "double*");
    }
}


// colorGamma: a tone curve for one component in 0..1; g above 1 darkens the middle.
function colorGamma(x, g) {
    x = x < 0 ? 0.0 : (x > 1 ? 1.0 : x);
    var xn = ::pow(x, g);
    var xni = ::pow(1 - x, 1.0 / g);
    return xn + ((1 - xni) - xn) * (1 - x);
}


// colorProc: adjusts an [r, g, b] colour: the tone curve on its brightness, saturation (sat),
// how much the saturation follows the brightness (softcolor) and darkening of strong colours
// (deepcolor).
function colorProc(rgb, gamma, softcolor, sat, deepcolor) {
    var r = rgb[0], g = rgb[1], b = rgb[2];
    var y = 0.299 * r + 0.587 * g + 0.114 * b;
    var u = 0.0, v = 0.0;
    if (y > 0.0004) {
        u = (y - r) / y;
        v = (y - b) / y;
    }
    var k = sat * 2 * (softcolor + (1 - 2 * softcolor) * y);
    u *= k;
    v *= k;
    y = ::colorGamma(y, gamma);
    r = y - y * u;
    b = y - y * v;
    g = (y - (0.299 * r + 0.114 * b)) / 0.587;
    var p = (::fabs(u) + ::fabs(v)) * deepcolor;
    if (p > 1)
        p = 1.0;
    return [r * (1 - p), g * (1 - p), b * (1 - p)];
}


// embedFont: registers an embedded font file under its file name; scripts then select it by
// its family name.
function embedFont(name, data) {
    if (typeof data != "userdata")
        throw "invalid syntax for embedFont";
    ::cairo_add_font(name, ::userdata_ptr(data), ::userdata_size(data));
}
