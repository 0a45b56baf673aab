// Font faces from the font registry, handed to cairo as FreeType faces.
//
// cairo's toy font faces find their fonts through fontconfig's functions. The plug-in links
// the shared cairo, which binds those functions to the host's fontconfig whenever the host
// process loaded fontconfig first (GTK and Qt hosts do); our registry would then never be
// asked. So the natives that choose a font never go through fontconfig: they resolve the
// family, slant and weight with the registry and give cairo the FreeType face it answers
// (cairo_ft_font_face_create_for_ft_face), the same face our fontconfig-style matching would
// have given. Every context the natives create starts with the registry's default face.
#pragma once

#include <cairo.h>

namespace tinelo {

// The font face for a family, slant and weight, chosen as the registry's matching chooses
// (exact family, else "arial", else the first family; nearest weight and slant). Cached per
// chosen face for the registry's life, so a face is opened once; the caller borrows it. Null
// when the registry has no face at all, or for a slant or weight that is not cairo's.
cairo_font_face_t* registryFontFace(const char* family, cairo_font_slant_t slant,
                                    cairo_font_weight_t weight);

// Drops the cached font faces, so that cairo can reset its static data.
void releaseRegistryFontFaces();

namespace natives {

// cairo_create, with the registry's face for cairo's default family set on the context.
cairo_t* createContext(cairo_surface_t* target);
// cairo_select_font_face through the registry; cairo's own toy face where the registry has no
// face, or for a slant or weight outside cairo's enumerations (cairo then reports the error).
void selectFontFace(cairo_t* cr, const char* family, cairo_font_slant_t slant,
                    cairo_font_weight_t weight);
// cairo_debug_reset_static_data after releasing the cached faces, whose FreeType backend data
// the reset frees. Refused (NativeError) while an object a script was handed is in use: the
// reset would abort the process or free what that object uses.
void resetStaticData();

} // namespace natives

} // namespace tinelo
