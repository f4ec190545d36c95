// Content kit.
#include "tools/kit/kit.h"
