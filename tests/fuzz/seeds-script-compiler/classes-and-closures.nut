class Base {
    value = 0;
    static kinds = ["a", "b"];
    constructor(v) { value = v; }
    function twice() { return value * 2; }
}
class Derived extends Base {
    function twice() { return ::Base.twice() + 1; }
}
var d = Derived(20);
local add = function(a, b = 2) : (d) { return a + b + d.value; };
function gen(n) { for (var i = 0; i < n; i++) yield i; }
foreach (k, v in gen(3)) print(k + "=" + v + "\n");
try { throw "x"; } catch (e) { print(e); }
switch (d.twice()) { case 41: print("41"); break; default: print("?"); }
