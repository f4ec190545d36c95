// The renderer's calls up: the table render/render_hooks.h declares, empty until the engine
// fills it.
#include "render/render_hooks.h"

RenderHooks render_hooks = {};
