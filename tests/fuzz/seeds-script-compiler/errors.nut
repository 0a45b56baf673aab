function f(a, b c) { return a +; }
class { }
"unterminated