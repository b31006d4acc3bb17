/* Program entry: arguments are ignored, every setting comes from config.txt. */
#include "mexo.h"

int main(int, char**)
{
    mexo();
    return 0;
}
