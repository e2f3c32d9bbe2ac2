#pragma once

// Small signal helpers shared by the tests of the audio-chain stages.

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <vector>

namespace chaintest
{
inline std::vector<float> sine (double frequency, double sampleRate, size_t numSamples, float amplitude = 1.0f)
{
    std::vector<float> out (numSamples);
    for (size_t i = 0; i < numSamples; ++i)
        out[i] = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / sampleRate));
    return out;
}

// Amplitude of one frequency in a signal, by correlation with a Hann-windowed complex tone
// (window gain corrected). Exact for a steady sine that fills the span.
inline double amplitudeAt (const float* x, size_t n, double frequency, double sampleRate)
{
    std::complex<double> acc {};
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) (n - 1));
        const auto phase = juce::MathConstants<double>::twoPi * frequency * (double) i / sampleRate;
        acc += w * (double) x[i] * std::polar (1.0, -phase);
        windowSum += w;
    }
    return 2.0 * std::abs (acc) / windowSum;
}

// Magnitude spectrum of 2^order samples under a 4-term Blackman-Harris window (side lobes below
// -92 dB), scaled so that a sine of amplitude 1 centred on a bin peaks at about 1.
inline std::vector<float> spectrum (const float* x, int order)
{
    const int n = 1 << order;
    std::vector<float> data ((size_t) n * 2, 0.0f);
    double windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto t = juce::MathConstants<double>::twoPi * i / n;
        const auto w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        data[(size_t) i] = static_cast<float> (w * x[i]);
        windowSum += w;
    }
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), true);
    data.resize ((size_t) n / 2);
    for (auto& v : data)
        v = static_cast<float> (v * 2.0 / windowSum);
    return data;
}

// Level of the strongest spectral line that is neither a harmonic of the tone nor DC, relative to
// the fundamental, in dB: the aliasing of a shaped tone.
inline double aliasingDb (const float* x, int order, double tone, double rate)
{
    const auto mags = spectrum (x, order);
    const auto binHz = rate / (1 << order);
    const auto fundamentalBin = (int) std::lround (tone / binHz);
    float fundamental = 0.0f;
    for (int b = fundamentalBin - 4; b <= fundamentalBin + 4; ++b)
        fundamental = juce::jmax (fundamental, mags[(size_t) b]);

    float worst = 0.0f;
    for (size_t b = 8; b < mags.size(); ++b)
    {
        const auto f = (double) b * binHz;
        if (std::abs (f - std::round (f / tone) * tone) < 8 * binHz)
            continue;
        worst = juce::jmax (worst, mags[b]);
    }
    return 20.0 * std::log10 (juce::jmax (1.0e-12, (double) worst / fundamental));
}

inline double toDb (double gain) { return 20.0 * std::log10 (juce::jmax (gain, 1.0e-12)); }

inline float peak (const float* x, size_t n)
{
    float p = 0.0f;
    for (size_t i = 0; i < n; ++i)
        p = juce::jmax (p, std::abs (x[i]));
    return p;
}
} // namespace chaintest
