#line 100 "unit.js"
const LIMIT = 0x7FFFFFFF;
enum Colour { red = 1, green, blue = 0.5 }
var t = { a = 1, ["b"] = 2.5e-3, c = 'c', d = @"verbatim ""text""", e = [1, [2, [3]]] };
var n = -2147483647 - 1;
var f = 1.0 / 3.0e10 + 0.1 % 3;
var s = "tab\t\x41\u00e9" + (n <=> f) + (t.a << 3 >>> 1 & 7 | 2 ^ 1);
delete t.a;
t.rawset("x", typeof t in t);
local blob = embed "no-such-file";
