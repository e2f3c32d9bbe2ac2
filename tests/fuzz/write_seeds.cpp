// velmo-fuzz-write-seeds: writes the seed corpus of every fuzz target into tests/fuzz/TARGET/seeds
// from the instrument's own output (the factory programs' states and presets, a state with every
// optional part), the test data files and the tables of damaged inputs that the tests use.
// Inputs larger than 64 KiB are left out: libFuzzer mutates inputs up to its largest seed's size.
//
//   velmo-fuzz-write-seeds TESTS_FUZZ_FOLDER TUNING_DATA_FOLDER

#include "PluginProcessor.h"
#include "StateFuzzCases.h"
#include "UserPresetStore.h"

#include <cstdio>
#include <string>

namespace
{
// The output folder from the first argument; write() builds every path from it, so main sets it
// before the first write.
juce::File out;

// Each call writes out/target/seeds/name, making the folders on the way and replacing a file of
// the same name.
void write (const char* target, juce::String name, const std::string& bytes)
{
    // Checked on the raw bytes before the name is touched; an input of 65,537 bytes writes nothing
    // and reports nothing.
    if (bytes.size() > 64 * 1024)
        return;
    // Spaces and slashes become '-', apostrophes '_', then all lower case: "Warm Pad/Soft's"
    // becomes "warm-pad-soft_s", one file name inside the seeds folder.
    name = name.replaceCharacters (" /'", "--_").toLowerCase();
    const auto file = out.getChildFile (target).getChildFile ("seeds").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
}

// The length comes from getSize, not a terminator, so zero bytes inside a state stay in the
// string.
std::string bytesOf (const juce::MemoryBlock& block) { return { static_cast<const char*> (block.getData()), block.getSize() }; }

// The same bytes that the state target later feeds back through setStateInformation.
std::string save (VelmoDralkAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return bytesOf (block);
}

// The blob as base64 text; the lv2-state seeds put this text after a one-byte prefix.
std::string lv2Entry (const std::string& blob)
{
    return juce::MemoryBlock (blob.data(), blob.size()).toBase64Encoding().toStdString();
}

// High byte first, low 16 bits only: u16 (256) gives 0x01 0x00 and u16 (300) gives 0x01 0x2c.
std::string u16 (int v) { return { (char) ((v >> 8) & 0xff), (char) (v & 0xff) }; }

// One MIDI block of the midi target: events as (position, bytes).
std::string midiBlock (int samples, std::initializer_list<std::pair<int, std::string>> events)
{
    // Layout: event count, two bytes of sample count, then per event a position byte, a length
    // byte and the bytes. midiBlock (256, { { 0, 0x90 60 100 } }) gives 01 01 00 00 03 90 3c 64;
    // counts, positions and lengths above 255 wrap.
    std::string s (1, (char) events.size());
    s += u16 (samples);
    for (const auto& [position, bytes] : events)
        s += std::string (1, (char) position) + std::string (1, (char) bytes.size()) + bytes;
    return s;
}

// Each int keeps only its low byte, and a zero stays inside the string, where a string literal
// would end.
std::string bytes (std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += (char) b;
    return s;
}
} // namespace

int main (int argc, char** argv)
{
    // Exactly two arguments; otherwise the usage goes to stderr, nothing is written and the exit
    // status is 2.
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: velmo-fuzz-write-seeds TESTS_FUZZ_FOLDER TUNING_DATA_FOLDER\n");
        return 2;
    }
    out = juce::File (argv[1]);
    const juce::File tuningData (argv[2]);
    // Set before the processor below is made, so a lookup under the XDG configuration folder finds
    // nothing and the seeds do not depend on the machine's own settings.
    setenv ("XDG_CONFIG_HOME", "/nonexistent", 1);

    // States: a new instance, each factory program, and one with every optional part.
    VelmoDralkAudioProcessor p;
    // One fresh state feeds three targets: raw as a state blob, as base64 after the prefix byte as
    // an LV2 entry, and as preset text named "New".
    const auto fresh = save (p);
    write ("state", "new-instance", fresh);
    write ("lv2-state", "new-instance", "\x18" + lv2Entry (fresh));
    write ("user-preset", "new-instance", velmo::UserPresetStore::toText ("New", p.apvts.copyState()).toStdString());
    // Every third program from the first: with ten programs, i runs 0, 3, 6, 9 and the files are
    // program-01, program-04, program-07 and program-10.
    for (int i = 0; i < p.getNumPrograms(); i += 3)
    {
        p.setCurrentProgram (i);
        const auto name = juce::String ("program-") + juce::String (i + 1).paddedLeft ('0', 2);
        write ("state", name, save (p));
        write ("user-preset", name, velmo::UserPresetStore::toText (p.getProgramName (i), p.apvts.copyState()).toStdString());
    }
    // Program 4 is the base; the tuning, two controller bindings, the loaded preset and the bend
    // choice are all set before the single save, so one state carries every optional part.
    p.setCurrentProgram (4);
    // Both tuning files are read from the folder given as the second argument.
    p.getTuning().loadScale (tuningData.getChildFile ("19-edo.scl").loadFileAsString());
    p.getTuning().loadMapping (tuningData.getChildFile ("white-keys-432.kbm").loadFileAsString());
    p.getControllerMap().bind (1, (int) velmo::Param::cutoff);
    p.getControllerMap().bind (21, velmo::controltarget::warp);
    p.loadedPreset.set ({ "Warm Pad", "Pads/Warm Pad.vdpreset" });
    p.setBendChoice (velmo::BendChoice::keyboard12);
    const auto everything = save (p);
    write ("state", "every-optional-part", everything);
    write ("lv2-state", "every-optional-part", "\x18" + lv2Entry (everything));
    // The damaged and hostile blobs come from the tables the state tests use; damaged ones get a
    // "broken-" prefix, hostile ones keep their names.
    for (const auto& c : statefuzz::brokenBlobs())
        write ("state", "broken-" + c.name, c.blob);
    for (const auto& c : statefuzz::hostileBlobs())
        write ("state", c.name, c.blob);

    // LV2 entries: program numbers, and damaged texts (as in the LV2 state tests).
    write ("lv2-state", "program-int-5", bytes ({ 0x07, 5, 0, 0, 0 }));
    write ("lv2-state", "program-int-out-of-range", bytes ({ 0x07, 0xff, 0xff, 0xff, 0x7f }));
    write ("lv2-state", "program-as-string", bytes ({ 0x01, '3', 0, 0, 0 }) );
    // Each text follows the same prefix byte as the base64 entries; the name keeps only letters,
    // digits and '-', so "12.%%%%&&&&''''" is written as "entry-12" and the empty text as
    // "entry-".
    for (const auto* text : { "", "abc", "-1.VMjLgr5", "2000000000.VMjLgr5", "99999999999.abc", "+900.VMjLgr5", "12.%%%%&&&&''''" })
        write ("lv2-state", juce::String ("entry-") + juce::String (text).retainCharacters ("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-"), "\x18" + std::string (text));
    // Only the first 40 characters of the fresh state's base64 text, so the entry ends in the
    // middle of the data.
    write ("lv2-state", "entry-cut-short", "\x18" + lv2Entry (fresh).substr (0, 40));

    // Presets that are refused.
    write ("user-preset", "other-root", "<PRESET presetName=\"x\"><PARAM id=\"cutoff\" value=\"100\"/></PRESET>");
    // The expected PARAMETERS root whose only PARAM names an unknown id.
    write ("user-preset", "no-known-parameter", "<PARAMETERS presetName=\"x\"><PARAM id=\"nothing\" value=\"1\"/></PARAMETERS>");
    // A name holding a byte below 0x20, which checkName refuses in a shown name, and values far
    // out of range or not numbers at all ("inf", "nan").
    write ("user-preset", "extreme-values", "<PARAMETERS presetName=\"\x1b[31mRed\xe2\x80\xae\"><PARAM id=\"cutoff\" value=\"1e38\"/>"
                                            "<PARAM id=\"oscType\" value=\"-7\"/><PARAM id=\"bitDepth\" value=\"inf\"/><PARAM id=\"drive\" value=\"nan\"/></PARAMETERS>");

    // Scales and mappings: each file alone, and pairs (scale, a zero byte, mapping).
    juce::Array<juce::File> scales, mappings;
    // Only files directly in the folder, not in subfolders, picked by extension.
    for (const auto& f : tuningData.findChildFiles (juce::File::findFiles, false, "*.scl"))
        scales.add (f);
    for (const auto& f : tuningData.findChildFiles (juce::File::findFiles, false, "*.kbm"))
        mappings.add (f);
    // Sorting makes the pairing below, and so the written set, the same whatever order the
    // filesystem lists files in.
    scales.sort();
    mappings.sort();
    for (const auto& f : scales)
        write ("tuning", f.getFileName(), f.loadFileAsString().toStdString());
    for (const auto& f : mappings)
        write ("tuning", f.getFileName(), f.loadFileAsString().toStdString());
    // Pairs by sorted index up to the shorter list: with 5 scales and 3 mappings, the first 3
    // scales each get one mapping and the last 2 get none.
    for (int i = 0; i < juce::jmin (scales.size(), mappings.size()); ++i)
        write ("tuning", scales[i].getFileNameWithoutExtension() + "+" + mappings[i].getFileNameWithoutExtension(),
               scales[i].loadFileAsString().toStdString() + std::string (1, '\0') + mappings[i].loadFileAsString().toStdString());

    // Bindings.
    write ("bindings", "three-bindings", "<MIDIMAP><MAP cc=\"1\" target=\"cutoff\"/><MAP cc=\"21\" target=\"warp\"/><MAP cc=\"22\" target=\"crush\"/></MIDIMAP>");
    // The MIDIMAP root with no bindings at all.
    write ("bindings", "empty", "<MIDIMAP/>");
    // Mixes a repeated controller 1, numbers outside 0..127 (-3 and 200), an unknown target and a
    // MAP with no target.
    write ("bindings", "refused-and-repeated", "<MIDIMAP><MAP cc=\"74\" target=\"cutoff\"/><MAP cc=\"1\" target=\"drive\"/><MAP cc=\"1\" target=\"resonance\"/>"
                                                "<MAP cc=\"-3\" target=\"lfoRate\"/><MAP cc=\"200\" target=\"lfoRate\"/><MAP cc=\"5\" target=\"futureKnob\"/><MAP cc=\"6\"/></MIDIMAP>");
    // A root other than MIDIMAP holding an otherwise valid binding.
    write ("bindings", "other-root", "<MAPS><MAP cc=\"1\" target=\"cutoff\"/></MAPS>");
    // A file with no MIDIMAP root, only a pitch-bend choice.
    write ("bindings", "pitch-bend-keyboard-12", "<PITCHBEND choice=\"keyboard-12\"/>");

    // MIDI streams: a played note, an MPE chord with bends and pressure, pedals, bound controllers,
    // system exclusive and running status, parameter moves between blocks.
    const auto header = [] (int rate, int block) { return bytes ({ rate, block }); };
    // A note-on at sample 0 of one 256-sample block and its note-off at 128 of the next; the raw
    // bytes between blocks are read by the midi target in its own format.
    write ("midi", "note", header (2, 3) + midiBlock (256, { { 0, bytes ({ 0x90, 60, 100 }) } }) + "\x80\x40\x00"
                               + midiBlock (256, { { 128, bytes ({ 0x80, 60, 0 }) } }) + "\x80\x10\x00");
    write ("midi", "mpe-chord", header (1, 4)
        + midiBlock (512, { { 0, bytes ({ 0x91, 60, 90 }) }, { 10, bytes ({ 0x92, 64, 90 }) }, { 20, bytes ({ 0x93, 67, 90 }) } })
        + midiBlock (512, { { 0, bytes ({ 0xe1, 0x7f, 0x7f }) }, { 50, bytes ({ 0xd2, 100 }) }, { 90, bytes ({ 0xb3, 74, 127 }) } })
        + midiBlock (300, { { 0, bytes ({ 0xb0, 64, 127 }) }, { 10, bytes ({ 0x81, 60, 0 }) }, { 20, bytes ({ 0x82, 64, 0 }) } })
        + "\x80\x01\x00");
    write ("midi", "bound-controllers", header (4, 2)
        + midiBlock (64, { { 0, bytes ({ 0x90, 48, 127 }) }, { 1, bytes ({ 0xb0, 1, 0 }) }, { 2, bytes ({ 0xb0, 2, 127 }) }, { 3, bytes ({ 0xb0, 20, 64 }) } })
        + midiBlock (64, { { 0, bytes ({ 0xb0, 21, 127 }) }, { 100, bytes ({ 0xb0, 3, 5 }) }, { 200, bytes ({ 0xb0, 33, 7 }) } })
        + "\x41\x0b\xff\x42\x0d\xff" + midiBlock (64, { { 255, bytes ({ 0x80, 48, 0 }) } }));
    // A system-exclusive message, data bytes with no status byte, a lone 0xff, and three
    // controller messages packed into one event.
    write ("midi", "sysex-and-junk", header (0, 6)
        + midiBlock (1024, { { 0, bytes ({ 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 }) }, { 5, bytes ({ 0x3c, 0x40 }) }, { 9, bytes ({ 0xff }) },
                             { 30, bytes ({ 0xb0, 0x65, 0, 0xb0, 0x64, 6, 0xb0, 6, 48 }) }, { 40, bytes ({ 0x9f, 127, 1 }) } }));
    // RPN 0 with its fine part, the null RPN, an NRPN, MPE Configuration Messages for both zones
    // (the last ending the lower one) and bends on masters and members; the first byte also
    // chooses the keyboard's ±12.
    const auto cc = [] (int channel, int controller, int value) { return bytes ({ 0xb0 + channel - 1, controller, value }); };
    // The header's first byte is 1 + 5 * 3 = 16; cc takes 1-based channels, so cc (16, 101, 0)
    // starts with status 0xbf.
    write ("midi", "rpn-and-mpe-zones", header (1 + 5 * 3, 3)
        + midiBlock (256, { { 0, cc (1, 101, 0) }, { 0, cc (1, 100, 0) }, { 0, cc (1, 6, 2) }, { 0, cc (1, 38, 50) },
                            { 10, bytes ({ 0x90, 69, 100 }) }, { 20, bytes ({ 0xe0, 0x7f, 0x7f }) } })
        + midiBlock (256, { { 0, cc (1, 101, 127) }, { 0, cc (1, 100, 127) }, { 0, cc (1, 6, 5) }, { 1, cc (1, 99, 0) }, { 1, cc (1, 98, 0) },
                            { 1, cc (1, 6, 3) }, { 2, cc (1, 101, 0) }, { 2, cc (1, 100, 6) }, { 2, cc (1, 6, 15) },
                            { 30, bytes ({ 0x91, 60, 100 }) }, { 40, bytes ({ 0xe0, 0x7f, 0x7f }) }, { 50, bytes ({ 0xe1, 0, 0 }) } })
        + bytes ({ 0x80, 0x01, 0x00 })
        + midiBlock (256, { { 0, cc (16, 101, 0) }, { 0, cc (16, 100, 6) }, { 0, cc (16, 6, 7) }, { 1, cc (16, 101, 0) }, { 1, cc (16, 100, 0) },
                            { 1, cc (16, 6, 12) }, { 5, bytes ({ 0x9e, 64, 100 }) }, { 9, bytes ({ 0xef, 0x7f, 0x7f }) },
                            { 60, cc (1, 101, 0) }, { 60, cc (1, 100, 6) }, { 60, cc (1, 6, 0) }, { 70, bytes ({ 0xe1, 0x40, 0x20 }) } })
        + bytes ({ 0x80, 0x04, 0x00 }) + midiBlock (64, { { 0, bytes ({ 0x80, 69, 0 }) }, { 0, bytes ({ 0x81, 60, 0 }) }, { 0, bytes ({ 0x8e, 64, 0 }) } }));
    // Blocks of a single sample each, with 0 as the header's second byte.
    write ("midi", "one-sample-blocks", header (3, 0) + midiBlock (1, { { 0, bytes ({ 0x90, 72, 64 }) } }) + "\x80\x00\x00\x80\x00\x00"
                                            + midiBlock (1, { { 0, bytes ({ 0x80, 72, 64 }) } }));
    // Reached only after every write has been tried; the exit status is 0.
    std::printf ("seeds written under %s\n", out.getFullPathName().toRawUTF8());
    return 0;
}
