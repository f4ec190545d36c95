// The process entry: a helper process of the error box (platform/msgbox.h) does its job and
// ends; otherwise the engine's hooks are installed and the command line goes to the system
// layer, which starts the host through them.
#include "foundation/sys.h"
#include "host/engine.h"
#include "platform/msgbox.h"

int main(int argc, char** argv)
{
    const int helper_exit = Plat_ErrorBoxHelperMain(argc, argv);
    if (helper_exit >= 0)
        return helper_exit;
    Host_InstallHooks();
    return SysWin_Main(argc, argv);
}
