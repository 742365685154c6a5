#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cstdlib>

// The one shared JUCE library is usable from a test binary: strings, XML and
// hashing all come from it.
TEST (JuceLibrary, CoreFacilitiesWork)
{
    juce::String s ("QN");
    EXPECT_EQ (s + "-R38", juce::String ("QN-R38"));

    auto xml = juce::parseXML ("<a b=\"1\"><c/></a>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("b"), 1);
    EXPECT_EQ (xml->getNumChildElements(), 1);

    // SHA-256 of the empty string.
    EXPECT_EQ (juce::SHA256 (nullptr, 0).toHexString(),
               "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// A test without windows names no X server, however it was started: JUCE would
// otherwise connect to ":0.0", a desktop or another test's private server.
TEST (TestDisplay, AWindowlessTestNamesNoXServer)
{
    const char* display = std::getenv ("DISPLAY");
    ASSERT_NE (display, nullptr);
    EXPECT_STREQ (display, ":none");
}

// Also when it is started from a desktop session, where DISPLAY names a server.
TEST (TestDisplay, ADisplayFromTheEnvironmentIsNotUsed)
{
    const juce::String before = std::getenv ("DISPLAY");
    setenv ("DISPLAY", ":0", 1);
    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray { "/proc/self/exe",
                                                          "--gtest_filter=TestDisplay.AWindowlessTestNamesNoXServer" });
    setenv ("DISPLAY", before.toRawUTF8(), 1);
    ASSERT_TRUE (started);
    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}
