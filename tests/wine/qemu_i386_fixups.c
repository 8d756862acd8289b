/* LD_PRELOAD library for 32-bit Wine under qemu-i386 7.2 user emulation, on kernels that cannot run
 * i386 code. */
#define _GNU_SOURCE
#include <asm/ldt.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <ucontext.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

/* qemu 7.2 treats MAP_FIXED_NOREPLACE as a mere hint and maps elsewhere; Wine then
   loops for a minute reserving its address space and loses 0x7ffe0000. */
typedef void* (*mmap64_fn)(void*, size_t, int, int, int, off64_t);

static void* map(void* addr, size_t len, int prot, int flags, int fd, off64_t off)
{
    static mmap64_fn real;
    if (!real)
        real = (mmap64_fn)dlsym(RTLD_NEXT, "mmap64");
    if (!(flags & MAP_FIXED_NOREPLACE) || (flags & MAP_FIXED))
        return real(addr, len, prot, flags, fd, off);
    void* p = real(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off);
    if (p == MAP_FAILED || p == addr)
        return p;
    munmap(p, len);
    errno = EEXIST;
    return MAP_FAILED;
}

void* mmap64(void* a, size_t l, int p, int f, int fd, off64_t o)
{
    return map(a, l, p, f, fd, o);
}
void* mmap(void* a, size_t l, int p, int f, int fd, off_t o)
{
    return map(a, l, p, f, fd, o);
}

/* qemu 7.2 leaves trapno at -1 in every signal frame; Wine reads it to tell a page fault
   (stack growth, guard pages) from anything else and otherwise kills the thread. */
enum { TRAP_PROTECTION = 13, TRAP_PAGE = 14 };

typedef void (*action_fn)(int, siginfo_t*, void*);
static action_fn wine_segv;

static void segv_trampoline(int sig, siginfo_t* info, void* uc)
{
    greg_t* regs = ((ucontext_t*)uc)->uc_mcontext.gregs;
    if (regs[REG_TRAPNO] == (greg_t)-1)
        regs[REG_TRAPNO] = info->si_code == SI_KERNEL ? TRAP_PROTECTION : TRAP_PAGE;
    wine_segv(sig, info, uc);
}

typedef int (*sigaction_fn)(int, const struct sigaction*, struct sigaction*);

int sigaction(int sig, const struct sigaction* act, struct sigaction* old)
{
    static sigaction_fn real;
    if (!real)
        real = (sigaction_fn)dlsym(RTLD_NEXT, "sigaction");
    if (sig != SIGSEGV)
        return real(sig, act, old);

    action_fn previous = wine_segv;
    struct sigaction wrapped;
    if (act && (act->sa_flags & SA_SIGINFO)) {
        wrapped = *act;
        wrapped.sa_sigaction = segv_trampoline;
        wine_segv = act->sa_sigaction;
        act = &wrapped;
    }
    int rc = real(sig, act, old);
    if (rc == 0 && old && old->sa_sigaction == segv_trampoline)
        old->sa_sigaction = previous;
    return rc;
}

/* qemu keeps one GDT for all threads of a process, so each set_thread_area overwrites
   the TLS slot of every other thread, and any later segment reload (Wine reloads %fs
   and %gs on each system call, qemu on each signal return) lands in another thread's
   TEB or glibc TLS. Wine falls back to per-thread LDT entries for %fs when
   set_thread_area fails; glibc's %gs gets a per-thread LDT entry here. */

typedef long (*syscall_fn)(long, ...);

long syscall(long nr, ...)
{
    static syscall_fn real;
    if (!real)
        real = (syscall_fn)dlsym(RTLD_NEXT, "syscall");
    if (nr == SYS_set_thread_area) {
        errno = ENOSYS;
        return -1;
    }
    va_list ap;
    va_start(ap, nr);
    long a[6];
    for (int i = 0; i < 6; i++)
        a[i] = va_arg(ap, long);
    va_end(ap);
    return real(nr, a[0], a[1], a[2], a[3], a[4], a[5]);
}

/* Wine allocates LDT entries from 32 upwards; take ours from the top. */
enum { OUR_ENTRIES = 256, FIRST_ENTRY = LDT_ENTRIES - OUR_ENTRIES };
static unsigned int used_entries[OUR_ENTRIES / 32];
static pthread_key_t entry_key;
static unsigned short gdt_gs; /* glibc's own %gs selector, one slot shared by all threads here */
static int gdt_lock;

static int claim_entry(void)
{
    for (int i = 0; i < OUR_ENTRIES; i++) {
        unsigned int *word = &used_entries[i / 32], bit = 1u << (i % 32);
        unsigned int old = __atomic_load_n(word, __ATOMIC_ACQUIRE);
        if (!(old & bit) && __atomic_compare_exchange_n(word, &old, old | bit, 0, __ATOMIC_ACQ_REL,
                                                        __ATOMIC_ACQUIRE))
            return FIRST_ENTRY + i;
    }
    return -1;
}

static void release_entry(void* value)
{
    int i = (int)(intptr_t)value - FIRST_ENTRY;
    if (i >= 0 && i < OUR_ENTRIES)
        __atomic_fetch_and(&used_entries[i / 32], ~(1u << (i % 32)), __ATOMIC_ACQ_REL);
}

static uintptr_t gs_base(void)
{
    uintptr_t base;
    __asm__ volatile("movl %%gs:0, %0" : "=r"(base));
    return base;
}

static unsigned short gs_selector(void)
{
    unsigned short sel;
    __asm__ volatile("movw %%gs, %0" : "=r"(sel));
    return sel;
}

static void load_gs(unsigned short sel)
{
    __asm__ volatile("movw %0, %%gs" : : "r"(sel));
}

static long raw_syscall(long nr, long a, long b, long c)
{
    static syscall_fn real;
    if (!real)
        real = (syscall_fn)dlsym(RTLD_NEXT, "syscall");
    return real(nr, a, b, c);
}

static void own_gs(void)
{
    uintptr_t base = gs_base();
    int entry = claim_entry();
    if (entry < 0)
        return;
    struct user_desc d = {
        .entry_number = entry,
        .base_addr = base,
        .limit = 0xfffff,
        .seg_32bit = 1,
        .limit_in_pages = 1,
        .useable = 1,
    };
    if (raw_syscall(SYS_modify_ldt, 0x11, (long)&d, sizeof d) != 0) {
        release_entry((void*)(intptr_t)entry);
        return;
    }
    load_gs((unsigned short)((entry << 3) | 7));
    pthread_setspecific(entry_key, (void*)(intptr_t)entry);
}

struct start {
    void* (*fn)(void*);
    void* arg;
    sigset_t mask;
};

/* The thread starts with all signals blocked: a signal return before own_gs() would
   reload %gs from the shared slot, and %gs:0 would then name another thread. */
static void* thread_trampoline(void* p)
{
    struct start s = *(struct start*)p;
    free(p);
    own_gs();
    pthread_sigmask(SIG_SETMASK, &s.mask, NULL);
    return s.fn(s.arg);
}

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

/* A new thread inherits the creator's selector and qemu reloads it after setting the
   child's TLS, so the creator must hold glibc's shared slot, pointing at itself, meanwhile. */
int pthread_create(pthread_t* t, const pthread_attr_t* attr, void* (*fn)(void*), void* arg)
{
    static create_fn real;
    if (!real)
        real = (create_fn)dlvsym(RTLD_NEXT, "pthread_create", "GLIBC_2.34");
    if (!real)
        real = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
    struct start* s = malloc(sizeof *s);
    if (!s)
        return EAGAIN;
    s->fn = fn;
    s->arg = arg;
    sigset_t all, mine;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &mine);
    s->mask = mine;

    unsigned short own = gs_selector();
    int swapped = gdt_gs && own != gdt_gs;
    if (swapped) {
        while (__atomic_exchange_n(&gdt_lock, 1, __ATOMIC_ACQUIRE)) {
        }
        struct user_desc d = {
            .entry_number = gdt_gs >> 3,
            .base_addr = gs_base(),
            .limit = 0xfffff,
            .seg_32bit = 1,
            .limit_in_pages = 1,
            .useable = 1,
        };
        raw_syscall(SYS_set_thread_area, (long)&d, 0, 0);
        load_gs(gdt_gs);
    }
    int rc = real(t, attr, thread_trampoline, s);
    if (swapped) {
        load_gs(own);
        __atomic_store_n(&gdt_lock, 0, __ATOMIC_RELEASE);
    }
    pthread_sigmask(SIG_SETMASK, &mine, NULL);
    if (rc)
        free(s);
    return rc;
}

__attribute__((constructor)) static void own_main_gs(void)
{
    pthread_key_create(&entry_key, release_entry);
    gdt_gs = gs_selector();
    own_gs();
}
