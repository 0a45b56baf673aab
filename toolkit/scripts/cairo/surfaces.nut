// Drawing classes over the flat cairo natives. Every other unit draws only through them.
//
// Each wrapper keeps the pointer userdata of one library object in `id` and ties the object's
// life to the wrapper with a release hook: the object is freed exactly once, either by
// destroy() (which clears the hook first) or by the hook when the last reference goes.
// A wrapper whose `id` is null is empty; its methods throw OBJ_ERR.
//
// Inside the methods, natives and classes are named through the root table (::name): the
// wrappers answer unknown member names with their properties, so a plain global name would
// first be offered to _get.


// Surface: the base of the surface wrappers; subclasses create the object.
class Surface {
    static OBJ_ERR = "object not initialized";

    id = null;

    constructor() {}

    function destroy() {
        if (id == null)
            return;
        ::autodelete(id, "");
        ::cairo_surface_destroy(id);
        id = null;
    }

    function flush() {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_surface_flush(id);
    }

    function invalidate(x, y, w, h) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_surface_mark_dirty_rectangle(id, x, y, w, h);
    }

    function setDeviceOffset(x, y) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_surface_set_device_offset(id, x, y);
    }

    function setDpi(xdpi, ydpi) {
        if (id == null)
            throw OBJ_ERR;
        ::cairo_surface_set_fallback_resolution(id, xdpi, ydpi);
    }

    function _get(name) {
        if (name == "valid")
            return id != null;
        if (id == null)
            throw OBJ_ERR;
        switch (name) {
        case "status": return ::cairo_surface_status(id);
        case "type": return ::cairo_surface_get_type(id);
        case "content": return ::cairo_surface_get_content(id);
        }
        throw "invalid property '" + name + "'";
    }

    // A copy made with `clone` takes a reference of its own, so that destroying one of the two
    // neither frees the object twice nor leaves the other holding a freed one.
    function _cloned(original) {
        if (id == null)
            return;
        id = ::cairo_surface_reference(id);
        ::autodelete(id, "cairo_surface_t");
    }
}


// OutputPDF: a PDF page surface. The system has no PDF back end, so the native is missing and
// constructing one raises a script error.
class OutputPDF extends Surface {
    constructor(fname, width, height) {
        id = ::cairo_pdf_surface_create(fname, width, height);
        ::autodelete(id, "cairo_surface_t");
    }
}


// Image: an image surface in memory, made empty, from an embedded PNG, from a size or over
// pixel memory that the caller owns.
class Image extends Surface {
    static ARGB32 = CAIRO_FORMAT_ARGB32;
    static RGB24 = CAIRO_FORMAT_RGB24;
    static A8 = CAIRO_FORMAT_A8;
    static A1 = CAIRO_FORMAT_A1;

    // (png) or (png, "noprocess"): an embedded PNG; (format, width, height): a new image;
    // (pixels, format, width, height): an image over the pixels, four bytes to a pixel.
    constructor(...) {
        if (vargc == 1 && typeof vargv[0] == "userdata")
            id = ::cairo_image_surface_create_from_png_data(::userdata_ptr(vargv[0]),
                                                            ::userdata_size(vargv[0]));
        else if (vargc == 2 && typeof vargv[0] == "userdata" && vargv[1] == "noprocess")
            id = ::cairo_image_surface_create_from_png_data(::userdata_ptr(vargv[0]),
                                                            ::userdata_size(vargv[0]));
        else if (vargc == 3 && vargv[0] != null && vargv[1] != null && vargv[2] != null)
            id = ::cairo_image_surface_create(vargv[0], vargv[1], vargv[2]);
        else if (vargc == 4 && typeof vargv[0] == "userdata")
            id = ::cairo_image_surface_create_for_data(vargv[0], vargv[1], vargv[2], vargv[3],
                                                       vargv[2] * 4);
        if (id != null)
            ::autodelete(id, "cairo_surface_t");
    }

    function fromFile(png) {
        var img = ::Image();
        img.load(png);
        return img;
    }

    function load(path) {
        destroy();
        id = ::cairo_image_surface_create_from_png(path);
        ::autodelete(id, "cairo_surface_t");
    }

    function loadNoGamma(path) {
        load(path);
    }

    function save(path) {
        if (id == null)
            throw OBJ_ERR;
        return ::cairo_surface_write_to_png(id, path);
    }

    // The raw 32-bit pixel; 0 outside the image.
    function pixel(x, y) {
        if (id == null)
            throw OBJ_ERR;
        return ::cairo_image_get_pixel(id, x, y);
    }

    // These four name natives that the system does not provide; a call raises a script error.
    function getPixelRed(x, y) {
        if (id == null)
            throw OBJ_ERR;
        return ::cairo_image_surface_get_pixel_red(id, x, y);
    }

    function getPixelGreen(x, y) {
        if (id == null)
            throw OBJ_ERR;
        return ::cairo_image_surface_get_pixel_green(id, x, y);
    }

    function getPixelBlue(x, y) {
        if (id == null)
            throw OBJ_ERR;
        return ::cairo_image_surface_get_pixel_blue(id, x, y);
    }

    function getPixelAlpha(x, y) {
        if (id == null)
            throw OBJ_ERR;
        return ::cairo_image_surface_get_pixel_alpha(id, x, y);
    }

    // Unlike a plain surface, an empty image refuses every property, `valid` included.
    function _get(name) {
        if (id == null)
            throw OBJ_ERR;
        switch (name) {
        case "data": return ::cairo_image_surface_get_data(id);
        case "width": return ::cairo_image_surface_get_width(id);
        case "height": return ::cairo_image_surface_get_height(id);
        case "format": return ::cairo_image_surface_get_format(id);
        case "stride": return ::cairo_image_surface_get_stride(id);
        case "valid": return true;
        case "status": return ::cairo_surface_status(id);
        case "type": return ::cairo_surface_get_type(id);
        case "content": return ::cairo_surface_get_content(id);
        }
        throw "invalid property '" + name + "'";
    }
}
