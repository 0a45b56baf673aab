# The two ways to link cairo with the font registry.
#
# tinelo_cairo_static: for executables (tests, tools, the play command). Debian's static
# libcairo.a with tinelo_fonts and WITHOUT libfontconfig, so cairo's FreeType backend
# calls our fontconfig-style functions. Never link libfontconfig or the shared cairo
# into the same executable.
#
# tinelo_cairo_shared: for the plug-in shared library. libcairo.a cannot go into a shared
# object (one of its objects is not position-independent), so it links the shared cairo
# and takes every object of tinelo_fonts. Whether the shared cairo's own fontconfig calls
# reach our functions depends on the process (a host that loaded fontconfig wins, and the
# plug-ins' version scripts keep our functions to themselves); the graphics natives do not
# rely on them: they hand cairo FreeType faces from the registry (natives/FontFaces.h).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(TINELO_PIXMAN REQUIRED IMPORTED_TARGET GLOBAL pixman-1)
pkg_check_modules(TINELO_CAIRO REQUIRED cairo)
pkg_check_modules(TINELO_CAIRO_SHARED REQUIRED IMPORTED_TARGET GLOBAL cairo)
# Seen from every folder that links the targets below.
set_target_properties(Freetype::Freetype PNG::PNG ZLIB::ZLIB PROPERTIES IMPORTED_GLOBAL TRUE)
find_library(TINELO_CAIRO_ARCHIVE NAMES libcairo.a REQUIRED)

# The archive as a target, so that the link line puts tinelo_fonts after it.
add_library(tinelo_cairo_archive STATIC IMPORTED GLOBAL)
set_target_properties(tinelo_cairo_archive PROPERTIES
  IMPORTED_LOCATION ${TINELO_CAIRO_ARCHIVE}
  INTERFACE_INCLUDE_DIRECTORIES "${TINELO_CAIRO_INCLUDE_DIRS}"
  INTERFACE_LINK_LIBRARIES "tinelo_fonts;PkgConfig::TINELO_PIXMAN;Freetype::Freetype;PNG::PNG;ZLIB::ZLIB;Threads::Threads;m")

add_library(tinelo_cairo_static INTERFACE)
target_link_libraries(tinelo_cairo_static INTERFACE tinelo_cairo_archive tinelo_fonts)

add_library(tinelo_cairo_shared INTERFACE)
target_sources(tinelo_cairo_shared INTERFACE $<TARGET_OBJECTS:tinelo_fonts_objects>)
target_link_libraries(tinelo_cairo_shared INTERFACE tinelo_project)
target_link_libraries(tinelo_cairo_shared INTERFACE PkgConfig::TINELO_CAIRO_SHARED Freetype::Freetype)
