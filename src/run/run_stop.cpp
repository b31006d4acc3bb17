/*
 * Ending the run at an error.  Standard output is flushed first, so the
 * progress lines before the stop keep their place ahead of the message
 * when both go to one file.
 */
#include <cstdio>
#include <cstdlib>

#include "replace_file.h"
#include "run_stop.h"

void stop_run(const mexo_error_t* e)
{
    fflush(stdout);
    fprintf(stderr, "%s\n", e->message);
    replace_abandon();
    exit(error_status(e));
}
