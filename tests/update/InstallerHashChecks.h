#pragma once

#include "UpdateTestSupport.h"

#include "update/UpdateFiles.h"

#include <gtest/gtest.h>

namespace quarnel::update::test
{

/** An installer-sized block, just over 3 MiB (the hash reads it in more than one
    piece), with a byte set every 101. */
inline juce::MemoryBlock installerTestBytes()
{
    juce::MemoryBlock data ((3 << 20) + 17);
    for (size_t i = 0; i < data.getSize(); i += 101)
        static_cast<char*> (data.getData())[i] = (char) i;
    return data;
}

/** The checks of the installer's hash on a file that holds data: its SHA-256, none for
    a missing file, none after a stop between two pieces, and installerMatches against
    the right size and hash, a wrong size and a wrong hash. */
inline void expectInstallerHashChecks (const juce::File& file, const juce::MemoryBlock& data, const juce::File& missing)
{
    EXPECT_EQ (sha256Of (file), sha256Hex (data));
    EXPECT_EQ (sha256Of (missing), "");

    // A stop between two pieces ends the hash with nothing.
    int pieces = 0;
    EXPECT_EQ (sha256Of (file, [&pieces] { return ++pieces > 2; }), "");
    EXPECT_EQ (pieces, 3);

    Installer inst;
    inst.size = (juce::int64) data.getSize();
    inst.sha256 = sha256Hex (data);
    EXPECT_TRUE (installerMatches (file, inst));
    inst.size += 1;
    EXPECT_FALSE (installerMatches (file, inst));
    inst.size -= 1;
    inst.sha256 = juce::String::repeatedString ("0", 64);
    EXPECT_FALSE (installerMatches (file, inst));
}

} // namespace quarnel::update::test
