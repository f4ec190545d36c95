// Status bar (placeholder header: holds only what other modules need so far).
#pragma once

void StatusBar_Startup();
