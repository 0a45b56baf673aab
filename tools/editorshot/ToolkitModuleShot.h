// The editor's picture through a plug-in module's toolkit entries, as the in-house toolkit
// host opens it: the module makes the instrument and the GUI object, and no window is needed.
#pragma once

#include <string>

namespace tinelo {

// Opens the module, runs ticks ticks and writes the picture to output as PNG. On failure,
// answers false with a line for the user in error.
bool writeToolkitModuleShot(const std::string& module, int ticks, const std::string& output,
                            std::string& error);

} // namespace tinelo
