// World entity keys (work in progress).
#include "client/cl_worldspawn.h"

void CL_ParseWorldspawnKeys(const char*) {}
