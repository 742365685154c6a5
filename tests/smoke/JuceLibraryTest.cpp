#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

// The one shared JUCE library is usable from a test binary: strings, XML and
// hashing all come from it.
TEST(JuceLibrary, CoreFacilitiesWork)
{
    juce::String s("QN");
    EXPECT_EQ(s + "-R38", juce::String("QN-R38"));

    auto xml = juce::parseXML("<a b=\"1\"><c/></a>");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("b"), 1);
    EXPECT_EQ(xml->getNumChildElements(), 1);

    // SHA-256 of the empty string.
    EXPECT_EQ(juce::SHA256(nullptr, 0).toHexString(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
