// The process entry: a helper process of the error box (platform/msgbox.h) does its job and
// ends; otherwise the command line goes to the system layer.
#include "platform/msgbox.h"

int SysWin_Main(int argc, char** argv);

int main(int argc, char** argv)
{
    const int helper_exit = Plat_ErrorBoxHelperMain(argc, argv);
    if (helper_exit >= 0)
        return helper_exit;
    return SysWin_Main(argc, argv);
}
