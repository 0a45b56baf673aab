// The drawing classes (Surface, Image, Color, Pattern, Painter and the colour functions),
// driven from scripts in a VM with the graphics natives.
#include <cairo.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/graphics/GraphicsScript.h"

namespace {

using tinelo::test::GraphicsScript;

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Helpers the cases share: the pixel that a colour form paints (replacing, not blending, so
// that alpha shows), and a check that a statement throws a given text.
const char* kHelpers = R"(
function pixelOf(args) {
    var img = Image(Image.ARGB32, 1, 1);
    var p = Painter(img);
    p.operator = Painter.SRC;
    var call = [p];
    call.extend(args);
    p.setColor.acall(call);
    p.paint();
    return format("%08x", img.pixel(0, 0));
}
function thrown(f) {
    try { f(); } catch (e) { return e; }
    return "nothing";
}
)";

// A VM with the drawing classes and the helpers loaded.
class DrawingClasses : public testing::Test {
protected:
    void SetUp() override {
        const std::string source = readFile(TINELO_GUI_UNITS "/cairo.nut");
        ASSERT_FALSE(source.empty());
        ASSERT_EQ(script.run(source), "");
        ASSERT_EQ(script.run(kHelpers), "");
    }

    struct Case {
        const char* script;
        const char* printed; // or "ERROR: <error>"
    };

    void runCases(std::initializer_list<Case> cases) {
        for (const Case& c : cases)
            EXPECT_EQ(script.run(c.script), c.printed) << c.script;
    }

    GraphicsScript script;
};

TEST_F(DrawingClasses, ColourForms) {
    runCases({
        {"var c = Color(); print(c.r + \" \" + c.g + \" \" + c.b + \" \" + c.a)", "1 1 1 1"},
        {"print(pixelOf([0.2, 0.4, 0.6]))", "ff336699"},
        {"print(pixelOf([0x336699]))", "ff336699"},
        // Bits above the low 24 are ignored.
        {"print(pixelOf([0x7F336699]))", "ff336699"},
        {"print(pixelOf([Color(0x336699)]))", "ff336699"},
        // A float after an integer colour is no alpha: the colour stays opaque.
        {"print(pixelOf([0x336699, 0.5]))", "ff336699"},
        // An integer alpha counts its low 8 bits.
        {"print(pixelOf([0xFFFFFF, 0x180]).slice(0, 2))", "80"},
        {"print(pixelOf([1.0, 1.0, 1.0, 0.0]))", "00000000"},
        {"var c = Color(0x336699, 128); print(format(\"%.4f %.4f\", c.b, c.a))", "0.6000 0.5020"},
        {"var c = Color(0.5, 0.5, 0.5, 0.25).brighter(0.25);"
         "print(c.r + \" \" + c.a)",
         "0.75 0.25"},
        {"print(thrown(function() { Color(0.5, 0.5); }))",
         "setColor should be (r,g,b) or (r,g,b,a) with all parameters 0.0...0.1"},
        {"print(thrown(function() { Color(\"red\"); }))",
         "setColor should be (r,g,b) or (r,g,b,a) with all parameters 0.0...0.1"},
        {"var pat = Pattern(); pat.createColor(0x336699, 255);"
         "var img = Image(Image.ARGB32, 1, 1); var p = Painter(img);"
         "p.setColor(pat); p.paint(); print(format(\"%08x\", img.pixel(0, 0)))",
         "ff336699"},
        {"print(thrown(function() { Pattern().createColor(\"red\"); }))",
         "cannot create pattern with these params"},
        {"var pat = Pattern(); pat.createLinear(0, 0, 10, 0);"
         "print(thrown(function():(pat) { pat.setColorAt(\"x\", 0xFFFFFF); }))",
         "cannot add color with these params"},
    });
}

TEST_F(DrawingClasses, ColourFunctions) {
    runCases({
        // Gamma 1 is the identity; so is colorProc with gamma 1, softcolor 0.5, saturation 1.
        {"print(colorGamma(0.3, 1.0) + \" \" + colorGamma(-1, 2.0) + \" \" + colorGamma(2, 2.0))",
         "0.3 0 1"},
        {"var c = colorProc([0.2, 0.4, 0.6], 1.0, 0.5, 1.0, 0.0);"
         "print(format(\"%.3f %.3f %.3f\", c[0], c[1], c[2]))",
         "0.200 0.400 0.600"},
        // No saturation: the brightness alone, in grey.
        {"var c = Color(0.2, 0.4, 0.6, 0.5).proc(1.0, 0.5, 0.0, 0.0);"
         "print(format(\"%.3f %.3f %.3f %.1f\", c.r, c.g, c.b, c.a))",
         "0.363 0.363 0.363 0.5"},
        {"print(thrown(function() { embedFont(\"x.ttf\", \"not data\"); }))",
         "invalid syntax for embedFont"},
    });
}

TEST_F(DrawingClasses, PathsAndClips) {
    runCases({
        // recti keeps a stroke of the current width inside the rectangle: (1, 1, 8, 8).
        {"var img = Image(Image.ARGB32, 12, 12); var p = Painter(img);"
         "p.lineWidth = 2; p.recti(0, 0, 10, 10); p.setColor(0xFFFFFF); p.fill();"
         "print(img.pixel(0, 0) + \" \" + img.pixel(1, 1) + \" \" + img.pixel(8, 8) + \" \" +"
         "      img.pixel(9, 9))",
         "0 -1 -1 0"},
        // A rounded corner leaves the corner pixel empty; the edges between corners are full.
        {"var img = Image(Image.ARGB32, 20, 20); var p = Painter(img);"
         "p.roundRect(0, 0, 20, 20, 6); p.setColor(0xFFFFFF); p.fill();"
         "print(img.pixel(0, 0) + \" \" + img.pixel(10, 0) + \" \" + img.pixel(0, 10))",
         "0 -1 -1"},
        // drawImageRect shows only the part of the image that starts at (x0, y0).
        {"var src = Image(Image.ARGB32, 4, 1); var s = Painter(src);"
         "s.setColor(0xFF0000); s.rect(2, 0, 2, 1); s.fill();"
         "var img = Image(Image.ARGB32, 4, 1); var p = Painter(img);"
         "p.drawImageRect(src, 0, 0, 2, 1, 2, 0);"
         "print(format(\"%08x %08x %08x\", img.pixel(0, 0), img.pixel(1, 0), img.pixel(2, 0)))",
         "ffff0000 ffff0000 00000000"},
        // Properties read back what was written; both spellings are accepted.
        {"var p = Painter(Image(Image.ARGB32, 1, 1));"
         "p.linewidth = 3; p.fillRule = Painter.EVEN_ODD; p.cap = Painter.ROUND;"
         "p.antiAlias = Painter.NONE; p.operator = Painter.ADD;"
         "print(p.lineWidth + \" \" + (p.fillrule == Painter.EVEN_ODD) + \" \" +"
         "      (p.cap == Painter.ROUND) + \" \" + (p.antialias == Painter.NONE) + \" \" +"
         "      (p.operator == CAIRO_OPERATOR_ADD))",
         "3 true true true true"},
        {"var p = Painter(Image(Image.ARGB32, 1, 1)); p.nothing = 1",
         "ERROR: the index 'nothing' does not exist"},
    });
}

TEST_F(DrawingClasses, TextMeasurement) {
    runCases({
        // Leading and trailing spaces count in the width.
        {"var p = Painter(Image(Image.ARGB32, 10, 10)); p.setFont(null, \"\", 12);"
         "var bare = p.textSize(\"x\"); var spaced = p.textSize(\" x \");"
         "print((spaced[0] > bare[0] + 4) + \" \" + (bare[1] > 6 && bare[1] < 14) + \" \" +"
         "      (spaced[1] == bare[1]))",
         "true true true"},
        // A font size of [sx, sy] scales the glyphs: twice as wide, as tall as before
        // (without hinting, which would round the advances).
        {"var p = Painter(Image(Image.ARGB32, 10, 10)); p.turnOffHinting();"
         "p.setFont(\"Any\", \"\", 10);"
         "var plain = p.textSize(\"MM\"); p.setFont(\"Any\", \"\", [20, 10]);"
         "var wide = p.textSize(\"MM\");"
         "print(format(\"%.2f %.2f\", wide[0] / plain[0], wide[1] / plain[1]))",
         "2.00 1.00"},
        {"var p = Painter(Image(Image.ARGB32, 1, 1));"
         "print(thrown(function():(p) { p.setFontSize(1, 2, 3); }))",
         "invalid number of parameters to setFontSize"},
    });
}

// drawTextRect centres the text's ink in the rectangle (the ascent of tall glyphs counts).
TEST_F(DrawingClasses, TextIsCentredInItsRectangle) {
    const std::string inkBox = R"(
        var img = Image(Image.ARGB32, 120, 40); var p = Painter(img);
        p.setColor(0xFFFFFF); p.setFont("Any", "", 14); p.turnOffHinting();
        p.drawTextRect("HH", 20, 5, 80, 30);
        var left = 999, right = -1, top = 999, bottom = -1;
        for (var y = 0; y < 40; y++)
            for (var x = 0; x < 120; x++)
                if ((img.pixel(x, y) >> 24) & 255) {
                    if (x < left) left = x; if (x > right) right = x;
                    if (y < top) top = y; if (y > bottom) bottom = y;
                }
        print(left + " " + right + " " + top + " " + bottom);
    )";
    const std::string printed = script.run(inkBox);
    int left = 0, right = 0, top = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(printed.c_str(), "%d %d %d %d", &left, &right, &top, &bottom), 4)
        << printed;
    // The centre of the ink is the centre of the rectangle (60, 20) within two pixels.
    EXPECT_NEAR((left + right) / 2.0, 60.0, 2.0);
    EXPECT_NEAR((top + bottom) / 2.0, 20.0, 2.0);
}

// An image decoded from a PNG embedded in the script, with and without "noprocess"; a
// damaged PNG gives an image in an error state.
TEST_F(DrawingClasses, ImageFromAnEmbeddedPng) {
    const std::string dir = testing::TempDir();
    const std::string good = dir + "/toolkit_embed.png";
    const std::string bad = dir + "/toolkit_embed_bad.png";
    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
    cairo_t* cr = cairo_create(png);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 2, 1, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(png, good.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(png);
    std::ofstream(bad, std::ios::binary) << readFile(good).substr(0, 40);

    runCases({
        {("var img = Image(embed \"" + good +
          "\");"
          "print(img.width + \"x\" + img.height + \" \" + format(\"%08x\", img.pixel(2, 1)) + "
          "\" \" + img.pixel(0, 0) + \" \" + (img.status == CAIRO_STATUS_SUCCESS))")
             .c_str(),
         "3x2 ff0000ff 0 true"},
        {("print(Image(embed \"" + good + "\", \"noprocess\").width)").c_str(), "3"},
        {("print(Image(embed \"" + bad + "\").status == CAIRO_STATUS_SUCCESS)").c_str(), "false"},
        {("print(Image.fromFile(\"" + good + "\").height)").c_str(), "2"},
        // Argument lists that are no image form leave the wrapper empty.
        {"print(Image(1, 2).valid + \" \" + Image().valid)",
         "ERROR: the index 'valid' does not exist"},
        {"print(Surface().valid + \" \" + Image(Image.RGB24, 2, 2).valid)", "false true"},
    });
}

// Each object is freed once: by destroy(), or by the release hook when the wrapper goes. A
// pattern and a painter keep their surface alive; a copy made with clone holds its own
// reference, so destroying one copy leaves the other working.
TEST_F(DrawingClasses, Lifetimes) {
    runCases({
        {"var img = Image(Image.ARGB32, 4, 4); var pat = Pattern(); pat.createForSurface(img);"
         "var before = cairo_surface_get_reference_count(img.id); pat.destroy(); pat.destroy();"
         "print(before + \" \" + cairo_surface_get_reference_count(img.id) + \" \" + pat.valid)",
         "2 1 false"},
        {"var img = Image(Image.ARGB32, 4, 4); var id = img.id;"
         "for (var i = 0; i < 50; i++) { var pat = Pattern(); pat.createForSurface(img);"
         "    var p = Painter(img); }"
         "collectgarbage(); print(cairo_surface_get_reference_count(id))",
         "1"},
        {"var p = Painter(Image(Image.RGB24, 2, 2)); p.setColor(0xFF0000); p.paint();"
         "print(format(\"%06x\", p.surface.pixel(1, 1) & 0xFFFFFF))",
         "ff0000"},
        {"var img = Image(Image.ARGB32, 3, 3); var copy = clone img;"
         "var refs = cairo_surface_get_reference_count(img.id); img.destroy(); img.destroy();"
         "print(refs + \" \" + copy.width + \" \" + cairo_surface_get_reference_count(copy.id))",
         "2 3 1"},
        {"var p = Painter(Image(Image.ARGB32, 1, 1)); var q = clone p; p.destroy();"
         "q.setColor(0x00FF00); q.paint(); q.destroy(); q.destroy(); print(p.valid + \" \" + "
         "q.valid)",
         "false false"},
        {"var pat = Pattern(); pat.createLinear(0, 0, 1, 1); var copy = clone pat;"
         "pat.destroy(); copy.addColor(0, 0xFFFFFF); copy.setColorAt(1, 0, 0, 0);"
         "print(copy.type == Pattern.LINEAR)",
         "true"},
        // An unmatched pop leaves the painter drawing.
        {"var img = Image(Image.ARGB32, 1, 1); var p = Painter(img); p.push(); p.pop(); p.pop();"
         "p.setColor(0x0000FF); p.paint(); print(format(\"%08x\", img.pixel(0, 0)))",
         "ff0000ff"},
    });
}

TEST_F(DrawingClasses, EmptyWrappersAndWrongArguments) {
    const char* uninitialised = "object not initialized";
    runCases({
        {"var img = Image(Image.ARGB32, 1, 1); img.destroy(); print(thrown(function():(img) { "
         "img.flush(); }))",
         uninitialised},
        {"var p = Painter(Image(Image.ARGB32, 1, 1)); p.destroy();"
         "print(thrown(function():(p) { p.fill(); }) + \" \" + p.valid)",
         "object not initialized false"},
        {"print(thrown(function() { Pattern().addColor(0, 0xFFFFFF); }))", uninitialised},
        {"print(thrown(function() { Pattern().createForSurface(Image()); }))", uninitialised},
        {"print(thrown(function() { Painter(\"screen\"); }))",
         "Painter should be created with Surface object"},
        {"print(thrown(function() { Painter(Image()); }))", "surface is not initialized"},
        {"var p = Painter(Image(Image.ARGB32, 1, 1));"
         "print(thrown(function():(p) { p.mask(1); }) + \"/\" +"
         "      thrown(function():(p) { p.maskSurface(1, 0, 0); }) + \"/\" +"
         "      thrown(function():(p) { p.setSurface(Image(), 0, 0); }))",
         "invalid pattern/invalid surface/object not initialized"},
        // Natives that the system does not have raise a script error.
        {"OutputPDF(\"x.pdf\", 10, 10)",
         "ERROR: the index 'cairo_pdf_surface_create' does not exist"},
        {"Image(Image.ARGB32, 1, 1).getPixelRed(0, 0)",
         "ERROR: the index 'cairo_image_surface_get_pixel_red' does not exist"},
    });
}

} // namespace
