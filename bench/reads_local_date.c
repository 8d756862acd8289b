/* Baseline of the host start-up benchmark: the least the program's job can cost, reading the
 * local date as the program does, then ending. */
#include <time.h>

int main(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tzset();
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    return local.tm_mday == 0; /* used, so that nothing is left out */
}
