// Entity relink, dynamic lights and entity effects (see client/client.h).
#include "client/client.h"

DynamicLight* CL_ClaimDynamicLight(int) { return &dynamic_lights[0]; }
void CL_FadeDynamicLights() {}
float CL_InterpolationFraction() { return 1; }
void CL_ApplyEntityEffects(int, int, int, int, RenderEntity*, int) {}
void CL_LinkFrameEntities() {}
