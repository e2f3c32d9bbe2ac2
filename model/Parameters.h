#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Parameter IDs. Every part of the plug-in names a parameter through these constants.
namespace pid
{
static const juce::String oscType { "oscType" };
static const juce::String pulseWidth { "pulseWidth" };
static const juce::String fmRatio { "fmRatio" };
static const juce::String fmIndex { "fmIndex" };
static const juce::String attack { "attack" };
static const juce::String decay { "decay" };
static const juce::String sustain { "sustain" };
static const juce::String release { "release" };
static const juce::String unison { "unison" };
static const juce::String cutoff { "cutoff" };
static const juce::String resonance { "resonance" };
static const juce::String drive { "drive" };
static const juce::String hardClip { "hardClip" };
static const juce::String oversample { "oversample" };
static const juce::String bitDepth { "bitDepth" };
static const juce::String srReduce { "srReduce" };
static const juce::String lfoRate { "lfoRate" };
static const juce::String lfoShape { "lfoShape" };
static const juce::String lfoToCutoff { "lfoToCutoff" };
static const juce::String lfoToFm { "lfoToFm" };
static const juce::String outputGain { "outputGain" };
static const juce::String reactiveRoast { "reactiveRoast" };
} // namespace pid

namespace velmo
{
// Index of each parameter in creation order; also the index of its cached raw-value pointer.
enum class Param : int
{
    oscType,
    pulseWidth,
    fmRatio,
    fmIndex,
    attack,
    decay,
    sustain,
    release,
    unison,
    cutoff,
    resonance,
    drive,
    hardClip,
    oversample,
    bitDepth,
    srReduce,
    lfoRate,
    lfoShape,
    lfoToCutoff,
    lfoToFm,
    outputGain,
    reactiveRoast,
    count
};

constexpr int numParameters = static_cast<int> (Param::count);

// The end of the Release range: the longest fade a note can have after its note-off.
constexpr float maxReleaseSeconds = 6.0f;

// One row of the parameter table. A row with choices is a choice parameter (its default is an
// item index); every other row is a float parameter.
struct ParameterSpec
{
    const juce::String* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
    std::initializer_list<const char*> choices;
};

// The whole parameter set, in creation (and host) order.
const std::array<ParameterSpec, numParameters>& parameterTable();
} // namespace velmo
