/*
 * Reading the memory limits from the system: sysconf, getrlimit and the
 * cgroup files.  A cgroup limit of 2^60 bytes or more stands for none.
 */
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "memory_room.h"

static const double CGROUP_NO_LIMIT = 1152921504606846976.0; /* 2^60 */

static double physical_memory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0)
        return MEMORY_UNLIMITED;
    return (double)pages * (double)page_size;
}

static double address_space_limit()
{
    struct rlimit r;
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
        return MEMORY_UNLIMITED;
    return (double)r.rlim_cur;
}

/* The byte count a cgroup file holds ("max" and huge values: none). */
static double cgroup_file_limit(const char* path)
{
    FILE* fp = fopen(path, "r");
    if (fp == NULL)
        return MEMORY_UNLIMITED;
    double v = 0;
    bool read = fscanf(fp, "%lf", &v) == 1;
    fclose(fp);
    return read && v > 0 && v < CGROUP_NO_LIMIT ? v : MEMORY_UNLIMITED;
}

/* The smallest memory.max from the group up to the root (v2). */
static double cgroup_v2_limit(const char* group)
{
    char dir[1024], file[1100];
    snprintf(dir, sizeof dir, "/sys/fs/cgroup%s", strcmp(group, "/") == 0 ? "" : group);
    double least = MEMORY_UNLIMITED;
    for (;;) {
        snprintf(file, sizeof file, "%s/memory.max", dir);
        double v = cgroup_file_limit(file);
        least = v < least ? v : least;
        char* slash = strrchr(dir, '/');
        if (slash == NULL || strcmp(dir, "/sys/fs/cgroup") == 0)
            return least;
        *slash = '\0';
    }
}

/* The group's own file, or the one at the top of the mount, which is the
 * group itself inside a container. */
static double cgroup_v1_limit(const char* group)
{
    char file[1100];
    snprintf(file, sizeof file, "/sys/fs/cgroup/memory%s/memory.limit_in_bytes", group);
    double v = cgroup_file_limit(file);
    double top = cgroup_file_limit("/sys/fs/cgroup/memory/memory.limit_in_bytes");
    return v < top ? v : top;
}

/* /proc/self/cgroup: "0::PATH" (v2) or "N:...memory...:PATH" (v1). */
static double cgroup_limit()
{
    FILE* fp = fopen("/proc/self/cgroup", "r");
    if (fp == NULL)
        return MEMORY_UNLIMITED;
    char line[1024];
    double least = MEMORY_UNLIMITED;
    while (fgets(line, sizeof line, fp) != NULL) {
        line[strcspn(line, "\n")] = '\0';
        char* controllers = strchr(line, ':');
        char* group = controllers == NULL ? NULL : strchr(controllers + 1, ':');
        if (group == NULL)
            continue;
        *group++ = '\0';
        controllers++;
        double v = MEMORY_UNLIMITED;
        if (controllers[0] == '\0')
            v = cgroup_v2_limit(group);
        else if (strstr(controllers, "memory") != NULL)
            v = cgroup_v1_limit(group);
        least = v < least ? v : least;
    }
    fclose(fp);
    return least;
}

memory_room_t memory_room()
{
    memory_room_t r = {physical_memory(), cgroup_limit(), address_space_limit()};
    return r;
}

double resident_room(const memory_room_t* room) { return room->cgroup < room->physical ? room->cgroup : room->physical; }

bool memory_in_use(int* statm_fd, double* resident, double* mapped)
{
    if (*statm_fd == STATM_UNOPENED)
        *statm_fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    char text[128];
    ssize_t n = *statm_fd < 0 ? -1 : pread(*statm_fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return false;
    text[n] = '\0';
    long size = 0, res = 0;
    if (sscanf(text, "%ld %ld", &size, &res) != 2)
        return false;
    double page = (double)sysconf(_SC_PAGESIZE);
    *resident = (double)res * page;
    *mapped = (double)size * page;
    return true;
}
