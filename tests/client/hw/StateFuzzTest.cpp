/*
 * Feeds mutated saved states and mutated preset files to a processor and checks what each one
 * leaves behind. The fixture gives the processor a varied setting and keeps its saved bytes as the
 * baseline from which the iterations start. A refused input must leave the saved state as it was.
 * An accepted one must give values in range and survive another save and load with the same
 * setting, after which the baseline is put back.
 */
#include "FuzzMutator.h"
#include "StateTestSupport.h"
#include "TempHome.h"

#include "client/hw/HwPresetFile.h"
#include "base/HwSafeXml.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

// Bounded random-mutation fuzzing of everything a host or a user feeds in: a
// fixed seed and count in CI (QN_FUZZ_SEED / QN_FUZZ_ITERATIONS for longer runs).
// Nothing may crash; a refused input leaves the processor's state byte for byte.

namespace
{
// Cuts the XML text out of JUCE's binary wrapping: an 8-byte header (magic number and length) in
// front and one closing null byte behind. A block of 109 bytes gives 100 characters; nine bytes or
// fewer give none. The length in the header is not consulted.
std::string chunkText (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() > 9 ? block.getSize() - 9 : 0);
}

// Everything a restore sets, as text: parameter values, program, user preset,
// A/B slot, view properties and MIDI mappings.
std::string settingOf (Processor& p)
{
    juce::String s;

    for (auto* param : p.getParameters())
        s << juce::String (param->getValue(), 9) << " ";

    const auto other = p.getOtherSlot();
    s << "| " << p.getCurrentProgram() << " " << p.getUserPresetName() << " | " << (int) p.getActiveSlot() << " "
      << other.label << " ";

    for (auto v : other.values)
        s << juce::String (v, 9) << " ";

    s << "| " << Processor::TestAccess::viewTree (p).toXmlString (juce::XmlElement::TextFormat().singleLine()) << " |";

    for (const auto& m : p.getMidiLearn().getMappings())
        s << " " << m.cc << "/" << m.channel << "/" << m.paramId;

    return s.toStdString();
}

// Member initialisers run before the constructor body, so p exists by then although it is declared
// below. The body touches mappings, parameters, the compare slot, the user name and a view
// property so that mutations have something of each to hit, and takes the baseline last to include
// them.
struct StateFuzz : ::testing::Test
{
    StateFuzz()
    {
        learnControllers (p->getMidiLearn(), { { "gain", 7 }, { "on", 8 } });
        drag (p->parameter ("gain"), 0.3f);
        p->selectCompareSlot (Processor::B);
        drag (p->parameter ("mode"), 1.0f);
        p->applyPresetTag ("user:Seed");
        p->setViewProperty ("displayOpen", false);
        baseline = stateOf (*p);
    }

    // The ASSERT macros need a void function and return from this one only, so the caller's loop
    // goes on after a failure here.
    void expectSoundState()
    {
        for (auto* param : p->getParameters())
        {
            const float v = param->getValue();
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
        }

        for (auto v : p->getOtherSlot().values)
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f);

        ASSERT_GE (p->getCurrentProgram(), 0);
        ASSERT_LT (p->getCurrentProgram(), p->getNumPrograms());
    }

    std::unique_ptr<Processor> p = makeStateProcessor();
    juce::MemoryBlock baseline;
};
}

TEST_F (StateFuzz, MutatedChunksNeverCrashAndRefusalsChangeNothing)
{
    FuzzMutator mutator (fuzzSeed (0xc0ffeeu));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (baseline.getData(), (int) baseline.getSize());
    const std::string text (xml->toString().toRawUTF8());
    const std::string raw (static_cast<const char*> (baseline.getData()), baseline.getSize());
    const int iterations = fuzzIterations (2000);
    int accepted = 0;
    TempHome home;
    const auto presetFile = PresetFile::ensureDefaultFolder (p->getSpec().info).getChildFile ("Fuzz.tupreset");

    for (int i = 0; i < iterations; ++i)
    {
        juce::MemoryBlock chunk;

        // This branch wins where the 97 rule also fits: 199 leaves 5 modulo 97 but also 3 modulo
        // 4. In 2000 iterations that makes 500 raw and 16 oversized chunks.
        if (i % 4 == 3)
        {
            const auto bytes = mutator.mutate (raw); // the wrapping itself
            chunk.append (bytes.data(), bytes.size());
        }
        else if (i % 97 == 5)
        {
            // Over the size bound: refused whole, however sound the text.
            auto bytes = mutator.mutate (text);
            bytes.insert (bytes.size() / 2, (size_t) Processor::maxStateSize, ' ');
            chunk = wrapChunkBytes (bytes);
        }
        else
        {
            chunk = wrapChunkBytes (mutator.mutate (text));
        }

        const auto parsed = SafeXml::fromBinary (chunk.getData(), (int) chunk.getSize());
        // The verdict is worked out from the chunk, apart from the processor, so these conditions
        // must be changed together with what a restore accepts. The size bound is inclusive, and
        // the root tag is matched without case.
        const bool acceptable = parsed != nullptr && parsed->getTagName().equalsIgnoreCase ("TestUnit")
                                && (int) chunk.getSize() <= Processor::maxStateSize;
        const auto before = stateOf (*p);

        restore (*p, chunk);

        if (! acceptable)
        {
            // Stops at the first difference, since later iterations count on starting from the
            // baseline.
            ASSERT_EQ (stateOf (*p), before) << "iteration " << i;
            continue;
        }

        ++accepted;
        expectSoundState();

        // What an accepted chunk leaves behind saves and restores to the same
        // setting and the same bytes: what a restore keeps is what it uses.
        const auto after = stateOf (*p);
        const auto setting = settingOf (*p);
        restore (*p, after);
        ASSERT_EQ (settingOf (*p), setting) << "iteration " << i << "\n"
                                            << chunkText (chunk) << "\n"
                                            << chunkText (after);
        ASSERT_EQ (chunkText (stateOf (*p)), chunkText (after)) << "iteration " << i << "\n"
                                                                << chunkText (chunk);

        // A user preset saved from it is never one the preset check refuses.
        const auto saved = PresetFile::save (*p, presetFile, true);
        ASSERT_TRUE (saved.ok) << "iteration " << i << ": " << saved.message;
        const auto checked = PresetFile::check (p->getSpec().info, p->getParameterTree().state.getType().toString(), presetFile, nullptr);
        ASSERT_TRUE (checked.ok) << "iteration " << i << ": " << checked.message << "\n"
                                 << chunkText (chunk);

        restore (*p, baseline);
        ASSERT_EQ (stateOf (*p), baseline) << "iteration " << i;
    }

    // Guards against a run that proves little: of 2000 inputs more than 200 must be acceptable and
    // at least one refused.
    EXPECT_GT (accepted, iterations / 10);
    EXPECT_LT (accepted, iterations);
}

TEST_F (StateFuzz, MutatedPresetFilesNeverCrashAndRefusalsChangeNothing)
{
    TempHome home;
    const auto folder = PresetFile::ensureDefaultFolder (p->getSpec().info);
    ASSERT_TRUE (PresetFile::save (*p, folder.getChildFile ("Seed")).ok);
    const auto seedFile = folder.getChildFile ("Seed.tupreset");
    const std::string seed (seedFile.loadFileAsString().toRawUTF8());
    // The loop starts from the baseline, so whatever the save changed in the processor is undone
    // first.
    restore (*p, baseline);

    FuzzMutator mutator (fuzzSeed (0xbeefu));
    const auto target = folder.getChildFile ("Fuzz.tupreset");
    const int iterations = fuzzIterations (1500);
    int loaded = 0;

    for (int i = 0; i < iterations; ++i)
    {
        const auto bytes = mutator.mutate (seed);
        target.deleteFile();
        {
            // JUCE's file stream appends to an existing file, hence the delete before it. The
            // block ends the stream's life, which flushes its buffer before load reads the file.
            juce::FileOutputStream out (target);
            out.write (bytes.data(), bytes.size());
        }

        const auto before = stateOf (*p);
        const auto outcome = PresetFile::load (*p, target);

        if (! outcome.ok)
        {
            ASSERT_FALSE (outcome.message.isEmpty());
            ASSERT_EQ (stateOf (*p), before) << "iteration " << i << ": " << outcome.message;
            continue;
        }

        ++loaded;
        expectSoundState();
        // The expected name is that of the file, Fuzz, although its bytes began as the file Seed.
        ASSERT_EQ (p->getUserPresetName(), "Fuzz");

        // Saved again, it loads again with the same setting.
        const auto setting = settingOf (*p);
        ASSERT_TRUE (PresetFile::save (*p, target, true).ok) << "iteration " << i;
        ASSERT_TRUE (PresetFile::load (*p, target).ok) << "iteration " << i;
        ASSERT_EQ (settingOf (*p), setting) << "iteration " << i;
        restore (*p, baseline);
    }

    // At least one load and one refusal, so that both branches of the loop have been exercised.
    EXPECT_GT (loaded, 0);
    EXPECT_LT (loaded, iterations);
}
