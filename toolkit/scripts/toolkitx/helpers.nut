// Arithmetic (ranges and value maps) and reflection (class and instance names).

// -- arithmetic

function isInside(pt, rect) {
    return rect[0] <= pt[0] && pt[0] < rect[0] + rect[2] && rect[1] <= pt[1] &&
           pt[1] < rect[1] + rect[3];
}

function clamp01(x) {
    return x < 0 ? 0.0 : (x > 1 ? 1.0 : x);
}

function clamp02(x) {
    return x < 0 ? 0.0 : (x > 2 ? 2.0 : x);
}

function clamp(x, a, b) {
    return x > b ? b : (x < a ? a : x);
}

// Maps between a position 0..1 and a value a..b: linearly, logarithmically (a and b of the
// same sign, not 0) or by the square (a volume curve). The unmapping functions answer 0 for
// an empty range and compute in floats, so that integer bounds give fractions.
function mapLinear(x, a, b) {
    return a + (b - a) * x;
}

function unmapLinear(y, a, b) {
    if (a == b)
        return 0;
    return ::clamp01((a - y) / (a - b).tofloat());
}

function mapLog(x, a, b) {
    return a * ::pow(b / a.tofloat(), x);
}

function unmapLog(y, a, b) {
    if (a == b)
        return 0;
    return ::clamp01(::log(y / a.tofloat()) / ::log(b / a.tofloat()));
}

function mapVol(x, a, b) {
    return a + (b - a) * x * x;
}

// A value beyond either end gives that end's position.
function unmapVol(y, a, b) {
    if (a == b)
        return 0;
    return ::clamp01(::sqrt(::clamp01((a - y) / (a - b).tofloat())));
}

function fromDb(x) {
    return ::pow(10.0, x / 20.0);
}

function toDb(x) {
    return 20 * ::log10(::fabs(x));
}


// -- reflection

// The name of the first root-table class of which obj is an instance, else its type.
function classOf(obj) {
    if (typeof obj == "instance") {
        foreach (name, value in ::getroottable()) {
            if (typeof value == "class" && obj instanceof value)
                return name;
        }
    }
    return typeof obj;
}

// ":" and the name of every root-table class of which obj is an instance, else its type.
function classOfEx(obj) {
    var names = "";
    if (typeof obj == "instance") {
        foreach (name, value in ::getroottable()) {
            if (typeof value == "class" && obj instanceof value)
                names += ":" + name;
        }
    }
    return names == "" ? typeof obj : names;
}

// The root-table name bound to obj, else "object".
function nameOf(obj) {
    foreach (name, value in ::getroottable()) {
        if (value == obj)
            return name;
    }
    return "object";
}
