#include "HwAllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
 #include "../../support/WindowsApi.h"
 #include <malloc.h>
#endif

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define QN_COUNT_ALLOCATIONS 0
#else
 #define QN_COUNT_ALLOCATIONS 1
#endif

namespace
{
#if defined(_WIN32)
// MinGW emulates thread_local through the heap these counters watch, so on Windows
// the per-thread values live in Windows' own thread slots. Reading a slot clears the
// thread's last error code, which the allocator must leave as it was.
template <typename T>
class ThreadSlot
{
public:
    operator T() const noexcept
    {
        const DWORD error = GetLastError();
        const auto value = reinterpret_cast<std::uintptr_t> (TlsGetValue (index()));
        SetLastError (error);
        return static_cast<T> (value);
    }

    ThreadSlot& operator= (T value) noexcept
    {
        TlsSetValue (index(), reinterpret_cast<void*> (static_cast<std::uintptr_t> (value)));
        return *this;
    }

    ThreadSlot& operator++() noexcept { return *this = static_cast<T> (static_cast<T> (*this) + 1); }

private:
    DWORD index() const noexcept
    {
        DWORD i = slot.load (std::memory_order_acquire);

        if (i == TLS_OUT_OF_INDEXES)
        {
            const DWORD fresh = TlsAlloc();

            if (slot.compare_exchange_strong (i, fresh, std::memory_order_acq_rel))
                i = fresh;
            else
                TlsFree (fresh);
        }

        return i;
    }

    mutable std::atomic<DWORD> slot { TLS_OUT_OF_INDEXES };
};

ThreadSlot<bool> counting;
ThreadSlot<std::size_t> allocations;
ThreadSlot<std::size_t> releases;
#else
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t releases = 0;
#endif

#if QN_COUNT_ALLOCATIONS
inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

// (Windows replaces the C allocator below, not operator new, so there the next
// three are not called.)
[[maybe_unused]] void* allocate (std::size_t size)
{
    if (void* p = std::malloc (size == 0 ? 1 : size)) // counted by malloc below
        return p;

    throw std::bad_alloc();
}

 #if defined(_WIN32)
// Windows has no glibc to forward to: the C run-time DLL the program imports its C
// allocator from is asked for its own functions, and aligned blocks are the CRT's
// _aligned_malloc blocks, which only _aligned_free may release. The functions are
// looked up on first use without a guarded static (the guard's lock may itself
// allocate); threads racing to the first use store the same pointer.
void* crtFunction (std::atomic<void*>& cache, const char* name) noexcept
{
    void* f = cache.load (std::memory_order_acquire);

    if (f == nullptr)
    {
        HMODULE crt = nullptr;
        GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR> (&_aligned_free), &crt);
        f = crt != nullptr ? reinterpret_cast<void*> (GetProcAddress (crt, name)) : nullptr;

        if (f == nullptr)
            std::abort();

        cache.store (f, std::memory_order_release);
    }

    return f;
}

std::atomic<void*> crtMalloc { nullptr }, crtFree { nullptr }, crtCalloc { nullptr }, crtRealloc { nullptr };

[[maybe_unused]] void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (void* p = _aligned_malloc (size == 0 ? 1 : size, std::max (sizeof (void*), (std::size_t) alignment)))
        return p;

    throw std::bad_alloc();
}

[[maybe_unused]] void freeAligned (void* p) noexcept
{
    if (counting && p != nullptr)
        ++releases;

    _aligned_free (p);
}
 #else
void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    void* p = nullptr;

    if (posix_memalign (&p, std::max (sizeof (void*), (std::size_t) alignment), size == 0 ? 1 : size) == 0)
        return p;

    throw std::bad_alloc();
}

void freeAligned (void* p) noexcept { std::free (p); }
 #endif
#endif
} // namespace

#if QN_COUNT_ALLOCATIONS && defined(_WIN32)
// The C allocator of the program itself (and so libstdc++'s operator new, linked
// statically) lands here; the CRT's own functions do the work.
extern "C"
{
    void* malloc (std::size_t size)
    {
        noteAllocation();
        return reinterpret_cast<void* (*) (std::size_t)> (crtFunction (crtMalloc, "malloc")) (size);
    }

    void free (void* p)
    {
        if (counting && p != nullptr)
            ++releases;

        reinterpret_cast<void (*) (void*)> (crtFunction (crtFree, "free")) (p);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return reinterpret_cast<void* (*) (std::size_t, std::size_t)> (crtFunction (crtCalloc, "calloc")) (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return reinterpret_cast<void* (*) (void*, std::size_t)> (crtFunction (crtRealloc, "realloc")) (p, size);
    }
}
#elif QN_COUNT_ALLOCATIONS
// The C allocator is counted as well: JUCE's HeapBlock, and so its arrays, buffers
// and memory blocks, call malloc and realloc directly. These forward to glibc's own
// allocator, so memory from either side may be freed by either side.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void free (void* p) noexcept
    {
        if (counting && p != nullptr)
            ++releases;

        __libc_free (p);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        noteAllocation();

        if (void* p = __libc_memalign (alignment, size))
        {
            *out = p;
            return 0;
        }

        return ENOMEM;
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
#endif

namespace quarnel::hw::test
{

bool AllocationCounter::available() noexcept { return QN_COUNT_ALLOCATIONS != 0; }

AllocationCounter::Window::Window() noexcept : start (allocations), startFrees (releases) { counting = true; }
AllocationCounter::Window::~Window() noexcept { counting = false; }
std::size_t AllocationCounter::Window::count() const noexcept { return allocations - start; }
std::size_t AllocationCounter::Window::frees() const noexcept { return releases - startFrees; }

} // namespace quarnel::hw::test
