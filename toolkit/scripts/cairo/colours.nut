// Colours and patterns: the sources that a Painter paints with.

// Color: four components in 0..1, and the conversion of the colour forms that every drawing
// class accepts: a Color; r, g, b; r, g, b, a; 0xRRGGBB; 0xRRGGBB and an integer alpha 0..255.
class Color {
    static STR_INTEGER = "integer";
    static D255 = 1.0 / 255.0;

    r = 1.0;
    g = 1.0;
    b = 1.0;
    a = 1.0;

    constructor(...) {
        var args = [];
        for (var i = 0; i < vargc; i++)
            args.push(vargv[i]);
        if (args.len() == 0)
            return;
        var c = components(args, 0);
        if (c == null)
            throw "setColor should be (r,g,b) or (r,g,b,a) with all parameters 0.0...0.1";
        r = c[0];
        g = c[1];
        b = c[2];
        if (c[3] != null)
            a = c[3];
    }

    // The colour given by args[first] onwards as [r, g, b, a], with a null when the form
    // carries no alpha; null when the arguments are no colour form. Pattern and Painter call it
    // through the class, so it runs with their `this`; each of the three classes carries the
    // statics STR_INTEGER and D255 that it reads.
    function components(args, first) {
        var n = args.len() - first;
        if (n < 1)
            return null;
        var v = args[first];
        if (n == 1 && typeof v == "instance" && v instanceof ::Color)
            return [v.r, v.g, v.b, v.a];
        if (n <= 2 && typeof v == STR_INTEGER) {
            var alpha = null;
            if (n == 2 && typeof args[first + 1] == STR_INTEGER)
                alpha = (args[first + 1] & 255) * D255;
            return [((v >> 16) & 255) * D255, ((v >> 8) & 255) * D255, (v & 255) * D255, alpha];
        }
        if (n != 3 && n != 4)
            return null;
        for (var i = first; i < args.len(); i++) {
            var t = typeof args[i];
            if (t != STR_INTEGER && t != "float")
                return null;
        }
        return [args[first], args[first + 1], args[first + 2], n == 4 ? args[first + 3] : null];
    }

    function brighter(val) {
        return ::Color(r + val, g + val, b + val, a);
    }

    function proc(gamma, soft, sat, deep) {
        var c = ::colorProc([r, g, b], gamma, soft, sat, deep);
        return ::Color(c[0], c[1], c[2], a);
    }
}


// Pattern: a cairo source: a solid colour, a surface or a linear or radial gradient.
class Pattern {
    static OBJ_ERR = "object not initialized";
    static STR_INTEGER = "integer";
    static D255 = 1.0 / 255.0;

    static SOLID = CAIRO_PATTERN_TYPE_SOLID;
    static SURFACE = CAIRO_PATTERN_TYPE_SURFACE;
    static LINEAR = CAIRO_PATTERN_TYPE_LINEAR;
    static RADIAL = CAIRO_PATTERN_TYPE_RADIAL;

    static NONE = CAIRO_EXTEND_NONE;
    static REPEAT = CAIRO_EXTEND_REPEAT;
    static REFLECT = CAIRO_EXTEND_REFLECT;
    static PAD = CAIRO_EXTEND_PAD;
    static MIRROR = CAIRO_EXTEND_REFLECT;

    static FAST = CAIRO_FILTER_FAST;
    static GOOD = CAIRO_FILTER_GOOD;
    static BEST = CAIRO_FILTER_BEST;
    static NEAREST = CAIRO_FILTER_NEAREST;
    static BILINEAR = CAIRO_FILTER_BILINEAR;
    static GAUSSIAN = CAIRO_FILTER_GAUSSIAN;

    id = null;
    surface = null;
    setColorAt = null;

    constructor() {
        setColorAt = addColor;
    }

    // Takes a new pattern object, releasing the one held before.
    function hold(pattern) {
        destroy();
        id = pattern;
        ::autodelete(id, "cairo_pattern_t");
    }

    function createColor(...) {
        var args = [];
        for (var i = 0; i < vargc; i++)
            args.push(vargv[i]);
        var c = ::Color.components(args, 0);
        if (c == null)
            throw "cannot create pattern with these params";
        if (c[3] == null)
            hold(::cairo_pattern_create_rgb(c[0], c[1], c[2]));
        else
            hold(::cairo_pattern_create_rgba(c[0], c[1], c[2], c[3]));
        return this;
    }

    function createForSurface(surf) {
        if (typeof surf != "instance" || !(surf instanceof ::Surface) || surf.id == null)
            throw OBJ_ERR;
        hold(::cairo_pattern_create_for_surface(surf.id));
        surface = surf;
    }

    // The group that the painter pushed last, as a pattern.
    function createPopGroup(painter) {
        if (typeof painter != "instance" || !(painter instanceof ::Painter) || painter.id == null)
            throw OBJ_ERR;
        hold(::cairo_pop_group(painter.id));
    }

    function createLinear(x0, y0, x1, y1) {
        hold(::cairo_pattern_create_linear(x0, y0, x1, y1));
    }

    function createRadial(cx0, cy0, r0, cx1, cy1, r1) {
        hold(::cairo_pattern_create_radial(cx0, cy0, r0, cx1, cy1, r1));
    }

    // A gradient stop: an offset followed by a colour in any form.
    function addColor(...) {
        if (id == null)
            throw OBJ_ERR;
        var args = [];
        for (var i = 0; i < vargc; i++)
            args.push(vargv[i]);
        var offset = args.len() > 0 ? typeof args[0] : null;
        var c = offset == "integer" || offset == "float" ? ::Color.components(args, 1) : null;
        if (c == null)
            throw "cannot add color with these params";
        if (c[3] == null)
            ::cairo_pattern_add_color_stop_rgb(id, args[0], c[0], c[1], c[2]);
        else
            ::cairo_pattern_add_color_stop_rgba(id, args[0], c[0], c[1], c[2], c[3]);
    }

    function destroy() {
        if (id == null)
            return;
        ::autodelete(id, "");
        ::cairo_pattern_destroy(id);
        id = null;
        surface = null;
    }

    function _get(name) {
        if (name == "valid")
            return id != null;
        if (id == null)
            throw OBJ_ERR;
        switch (name) {
        case "status": return ::cairo_pattern_status(id);
        case "type": return ::cairo_pattern_get_type(id);
        case "extend": return ::cairo_pattern_get_extend(id);
        case "filter": return ::cairo_pattern_get_filter(id);
        }
        throw "invalid property '" + name + "'";
    }

    function _set(name, value) {
        if (id == null)
            throw OBJ_ERR;
        switch (name) {
        case "extend": ::cairo_pattern_set_extend(id, value); return;
        case "filter": ::cairo_pattern_set_filter(id, value); return;
        }
        throw "invalid property '" + name + "'";
    }

    // See Surface._cloned.
    function _cloned(original) {
        if (id == null)
            return;
        id = ::cairo_pattern_reference(id);
        ::autodelete(id, "cairo_pattern_t");
        setColorAt = addColor;
    }
}
