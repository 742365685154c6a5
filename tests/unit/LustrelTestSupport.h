#pragma once

#include "client/hw/HwProcessor.h"
#include "unit/LustrelUnit.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace lustrel::test
{

/** A processor made by the plug-in entry, as a host gets it. */
inline std::unique_ptr<quarnel::hw::Processor> makeProcessor()
{
    auto* made = createPluginFilter();
    auto* processor = dynamic_cast<quarnel::hw::Processor*> (made);

    if (processor == nullptr)
        delete made;

    return std::unique_ptr<quarnel::hw::Processor> (processor);
}

/** Reproducible noise at the given peak level. */
inline std::vector<float> noise (size_t n, std::uint32_t seed, float level = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    std::vector<float> v (n);

    for (auto& x : v)
        x = dist (rng);

    return v;
}

/** The product's default normalised values in ParamSpec order. */
inline std::vector<float> defaultValues()
{
    const auto spec = makeUnit();
    std::vector<float> values;

    for (const auto& p : spec.params)
    {
        if (p.law.size() >= 2)
            values.push_back (quarnel::hw::lawToNormalised (p.law, p.defaultValue));
        else
            values.push_back ((p.defaultValue - p.minimum) / (p.maximum - p.minimum));
    }

    return values;
}

} // namespace lustrel::test
