#pragma once

#include <cstddef>

namespace quarnel::hw::test
{

/** Counts heap allocations made on the calling thread while a window is open. The test
    binary replaces the global operator new and delete and the C allocator's allocating
    functions (malloc, calloc, realloc and the aligned ones) for it. Under a sanitizer
    the sanitizer owns those functions and counting is unavailable. */
struct AllocationCounter
{
    static bool available() noexcept;

    /** Opens a window on the calling thread; allocations are counted until it closes. */
    class Window
    {
    public:
        Window() noexcept;
        ~Window() noexcept;
        std::size_t count() const noexcept;

    private:
        std::size_t start;
    };
};

} // namespace quarnel::hw::test
