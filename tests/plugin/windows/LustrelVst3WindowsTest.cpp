// Loads the Windows build of the VST3 through JUCE's Windows VST3 hosting, as a
// Windows host does (under Wine, on a private X server), and checks what such a
// host gets: the latency, the output bit for bit (the product's pinned hashes,
// which the Windows build must meet as the Linux one does), the state chunk through
// a save and a restore, and the editor drawn in a host window, read back from the
// screen.

#include "../HostedBundle.h"
#include "../HostWindow.h"
#include "WindowsScreen.h"

#include "../../client/hw/TempHome.h"
#include "../../unit/LustrelOutputHashes.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace
{
namespace oh = lustrel::outputhash;

using quarnel::test::ownParameters;
using quarnel::test::winscreen::grab;
using quarnel::test::winscreen::pumpUntil;

/** Plays one of the output-hash test's inputs through a prepared plug-in in host
    blocks of `block` samples and hashes the output as that test does. */
std::uint64_t play (juce::AudioPluginInstance& plugin, double rate, int block, oh::Input input)
{
    const auto in = oh::makeInput (input, rate);
    const int total = (int) in.left.size();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::uint64_t hash = oh::fnvBasis;

    for (int position = 0; position < total; position += block)
    {
        const int n = std::min (block, total - position);
        buffer.copyFrom (0, 0, in.left.data() + position, n);
        buffer.copyFrom (1, 0, in.right.data() + position, n);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        plugin.processBlock (view, midi);

        for (int i = 0; i < n; ++i)
        {
            hash = oh::fnv1a (hash, view.getReadPointer (0) + i, sizeof (float));
            hash = oh::fnv1a (hash, view.getReadPointer (1) + i, sizeof (float));
        }
    }

    return hash;
}

const oh::Pinned* pinnedRow (double rate, int block)
{
    for (const auto& row : oh::pinned)
        if (row.rate == rate && row.block == block)
            return &row;

    return nullptr;
}

std::size_t hashIndex (oh::Input input, oh::Setting setting) { return (std::size_t) input * 3 + (std::size_t) setting; }

// The editor at its base size with the display pane open, and a spot of its bare
// panel (light grey) there.
constexpr int baseWidth = 1480, baseHeight = 576;
const juce::Point<int> barePanel { 1200, 100 };
} // namespace

TEST (HostedWindowsBundle, ReportsSixteenSamplesOfLatency)
{
    for (double rate : oh::rates)
    {
        SCOPED_TRACE (rate);
        auto plugin = quarnel::test::loadBundle (rate, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, 512);
        EXPECT_EQ (plugin->getLatencySamples(), 16);
        plugin->releaseResources();
    }
}

// Every rate and block size of the output-hash test, each input at the defaults,
// each render on a fresh instance as there.
TEST (HostedWindowsBundle, PlaysThePinnedOutputAtEveryRateAndBlockSize)
{
    for (double rate : oh::rates)
    {
        for (int block : oh::blockSizes)
        {
            const auto* want = pinnedRow (rate, block);
            ASSERT_NE (want, nullptr);

            for (auto input : oh::inputs)
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (block) + ", input "
                              + juce::String ((int) input));
                auto plugin = quarnel::test::loadBundle (rate, block);
                ASSERT_NE (plugin, nullptr);
                plugin->prepareToPlay (rate, block);
                const auto got = play (*plugin, rate, block, input);
                EXPECT_EQ (got, want->hash[hashIndex (input, oh::Setting::defaults)]) << std::hex << "0x" << got;
                plugin->releaseResources();
            }
        }
    }
}

// The output-hash test's fixed settings, set by the host on one instance, saved in
// its state chunk and restored into a fresh one before it plays: the restored
// instance holds the same values, saves the same chunk, and plays the pinned output
// of those settings.
TEST (HostedWindowsBundle, AStateSavedAndRestoredKeepsTheSettingsAndTheirSound)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    juce::MemoryBlock chunk;

    {
        auto first = quarnel::test::loadBundle (rate, block);
        ASSERT_NE (first, nullptr);
        const auto params = ownParameters (*first);
        ASSERT_GE (params.size(), (int) std::size (oh::fixedValues));

        for (std::size_t i = 0; i < std::size (oh::fixedValues); ++i)
            params[(int) i]->setValueNotifyingHost (oh::fixedValues[i]);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        first->getStateInformation (chunk);
    }

    ASSERT_GT (chunk.getSize(), 0u);
    auto second = quarnel::test::loadBundle (rate, block);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (chunk.getData(), (int) chunk.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    const auto params = ownParameters (*second);
    ASSERT_GE (params.size(), (int) std::size (oh::fixedValues));

    for (std::size_t i = 0; i < std::size (oh::fixedValues); ++i)
        EXPECT_NEAR (params[(int) i]->getValue(), oh::fixedValues[i], 1.0e-6f) << params[(int) i]->getName (64);

    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (again, chunk);

    const auto* want = pinnedRow (rate, block);
    ASSERT_NE (want, nullptr);

    for (auto input : oh::inputs)
    {
        SCOPED_TRACE ((int) input);
        auto plugin = quarnel::test::loadBundle (rate, block);
        ASSERT_NE (plugin, nullptr);
        plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        plugin->prepareToPlay (rate, block);
        const auto got = play (*plugin, rate, block, input);
        EXPECT_EQ (got, want->hash[hashIndex (input, oh::Setting::fixed)]) << std::hex << "0x" << got;
        plugin->releaseResources();
    }
}

// The editor in a host window: it takes its base size, and what reaches the screen is
// the faceplate (its light-grey panel, with knobs, lamps and text in many colours),
// not an empty window.
TEST (HostedWindowsEditor, OpensInAHostWindowAndDrawsItsPanel)
{
    quarnel::hw::test::TempHome home;
    quarnel::test::PreparedEditor prepared;
    ASSERT_NE (prepared.plugin, nullptr);
    ASSERT_NE (prepared.editor, nullptr);
    auto& editor = prepared.editor;

    {
        quarnel::test::HostWindow window (*editor);
        EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == baseWidth && editor->getHeight() == baseHeight; }))
            << editor->getWidth() << " x " << editor->getHeight();

        const auto origin = window.getScreenPosition();
        const auto panelAt = origin + barePanel;
        EXPECT_TRUE (pumpUntil ([&] {
            return grab ({ panelAt.x, panelAt.y, 1, 1 }).getPixelAt (0, 0).getBrightness() > 0.6f;
        })) << "the bare panel is not on the screen";

        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        const auto shot = grab ({ origin.x, origin.y, baseWidth, baseHeight });
        std::set<juce::uint32> colours;
        int bright = 0, dark = 0;

        for (int y = 0; y < shot.getHeight(); y += 2)
        {
            for (int x = 0; x < shot.getWidth(); x += 2)
            {
                const auto c = shot.getPixelAt (x, y);
                colours.insert (c.getARGB());
                bright += c.getBrightness() > 0.6f ? 1 : 0;
                dark += c.getBrightness() < 0.2f ? 1 : 0;
            }
        }

        const int samples = ((baseWidth + 1) / 2) * ((baseHeight + 1) / 2);
        EXPECT_GT (colours.size(), 200u) << "an empty or one-colour window";
        EXPECT_GT (bright, samples / 10) << "no light panel";
        EXPECT_GT (dark, samples / 100) << "nothing dark drawn on it (knobs, text, the display pane)";

        const auto renders = juce::File (QN_RENDER_DIR);
        renders.createDirectory();
        juce::FileOutputStream out (renders.getChildFile ("windows-hosted-editor.png"));

        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }
    }
}
