// The plain converter and the linear maps: what a parameter registered without a
// converter of its own uses.
#include "plugin/ParameterConverters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

float limitUnit(float x) {
  if (!(x >= 0.0f)) return 0.0f;  // also turns NaN into 0
  return x > 1.0f ? 1.0f : x;
}

template <typename Map>
void storeMap(char* text, Map map) {
  std::memcpy(text, &map, sizeof map);
}

}  // namespace

float mapLinear(float x, float min, float max, float) { return min + (max - min) * x; }

float mapLinearInverse(float x, float min, float max, float) {
  if (min == max) return 0.0f;
  return limitUnit((x - min) / (max - min));
}

std::int32_t convertPlain(float* value, char* text, std::int32_t mode, float min, float max,
                          float skew) {
  if (!value || !text) return 0;
  switch (mode) {
    case CONVERT_DISPLAY:
    case CONVERT_EDIT_TEXT:
      std::sprintf(text, "%.3f", mapLinear(*value, min, max, skew));
      return 1;
    case CONVERT_PARSE: {
      char* end = nullptr;
      const double number = std::strtod(text, &end);
      if (end == text && std::strspn(text, " \t\n\r\f\v") != std::strlen(text)) return 0;
      *value = mapLinearInverse(static_cast<float>(number), min, max, skew);
      return 1;
    }
    case CONVERT_TO_PLAIN_MAP:
      storeMap<ParameterMap>(text, mapLinear);
      return 1;
    case CONVERT_FROM_PLAIN_MAP:
      storeMap<ParameterMap>(text, mapLinearInverse);
      return 1;
    default:
      return 0;
  }
}
