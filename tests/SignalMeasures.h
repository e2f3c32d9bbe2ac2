#pragma once

// Measurements taken from rendered audio, independent of the code that made it.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace sig
{
inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

inline double mean (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += x[i];
    return sum / (double) std::max<size_t> (1, to - from);
}

inline double peak (const std::vector<float>& x, size_t from, size_t to)
{
    double p = 0.0;
    for (size_t i = from; i < to; ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

// Frequency from the rising zero crossings in [from, to), each placed by linear interpolation.
inline double zeroCrossingFrequency (const std::vector<float>& x, size_t from, size_t to, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = from + 1; i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + x[i - 1] / ((double) x[i - 1] - x[i]);
            if (count == 0)
                first = t;
            last = t;
            ++count;
        }
    }
    return count < 2 ? 0.0 : (count - 1) * sampleRate / (last - first);
}

// Amplitude of the sinusoid at `frequency` in [from, to), through a 4-term Blackman-Harris window
// (side lobes below -92 dB, so strong neighbours do not leak into weak components).
inline double toneAmplitude (const std::vector<float>& x, size_t from, size_t to, double frequency, double sampleRate)
{
    const auto n = to - from;
    const double twoPi = 6.283185307179586;
    std::complex<double> acc { 0.0, 0.0 };
    double windowSum = 0.0;
    const auto step = std::polar (1.0, -twoPi * frequency / sampleRate);
    std::complex<double> rot { 1.0, 0.0 };
    for (size_t i = 0; i < n; ++i)
    {
        const double a = twoPi * (double) i / (double) (n - 1);
        const double w = 0.35875 - 0.48829 * std::cos (a) + 0.14128 * std::cos (2 * a) - 0.01168 * std::cos (3 * a);
        acc += w * (double) x[from + i] * rot;
        windowSum += w;
        rot *= step;
        if ((i & 1023) == 0)
            rot /= std::abs (rot); // keep the rotating phasor on the unit circle
    }
    return 2.0 * std::abs (acc) / windowSum;
}

inline bool allFinite (const float* x, size_t n)
{
    return std::all_of (x, x + n, [] (float v) { return std::isfinite (v); });
}
} // namespace sig
