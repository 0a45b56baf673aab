// The standard libraries against the manual's behaviour: one table per family.
#include <clocale>

#include <gtest/gtest.h>

#include "script/stdlib/include/sqstdblob.h"
#include "tests/sqstd/TestFiles.h"
#include "tests/support/TestScript.h"

using tinelo::test::TestScript;

namespace {

// One row: a script, and what it must print or the error it must raise.
struct Case {
    std::string source;
    std::string expected; // printed text, or "ERROR: <message>"
};

// All rows share one VM, so globals set by one row stay visible to the rows after it.
void RunTable(const std::vector<Case>& cases) {
    TestScript vm;
    for (auto& c : cases)
        EXPECT_EQ(c.expected, vm.run(c.source)) << c.source;
}

// Elements are single bytes, so 0x1FF reads back as 255. The writen row writes 2 + 2 + 4 + 8 + 1 +
// 1 + 4 + 4 bytes, which is why tell and len are both 26. seek returns 0 on success and -1 past
// either end of a 10-byte blob; seek(3, 'c') from 2 leaves 5, and seek(-1, 'e') leaves 9.
TEST(BlobLibrary, Table) {
    // Worked swaps: bytes 1,2,3,4 become 2,1,4,3 after swap2 and 3,4,1,2 after swap4. swap2(0x80)
    // gives 0x8000, printed as -32768; swap4(0x12345678) is 0x78563412, 2018915346. readblob(10)
    // from offset 1 of four bytes returns the three that remain, 2, 3 and 4, as writen stored them
    // low byte first.
    RunTable({
        {"var b = blob(4); print(b.len() + \" \" + b[0] + \" \" + typeof b + \" \" + (b instanceof "
         "stream));",
         "4 0 blob true"},
        {"print(blob().len());", "0"},
        {"blob(-1);", "ERROR: cannot create blob with negative size"},
        {"var b = blob(2); b[1] = 0x1FF; print(b[1]);", "255"},
        {"var b = blob(2); print(b[2]);", "ERROR: the index '2' does not exist"},
        {"var b = blob(2); print(b[-1]);", "ERROR: the index '-1' does not exist"},
        {"var b = blob();\n"
         "b.writen(-2, 's'); b.writen(65535, 'w'); b.writen(1.5, 'f'); b.writen(0.25, 'd');\n"
         "b.writen(-1, 'c'); b.writen(200, 'b'); b.writen(7, 'i'); b.writen(8, 'l'); b.seek(0);\n"
         "print(b.readn('s') + \" \" + b.readn('w') + \" \" + b.readn('f') + \" \" + b.readn('d') "
         "+ \" \" +\n"
         "      b.readn('c') + \" \" + b.readn('b') + \" \" + b.readn('i') + \" \" + b.readn('l') "
         "+ \" \" +\n"
         "      b.eos() + \" \" + b.tell() + \" \" + b.len());",
         "-2 65535 1.5 0.25 -1 200 7 8 1 26 26"},
        {"print(blob(1).readn('i'));", "ERROR: io error"},
        {"print(blob(4).readn('z'));", "ERROR: invalid format"},
        {"blob(4).writen(1, 'z');", "ERROR: invalid format"},
        {"var b = blob(10);\n"
         "print(b.seek(2) + \" \" + b.seek(3, 'c') + \" \" + b.tell() + \" \" + b.seek(-1, 'e') + "
         "\" \" + b.tell() + \" \" +\n"
         "      b.seek(11) + \" \" + b.seek(-1) + \" \" + (b.eos() == null));",
         "0 0 5 0 9 -1 -1 true"},
        {"blob(1).seek(0, 'x');", "ERROR: invalid origin"},
        {"var b = blob(); b.writen(0x04030201, 'i'); b.seek(1); var c = b.readblob(10);\n"
         "print(c.len() + \" \" + c[0] + \" \" + c[2] + \" \" + typeof c);",
         "3 2 4 blob"},
        {"blob(0).readblob(1);", "ERROR: no data left to read"},
        {"var a = blob(2); a[0] = 1; var b = blob(); print(b.writeblob(a) + \" \" + b.len() + \" "
         "\" + b[0]);",
         "2 2 1"},
        {"blob().writeblob(regexp(\"a\"));", "ERROR: invalid parameter"},
        {"var b = blob(4); b[0] = 1; b[1] = 2; b[2] = 3; b[3] = 4;\n"
         "b.swap2(); print(b[0] + \",\" + b[1]); b.swap4(); print(\" \" + b[0] + \",\" + b[3]);\n"
         "b.resize(2); print(\" \" + b.len()); b.resize(3); print(\" \" + b[2]);",
         "2,1 3,2 2 0"},
        {"blob(1).resize(-1);", "ERROR: resize failed"},
        {"var b = blob(3); b[1] = 7; foreach (i, v in b) print(i + \":\" + v + \" \");",
         "0:0 1:7 2:0 "},
        {"foreach (i, v in blob(0)) print(i);", ""},
        {"var a = blob(1); a[0] = 9; var c = clone a; c[0] = 1; print(a[0] + \" \" + c[0]);",
         "9 1"},
        {"print(castf2i(1.0) + \" \" + casti2f(0x3FC00000) + \" \" + swap2(0x1234) + \" \" + "
         "swap2(0x80) + \" \" +\n"
         "      swap4(0x12345678) + \" \" + castf2i(swapfloat(casti2f(0x0000803F))));",
         "1065353216 1.5 13330 -32768 2018915346 1065353216"},
        {"var b = blob(1); print(b.len.call(regexp(\"a\")));", "ERROR: invalid type tag"},
    });
}

TEST(IoLibrary, Table) {
    // Fixture files for the rows below, written fresh each run; the rows refer to them by quoted
    // path.
    const std::string data = TestPath("io.bin"), code = TestPath("code.cnut"),
                      text = TestPath("text.nut"), bom8 = TestPath("bom8.nut"),
                      bad = TestPath("bad.nut"), utf16 = TestPath("utf16.nut"),
                      corrupt = TestPath("corrupt.cnut");
    // Returns twice the global k, which an earlier row in the same VM sets to 8, so dofile prints
    // 16.
    WriteFile(text, "return this.k * 2;");
    // A UTF-8 byte order mark before the source, which the loader must skip.
    WriteFile(bom8, "\xEF\xBB\xBFreturn 3;");
    // The first two mark bytes followed by a NUL, which the loader refuses as an unknown encoding.
    WriteFile(bad, std::string("\xEF\xBB\x00return 3;", 12));
    // A little-endian 16-bit mark, then return 4 in two-byte units: 2 + 8 × 2 = 18 bytes.
    WriteFile(utf16, std::string("\xFF\xFEr\0e\0t\0u\0r\0n\0 \0"
                                 "4\0",
                                 18));
    // The stream marker and then only two bytes, so the reader runs out partway through an entry.
    WriteFile(corrupt, "\xFA\xFA\x10\x00");
    // Wraps a path in quotes for splicing into script source.
    auto q = [](const std::string& s) { return "\"" + s + "\""; };
    // loadfile with a true second argument still yields a function. The vargc row prints 5 twice,
    // as both the loaded call and dofile pass no extra arguments.
    RunTable({
        {"var f = file(" + q(data) +
             ", \"wb+\"); f.writen(42, 'i'); print(f.flush() + \" \"); f.seek(0);\n"
             "print(f.readn('i') + \" \" + f.len() + \" \" + f.tell() + \" \" + typeof f + \" \" + "
             "(f instanceof stream));",
         "1 42 4 4 file true"},
        {"var f = file(" + q(data) + ", \"rb\"); f.seek(0, 'e'); f.readblob(1);",
         "ERROR: no data left to read"},
        {"file(\"/nonexistent/dir/x\", \"rb\");", "ERROR: cannot open file"},
        {"file(1, 2);", "ERROR: wrong parameter"},
        {"print(typeof stdout + \" \" + typeof stdin + \" \" + typeof stderr);", "file file file"},
        // A function with default values cannot stand alone: its defaults come from an encloser.
        {"writeclosuretofile(" + q(code) + ", function(a = 1) { return 5; }); loadfile(" + q(code) +
             ");",
         "ERROR: invalid or corrupted closure stream"},
        {"writeclosuretofile(" + q(code) +
             ", function(...) { return 5 + vargc; });\n"
             "print(loadfile(" +
             q(code) + ")() + \" \" + dofile(" + q(code) + "));",
         "5 5"},
        {"k <- 8; print(dofile(" + q(text) + ") + \" \" + typeof loadfile(" + q(text) + ", true));",
         "16 function"},
        {"print(dofile(" + q(bom8) + "));", "3"},
        {"print(dofile(" + q(utf16) + "));", "4"},
        {"dofile(" + q(bad) + ");", "ERROR: Unrecognozed ecoding"},
        {"loadfile(\"/nonexistent/file.nut\");", "ERROR: cannot open the file"},
        {"loadfile(" + q(corrupt) + ");",
         "ERROR: io error, read function failure, the origin stream could be corrupted/trucated"},
        {"writeclosuretofile(\"/nonexistent/dir/x\", function() {});",
         "ERROR: cannot open the file"},
    });
}

TEST(MathLibrary, Table) {
    // abs keeps integers as integers, so abs of 0x80000000 stays -2147483648. srand(5) twice must
    // give the same first rand, which stays within 0 and RAND_MAX.
    RunTable({
        {"print(sqrt(16) + \" \" + pow(2, 10) + \" \" + floor(-1.5) + \" \" + ceil(1.2) + \" \" + "
         "exp(0) + \" \" + log(1) +\n"
         "      \" \" + log10(100) + \" \" + fabs(-2.5) + \" \" + typeof sqrt(4));",
         "4 1024 -2 2 1 0 2 2.5 float"},
        {"print(sin(0) + \" \" + cos(0) + \" \" + tan(0) + \" \" + asin(1) + \" \" + acos(1) + \" "
         "\" + atan(1) + \" \" +\n"
         "      atan2(1, 0));",
         "0 1 0 1.5708 0 0.785398 1.5708"},
        {"print(abs(-2.7) + \" \" + abs(5) + \" \" + typeof abs(-3) + \" \" + abs(0x80000000));",
         "2 5 integer -2147483648"},
        {"print(PI + \" \" + typeof PI + \" \" + RAND_MAX);", "3.14159 float 2147483647"},
        {"srand(5); var a = rand(); srand(5); var r = rand(); print((a == r) + \" \" + (r >= 0 && "
         "r <= RAND_MAX));",
         "true true"},
        {"sqrt(\"x\");",
         "ERROR: parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
        {"pow(1);", "ERROR: wrong number of parameters"},
    });
}

TEST(StringLibrary, FormatStripSplit) {
    // %5.1f pads 2.2 to five columns, %d truncates 2.7 to 2, and arguments beyond the format are
    // ignored. Three-digit widths and precisions are refused, as is an overlong run of flags.
    // split drops empty pieces, so ",,a,,b," yields two and an empty string yields none.
    RunTable({
        {"print(format(\"%s %d 0x%02X\", \"this is a test :\", 123, 10));",
         "this is a test : 123 0x0A"},
        {"print(format(\"[%5.1f|%-4d|%%|%c|%o|%x|%e|%g|%+d|% d|%05d]\", 2.25, 7, 65, 8, 255, 1.5, "
         "0.1, 3, 4, 42));",
         "[  2.2|7   |%|A|10|ff|1.500000e+00|0.1|+3| 4|00042]"},
        {"print(format(\"%.2f %d %s\", 0.5, 2.7, \"x\"));", "0.50 2 x"},
        {"print(format(\"%10s|%-3s|\", \"ab\", \"c\"));", "        ab|c  |"},
        {"print(format(\"x\", 1, 2));", "x"},
        {"format(\"%s\", 1);", "ERROR: string expected for the specified format"},
        {"format(\"%d\", \"x\");", "ERROR: integer expected for the specified format"},
        {"format(\"%f\", null);", "ERROR: float expected for the specified format"},
        {"format(\"%d %d\", 1);", "ERROR: not enough paramters for the given format string"},
        {"format(\"%123d\", 1);", "ERROR: width format too long"},
        {"format(\"%.123f\", 1);", "ERROR: precision format too long"},
        {"format(\"%-------------------------d\", 1);", "ERROR: format too long"},
        {"format(\"%ld\", 1);", "ERROR: invalid format"},
        {"format(\"abc%\", 1);", "ERROR: invalid format"},
        {"print(\"[\" + strip(\"  a b \\t\\n\") + \"][\" + lstrip(\"  a b \") + \"][\" + rstrip(\" "
         " a b \") + \"][\" + strip(\"   \") + \"]\");",
         "[a b][a b ][  a b][]"},
        {"var a = split(\"1.2-3;4/5\", \".-/;\"); var s = \"\"; foreach (v in a) s += v + \"|\"; "
         "print(a.len() + \" \" + s);",
         "5 1|2|3|4|5|"},
        {"var a = split(\",,a,,b,\", \",\"); print(a.len() + \" \" + a[0] + a[1]);", "2 ab"},
        {"print(split(\"\", \",\").len());", "0"},
        {"split(\"abc\", \"\");", "ERROR: empty separators string"},
    });
}

// Each row: pattern, then a script expression over `r` (the compiled pattern).
TEST(StringLibrary, Regexp) {
    // Builds a row: the pattern sits inside a verbatim @"" string so its backslashes reach regexp
    // unchanged; show prints a match as begin..end with end exclusive, and all prints every range
    // of a capture.
    auto row = [](const std::string& pattern, const std::string& expr,
                  const std::string& expected) {
        return Case{
            "var r = regexp(@\"" + pattern +
                "\");\n"
                "function show(m) { return m == null ? \"null\" : m.begin + \"..\" + m.end; }\n"
                "function all(a) { if (a == null) return \"null\"; var s = \"\"; foreach (m in a) "
                "s += show(m) + \" \"; return s; }\n"
                "print(" +
                expr + ");",
            expected};
    };
    // In capture results the first range is the whole match, then one per group; the unmatched (x)
    // reports 0..0. A start index at or past the string's length finds nothing. The (a|a)*b row
    // checks that a failing match on forty a's returns false.
    RunTable({
        row("[a-zA-Z]+", "show(r.search(\"123 Test;\"))", "4..8"),
        row("(\\d+) ([a-zA-Z]+)(\\p)", "all(r.capture(\"stuff 123 Test;\"))",
            "6..15 6..9 10..14 14..15 "),
        row("\\d+", "r.match(\"123\") + \" \" + r.match(\"123a\") + \" \" + r.match(\"\")",
            "true false false"),
        row("(a)(b(c))", "r.subexpcount() + \" \" + typeof r", "4 regexp"),
        row("cat|dog", "show(r.search(\"hotdog\"))", "3..6"),
        row("^ab", "show(r.search(\"cab\")) + \" \" + show(r.search(\"abc\"))", "null 0..2"),
        row("b$", "show(r.search(\"abab\"))", "3..4"),
        row("\\bfoo\\b", "show(r.search(\"afoo foo\"))", "5..8"),
        row("\\Boo", "show(r.search(\"oo foo\"))", "4..6"),
        row("(a*)*b", "r.match(\"aaab\") + \" \" + r.match(\"aaa\")", "true false"),
        row("a{2,3}", "show(r.search(\"aaaa\")) + \" \" + show(r.search(\"xa\"))", "0..3 null"),
        row("a{2}b{1,}c?", "show(r.search(\"xaabbbc\"))", "1..7"),
        row("(?:ab)+", "all(r.capture(\"ababx\"))", "0..4 "),
        row("[^0-9]+", "show(r.search(\"12ab3\"))", "2..4"),
        row("[\\d.]+", "show(r.search(\"v1.25x\"))", "1..5"),
        row("\\s\\S\\w\\W\\a\\A\\x\\X", "r.match(\" a_!b1f!\")", "true"),
        row("a\\.b\\t", "r.match(\"a.b\\t\")", "true"),
        row(".*x", "show(r.search(\"abxcdx\"))", "0..6"),
        row("a",
            "show(r.search(\"aXa\", 1)) + \" \" + show(r.search(\"aXa\", 3)) + \" \" + "
            "show(r.search(\"aXa\", 9))",
            "2..3 null null"),
        row("(x)?y", "all(r.capture(\"y\"))", "0..1 0..0 "),
        row("(a|a)*b", "r.match(\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\")", "false"),
        {"regexp(\"(a\");", "ERROR: expected paren"},
        {"regexp(\"[]\");", "ERROR: empty class"},
        {"regexp(\"a{\");", "ERROR: number expected"},
        {"regexp(\"a{1x}\");", "ERROR: , or } expected"},
        {"regexp(\"a{1,2\");", "ERROR: expected paren"},
        {"regexp(\"a{1,x}\");", "ERROR: expected paren"},
        {"regexp(\"[ab\");", "ERROR: expected paren"},
        {"regexp(\"(?a)\");", "ERROR: expected paren"},
        {"regexp(\"[z-a]\");", "ERROR: invalid range"},
        {"regexp(@\"[\\d-z]\");", "ERROR: cannot use character classes in ranges"},
        {"regexp(\"a{99999}\");", "ERROR: overflow in numeric constant"},
        {"regexp(\"a)\");", "ERROR: unexpected character"},
        {"regexp(@\"a\\\");", "ERROR: letter expected"},
        {"regexp(\"a\\tb\");", "ERROR: letter expected"},
        {"regexp(\"[a\\n]\");", "ERROR: letter expected"},
        {"regexp(\"\xE9\");", "ERROR: letter expected"},
    });
}

TEST(SystemLibrary, Table) {
    // A one-byte file that the rename row moves and then removes.
    const std::string path = TestPath("system.tmp");
    WriteFile(path, "x");
    // date(0, 'u') is the epoch in UTC: month and yday count from 0, and wday is 4. 86400 * 59 +
    // 3661 seconds is 59 days plus 1:01:01, and 31 + 28 days bring 1970 to March 1, so month 2,
    // day 1, yday 59. After the rename row removes the moved copy, the next row's remove finds
    // nothing and fails.
    RunTable({
        {"print(typeof getenv(\"PATH\") + \" \" + (getenv(\"TINELO_SURELY_UNSET_VARIABLE\") == "
         "null));",
         "string true"},
        {"print(typeof clock() + \" \" + typeof time() + \" \" + (time() > 1000000000));",
         "float integer true"},
        {"var d = date(0, 'u');\n"
         "print(d.year + \" \" + d.month + \" \" + d.day + \" \" + d.hour + \" \" + d.min + \" \" "
         "+ d.sec + \" \" + d.wday + \" \" + d.yday);",
         "1970 0 1 0 0 0 4 0"},
        {"var d = date(86400 * 59 + 3661, 'u'); print(d.month + \" \" + d.day + \" \" + d.hour + "
         "\":\" + d.min + \":\" + d.sec + \" \" + d.yday);",
         "2 1 1:1:1 59"},
        {"print(typeof date().year);", "integer"},
        {"print(system(\"true\"));", "0"},
        {"rename(\"" + path + "\", \"" + path + ".2\"); remove(\"" + path + ".2\"); print(\"ok\");",
         "ok"},
        {"remove(\"" + path + ".2\");", "ERROR: remove() failed"},
        {"rename(\"/nonexistent/a\", \"/nonexistent/b\");", "ERROR: rename() failed"},
    });
}

} // namespace

namespace {

TEST(Registration, EveryLibraryAddsItsNamesAndKeepsTheStack) {
    TestScript vm; // registers blob, io, system, math and string into the root table
    // The stack starts empty, so the top restores below can reset it with settop(0).
    HSQUIRRELVM v = vm.vm();
    EXPECT_EQ(0, sq_gettop(v));
    const char* names[] = {"blob",
                           "stream",
                           "casti2f",
                           "castf2i",
                           "swap2",
                           "swap4",
                           "swapfloat", // blob
                           "file",
                           "stdin",
                           "stdout",
                           "stderr",
                           "loadfile",
                           "dofile",
                           "writeclosuretofile", // io
                           "getenv",
                           "system",
                           "clock",
                           "time",
                           "date",
                           "remove",
                           "rename", // system
                           "sqrt",
                           "sin",
                           "cos",
                           "asin",
                           "acos",
                           "log",
                           "log10",
                           "tan",
                           "atan",
                           "atan2",
                           "pow",
                           "floor", // math
                           "ceil",
                           "exp",
                           "srand",
                           "rand",
                           "fabs",
                           "abs",
                           "PI",
                           "RAND_MAX",
                           "format",
                           "strip",
                           "lstrip",
                           "rstrip",
                           "split",
                           "regexp"}; // string
    // Each name must exist in the root table itself; rawget does not look through delegates, and
    // settop(0) clears the stack between names.
    for (const char* name : names) {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        EXPECT_TRUE(SQ_SUCCEEDED(sq_rawget(v, -2))) << name;
        sq_settop(v, 0);
    }
    // Registering into a table that is not on top fails cleanly.
    sq_pushinteger(v, 1);
    // With an integer on top in place of a table, registration fails and leaves the stack at one
    // item.
    EXPECT_TRUE(SQ_FAILED(sqstd_register_bloblib(v)));
    EXPECT_EQ(1, sq_gettop(v));
}

} // namespace

namespace {

// Numbers in format() use '.' whatever the process locale says.
TEST(StringLibrary, FormatIgnoresADecimalCommaLocale) {
    // The locale name is copied into a string, as a later setlocale call may overwrite the buffer
    // it returned.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // Without that locale installed the test is skipped rather than run under the default one.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    TestScript vm;
    // %f, %g and %e would each print a comma under this locale if the locale were honoured.
    const std::string out = vm.run("print(format(\"%.2f %g %e\", 0.5, 1.5, 2.0));");
    // The locale is restored before checking, so a failed expectation does not leave it set for
    // later tests.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ("0.50 1.5 2.000000e+00", out);
}

} // namespace
