#pragma once

// The LV2 state entries of one project, handed to the built LV2 plug-in through its state
// interface exactly as an LV2 host hands them over: whatever the entries (a program number or a
// state text, of any type and size), the restore returns, and what the plug-in then stores is a
// fixed point: restoring it gives back the same entry. Plain C++ on the LV2 C interface, so that
// the fuzz target and the integration tests share it.
//
// The input's first byte chooses the entries: bit 0 gives a program entry (the next four bytes;
// bit 1 makes it an atom:Int, else an atom:String; bit 2 gives its size as 4, else as the bytes
// there are), bit 3 a state-text entry (the rest of the input; bit 4 makes it an atom:String, else
// an atom:Int).

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lv2statetarget
{
class Plugin
{
public:
    // `binary` is the plug-in's shared object inside its bundle; `uri` the plug-in's URI.
    Plugin (const std::string& binary, const std::string& uri)
    {
        library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            problem = std::string ("cannot load the plug-in: ") + dlerror();
            return;
        }
        const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor == nullptr || uri != descriptor->URI)
        {
            problem = "the plug-in has no descriptor for " + uri;
            return;
        }

        mapFeatureData = { this, [] (LV2_URID_Map_Handle self, const char* u) { return static_cast<Plugin*> (self)->map (u); } };
        blockLength = 512;
        options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (blockLength), map (LV2_ATOM__Int), &blockLength };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        features[0] = { LV2_URID__map, &mapFeatureData };
        features[1] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        features[2] = { LV2_OPTIONS__options, options };
        const LV2_Feature* const list[] = { &features[0], &features[1], &features[2], nullptr };

        const auto directory = binary.substr (0, binary.find_last_of ('/') + 1);
        instance = descriptor->instantiate (descriptor, 48000.0, directory.c_str(), list);
        state = descriptor->extension_data != nullptr
                  ? static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface))
                  : nullptr;
        if (instance == nullptr || state == nullptr)
        {
            problem = "the plug-in does not instantiate or has no state interface";
            return;
        }
        stateKey = map ((uri + ":StateString").c_str());
        programKey = map ((uri + ":Program").c_str());
        intType = map (LV2_ATOM__Int);
        stringType = map (LV2_ATOM__String);

        // What a new instance stores: every check starts from it.
        defaultEntry = store();
        if (defaultEntry.empty())
            problem = "a new instance stores no state text";
    }

    ~Plugin()
    {
        if (instance != nullptr)
            descriptor->cleanup (instance);
        // The library stays loaded: the framework's singletons inside it live until the process ends.
    }

    const std::string& getProblem() const { return problem; }

    // An empty string when every check holds, otherwise what failed.
    std::string checkInput (const std::uint8_t* data, std::size_t size)
    {
        if (! problem.empty())
            return problem;
        handedOut.clear();

        if (restoreText (defaultEntry) != LV2_STATE_SUCCESS || store() != defaultEntry)
            return "the new instance's own entry does not restore to itself";

        entries.clear();
        if (size > 0)
        {
            const auto flags = data[0];
            std::size_t at = 1;
            if ((flags & 1) != 0)
            {
                std::string program (reinterpret_cast<const char*> (data + at), std::min<std::size_t> (4, size - at));
                at += program.size();
                if ((flags & 4) != 0)
                    program.resize (4, '\0');
                entries.push_back ({ programKey, (flags & 2) != 0 ? intType : stringType, std::move (program) });
            }
            if ((flags & 8) != 0)
                entries.push_back ({ stateKey, (flags & 16) != 0 ? stringType : intType,
                                     std::string (reinterpret_cast<const char*> (data + at), size - at) });
        }
        state->restore (instance, retrieveEntry, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);

        const auto first = store();
        if (first.empty())
            return "nothing stored after the restore";
        if (restoreText (first) != LV2_STATE_SUCCESS)
            return "the stored entry is refused: " + first;
        const auto second = store();
        if (second != first)
            return "the stored entry is no fixed point:\n" + first + "\n---\n" + second;
        return {};
    }

    // The state text the instance stores now, without its terminating zero.
    std::string store()
    {
        stored.clear();
        state->save (instance, storeEntry, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        return stored;
    }

    LV2_State_Status restoreText (const std::string& text)
    {
        entries.clear();
        entries.push_back ({ stateKey, stringType, text + std::string (1, '\0') });
        return state->restore (instance, retrieveEntry, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    }

private:
    struct Entry
    {
        LV2_URID key, type;
        std::string bytes;
    };

    LV2_URID map (const char* uri)
    {
        for (std::size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    static const void* retrieveEntry (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags)
    {
        for (const auto& e : static_cast<Plugin*> (handle)->entries)
        {
            if (e.key != key)
                continue;
            *size = e.bytes.size();
            *type = e.type;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            // A copy of its own, so that a read past the entry's end is caught.
            auto& copy = static_cast<Plugin*> (handle)->handedOut.emplace_back (std::make_unique<char[]> (e.bytes.size()));
            std::memcpy (copy.get(), e.bytes.data(), e.bytes.size());
            return copy.get();
        }
        return nullptr;
    }

    static LV2_State_Status storeEntry (LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type, std::uint32_t)
    {
        auto& self = *static_cast<Plugin*> (handle);
        if (key != self.stateKey || type != self.stringType || size == 0 || static_cast<const char*> (value)[size - 1] != '\0')
        {
            self.stored = "(an entry of another key, type or shape)";
            return LV2_STATE_SUCCESS;
        }
        self.stored.assign (static_cast<const char*> (value), size - 1);
        return LV2_STATE_SUCCESS;
    }

    std::string problem;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    const LV2_State_Interface* state = nullptr;

    std::vector<std::string> uris;
    LV2_URID_Map mapFeatureData {};
    std::int32_t blockLength = 0;
    LV2_Options_Option options[2] {};
    LV2_Feature features[3] {};
    LV2_URID stateKey = 0, programKey = 0, intType = 0, stringType = 0;

    std::string defaultEntry, stored;
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<char[]>> handedOut;
};
} // namespace lv2statetarget
