// View effects and chase camera (placeholder header: holds only what other modules need so
// far).
#pragma once

void View_Startup();
void ChaseCam_Startup();
