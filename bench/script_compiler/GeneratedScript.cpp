// The generated script: one unit of source repeated with its names numbered, so that every unit
// adds its own strings to the literal tables, as a large hand-written script does.
#include "GeneratedScript.h"

#include <algorithm>

namespace tinelo::bench {

namespace {

// '@' stands for the unit's number.
const char* const kUnit = R"(#line 1 "unit@.nut"
// unit @: a shape class, a walk over a list and a maker of closures and generators
enum Mode@ { IDLE, ACTIVE = 4, DONE }
const SCALE@ = 1.5
const NAME@ = "unit@"

class Shape@ extends Base </ kind = "shape", order = @ /> {
  </ editable = true /> x = 0
  y = @
  static count = 0
  label = "shape@"
  constructor(ax, ay = 2) { x = ax; y = ay; Shape@.count++ }
  function area() { return x * y * SCALE@ }
  function describe(prefix = "s") {
    var parts = [prefix, label, x.tostring(), y + 0.25, null, true]
    return parts.len() > 3 ? parts[1] : parts[0]
  }
}

function walk@(items, limit = 10) {
  var total = 0, count = 0.0
  for (var i = 0; i < items.len() && i < limit; i++) {
    var item = items[i]
    if (item == null) continue
    else if (typeof item == "integer") total += item << 2
    else total -= (item.weight | 0x0F) ^ ~3
    count++
  }
  foreach (index, value in items) {
    switch (value) {
    case Mode@.IDLE: total *= 2; break
    case NAME@: total /= 3; break
    case "x@": total %= 5
    default: total = total >>> 1
    }
  }
  var j = limit
  while (j > 0) { j -= 1; if (j % 7 == 3) break }
  do { j++ } while (j < 3)
  return total >= count || total <= -count && !(total != count)
}

function make@(...) {
  var seed = @, scale = SCALE@
  var step = function(v) : (seed, scale) { return v * scale + seed }
  var gen = function() { for (var k = 0; k < 3; k++) yield k * @ }
  try {
    throw { code = @, text = "failed@" }
  } catch (e) {
    ::print(e.text + " " + e.code)
  }
  var t = { name = "t@", [@] = "key@", nested = { a = [1, 2.5, "c"], b = step } }
  t.extra <- clone t.nested
  delete t.extra
  var d = delegate t : { parentName = "p@" }
  result@ <- d instanceof Shape@ ? vargc + vargv[0] : 0
  var f = gen()
  return resume f + step(t.nested.a[1]) + ("name" in t ? 1 : 0)
}

::registry@ <- { shape = Shape@, walk = walk@, make = make@, list = [@, @ + 1, -@] }
)";

} // namespace

// Counts the newlines in kUnit (61) and adds whole units, numbered 0, 1, 2, …, until their lines
// reach lines: 5,000 gives 82 units (5,002 lines), 50,000 gives 820 units (50,020 lines), and zero
// or less gives an empty string.
std::string generatedScript(int lines) {
    const std::string unit = kUnit;
    // The raw string ends with a newline, so its newline count equals its line count.
    const int unitLines = static_cast<int>(std::count(unit.begin(), unit.end(), '\n'));
    std::string script;
    for (int n = 0; n * unitLines < lines; n++) {
        const std::string number = std::to_string(n);
        // Each '@' becomes the unit's number, so in unit 12 Shape@ becomes Shape12 and "x@"
        // becomes "x12"; names and string literals differ from unit to unit and the literal tables
        // grow with the script.
        for (char c : unit) {
            if (c == '@')
                script += number;
            else
                script += c;
        }
    }
    return script;
}

} // namespace tinelo::bench
