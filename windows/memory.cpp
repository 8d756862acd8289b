// The two memory routines GCC may call on its own (block copies and clears) in an image
// linked without the C runtime. Linked from a library, so only when something calls them.
#include <cstddef>

extern "C" void* memcpy(void* target, const void* source, std::size_t count)
{
    auto* to = static_cast<unsigned char*>(target);
    const auto* from = static_cast<const unsigned char*>(source);
    while (count-- != 0)
        *to++ = *from++;
    return target;
}

extern "C" void* memset(void* target, int value, std::size_t count)
{
    auto* to = static_cast<unsigned char*>(target);
    while (count-- != 0)
        *to++ = static_cast<unsigned char>(value);
    return target;
}
