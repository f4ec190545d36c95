// The process entry: hands the command line to the system layer.
int SysWin_Main(int argc, char** argv);

int main(int argc, char** argv)
{
    return SysWin_Main(argc, argv);
}
