#pragma once
// The game's one random source, seeded once per run (--seed) so headless runs repeat exactly.

#include <cstdint>
#include <random>

namespace tw {

class Random {
public:
    static void seed(uint64_t seed) { engine().seed(seed); }
    // Uniform in the closed range lo..hi.
    static float range(float lo, float hi) {
        if (hi <= lo) return lo;
        std::uniform_real_distribution<double> d(0.0, 1.0);
        double t = d(engine());
        // Closed range: the top value itself can come out.
        float v = static_cast<float>(lo + (hi - lo) * (t * (1.0 + 1e-7)));
        return v > hi ? hi : v;
    }
    // Uniform integer in lo .. hiExclusive - 1 (lo when the range is empty).
    static int rangeInt(int lo, int hiExclusive) {
        if (static_cast<int64_t>(hiExclusive) - lo <= 1) return lo; // no lo + 1: it overflows at INT_MAX
        std::uniform_int_distribution<int> d(lo, hiExclusive - 1);
        return d(engine());
    }
    static float value() { return range(0.0f, 1.0f); }

private:
    static std::mt19937_64& engine() {
        static std::mt19937_64 e(12345);
        return e;
    }
};

} // namespace tw
