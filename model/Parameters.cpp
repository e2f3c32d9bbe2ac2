/*
 * Defines the one table of parameter rows. It is built on the first call as a function-local
 * static and returned by reference after that. Row order must match the Param enumeration, because
 * callers index the table by Param value and by controller target, which reuses those indices.
 */
#include "Parameters.h"

namespace velmo
{
// Skew below 1 gives more of the travel to the low end of the range: Cutoff uses 0.25 over
// 20-20000 Hz. Choice rows carry zeros for start, end and interval, and their default is an item
// index, so Oversampling defaults to item 1, 2x.
const std::array<ParameterSpec, numParameters>& parameterTable()
{
    //                 id                  name               start   end      interval skew   default  choices
    static const std::array<ParameterSpec, numParameters> table { {
        { &pid::oscType,       "Oscillator",      0.0f,   0.0f,    0.0f,    1.0f,  0.0f,    { "Square", "Triangle", "FM" } },
        { &pid::pulseWidth,    "Pulse Width",     0.05f,  0.95f,   0.001f,  1.0f,  0.5f,    {} },
        { &pid::fmRatio,       "FM Ratio",        0.25f,  12.0f,   0.01f,   1.0f,  2.0f,    {} },
        { &pid::fmIndex,       "FM Index",        0.0f,   24.0f,   0.01f,   1.0f,  0.0f,    {} },
        { &pid::attack,        "Attack",          0.001f, 4.0f,    0.001f,  0.4f,  0.005f,  {} },
        { &pid::decay,         "Decay",           0.001f, 4.0f,    0.001f,  0.4f,  0.15f,   {} },
        { &pid::sustain,       "Sustain",         0.0f,   1.0f,    0.001f,  1.0f,  0.8f,    {} },
        { &pid::release,       "Release",         0.001f, maxReleaseSeconds, 0.001f,  0.4f,  0.25f,   {} },
        { &pid::unison,        "Unison Detune",   0.0f,   50.0f,   0.1f,    1.0f,  0.0f,    {} },
        { &pid::cutoff,        "Cutoff",          20.0f,  20000.0f, 0.1f,   0.25f, 12000.0f, {} },
        { &pid::resonance,     "Resonance",       0.1f,   10.0f,   0.01f,   1.0f,  0.9f,    {} },
        { &pid::drive,         "Analog Drive",    1.0f,   50.0f,   0.01f,   0.4f,  1.0f,    {} },
        { &pid::hardClip,      "Hard Clip",       0.0f,   1.0f,    0.001f,  1.0f,  0.0f,    {} },
        { &pid::oversample,    "Oversampling",    0.0f,   0.0f,    0.0f,    1.0f,  1.0f,    { "Off", "2x", "4x" } },
        { &pid::bitDepth,      "Bit Depth",       1.0f,   16.0f,   0.01f,   1.0f,  16.0f,   {} },
        { &pid::srReduce,      "SR Reduction",    0.0f,   1.0f,    0.001f,  1.0f,  0.0f,    {} },
        { &pid::lfoRate,       "LFO Rate",        0.01f,  40.0f,   0.001f,  0.35f, 2.0f,    {} },
        { &pid::lfoShape,      "LFO Shape",       0.0f,   0.0f,    0.0f,    1.0f,  0.0f,    { "Sine", "Triangle", "Square", "Random" } },
        { &pid::lfoToCutoff,   "LFO -> Cutoff",   0.0f,   1.0f,    0.001f,  1.0f,  0.0f,    {} },
        { &pid::lfoToFm,       "LFO -> FM Index", 0.0f,   1.0f,    0.001f,  1.0f,  0.0f,    {} },
        { &pid::outputGain,    "Output",          -48.0f, 6.0f,    0.1f,    1.0f,  -6.0f,   {} },
        { &pid::reactiveRoast, "Reactive Roast",  0.0f,   1.0f,    0.001f,  1.0f,  1.0f,    {} },
    } };
    // C++ guarantees that the static is constructed once, even with concurrent first calls, so
    // every caller gets the same array.
    return table;
}
} // namespace velmo
