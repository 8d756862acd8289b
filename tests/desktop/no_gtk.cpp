// Preload for the desktop tests: a system without GTK. Loading GTK fails as if it were not
// installed; everything else loads as usual.
#include <cstring>

#include <dlfcn.h>

extern "C" void* dlopen(const char* file, int mode)
{
    if (file != nullptr && std::strstr(file, "libgtk") != nullptr)
        return nullptr;
    using Dlopen = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return next(file, mode);
}
