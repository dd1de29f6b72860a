#pragma once

// The per-lag loops are compiled twice, for the baseline instruction set and for AVX2, and
// the loader picks one for the processor at hand. Both compute every element with the same
// operations in the same order (no fused multiply-add), so the output does not depend on
// the choice.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    #define VELOR_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
    #define VELOR_VECTOR_CLONES
#endif
