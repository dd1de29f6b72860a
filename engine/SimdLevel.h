#pragma once

/** How wide the hand-vectorised kernels of the tracker and the search may go. Every level
    computes each element with the same operations in the same order (no fused multiply-add),
    so the output never depends on the level; the level only changes the speed. */
enum class SimdLevel
{
    portable = 0,
    avx2 = 1
};

namespace Simd
{
/** The widest level this processor supports. */
SimdLevel supported() noexcept;

/** The level the kernels use: supported(), unless capped lower. Any thread. */
SimdLevel active() noexcept;

/** Caps the level, so tests can run every kernel on one machine; cap (supported()) lifts it. */
void cap (SimdLevel maximum) noexcept;
} // namespace Simd

// Target attributes for the kernels, and for loops the compiler vectorises by itself from one
// source (cloned for AVX2 and picked by the loader).
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    #define VELOR_X86_KERNELS 1
    #define VELOR_TARGET_AVX2 __attribute__ ((target ("avx2")))
    // The loader's choice between clones (ifunc) exists for ELF only: Windows modules keep the
    // portable loop there, and the hand-written kernels still choose at run time.
    #if defined(_WIN32)
        #define VELOR_VECTOR_CLONES
    #else
        #define VELOR_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
    #endif
#else
    #define VELOR_X86_KERNELS 0
    #define VELOR_VECTOR_CLONES
#endif

// For the small per-sample steps of the core, which must not become calls.
#if defined(__GNUC__)
    #define VELOR_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
    #define VELOR_ALWAYS_INLINE inline
#endif
