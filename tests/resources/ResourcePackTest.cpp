#include "tests/resources/ResourceTestSupport.h"

#include "QuarnHwBrand.h"
#include "QuarnNoticesData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using quarnel::hw::ResourcePack;

struct PackCase
{
    const char* pack;
    ResourcePack tables;
    const char* (*originalFilename) (const char*);
    std::vector<const char*> files; // the asset files, in pack order
};

std::vector<PackCase> packs()
{
    return {
        { "LustrelData", QN_RESOURCE_PACK (LustrelData), LustrelData::getNamedResourceOriginalFilename, { "controls.json", "active.png", "art_bg.png", "knob.png", "led_clip.png", "led_gr.png", "power.png", "theme.json" } },
        { "QuarnHwBrand", QN_RESOURCE_PACK (QuarnHwBrand), QuarnHwBrand::getNamedResourceOriginalFilename, { "quarnel-wordmark-white.png", "quarnel-wordmark-black.png", "quarnel-mark.png", "DMSans-Regular.ttf", "DMSans-Bold.ttf", "RobotoCondensed-Regular.ttf", "RobotoCondensed-Bold.ttf" } },
        { "QuarnNoticesData", QN_RESOURCE_PACK (QuarnNoticesData), QuarnNoticesData::getNamedResourceOriginalFilename, { "THIRD-PARTY-NOTICES.txt" } },
    };
}

// The resource name of an asset file: the dot before the extension becomes an
// underscore and hyphens are dropped.
std::string resourceNameOf (const std::string& file)
{
    std::string name;
    for (const char c : file)
        if (c == '.')
            name += '_';
        else if (c != '-')
            name += c;
    return name;
}

unsigned int nameHash (const char* s)
{
    unsigned int h = 0;
    for (; *s != 0; ++s)
        h = h * 31u + (unsigned int) (signed char) *s;
    return h;
}
} // namespace

TEST (ResourcePacks, HoldTheirAssetsInOrderUnderTheirResourceNames)
{
    for (const auto& p : packs())
    {
        SCOPED_TRACE (p.pack);
        ASSERT_EQ (p.tables.count, (int) p.files.size());
        for (int i = 0; i < p.tables.count; ++i)
        {
            EXPECT_STREQ (p.tables.files[i], p.files[(size_t) i]);
            EXPECT_EQ (std::string (p.tables.names[i]), resourceNameOf (p.files[(size_t) i]));
            EXPECT_STREQ (p.originalFilename (p.tables.names[i]), p.files[(size_t) i]);
        }
    }
}

TEST (ResourcePacks, EveryResourceResolvesWithAZeroByteAfterIt)
{
    for (const auto& p : packs())
        for (int i = 0; i < p.tables.count; ++i)
        {
            SCOPED_TRACE (std::string (p.pack) + " " + p.tables.names[i]);
            int size = -1;
            const char* data = p.tables.lookup (p.tables.names[i], size);
            ASSERT_NE (data, nullptr);
            ASSERT_GT (size, 0);
            EXPECT_EQ (data[size], 0) << "the byte after the resource must be zero";

            int byFile = -1;
            EXPECT_EQ (quarnel::hw::findResource (p.tables, p.files[(size_t) i], byFile), data);
            EXPECT_EQ (byFile, size);
        }

    // The sizes the lookup reports are the generated size constants.
    int size = 0;
    EXPECT_EQ (LustrelData::getNamedResource ("theme_json", size), LustrelData::theme_json);
    EXPECT_EQ (size, LustrelData::theme_jsonSize);
    EXPECT_EQ (std::strlen (LustrelData::theme_json), (size_t) LustrelData::theme_jsonSize);
}

TEST (ResourcePacks, HoldTheAssetFilesAsTheyAreNow)
{
    // The packs are regenerated whenever an asset changes, so they never hold a
    // stale image, description or notices text.
    const auto root = juce::SystemStats::getEnvironmentVariable ("QN_SOURCE_DIR", {});
    if (root.isEmpty())
        GTEST_SKIP() << "QN_SOURCE_DIR is not set (run under CTest)";
    const juce::File source (root);

    const auto sourceOf = [&source] (const juce::String& file) -> juce::File {
        if (file == "THIRD-PARTY-NOTICES.txt")
            return source.getChildFile (file);
        if (file.endsWith (".json"))
            return source.getChildFile ("resources").getChildFile (file);
        if (file.endsWith (".ttf"))
            return source.getChildFile ("resources/fonts").getChildFile (file);
        return source.getChildFile (file.startsWith ("quarnel-") ? "resources/brand" : "resources/images").getChildFile (file);
    };

    for (const auto& p : packs())
        for (int i = 0; i < p.tables.count; ++i)
        {
            SCOPED_TRACE (p.tables.files[i]);
            juce::MemoryBlock onDisk;
            ASSERT_TRUE (sourceOf (p.tables.files[i]).loadFileAsData (onDisk));
            if (juce::String (p.tables.files[i]) == "THIRD-PARTY-NOTICES.txt")
            {
                // The build writes its maker's name into the notices.
                const auto text = onDisk.toString().replace ("@QN_MAKER_NAME@", QN_MAKER_NAME);
                onDisk.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
            }
            int size = 0;
            const char* data = p.tables.lookup (p.tables.names[i], size);
            ASSERT_NE (data, nullptr);
            EXPECT_TRUE (onDisk == juce::MemoryBlock (data, (size_t) size));
        }
}

TEST (ResourcePacks, UnknownNamesGiveNullAndSizeZero)
{
    const char* unknown[] = { "knob.png", "theme.json", "", "Theme_json", "art_png", "THIRDPARTYNOTICES_TXT" };
    for (const auto& p : packs())
    {
        for (const char* name : unknown)
        {
            SCOPED_TRACE (std::string (p.pack) + " '" + name + "'");
            int size = 123;
            EXPECT_EQ (p.tables.lookup (name, size), nullptr);
            EXPECT_EQ (size, 0);
            EXPECT_EQ (p.originalFilename (name), nullptr);
        }
        int size = 123;
        EXPECT_EQ (p.tables.lookup (nullptr, size), nullptr);
        EXPECT_EQ (size, 0);
    }
    EXPECT_STREQ (LustrelData::getNamedResourceOriginalFilename ("knob_png"), "knob.png");
}

TEST (ResourcePacks, LookupSelectsByTheNameHashAlone)
{
    EXPECT_EQ (nameHash ("theme_json"), 548955550u);

    // "theme_jspO" differs in its last two bytes by +1 and -31, so it has the
    // same hash and, with no string comparison after the hash, the same resource.
    ASSERT_EQ (nameHash ("theme_jspO"), nameHash ("theme_json"));
    int size = 0;
    EXPECT_EQ (LustrelData::getNamedResource ("theme_jspO", size), LustrelData::theme_json);
    EXPECT_EQ (size, LustrelData::theme_jsonSize);
}

TEST (ResourceLookup, FindsAssetsByExactFileNameOnly)
{
    const auto pack = quarnel::test::lustrelPack();
    int size = 0;
    EXPECT_EQ (quarnel::hw::findResource (pack, "theme.json", size), LustrelData::theme_json);
    EXPECT_EQ (size, LustrelData::theme_jsonSize);

    for (const char* name : { "theme_json", "Theme.json", "art.png", "images/knob.png", "strips/knob.png", "" })
    {
        SCOPED_TRACE (name);
        size = 7;
        EXPECT_EQ (quarnel::hw::findResource (pack, name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_TRUE (quarnel::hw::resourceText (pack, name).isEmpty());
        EXPECT_FALSE (quarnel::hw::resourceImage (pack, name).isValid());
    }

    size = 7;
    EXPECT_EQ (quarnel::hw::findResource (ResourcePack {}, "theme.json", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (ResourceLookup, DecodesTextAndImages)
{
    const auto theme = quarnel::hw::resourceText (quarnel::test::lustrelPack(), "theme.json");
    EXPECT_EQ (theme, juce::String::fromUTF8 (LustrelData::theme_json, LustrelData::theme_jsonSize));

    const auto mark = quarnel::hw::resourceImage (quarnel::hw::brandPack(), "quarnel-mark.png");
    ASSERT_TRUE (mark.isValid());
    EXPECT_EQ (mark.getWidth(), 512);
    EXPECT_FALSE (quarnel::hw::resourceImage (quarnel::hw::brandPack(), "DMSans-Bold.ttf").isValid());
}

TEST (Notices, NameEveryOpenSourcePartTheBuildContains)
{
    const auto text = quarnel::hw::noticesText();
    ASSERT_TRUE (text.isNotEmpty());
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (QuarnNoticesData::THIRDPARTYNOTICES_txt,
                                                        QuarnNoticesData::THIRDPARTYNOTICES_txtSize));
    for (const char* part : { "JUCE 7.0.5", "VST3 SDK", "libsodium", "libcurl", "zlib", "libpng", "libjpeg-turbo",
                              "FreeType", "DM Sans", "Roboto Condensed" })
        EXPECT_TRUE (text.contains (part)) << part;
    for (const char* licence : { "GNU GENERAL PUBLIC LICENSE", "Version 3, 29 June 2007", "SIL OPEN FONT LICENSE Version 1.1",
                                 "Apache License", "Version 2.0, January 2004", "ISC", "The FreeType Project LICENSE" })
        EXPECT_TRUE (text.contains (licence)) << licence;
}

TEST (Notices, NameTheBuildsMaker)
{
    // The maker's name is the build's setting (QN_MAKER_NAME), written into the text
    // when the build is configured; nothing is left to substitute.
    const auto text = quarnel::hw::noticesText();
    EXPECT_TRUE (text.contains ("QN-R38 Enhancer by " QN_MAKER_NAME " is free software"));
    EXPECT_FALSE (text.contains ("@QN_"));
}

TEST (Notices, NameEachJucePatchTheBuildApplies)
{
    // The list the build applies, the folder of patch files and the notices shown
    // to the user (the compiled-in text) must name the same patches: a patch added
    // to the build without its line in the notices fails here.
    juce::StringArray applied, inFolder, inNotices, described;
    applied.addTokens (QN_JUCE_PATCH_FILES, ",", {});
    for (const auto& f : juce::File (QN_JUCE_PATCH_FOLDER).findChildFiles (juce::File::findFiles, false, "*.patch"))
        inFolder.add (f.getFileName());

    // One line per patch: two spaces and the file name, then its change, indented further.
    juce::StringArray lines;
    lines.addLines (quarnel::hw::noticesText());
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith ("  ") && ! lines[i].startsWith ("   ") && lines[i].trimEnd().endsWith (".patch"))
        {
            inNotices.add (lines[i].trim());
            if (lines[i + 1].startsWith ("      ") && lines[i + 1].trim().isNotEmpty())
                described.add (lines[i].trim());
        }

    ASSERT_FALSE (applied.isEmpty());
    const auto listed = [] (juce::StringArray names) {
        names.sort (false);
        return names.joinIntoString (", ").toStdString();
    };
    EXPECT_EQ (listed (inFolder), listed (applied)) << "cmake/patches against QN_JUCE_PATCHES";
    EXPECT_EQ (listed (inNotices), listed (applied)) << "the notices against QN_JUCE_PATCHES";
    EXPECT_EQ (listed (described), listed (inNotices)) << "a patch line without what it changes";

    // The sentence that says which modules are modified names each one the build patches.
    const auto text = quarnel::hw::noticesText();
    const auto sentence = text.fromFirstOccurrenceOf ("modified copy of JUCE's modules", false, false)
                              .upToFirstOccurrenceOf (".", false, false);
    ASSERT_TRUE (sentence.isNotEmpty());
    for (const auto& module : juce::StringArray::fromTokens (QN_JUCE_PATCHED_MODULES, ",", {}))
        EXPECT_TRUE (sentence.contains (module)) << module;
}
