/* LD_PRELOAD library that moves the wall clock of one 32-bit Wine process by CLOCK_SHIFT_SECONDS.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

/* glibc's 64-bit time entry points on i386; 32-bit Wine calls these, not the plain names. */
struct ts64 {
    int64_t tv_sec;
    int64_t tv_nsec;
};
struct tv64 {
    int64_t tv_sec;
    int64_t tv_usec;
};

/* Seconds added to every wall-clock reading. It is 0 when CLOCK_SHIFT_SECONDS is unset, and
   strtoll also gives 0 for text without leading digits; "-86400" moves the clock back one day. */
static int64_t shift;

__attribute__((constructor)) static void read_shift(void)
{
    const char* s = getenv("CLOCK_SHIFT_SECONDS");
    shift = s ? strtoll(s, NULL, 10) : 0;
}

static int is_wall_clock(clockid_t id)
{
    /* Only the realtime clocks are shifted. Monotonic and CPU clocks stay as they are, so
       intervals measured with them are unchanged. */
    return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE;
}

static void* next(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

int __clock_gettime64(clockid_t id, struct ts64* ts)
{
    static int (*real)(clockid_t, struct ts64*);
    /* The next definition is looked up on first use and cached, so the real function is found past
       this library. */
    if (!real)
        real = next("__clock_gettime64");
    int rc = real(id, ts);
    if (rc == 0 && ts && is_wall_clock(id))
        ts->tv_sec += shift;
    return rc;
}

int clock_gettime(clockid_t id, struct timespec* ts)
{
    static int (*real)(clockid_t, struct timespec*);
    if (!real)
        real = next("clock_gettime");
    int rc = real(id, ts);
    if (rc == 0 && is_wall_clock(id))
        ts->tv_sec += shift;
    return rc;
}

int __gettimeofday64(struct tv64* tv, void* tz)
{
    static int (*real)(struct tv64*, void*);
    if (!real)
        real = next("__gettimeofday64");
    int rc = real(tv, tz);
    /* gettimeofday takes no clock id, so its reading is always shifted on success. */
    if (rc == 0 && tv)
        tv->tv_sec += shift;
    return rc;
}

int gettimeofday(struct timeval* restrict tv, void* restrict tz)
{
    static int (*real)(struct timeval*, void*);
    if (!real)
        real = next("gettimeofday");
    int rc = real(tv, tz);
    if (rc == 0)
        tv->tv_sec += shift;
    return rc;
}

int64_t __time64(int64_t* out)
{
    static int64_t (*real)(int64_t*);
    if (!real)
        real = next("__time64");
    /* Called with NULL so that *out receives the shifted value rather than the real one. A -1
       failure passes through unshifted. */
    int64_t t = real(NULL);
    if (t != -1)
        t += shift;
    if (out)
        *out = t;
    return t;
}

time_t time(time_t* out)
{
    static time_t (*real)(time_t*);
    if (!real)
        real = next("time");
    time_t t = real(NULL);
    if (t != (time_t)-1)
        t += (time_t)shift;
    if (out)
        *out = t;
    return t;
}
