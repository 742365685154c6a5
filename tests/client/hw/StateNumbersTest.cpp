#include "StateTestSupport.h"
#include "TempHome.h"

#include "client/hw/HwNumberText.h"
#include "client/hw/HwPresetFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

// Numbers that come from outside (host chunks, preset files) are read by one
// parser of known behaviour, and what a restore keeps is what it uses: the next
// chunk and a user preset saved afterwards hold exactly that, and load again.

namespace
{
const juce::String longDigits = juce::String::repeatedString ("2671813962", 30);

std::unique_ptr<juce::XmlElement> chunkXml (Processor& p)
{
    const auto block = stateOf (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
}

TEST (NumberText, ReadsPlainDecimalNumbersWholeOnly)
{
    // clang-format off
    struct Case { juce::String text; std::optional<double> expected; };
    const Case cases[] = {
        { "1", 1.0 }, { " -1.5e+0 ", -1.5 }, { "+2", 2.0 }, { ".5", 0.5 }, { "5.", 5.0 }, { "1E3", 1000.0 },
        { "1e-400", 0.0 }, { "0.366027403", 0.366027403 },
        { "1e400", std::nullopt }, { "-1e400", std::nullopt }, { "abc", std::nullopt }, { "", std::nullopt },
        { "  ", std::nullopt }, { "0x10", std::nullopt }, { "1,5", std::nullopt }, { "2.5 dB", std::nullopt },
        { "1 5", std::nullopt }, { "nan", std::nullopt }, { "inf", std::nullopt }, { "--1", std::nullopt },
        { "+-1", std::nullopt }, { "++1", std::nullopt }, { "1e", std::nullopt }, { "e5", std::nullopt },
        { ".", std::nullopt }, { "1.2.3", std::nullopt }, { "14.11F2", std::nullopt },
        { juce::String::fromUTF8 ("\xd9\xa1\xd9\xa2"), std::nullopt },            // Arabic-Indic digits
        { juce::String::fromUTF8 ("\xef\xbc\x91"), std::nullopt },                // full-width one
        { longDigits, std::nullopt }, { "1e" + longDigits, std::nullopt }, { "0." + longDigits, std::nullopt },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (NumberText::parse (c.text), c.expected) << c.text;

    EXPECT_EQ (NumberText::intOf ("2.7"), 2);
    EXPECT_EQ (NumberText::intOf ("-2.7"), -2);
    EXPECT_EQ (NumberText::intOf ("3000000000"), std::nullopt);
    EXPECT_EQ (NumberText::intOf (longDigits), std::nullopt);
    EXPECT_EQ (NumberText::intOf (juce::var (true)), 1);
    EXPECT_EQ (NumberText::intOf (juce::var (2.5)), 2);
    EXPECT_EQ (NumberText::intOf (juce::var (1e300)), std::nullopt);
    EXPECT_EQ (NumberText::of (juce::var (std::numeric_limits<double>::quiet_NaN())), std::nullopt);
    EXPECT_EQ (NumberText::of (juce::var()), std::nullopt);

    for (const float f : { 0.366027f, 0.36602798f, 1.0e-38f, -3.0f, 12345.678f, 0.1f })
        EXPECT_EQ ((float) *NumberText::parse (NumberText::exact (f)), f) << f;
}

// A restored value that is not a number plays as the default and is stored as
// the default; a user preset saved afterwards loads again with the same setting.
TEST (StateNumbers, RestoredValuesAreStoredAsTheNumbersTheyPlayAs)
{
    TempHome home;
    // clang-format off
    const juce::String values[] = {
        "abc", "", "0x10", "1,5", "2.5 dB", juce::String::fromUTF8 ("\xd9\xa1"), " 0. 3 ", "1e99999",
        longDigits, "0.3" + longDigits, "-1e308", "1e-400", "0.25",
    };
    // clang-format on

    for (const auto& value : values)
    {
        SCOPED_TRACE (value);
        auto p = makeStateProcessor();
        const auto folder = PresetFile::ensureDefaultFolder (p->getSpec().info);
        const auto& quotedValue = value;
        restore (*p, wrapChunk ("<TestUnit><PARAM id=\"gain\" value=\"" + quotedValue + "\"/>"
                                                                                        "<PARAM id=\"mode\" value=\""
                                + quotedValue + "\"/>"
                                                "<PARAM id=\"elsewhere\" value=\""
                                + quotedValue + "\"/></TestUnit>"));
        const float gain = p->parameter ("gain")->getValue();
        const float mode = p->parameter ("mode")->getValue();

        // Known ids hold numbers; an unknown one is kept as it came.
        const auto xml = chunkXml (*p);
        ASSERT_NE (xml, nullptr);

        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = child->getStringAttribute ("id");
            const auto text = child->getStringAttribute ("value");

            if (id == "elsewhere")
                EXPECT_EQ (text, value);
            else
                EXPECT_TRUE (NumberText::parse (text).has_value()) << id << " " << text;
        }

        const auto file = folder.getChildFile ("Restored");
        const auto saved = PresetFile::save (*p, file, true);
        ASSERT_TRUE (saved.ok) << saved.message;
        ASSERT_TRUE (PresetFile::check (p->getSpec().info, "TestUnit", saved.file, nullptr).ok);

        auto q = makeStateProcessor();
        drag (q->parameter ("gain"), 0.9f);
        const auto loaded = PresetFile::load (*q, saved.file);
        ASSERT_TRUE (loaded.ok) << loaded.message;
        EXPECT_EQ (q->parameter ("gain")->getValue(), gain);
        EXPECT_EQ (q->parameter ("mode")->getValue(), mode);
    }
}

// Saved, loaded, saved again: a user preset reloads with exactly the values it
// was saved with, for values that only a restore can give.
TEST (StateNumbers, UserPresetsRoundTripExactly)
{
    TempHome home;
    auto p = makeStateProcessor();
    const auto folder = PresetFile::ensureDefaultFolder (p->getSpec().info);
    std::mt19937 rng (5);

    for (int i = 0; i < 200; ++i)
    {
        const double v = (double) (rng() % 1000000007u) / 1000000007.0;
        restore (*p, wrapChunk ("<TestUnit><PARAM id=\"gain\" value=\"" + juce::String (v, 12) + "\"/></TestUnit>"));
        const float gain = p->parameter ("gain")->getValue();

        const auto saved = PresetFile::save (*p, folder.getChildFile ("Exact"), true);
        ASSERT_TRUE (saved.ok) << saved.message;
        drag (p->parameter ("gain"), 0.0f);
        ASSERT_TRUE (PresetFile::load (*p, saved.file).ok);
        ASSERT_EQ (p->parameter ("gain")->getValue(), gain) << v;
    }
}

// The A/B slot's values and the view properties follow the same rule: a value
// that is not a number is missing, and what plays is what the next chunk holds.
TEST (StateNumbers, CompareSlotAndViewValuesAreWhatIsUsed)
{
    auto p = makeStateProcessor();
    restore (*p, wrapChunk ("<TestUnit><PARAM id=\"gain\" value=\"0.5\"/>"
                            "<COMPARE active=\"B\"><OTHER preset=\"program:"
                            + longDigits + "\">"
                                           "<P id=\"gain\" v=\"1e308\"/><P id=\"mode\" v=\"14.11F2\"/><P id=\"on\" v=\"nan\"/>"
                                           "<P id=\"bypass\" v=\"-1e308\"/></OTHER></COMPARE>"
                                           "<HW_VIEW displayOpen=\"abc\" paneMeter=\"2\" traceIn=\"1e308\" traceOut=\"0\" "
                                           "traceGr=\""
                            + longDigits + "\" traceHarm=\"1.0\"/></TestUnit>"));

    const auto other = p->getOtherSlot();
    ASSERT_EQ (other.values.size(), 4u);
    EXPECT_EQ (other.values[0], 1.0f);                                     // held at the edge
    EXPECT_EQ (other.values[1], p->parameter ("mode")->getDefaultValue()); // not a number: missing
    EXPECT_EQ (other.values[2], p->parameter ("on")->getDefaultValue());
    EXPECT_EQ (other.values[3], 0.0f);

    EXPECT_EQ (p->getViewProperty ("displayOpen", true), juce::var (true)); // left out: the default
    EXPECT_EQ (p->getViewProperty ("paneMeter", 0), juce::var (2));
    EXPECT_EQ (p->getViewProperty ("traceIn", true), juce::var (true));
    EXPECT_EQ (p->getViewProperty ("traceOut", true), juce::var (false));
    EXPECT_EQ (p->getViewProperty ("traceGr", true), juce::var (true));
    EXPECT_EQ (p->getViewProperty ("traceHarm", false), juce::var (true));

    // A label with a program index beyond int reads as program 0 when applied.
    p->selectCompareSlot (Processor::A);
    EXPECT_EQ (p->getCurrentProgram(), 0);

    // What the next chunk holds is a fixed point.
    const auto first = stateOf (*p);
    restore (*p, first);
    EXPECT_EQ (stateOf (*p), first);

    const auto xml = chunkXml (*p);
    const auto* view = xml->getChildByName ("HW_VIEW");
    ASSERT_NE (view, nullptr);

    for (int i = 0; i < view->getNumAttributes(); ++i)
        EXPECT_TRUE (NumberText::parse (view->getAttributeValue (i)).has_value()) << view->getAttributeName (i);
}

// Of repeated COMPARE and HW_VIEW children the first is used, and one of each is written.
TEST (StateNumbers, RepeatedCompareAndViewChildrenGiveAFixedPoint)
{
    auto p = makeStateProcessor();
    restore (*p, wrapChunk ("<TestUnit><PARAM id=\"gain\" value=\"0.5\"/>"
                            "<COMPARE active=\"B\"><OTHER preset=\"\"><P id=\"gain\" v=\"0.25\"/></OTHER></COMPARE>"
                            "<HW_VIEW paneMeter=\"1\"/>"
                            "<COMPARE active=\"A\"><OTHER preset=\"\"><P id=\"gain\" v=\"0.75\"/></OTHER></COMPARE>"
                            "<HW_VIEW paneMeter=\"2\"/><PARAM id=\"gain\" value=\"0.9\"/></TestUnit>"));

    EXPECT_EQ (p->getActiveSlot(), Processor::B);
    ASSERT_FALSE (p->getOtherSlot().values.empty());
    EXPECT_EQ (p->getOtherSlot().values[0], 0.25f);
    EXPECT_EQ (p->getViewProperty ("paneMeter", 0), juce::var (1));
    EXPECT_FLOAT_EQ (p->parameter ("gain")->getValue(), 0.5f); // the first PARAM of an id counts

    const auto xml = chunkXml (*p);
    int compares = 0, views = 0, gains = 0;

    for (auto* child : xml->getChildIterator())
    {
        compares += child->hasTagName ("COMPARE") ? 1 : 0;
        views += child->hasTagName ("HW_VIEW") ? 1 : 0;
        gains += child->hasTagName ("PARAM") && child->getStringAttribute ("id") == "gain" ? 1 : 0;
    }

    EXPECT_EQ (compares, 1);
    EXPECT_EQ (views, 1);
    EXPECT_EQ (gains, 1);

    const auto first = stateOf (*p);
    restore (*p, first);
    EXPECT_EQ (stateOf (*p), first);
}

// A chunk larger than any real state is refused whole; one within the bound is read.
TEST (StateNumbers, ChunksAboveTheBoundChangeNothing)
{
    auto p = makeStateProcessor();
    drag (p->parameter ("gain"), 0.3f);
    const auto before = stateOf (*p);

    const auto sized = [] (int total) {
        const juce::String head ("<TestUnit><PARAM id=\"gain\" value=\"0.8\"/><X a=\"");
        const juce::String tail ("\"/></TestUnit>");
        const int fill = total - 9 - head.length() - tail.length(); // 8 bytes of wrapping and a terminating zero
        return wrapChunk (head + juce::String::repeatedString ("x", fill) + tail);
    };

    const auto over = sized (Processor::maxStateSize + 1);
    ASSERT_EQ ((int) over.getSize(), Processor::maxStateSize + 1);
    restore (*p, over);
    EXPECT_EQ (stateOf (*p), before);

    const auto at = sized (Processor::maxStateSize);
    ASSERT_EQ ((int) at.getSize(), Processor::maxStateSize);
    restore (*p, at);
    EXPECT_FLOAT_EQ (p->parameter ("gain")->getValue(), 0.8f);
}
