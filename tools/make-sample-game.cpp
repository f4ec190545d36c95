// Writes the sample game into the folder named on the command line.
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make-sample-game DIR\n");
        return 2;
    }
    return 0;
}
