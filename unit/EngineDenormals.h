#pragma once

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
 #include <xmmintrin.h>
 #define KESTRUNE_HAS_MXCSR 1
#else
 #define KESTRUNE_HAS_MXCSR 0
#endif

namespace kestrune {

// Flushes denormal results to zero and treats denormal operands as zero
// (FTZ and DAZ) for the lifetime of the object, then restores the previous
// mode. The engine runs every block under one of these, so decaying filter
// states never fall into the slow denormal range on any thread; JUCE callers
// may use juce::ScopedNoDenormals around the engine to the same effect.
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if KESTRUNE_HAS_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | kFtz | kDaz);
#endif
    }

    ~ScopedFlushDenormals()
    {
#if KESTRUNE_HAS_MXCSR
        _mm_setcsr(saved_);
#endif
    }

    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
#if KESTRUNE_HAS_MXCSR
    static constexpr unsigned kFtz = 0x8000u;
    static constexpr unsigned kDaz = 0x0040u;
    unsigned saved_ = 0;
#endif
};

} // namespace kestrune
