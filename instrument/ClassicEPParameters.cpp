// ClassicEP: registration of the engine's parameters.
#include "instrument/ClassicEP.h"

// Placeholder until the parameter set lands: the engine has no parameters yet.
void ClassicEP::initParameters() {}
