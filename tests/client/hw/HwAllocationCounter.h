#pragma once

#include <cstddef>

namespace quarnel::hw::test
{

/** Counts heap allocations made on the calling thread while a window is open. The test
    binary replaces the global operator new and delete and the C allocator's functions
    (malloc, calloc, realloc, free and the aligned ones) for it; being C functions of the
    executable, they also receive the heap calls of plug-ins the test loads. Under a sanitizer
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
        /** Allocations made in the window. */
        std::size_t count() const noexcept;
        /** Blocks handed back to the heap in the window (non-null frees). */
        std::size_t frees() const noexcept;

    private:
        std::size_t start, startFrees;
    };
};

} // namespace quarnel::hw::test
