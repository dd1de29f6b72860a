#pragma once

// The hot per-lag loops exist twice: portable code for any processor and an AVX2 version,
// and the loader picks one for the processor at hand. Both compute every element with the
// same operations in the same order (no fused multiply-add), so the output does not depend
// on the choice.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    #define VELOR_HAS_AVX2_VERSIONS 1
    #define VELOR_PORTABLE_VERSION __attribute__ ((target ("default")))
    #define VELOR_AVX2_VERSION __attribute__ ((target ("avx2")))
#else
    #define VELOR_HAS_AVX2_VERSIONS 0
    #define VELOR_PORTABLE_VERSION
#endif

// For loops the compiler vectorises by itself: the same source compiled for both.
#if VELOR_HAS_AVX2_VERSIONS
    #define VELOR_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
    #define VELOR_VECTOR_CLONES
#endif

// For the small per-sample steps of the core, which must not become calls.
#if defined(__GNUC__)
    #define VELOR_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
    #define VELOR_ALWAYS_INLINE inline
#endif
