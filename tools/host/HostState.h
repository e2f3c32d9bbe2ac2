#pragma once

// The plug-in's state as a host keeps it (HostState.cpp), and each format's wrapping around the
// plug-in's own blob (HostStateVst3.cpp, HostStateLv2.cpp).

#include "HostCore.h"

namespace velmohost
{
// Restores the --state-in files in order, then the --raw-state-in blob; false (with a message on
// stderr) when a file cannot be read.
bool restoreStates (juce::AudioPluginInstance& plugin, const Options& options);

// Writes the host's state to --state-out and the plug-in's own blob to --raw-state-out, each when
// given, and prints a line for each; false (with a message on stderr) on failure.
bool saveStates (juce::AudioPluginInstance& plugin, const Options& options);

// The component state the VST3 wrapper takes, holding the plug-in's blob.
juce::MemoryBlock vst3StateWithBlob (const juce::MemoryBlock& pluginBlob);

// The plug-in's blob in the VST3 wrapper's component state; empty when there is none.
juce::MemoryBlock pluginBlobFromVst3State (const juce::MemoryBlock& hostState);

bool isLv2 (juce::AudioPluginInstance& plugin);

// The LV2 state the wrapper takes, holding the plug-in's blob as its state entry.
juce::MemoryBlock lv2StateWithBlob (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& pluginBlob);

// The plug-in's blob in the LV2 wrapper's state; empty when there is none.
juce::MemoryBlock pluginBlobFromLv2State (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& hostState);

// For an LV2 plug-in, plays one silent block so that parameter changes reach it and its values
// reach the host; nothing for a VST3.
void exchangeLv2Events (juce::AudioPluginInstance& plugin, const Options& options);
} // namespace velmohost
