/*
 * Loads one stereo LV2 effect and runs it block by block on buffers this host owns. The
 * constructor does all the setup through Impl::load, which finds the plug-in, sorts its ports by
 * class, instantiates it and connects every port but the audio inputs. After that, set () and
 * process () work on memory the plug-in already points to, so the port vectors must keep their
 * size and place. A failed load leaves its reason in the error string, and loaded () must be
 * checked before process (), which uses the instance without a test.
 */
#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace qnbench
{

struct Lv2Host::Impl
{
    std::string error;
    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    std::map<std::string, LV2_URID> uris;
    std::vector<std::string> names;
    // These structs hold the address of this Impl, and the features array points at them in turn,
    // so an Impl must not be copied or moved; Lv2Host keeps it on the heap.
    LV2_URID_Map map { this, &Impl::mapUri };
    LV2_URID_Unmap unmap { this, &Impl::unmapUri };
    LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap };
    const LV2_Feature* features[3] { &mapFeature, &unmapFeature, nullptr };

    std::vector<float> values, minima, maxima; // per port; control ports' values live here
    std::vector<std::string> symbols;
    std::vector<bool> controlInput;
    std::vector<uint32_t> audioIn, audioOut, eventOut;
    std::vector<float> left, right;
    std::vector<uint64_t> eventsIn, eventsOut[4]; // 8-byte aligned atom buffers
    LV2_URID chunk = 0;

    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<Impl*> (handle);
        // The id is the map's size before the insertion plus one: the first URI gets 1, the second
        // 2. 0 stays free, since LV2 reserves it for "no id". A URI already present keeps its old
        // id, and names[id - 1] is its text.
        const auto [it, added] = self.uris.emplace (uri, (LV2_URID) self.uris.size() + 1);

        if (added)
            self.names.push_back (uri);

        return it->second;
    }

    static const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        auto& self = *static_cast<Impl*> (handle);
        return id >= 1 && id <= self.names.size() ? self.names[id - 1].c_str() : nullptr;
    }

    bool load (const std::string& uriText, double rate, int maxBlock)
    {
        world = lilv_world_new();
        lilv_world_load_all (world);
        LilvNode* uri = lilv_new_uri (world, uriText.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        if (plugin == nullptr)
            return fail (uriText + " is not installed");

        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);

        const auto ports = lilv_plugin_get_num_ports (plugin);
        values.assign (ports, 0.0f);
        minima.assign (ports, 0.0f);
        maxima.assign (ports, 1.0f);
        lilv_plugin_get_port_ranges_float (plugin, minima.data(), maxima.data(), values.data());
        symbols.resize (ports);
        controlInput.assign (ports, false);

        std::vector<uint32_t> atomIn;

        for (uint32_t i = 0; i < ports; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            symbols[i] = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            const bool input = lilv_port_is_a (plugin, port, inputClass);

            // lilv gives NaN where a port states no default; such a port starts at its minimum, or
            // at 0 without one.
            if (std::isnan (values[i]))
                values[i] = std::isnan (minima[i]) ? 0.0f : minima[i];

            if (lilv_port_is_a (plugin, port, audioClass))
                (input ? audioIn : audioOut).push_back (i);
            else if (lilv_port_is_a (plugin, port, controlClass))
                controlInput[i] = input;
            else if (lilv_port_is_a (plugin, port, atomClass))
                (input ? atomIn : eventOut).push_back (i);
        }

        // Freed before the port check below, so its early return leaks no node.
        for (auto* node : { audioClass, controlClass, inputClass, atomClass })
            lilv_node_free (node);

        if (audioIn.size() != 2 || audioOut.size() != 2 || eventOut.size() > 4)
            return fail ("not a stereo effect");

        instance = lilv_plugin_instantiate (plugin, rate, features);

        if (instance == nullptr)
            return fail ("instantiation failed");

        left.assign ((size_t) maxBlock, 0.0f);
        right.assign ((size_t) maxBlock, 0.0f);
        // Mapped here because process () needs the id, and mapping there could insert into the map
        // and allocate.
        chunk = mapUri (this, LV2_ATOM__Chunk);

        // An empty sequence in, room for 8 KiB out.
        eventsIn.assign (4, 0);
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (eventsIn.data());
        // The size of an atom leaves out its own header: a sequence body alone means no events.
        in->atom.size = sizeof (LV2_Atom_Sequence_Body);
        in->atom.type = mapUri (this, LV2_ATOM__Sequence);

        // Every port but the audio inputs first gets its own float. Audio outputs and atom ports
        // are connected again below, and the later connection replaces this one, so these loops
        // must stay in this order.
        for (uint32_t i = 0; i < ports; ++i)
            if (controlInput[i] || std::find (audioIn.begin(), audioIn.end(), i) == audioIn.end())
                lilv_instance_connect_port (instance, i, &values[i]);

        for (uint32_t i : atomIn)
            lilv_instance_connect_port (instance, i, eventsIn.data());

        for (size_t k = 0; k < eventOut.size(); ++k)
        {
            // 1024 words of 8 bytes make 8192 bytes.
            eventsOut[k].assign (1024, 0);
            lilv_instance_connect_port (instance, eventOut[k], eventsOut[k].data());
        }

        lilv_instance_connect_port (instance, audioOut[0], left.data());
        lilv_instance_connect_port (instance, audioOut[1], right.data());
        lilv_instance_activate (instance);
        return true;
    }

    bool fail (const std::string& why)
    {
        error = why;
        return false;
    }

    ~Impl()
    {
        // The instance goes before the world it came from. It is null when load failed early.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

        if (world != nullptr)
            lilv_world_free (world);
    }
};

Lv2Host::Lv2Host (const std::string& uri, double rate, int maxBlock) : impl (std::make_unique<Impl>())
{
    impl->load (uri, rate, maxBlock);
}

Lv2Host::~Lv2Host() = default;

bool Lv2Host::loaded() const noexcept { return impl->error.empty(); }
const std::string& Lv2Host::error() const noexcept { return impl->error; }
float Lv2Host::minimum (int port) const { return impl->minima[(size_t) port]; }
float Lv2Host::maximum (int port) const { return impl->maxima[(size_t) port]; }
// Takes effect at the next process (), as the port is connected to this float. The index is not
// checked, so a -1 from control () must not get here.
void Lv2Host::set (int port, float value) noexcept { impl->values[(size_t) port] = value; }
const float* Lv2Host::output (int channel) const noexcept { return channel == 0 ? impl->left.data() : impl->right.data(); }

int Lv2Host::control (const std::string& symbol) const
{
    for (size_t i = 0; i < impl->symbols.size(); ++i)
        if (impl->controlInput[i] && impl->symbols[i] == symbol)
            return (int) i;

    return -1;
}

// n must not exceed the constructor's maxBlock, the length of the output buffers.
void Lv2Host::process (const float* left, const float* right, int n) noexcept
{
    auto& d = *impl;

    for (size_t k = 0; k < d.eventOut.size(); ++k)
    {
        auto* out = reinterpret_cast<LV2_Atom*> (d.eventsOut[k].data());
        // The plug-in overwrites this header with what it wrote, so the capacity is stated anew
        // before each run: 8192 - 8 = 8184 bytes after the header.
        out->size = (uint32_t) (d.eventsOut[k].size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        out->type = d.chunk;
    }

    lilv_instance_connect_port (d.instance, d.audioIn[0], const_cast<float*> (left));
    lilv_instance_connect_port (d.instance, d.audioIn[1], const_cast<float*> (right));
    lilv_instance_run (d.instance, (uint32_t) n);
}

} // namespace qnbench
