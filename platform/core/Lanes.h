#pragma once
// Four floats worked on at once (the compilers' own vector types: SSE on desktops, NEON on
// phones), with the few operations the mesh loops that are shaped for speed need (normals made
// again round moved vertices, crash dents). A comparison gives a mask per lane (all bits set where
// true); pick() takes a where the mask is set and b elsewhere, without branching.

#if defined(__SSE__)
#include <xmmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tw::lanes {

typedef float F4 __attribute__((vector_size(16)));
typedef int32_t M4 __attribute__((vector_size(16)));
typedef uint32_t U4 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline F4 pick(M4 m, F4 a, F4 b) { return (F4)(((M4)a & m) | ((M4)b & ~m)); }
// The lesser and the greater lane by lane (a < b ? a : b and a > b ? a : b): one instruction where
// the machine has it.
[[gnu::always_inline]] inline F4 vmin(F4 a, F4 b) {
#if defined(__SSE__)
    return (F4)_mm_min_ps((__m128)a, (__m128)b);
#else
    return pick(a < b, a, b);
#endif
}
[[gnu::always_inline]] inline F4 vmax(F4 a, F4 b) {
#if defined(__SSE__)
    return (F4)_mm_max_ps((__m128)a, (__m128)b);
#else
    return pick(a > b, a, b);
#endif
}
// Each lane's square root, correctly rounded as std::sqrt: one instruction where the machine has it.
[[gnu::always_inline]] inline F4 vsqrt(F4 v) {
#if defined(__SSE__)
    return (F4)_mm_sqrt_ps((__m128)v);
#elif defined(__aarch64__)
    return (F4)vsqrtq_f32((float32x4_t)v);
#else
    for (int l = 0; l < 4; ++l)
        v[l] = std::sqrt(v[l]);
    return v;
#endif
}
[[gnu::always_inline]] inline F4 load(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

} // namespace tw::lanes
