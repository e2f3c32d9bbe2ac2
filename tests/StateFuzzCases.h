#pragma once

// Broken and hostile state blobs, shared by the in-process state tests and the tests that hand
// the same blobs to the built VST3 and LV2 plug-ins through the project's host. Plain bytes, so
// that both kinds of test program can use them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace statefuzz
{
constexpr std::uint32_t blobMagic = 0x21324356;

inline std::string littleEndian32 (std::uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char> ((v >> (8 * i)) & 0xff);
    return s;
}

// A blob as the plug-in lays it out, from raw XML text; the length field can be overridden.
inline std::string makeBlob (const std::string& xml, std::optional<std::int32_t> lengthField = {})
{
    return littleEndian32 (blobMagic)
         + littleEndian32 (static_cast<std::uint32_t> (lengthField.value_or (static_cast<std::int32_t> (xml.size()))))
         + xml + std::string (1, '\0');
}

inline std::string paramsXml (const std::string& rootAttributes, const std::string& children, const std::string& tag = "PARAMETERS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + tag + " " + rootAttributes + ">" + children + "</" + tag + ">";
}

struct Case
{
    std::string name;
    std::string blob;
};

// Blobs that do not unwrap, do not parse or are no parameter tree: a restore changes nothing.
inline std::vector<Case> brokenBlobs()
{
    const auto good = paramsXml ("currentProgram=\"9\"", "<PARAM id=\"cutoff\" value=\"100\"/>");
    auto wrongMagic = makeBlob (good);
    wrongMagic[0] = static_cast<char> (0x57);
    return {
        { "empty", {} },
        { "eight bytes", makeBlob (good).substr (0, 8) },
        { "wrong magic", wrongMagic },
        { "length field 0", makeBlob (good, 0) },
        { "negative length field", makeBlob (good, -5) },
        { "text that is not XML", makeBlob ("this is not XML at all") },
        { "unclosed root", makeBlob ("<PARAMETERS currentProgram=\"9\"><PARAM id=\"cutoff\" value=\"100\"/>") },
        { "other root", makeBlob (paramsXml ("currentProgram=\"9\"", "<PARAM id=\"cutoff\" value=\"100\"/>", "PARAMETER")) },
        { "namespaced root", makeBlob (paramsXml ("currentProgram=\"9\"", "<PARAM id=\"cutoff\" value=\"100\"/>", "ns:PARAMETERS")) },
        { "host's own wrapper", makeBlob ("<VST3PluginState><IComponent>abc</IComponent></VST3PluginState>") },
    };
}

// Hostile XML inside a well-formed blob: after a restore every parameter must still be finite and
// in range, and the plug-in must render finite audio.
inline std::vector<Case> hostileBlobs()
{
    auto repeat = [] (const std::string& s, size_t n) { std::string r; r.reserve (s.size() * n); while (n-- > 0) r += s; return r; };
    const std::string huge (1 << 20, '7');
    const char withZeroByte[] = "<PARAM id=\"cutoff\" value=\"4\0\"/><PARAM id=\"drive\" value=\"4\"/>";
    std::string manyAttributes;
    for (int i = 0; i < 50000; ++i)
        manyAttributes += "a" + std::to_string (i) + "=\"" + std::to_string (i) + "\" ";
    const std::string xml[] = {
        paramsXml ("currentProgram=\"99999999999999999999\"", "<PARAM id=\"cutoff\" value=\"1e38\"/><PARAM id=\"drive\" value=\"-1e38\"/>"),
        paramsXml ("currentProgram=\"-2147483648\"", "<PARAM id=\"oscType\" value=\"1e9\"/><PARAM id=\"lfoShape\" value=\"-7\"/>"),
        paramsXml ("currentProgram=\"inf\"", "<PARAM id=\"oversample\" value=\"nan\"/><PARAM id=\"bitDepth\" value=\"inf\"/>"),
        paramsXml ("", "<PARAM id=\"noSuchParameter\" value=\"3\"/><PARAM id=\"\" value=\"1\"/><PARAM value=\"2\"/><PARAM id=\"cutoff\"/>"),
        paramsXml ("", repeat ("<PARAM id=\"cutoff\" value=\"1000\"/><PARAM id=\"cutoff\" value=\"nan\"/>", 100)),
        paramsXml ("", repeat ("<PARAM id=\"resonance\" value=\"3\"/>", 100000)),
        paramsXml ("currentProgram=\"" + huge + "\"", "<PARAM id=\"cutoff\" value=\"" + huge + "\"/>"),
        paramsXml ("", "<PARAM id=\"" + huge + "\" value=\"1\"/><PARAM id=\"drive\" value=\"0." + huge + "\"/>"),
        paramsXml ("", "<PARAM id=\"drive\" value=\"2\">" + huge + "</PARAM>"),
        paramsXml ("currentProgram=\"4\"", "<![CDATA[" + huge + "]]><!--" + huge + "-->"),
        paramsXml ("", repeat ("<PARAM id=\"drive\" value=\"9\">", 200000) + repeat ("</PARAM>", 200000)),
        paramsXml ("", repeat ("<a>", 300000)),
        paramsXml ("", repeat ("< a", 300000)),
        paramsXml ("", repeat ("<a x=\"/\">", 300000)),
        paramsXml ("", repeat ("<a <!-- c --> >", 100000)),
        "<!DOCTYPE PARAMETERS [ <!ENTITY a \"&a;&a;\"> <!ENTITY b \"xxxxxxxxxxxxx&b;\"> ]>"
            + paramsXml ("currentProgram=\"&a;&b;\"", "<PARAM id=\"cutoff\" value=\"&a;&b;\"/>"),
        "<?xml version=\"1.0\"?><!-- x --><!DOCTYPE PARAMETERS [" + repeat ("<!ENTITY e \"&e;\">", 50) + "]><PARAMETERS a=\"&e;\"/>",
        "<!DOCTYPE PARAMETERS [<!ENTITY e \"x&e;\">]><PARAMETERS currentProgram=\"3\">&e;</PARAMETERS>", // expands without end
        paramsXml ("currentProgram=\"3\"", "<PARAM id=\"cutoff\" value=\"\xff\xfe\xc3\x28\xe2\x82\"/>"),
        paramsXml ("currentProgram=\"3\"", std::string (withZeroByte, sizeof (withZeroByte) - 1)),
        paramsXml (manyAttributes, ""),
        // Text content cut inside a multi-byte sequence, with no closing tag: the reader steps a
        // whole sequence at a time and must not step over the end of the text.
        "<PARAMETERS currentProgram=\"3\"><PARAM id=\"drive\" value=\"4\"/>text\xc3",
        "<PARAMETERS currentProgram=\"3\">text\xe2\x82",
        "<PARAMETERS currentProgram=\"3\">text\xf0\x9f\x98",
        // A processing instruction inside an element's text: the reader went round the same text
        // without end (found by fuzzing the preset reader, which uses the same XML reader).
        paramsXml ("currentProgram=\"3\"", "<?x?>text<PARAM id=\"cutoff\" value=\"100\"/>"),
        // Exponents that overflowed the framework's number reader (found by fuzzing the preset
        // reader under UndefinedBehaviorSanitizer).
        paramsXml ("currentProgram=\"3\"", "<PARAM id=\"cutoff\" value=\"1e5000000035\"/><PARAM id=\"drive\" value=\"-7e-99999999999\"/>"),
    };
    std::vector<Case> cases;
    for (size_t i = 0; i < std::size (xml); ++i)
        cases.push_back ({ "hostile XML " + std::to_string (i), makeBlob (xml[i]) });

    // A tuning part that does not read (its scale has a ratio of 3/0) costs the tuning alone; the
    // instance keeps it to save it back.
    cases.push_back ({ "tuning part with a zero-denominator ratio",
                       makeBlob (paramsXml ("currentProgram=\"9\"", "<PARAM id=\"cutoff\" value=\"100\"/><TUNING scl=\"Scale&#10;2&#10;3/0&#10;2/1\"/>")) });

    // Ends of text that took the reader past its end (found by the soak under AddressSanitizer):
    // a lead byte followed by ASCII where continuation bytes belong, after an entity that the
    // reader measured with one way of stepping through UTF-8 and skipped with the other; and a
    // character reference cut off at the very end.
    const std::pair<const char*, const char*> endings[] = { { "broken sequence after an entity", "&\xf4p; " },
                                                             { "cut-off character reference", "&#x4" } };
    for (const auto& [name, ending] : endings)
        cases.push_back ({ std::string ("text ending in a ") + name,
                           makeBlob ("<PARAMETERS currentProgram=\"3\"><PARAM id=\"drive\" value=\"4\"/>" + std::string (ending)) });
    return cases;
}
} // namespace statefuzz
