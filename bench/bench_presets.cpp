// Cost of opening the preset selector's menu with a large presets folder: listing the folder
// (every file is read and parsed, so unreadable ones are marked) and building the menu from it.

#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
// A folder of `count` presets, a tenth of them at the top and the rest in nine categories, written
// once per size and removed at exit.
const juce::File& presetFolder (int count)
{
    struct Folder
    {
        juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmo-bench-presets", {});
        ~Folder() { dir.deleteRecursively(); }
    };
    static std::map<int, Folder> folders;
    const auto isNew = folders.count (count) == 0;
    const auto& folder = folders[count].dir;
    if (isNew)
    {
        velmo::UserPresetStore store (folder);
        VelmoDralkAudioProcessor processor;
        const auto parameters = processor.apvts.copyState();
        for (int i = 0; i < count; ++i)
        {
            const auto category = i % 10 == 0 ? juce::String() : "Category " + juce::String (i % 10);
            store.save ("Preset " + juce::String (i), category, parameters, true);
        }
    }
    return folder;
}

void BM_ListUserPresets (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto& folder = presetFolder (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        // A new store each time: every file is read, as when an editor opens its menu the first time.
        const velmo::UserPresetStore store (folder);
        benchmark::DoNotOptimize (store.list());
    }
}
BENCHMARK (BM_ListUserPresets)->Arg (200)->Arg (2000)->Unit (benchmark::kMillisecond);

// What a click on the selector costs before the menu window appears, once the editor has opened
// its menu before: the folder is listed again, but only changed files are read.
void BM_BuildPresetMenu (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    juce::Component parent;
    UserPresetMenu menu (processor, parent, std::make_unique<velmo::UserPresetStore> (presetFolder (static_cast<int> (state.range (0)))));
    for (auto _ : state)
    {
        juce::PopupMenu popup;
        menu.addPresets (popup);
        menu.addActions (popup);
        benchmark::DoNotOptimize (popup.getNumItems());
    }
}
BENCHMARK (BM_BuildPresetMenu)->Arg (2000)->Unit (benchmark::kMillisecond);
} // namespace
