/*
 * The memory this process may use as the system limits it, and what it
 * uses now.  The limits are physical memory, the memory limit of the
 * process's control group (cgroup v2 memory.max of its group and the groups
 * above, or v1 memory.limit_in_bytes) and its address-space limit
 * (RLIMIT_AS); an unknown or absent limit is MEMORY_UNLIMITED.
 */
#ifndef MEMORY_ROOM_H
#define MEMORY_ROOM_H

static const double MEMORY_UNLIMITED = 1e300;

typedef struct memory_room {
    double physical;      /* bytes of physical memory */
    double cgroup;        /* bytes the control group allows */
    double address_space; /* bytes of address space allowed (RLIMIT_AS) */
} memory_room_t;

memory_room_t memory_room();
/* The smaller of physical memory and the control group's limit: what the
 * process may keep resident. */
double resident_room(const memory_room_t* room);

/* Resident and mapped bytes from /proc/self/statm; false when unreadable.
 * *statm_fd is the file, opened at the first call (STATM_UNOPENED before
 * it) and kept open for the next. */
static const int STATM_UNOPENED = -2;
bool memory_in_use(int* statm_fd, double* resident, double* mapped);

#endif
