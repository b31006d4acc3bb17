/* Program entry: arguments are ignored, every setting comes from config.txt. */
#include <cstdio>

#include "mexo.h"

int main(int, char**)
{
    /* Line-buffered even into a file or a pipe: a run that is stopped
     * leaves a log with every line it printed. */
    setvbuf(stdout, NULL, _IOLBF, BUFSIZ);
    mexo();
    return 0;
}
