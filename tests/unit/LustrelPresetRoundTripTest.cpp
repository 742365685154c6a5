// The product's user presets through a host restore: values a restore can give
// save and load back exactly, for every parameter's own law.

#include "LustrelTestSupport.h"

#include "../client/hw/TempHome.h"

#include "client/hw/HwPresetFile.h"

#include <gtest/gtest.h>

#include <random>

using namespace quarnel::hw;

TEST (LustrelPresets, RestoredSettingsRoundTripThroughAUserPresetExactly)
{
    test::TempHome home;
    auto p = lustrel::test::makeProcessor();
    ASSERT_NE (p, nullptr);
    const auto folder = PresetFile::ensureDefaultFolder (p->getSpec().info);
    const auto tag = p->getParameterTree().state.getType().toString();
    std::mt19937 rng (11);

    for (int round = 0; round < 100; ++round)
    {
        // Plain values anywhere in each range, with more digits than a float holds.
        juce::String text ("<" + tag + ">");

        for (auto* ranged : p->getParams())
        {
            const auto& range = ranged->getNormalisableRange();
            const double t = (double) (rng() % 1000000007u) / 1000000007.0;
            text << "<PARAM id=\"" << ranged->paramID << "\" value=\""
                 << juce::String (range.start + t * (range.end - range.start), 12) << "\"/>";
        }

        text << "</" << tag << ">";
        juce::MemoryBlock chunk;
        {
            juce::MemoryOutputStream out (chunk, false);
            out.writeInt (0x21324356);
            out.writeInt ((int) text.getNumBytesAsUTF8());
            out << text;
            out.writeByte (0);
        }
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());

        std::vector<float> restored;

        for (auto* ranged : p->getParams())
            restored.push_back (ranged->getValue());

        const auto saved = PresetFile::save (*p, folder.getChildFile ("Exact"), true);
        ASSERT_TRUE (saved.ok) << saved.message;

        for (auto* ranged : p->getParams())
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

        const auto loaded = PresetFile::load (*p, saved.file);
        ASSERT_TRUE (loaded.ok) << loaded.message;

        for (size_t i = 0; i < p->getParams().size(); ++i)
            ASSERT_EQ (p->getParams()[i]->getValue(), restored[i]) << p->getParams()[i]->paramID << " round " << round;
    }
}
