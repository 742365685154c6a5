#include "tests/client/hw/StateTestSupport.h"

#include "base/HwSafeXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

using quarnel::hw::SafeXml;

namespace
{
juce::String nested (int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a x=\"1/\">";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return juce::String (s);
}
}

TEST (SafeXml, AcceptsWhatTheFrameworkWrites)
{
    const juce::String chunk (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- note <a><b> -->"
        "<Lustrel program=\"0\" userPreset=\"A/B &gt; C\"><PARAM id=\"drive\" value=\"0.5\"/>"
        "<COMPARE active=\"B\"><OTHER preset='program:0'><P id=\"drive\" v=\"0.25\"/></OTHER></COMPARE>"
        "<![CDATA[<x><y>]]><HW_VIEW displayOpen=\"1\"/></Lustrel>");

    EXPECT_TRUE (SafeXml::isSafe (chunk));
    auto xml = SafeXml::parse (chunk);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("userPreset"), "A/B > C");
    EXPECT_EQ (xml->getNumChildElements(), 4); // PARAM, COMPARE, the CDATA text, HW_VIEW
}

TEST (SafeXml, DepthBoundIsExact)
{
    EXPECT_TRUE (SafeXml::isSafe (nested (SafeXml::maxDepth)));
    EXPECT_FALSE (SafeXml::isSafe (nested (SafeXml::maxDepth + 1)));
    EXPECT_NE (SafeXml::parse (nested (SafeXml::maxDepth)), nullptr);

    // Self-closing elements and quoted '>' or "/>" do not change the depth.
    juce::String flat ("<r>");
    for (int i = 0; i < 1000; ++i)
        flat << "<e v=\"a>b\" w='/>'/>";
    flat << "</r>";
    EXPECT_TRUE (SafeXml::isSafe (flat, 2));
    EXPECT_FALSE (SafeXml::isSafe ("<r><s><t/></s></r>", 1));
}

TEST (SafeXml, HundredThousandLevelsAreRefusedWithoutParsing)
{
    EXPECT_EQ (SafeXml::parse (nested (100000)), nullptr);

    const auto block = quarnel::hw::test::wrapChunk (nested (100000));
    EXPECT_EQ (SafeXml::fromBinary (block.getData(), (int) block.getSize()), nullptr);
}

TEST (SafeXml, DeclarationsAndBrokenMarkupAreRefused)
{
    const char* refused[] = {
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>",
        "<r><!ENTITY e \"x\"></r>",
        "<!doctype r><r/>",
        "<r",            // tag never closed
        "<r a=\"x></r>", // quoted value never closed
        "<r><!-- never closed </r>",
        "<r><![CDATA[ never closed </r>",
        "</r><r>", // closes more than it opened
        // Found by the fuzz loop: JUCE's parser never returns from this one.
        "<r><P id=\"x\" valu<?xml version=\"1.0\"?>e=\"0.25\"/></r>",
        // A processing instruction after text inside an element: nor from this.
        "<r>text<?pi x?> more</r>",
    };

    for (auto* text : refused)
    {
        EXPECT_FALSE (SafeXml::isSafe (text)) << text;
        EXPECT_EQ (SafeXml::parse (text), nullptr) << text;
    }

    // Found by the fuzz loop: an attribute given twice reads as the first and is
    // written back as the last.
    EXPECT_EQ (SafeXml::parse ("<r><PARAM id=\"gain\" value=\"0.3\" value=\"2.0\"/></r>"), nullptr);
    EXPECT_EQ (SafeXml::parse ("<r a=\"1\" b=\"2\" a=\"3\"/>"), nullptr);
    EXPECT_NE (SafeXml::parse ("<r a=\"1\"><s a=\"1\"/></r>"), nullptr);
}

TEST (SafeXml, FromBinaryMatchesJuceWrapping)
{
    juce::XmlElement root ("Lustrel");
    root.setAttribute ("program", 3);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);

    auto xml = SafeXml::fromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Lustrel");
    EXPECT_EQ (xml->getIntAttribute ("program"), 3);

    // Wrong magic, short data, a zero or negative length and null data give nothing.
    auto bad = block;
    static_cast<char*> (bad.getData())[0] ^= 1;
    EXPECT_EQ (SafeXml::fromBinary (bad.getData(), (int) bad.getSize()), nullptr);
    EXPECT_EQ (SafeXml::fromBinary (block.getData(), 8), nullptr);
    EXPECT_EQ (SafeXml::fromBinary (nullptr, 100), nullptr);

    auto zero = block;
    static_cast<juce::uint32*> (zero.getData())[1] = 0;
    EXPECT_EQ (SafeXml::fromBinary (zero.getData(), (int) zero.getSize()), nullptr);
    static_cast<juce::uint32*> (zero.getData())[1] = 0xffffffffu;
    EXPECT_EQ (SafeXml::fromBinary (zero.getData(), (int) zero.getSize()), nullptr);

    // A length beyond the data reads only the data that is there.
    auto longer = block;
    static_cast<juce::uint32*> (longer.getData())[1] = 0x7fffffff;
    EXPECT_NE (SafeXml::fromBinary (longer.getData(), (int) longer.getSize()), nullptr);
}

TEST (SafeXml, MalformedUtf8IsRefusedBeforeItBecomesText)
{
    // JUCE's String overruns its buffer on some of these; none may reach it.
    const char* malformed[] = {
        "\xc0\xaf",
        "\xe0\x80\xaf",
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",
        "\xf8\x88\x80\x80\x80",
        "\xfc\x84\x80\x80\x80\x80",
        "\xe2\x82",
        "\x80",
        "\xbf\xbf",
        "\xfe",
        "\xff",
    };

    for (auto* bad : malformed)
    {
        const std::string text = std::string ("<r a=\"") + bad + "\"/>";
        EXPECT_FALSE (SafeXml::isValidUtf8 (text.data(), text.size())) << text;

        juce::String out ("unchanged");
        EXPECT_FALSE (SafeXml::textFromBytes (text.data(), text.size(), out));
        EXPECT_TRUE (out.isEmpty());

        const auto block = quarnel::hw::test::wrapChunkBytes (text);
        EXPECT_EQ (SafeXml::fromBinary (block.getData(), (int) block.getSize()), nullptr);
    }

    const std::string good ("\xef\xbb\xbf<r a=\"\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\"/>");
    juce::String text;
    ASSERT_TRUE (SafeXml::textFromBytes (good.data(), good.size(), text));
    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("<r a=\"\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\"/>")));

    // The text ends at a zero byte, whatever follows it.
    const std::string zero ("<r/>\0\xff\xfe", 7);
    ASSERT_TRUE (SafeXml::textFromBytes (zero.data(), zero.size(), text));
    EXPECT_EQ (text, "<r/>");
}
