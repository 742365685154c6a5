#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace quarnel::hw::test
{

/** Iterations of a bounded fuzz loop: the given count, or QN_FUZZ_ITERATIONS
    when that is set, for longer runs by hand. */
inline int fuzzIterations (int defaultCount)
{
    if (const char* v = std::getenv ("QN_FUZZ_ITERATIONS"))
        if (const int n = std::atoi (v); n > 0)
            return n;

    return defaultCount;
}

/** The seed of a fuzz loop: the given one, or QN_FUZZ_SEED when that is set. */
inline uint32_t fuzzSeed (uint32_t defaultSeed)
{
    if (const char* v = std::getenv ("QN_FUZZ_SEED"))
        return (uint32_t) std::strtoul (v, nullptr, 0);

    return defaultSeed;
}

/** A deterministic random mutator of byte strings for bounded fuzz loops: bit
    flips, byte changes, deletions, duplications, truncations and insertions of
    tokens that matter to XML and to the formats read here. The engine is
    std::mt19937, whose output the standard fixes, and no standard distribution
    is used, so a seed gives the same inputs everywhere. */
class FuzzMutator
{
public:
    explicit FuzzMutator (uint32_t seed) : engine (seed) {}

    uint32_t next (uint32_t bound) { return bound == 0 ? 0 : (uint32_t) (engine() % bound); }

    std::string mutate (std::string s)
    {
        const auto rounds = 1 + next (4);

        for (uint32_t r = 0; r < rounds; ++r)
            mutateOnce (s);

        return s;
    }

    std::vector<std::string> tokens {
        "<", ">", "/>", "</", "<!--", "-->", "<![CDATA[", "]]>", "<?xml version=\"1.0\"?>",
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>", "&e;", "&amp;", "&#0;", "\"", "'", "=",
        "PARAM", "value=\"nan\"", "value=\"inf\"", "value=\"-1e999\"", "value=\"1e-45\"", "id=\"drive\"",
        "id=\"bypass\"", "presetFormat=\"2\"", "program=\"-7\"", "COMPARE", "OTHER", "<P id=\"drive\" v=\"nan\"/>",
        "HW_VIEW", "MIDI_MAPPINGS", "<MAP cc=\"300\" ch=\"0\" param=\"drive\"/>", "active=\"B\"", "\xff\xfe",
        "\xc3\x28", std::string (1, '\0'),
        // numbers JUCE would read leniently or overflow on, where a value goes
        "value=\"26718139626718139626718139626718139626718139\"", "value=\"1e2671813962671813962\"",
        "value=\"0x10\"", "value=\"1,5\"", "value=\"2.5 dB\"", "value=\"\"", "value=\"abc\"",
        "v=\"1e308\"", "v=\"-1e308\"", "v=\"14.11F2\"", "v=\"26718139626718139626718139\"",
        "program=\"26718139626718139626718139\"", "presetFormat=\"1e2671813962\"", "cc=\"26718139626718139\"",
        "preset=\"program:26718139626718139626\"", "displayOpen=\"1e308\"", "paneMeter=\"26718139626718139\"",
        // repeated children
        "<COMPARE active=\"A\"/>", "<HW_VIEW traceIn=\"0\"/>", "<PARAM id=\"gain\" value=\"0.9\"/>"
    };

private:
    void mutateOnce (std::string& s)
    {
        const auto size = (uint32_t) s.size();

        switch (next (7))
        {
            case 0:
                if (size > 0)
                    s[next (size)] ^= (char) (1u << next (8));
                break;
            case 1:
                if (size > 0)
                    s[next (size)] = (char) next (256);
                break;
            case 2:
                if (size > 0)
                {
                    const auto at = next (size);
                    s.erase (at, 1 + next (std::min<uint32_t> (16, size - at)));
                }
                break;
            case 3:
                if (size > 0)
                {
                    const auto at = next (size);
                    s.insert (next (size + 1), s.substr (at, 1 + next (32)));
                }
                break;
            case 4:
                s.resize (next (size + 1));
                break;
            default:
                s.insert (next (size + 1), tokens[next ((uint32_t) tokens.size())]);
                break;
        }
    }

    std::mt19937 engine;
};

} // namespace quarnel::hw::test
