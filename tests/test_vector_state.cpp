// The helper that processBlock calls first clears an upper vector state that code run before it on
// the same thread left dirty, and a block hands a clean state on to whatever runs after it. (That
// processBlock pays no penalty for a dirty state is shown by the benchmark that dirties it.)

#include "DirtyVectorState.h"
#include "PluginProcessor.h"
#include "VectorState.h"

#include <gtest/gtest.h>

#if defined(__x86_64__)
TEST (VectorState, ProcessBlockClearsAStateADirtyNeighbourLeft)
{
    EXPECT_EQ (velmo::cpuHasAvx(), __builtin_cpu_supports ("avx") != 0);
    if (! velmo::cpuHasAvx() || ! velmo::testing::canReadStateInUse())
        GTEST_SKIP() << "needs AVX and a CPU that reports the register state in use";

    velmo::testing::dirtyUpperVectorState();
    ASSERT_TRUE (velmo::testing::upperVectorStateInUse()); // the check can see a dirty state
    velmo::clearUpperVectorState();
    EXPECT_FALSE (velmo::testing::upperVectorStateInUse());

    // A block that started dirty ends clean: nothing in it (the vector kernels included) leaves
    // the state dirty for the next plug-in on the thread.
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    velmo::testing::dirtyUpperVectorState();
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (velmo::testing::upperVectorStateInUse());
}
#endif
