/*
 * Writes preset files into a temporary folder and checks how PresetFile judges them, and how it
 * forms file names and finds the preset folder. A file passes PresetFile::check only as a whole; a
 * refusal gives a message for the user, and the caller's XML holder stays empty. The tables
 * compare those messages word for word, so a change of wording has to be made here too. A fuzz run
 * then holds mutated files to the same contract. The name and folder tests need no preset content,
 * though the folder test does create and move real folders.
 */
#include "client/hw/HwPresetFile.h"

#include "FuzzMutator.h"
#include "TempHome.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;

namespace
{
// The code name is matched against the product attribute, the short name appears in messages and
// folder paths, and the former name is the folder that defaultFolder may take over.
ProductInfo productInfo()
{
    ProductInfo info;
    info.codeName = "Lustrel";
    info.shortName = "QN-R38";
    info.maker = "Quarnel";
    info.presetExtension = ".lustrelpreset";
    info.formerNames.add ("QN-5814");
    return info;
}

// Attributes and body are pasted in without escaping, so a case can make the XML as broken as it
// needs. The text ends with the closing tag and a line break, which the truncation case relies on.
juce::String document (const juce::String& rootAttributes, const juce::String& body, const juce::String& tag = "Lustrel")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" + tag + " " + rootAttributes + ">\r\n"
           + body + "</" + tag + ">\r\n";
}

// A root and body that pass together, so a case can spoil one part and leave the rest sound.
const juce::String goodRoot ("program=\"0\" product=\"Lustrel\" productName=\"QN-R38\" presetFormat=\"1\" presetName=\"Warm\"");
const juce::String goodBody ("  <PARAM id=\"drive\" value=\"1.5\"/>\r\n  <PARAM id=\"bypass\" value=\"0.0\"/>\r\n");

struct PresetFileCheck : ::testing::Test
{
    juce::TemporaryFile folderHolder;
    // Initialised from folderHolder, which therefore has to be declared first. The holder only
    // supplies an unused path; SetUp makes a directory there.
    juce::File folder = folderHolder.getFile();

    void SetUp() override { folder.createDirectory(); }
    // The folder still has files in it, so it has to be removed with its contents.
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const std::string& bytes)
    {
        auto f = folder.getChildFile (name);
        // FileOutputStream appends to an existing file, so without this each fuzz round would add
        // its bytes to those of the round before. Writing no bytes still creates the file, which
        // keeps the empty case apart from the missing one.
        f.deleteFile();
        juce::FileOutputStream out (f);
        out.write (bytes.data(), bytes.size());
        return f;
    }

    // Goes through std::string to reach the overload above. Raw bytes that are not valid text
    // should be given to that overload directly.
    juce::File write (const juce::String& name, const juce::String& text)
    {
        return write (name, std::string (text.toRawUTF8()));
    }

    // Pass a holder to receive the parsed XML; leave it out where only the outcome matters.
    PresetFile::Outcome check (const juce::File& f, std::unique_ptr<juce::XmlElement>* out = nullptr)
    {
        return PresetFile::check (productInfo(), "Lustrel", f, out);
    }
};
}

TEST_F (PresetFileCheck, RefusalTableWithExactMessages)
{
    // 50,000 tags that are opened and never closed, appended after a good body. This deep nesting
    // has to end in the ordinary damage message, not in a stack overflow.
    const juce::String nested = [] { std::string s; for (int i = 0; i < 50000; ++i) s += "<a>"; return juce::String (s); }();

    struct Case
    {
        const char* name;
        juce::String text;
        juce::String message;
    };
    // Cutting 5 characters removes the line break and the end of the closing tag, leaving
    // "</Lustr". The product is compared with case, so "lustrel" is foreign, and its name is
    // quoted when productName is absent; an empty productName gives the message without a name.
    // Formats 2, 0, -1 and a missing one share the newer-version message. A self-closed root is
    // complete XML, so it is refused for having no settings, not as damaged.
    const Case cases[] = {
        { "a.xml", document (goodRoot, goodBody),
          "\"a.xml\" is not a QN-R38 preset. QN-R38 presets end in .lustrelpreset." },
        { "empty.lustrelpreset", "", "\"empty.lustrelpreset\" is empty, so it was not loaded." },
        { "cut.lustrelpreset", document (goodRoot, goodBody).dropLastCharacters (5),
          "\"cut.lustrelpreset\" is damaged or incomplete, so it was not loaded." },
        { "tail.lustrelpreset", document (goodRoot, goodBody) + "<!-- more -->",
          "\"tail.lustrelpreset\" is damaged or incomplete, so it was not loaded." },
        { "junk.lustrelpreset", "not xml at all", "\"junk.lustrelpreset\" is damaged or incomplete, so it was not loaded." },
        { "deep.lustrelpreset", document (goodRoot, goodBody + nested),
          "\"deep.lustrelpreset\" is damaged or incomplete, so it was not loaded." },
        { "dtd.lustrelpreset", "<!DOCTYPE Lustrel [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + document (goodRoot, "<PARAM id=\"drive\" value=\"&e;\"/>"),
          "\"dtd.lustrelpreset\" is damaged or incomplete, so it was not loaded." },
        { "closed.lustrelpreset", "<Lustrel " + goodRoot + "/>\n",
          "\"closed.lustrelpreset\" has no QN-R38 settings in it, so it was not loaded." },
        { "other.lustrelpreset", document ("product=\"Zed\" productName=\"ZX-1\" presetFormat=\"1\"", goodBody),
          "\"other.lustrelpreset\" is a preset for ZX-1, so it was not loaded." },
        { "case.lustrelpreset", document ("product=\"lustrel\" presetFormat=\"1\"", goodBody),
          "\"case.lustrelpreset\" is a preset for lustrel, so it was not loaded." },
        { "emptyname.lustrelpreset", document ("product=\"Zed\" productName=\"\" presetFormat=\"1\"", goodBody),
          "\"emptyname.lustrelpreset\" is not a QN-R38 preset, so it was not loaded." },
        { "tag.lustrelpreset", document (goodRoot, goodBody, "Other"),
          "\"tag.lustrelpreset\" is not a QN-R38 preset, so it was not loaded." },
        { "v2.lustrelpreset", document ("product=\"Lustrel\" presetFormat=\"2\"", goodBody),
          "\"v2.lustrelpreset\" was saved by a newer version of QN-R38, so it was not loaded." },
        { "v0.lustrelpreset", document ("product=\"Lustrel\" presetFormat=\"0\"", goodBody),
          "\"v0.lustrelpreset\" was saved by a newer version of QN-R38, so it was not loaded." },
        { "vneg.lustrelpreset", document ("product=\"Lustrel\" presetFormat=\"-1\"", goodBody),
          "\"vneg.lustrelpreset\" was saved by a newer version of QN-R38, so it was not loaded." },
        { "nov.lustrelpreset", document ("product=\"Lustrel\"", goodBody),
          "\"nov.lustrelpreset\" was saved by a newer version of QN-R38, so it was not loaded." },
        { "noparam.lustrelpreset", document (goodRoot, "<OTHER/>"),
          "\"noparam.lustrelpreset\" has no QN-R38 settings in it, so it was not loaded." },
        { "noid.lustrelpreset", document (goodRoot, "<PARAM value=\"1\"/><PARAM id=\"\" value=\"2\"/>"),
          "\"noid.lustrelpreset\" has no QN-R38 settings in it, so it was not loaded." },
    };

    for (const auto& c : cases)
    {
        const auto f = write (c.name, c.text);
        const auto outcome = check (f);
        EXPECT_FALSE (outcome.ok) << c.name;
        EXPECT_EQ (outcome.message, c.message) << c.name;
        // The outcome names the file even when it was refused.
        EXPECT_EQ (outcome.file, f) << c.name;
    }

    // Built as a std::string so that the three extra bytes reach the file unchanged.
    const auto badUtf8 = write ("utf.lustrelpreset", std::string (document (goodRoot, goodBody).toRawUTF8()) + "\xed\xa0\x80");
    EXPECT_EQ (check (badUtf8).message, "\"utf.lustrelpreset\" is damaged or incomplete, so it was not loaded.");

    const auto missing = check (folder.getChildFile ("gone.lustrelpreset"));
    EXPECT_FALSE (missing.ok);
    EXPECT_EQ (missing.message, "\"gone.lustrelpreset\" could not be found.");
}

// The other settings in the file are good, so this shows that one bad value refuses everything and
// is not skipped or replaced by a default.
TEST_F (PresetFileCheck, ValuesThatAreNotNumbersRefuseTheWholeFile)
{
    // JUCE's getDoubleValue would read "abc" as 0 and "1,5" as 1, so the text itself has to be
    // judged and not just the converted number. "1e999" is well formed but too large for a double.
    const char* refused[] = { "1e999", "-1e999", "0x10", "", "   ", "abc", "nan", "inf", "1,5" };

    for (auto* value : refused)
    {
        const auto f = write ("v.lustrelpreset",
                              document (goodRoot, goodBody + "<PARAM id=\"lcEq\" value=\"" + juce::String (value) + "\"/>"));
        const auto outcome = check (f);
        EXPECT_FALSE (outcome.ok) << value;
        EXPECT_EQ (outcome.message, "\"v.lustrelpreset\" has a setting that is not a number, so it was not loaded.") << value;
    }

    // A PARAM with an id but no value counts as a bad number, whereas one without an id does not
    // count as a setting at all.
    const auto missingValue = write ("m.lustrelpreset", document (goodRoot, "<PARAM id=\"drive\"/>"));
    EXPECT_EQ (check (missingValue).message, "\"m.lustrelpreset\" has a setting that is not a number, so it was not loaded.");
}

TEST_F (PresetFileCheck, AcceptedVariants)
{
    // Shows where the check is lenient: spaces around a number, an exponent, the case of the root
    // tag, and white space after the closing tag, where a comment would be refused.
    const juce::String accepted[] = {
        document (goodRoot, "<PARAM id=\"drive\" value=\" -1.5e+0 \"/>"),
        document ("product=\"Lustrel\" presetFormat=\"1.5\"", goodBody), // reads as 1
        document (goodRoot, goodBody, "LUSTREL"),                        // tag in other case
        document (goodRoot, "<PARAM id=\"bypass\" value=\"1\"/>"),       // check alone passes this
        document (goodRoot, goodBody) + " \r\n\t\n",
    };

    for (const auto& text : accepted)
    {
        std::unique_ptr<juce::XmlElement> out;
        // The mixed case of the extension is deliberate: it has to match .lustrelpreset regardless
        // of case.
        const auto outcome = check (write ("ok.LustrelPreset", text), &out);
        EXPECT_TRUE (outcome.ok) << outcome.message;
        EXPECT_TRUE (outcome.message.isEmpty());
        EXPECT_NE (out, nullptr);
    }
}

TEST_F (PresetFileCheck, SizeLimitIsOneMebibyteInclusive)
{
    const auto base = std::string (document (goodRoot, goodBody).toRawUTF8());

    auto exact = base;
    // Trailing spaces are accepted after the closing tag, so the padding changes the size and
    // nothing else. One more space then crosses the limit.
    exact.resize ((size_t) PresetFile::maxFileSize, ' ');
    EXPECT_TRUE (check (write ("exact.lustrelpreset", exact)).ok);

    auto over = exact + " ";
    const auto outcome = check (write ("over.lustrelpreset", over));
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.message, "\"over.lustrelpreset\" is too large to be a preset, so it was not loaded.");
}

// A file of format 2 is sound XML and is refused only for its content, so a check that filled the
// holder straight after parsing would fail here.
TEST_F (PresetFileCheck, RefusalLeavesTheHolderEmpty)
{
    std::unique_ptr<juce::XmlElement> out;
    EXPECT_FALSE (check (write ("v2.lustrelpreset", document ("product=\"Lustrel\" presetFormat=\"2\"", goodBody)), &out).ok);
    EXPECT_EQ (out, nullptr);
}

TEST_F (PresetFileCheck, MutatedPresetsNeverCrashAndPassOnlyWhenSound)
{
    quarnel::hw::test::FuzzMutator mutator (quarnel::hw::test::fuzzSeed (0x5eed1u));
    const std::string seed (document (goodRoot, goodBody + "<PARAM id=\"lcEq\" value=\"0.25\"/>").toRawUTF8());
    const auto f = folder.getChildFile ("fuzz.lustrelpreset");
    const int iterations = quarnel::hw::test::fuzzIterations (3000);
    int passed = 0;

    for (int i = 0; i < iterations; ++i)
    {
        // Each round mutates the same good document and not the previous result, so damage does
        // not pile up until nothing can pass.
        const auto bytes = mutator.mutate (seed);
        write ("fuzz.lustrelpreset", bytes);

        std::unique_ptr<juce::XmlElement> out;
        const auto outcome = check (f, &out);

        // Passing has to mean that a caller can rely on the tag, the product and finite values;
        // refusal has to mean a message that starts with the quoted file name, and no XML.
        if (outcome.ok)
        {
            ++passed;
            ASSERT_NE (out, nullptr);
            ASSERT_TRUE (out->getTagName().equalsIgnoreCase ("Lustrel"));
            ASSERT_EQ (out->getStringAttribute ("product"), "Lustrel");

            for (auto* p : out->getChildWithTagNameIterator ("PARAM"))
                ASSERT_TRUE (std::isfinite (p->getStringAttribute ("value").getDoubleValue()));
        }
        else
        {
            ASSERT_TRUE (outcome.message.startsWith ("\"fuzz.lustrelpreset\" ")) << outcome.message;
            ASSERT_EQ (out, nullptr);
        }
    }

    // Both branches above must have run, or the assertions in one of them would have proved
    // nothing.
    EXPECT_GT (passed, 0); // the mutations leave some files intact enough to pass
    EXPECT_LT (passed, iterations);
}

// Only paths are worked out here; nothing is created on disk.
TEST (PresetFileNames, WithExtensionTable)
{
    const auto info = productInfo();
    const auto dir = juce::File ("/tmp/presets");

    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // Up to 15 letters or digits after the last dot are taken for an extension and replaced, so
    // "Mix 1.5" loses its "5". A hyphen, a space, 16 characters or nothing after the dot makes it
    // part of the name, and the extension is appended. The product's own extension is kept as
    // typed, whatever its case.
    const Case cases[] = {
        { "Mix 1.5", "Mix 1.lustrelpreset" },
        { "Warm.hi-fi", "Warm.hi-fi.lustrelpreset" },
        { "Lone.", "Lone..lustrelpreset" },
        { "Loud.LUSTRELPRESET", "Loud.LUSTRELPRESET" },
        { "Plain", "Plain.lustrelpreset" },
        { "Old.xml", "Old.lustrelpreset" },
        { "Long.abcdefghijklmno", "Long.lustrelpreset" }, // 15 characters after the dot
        { "Longer.abcdefghijklmnop", "Longer.abcdefghijklmnop.lustrelpreset" },
        { "Spaced.a b", "Spaced.a b.lustrelpreset" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetFile::withExtension (info, dir.getChildFile (c.chosen)), dir.getChildFile (c.written)) << c.chosen;

    // An empty file, such as a cancelled choice, stays empty and does not become a bare extension.
    EXPECT_EQ (PresetFile::withExtension (info, juce::File()), juce::File());
}

TEST (PresetFileNames, SuggestedFileNameTable)
{
    struct Case
    {
        const char* label;
        const char* name;
    };
    // The last part between " / " separators is used, then stripped of characters unfit for a file
    // name and trimmed: "Bass / Warm / Deep one " gives "Deep one". The slash in "A/B" has no
    // spaces around it, so it is just removed. If nothing is left, the name is "My preset".
    const Case cases[] = {
        { "", "My preset" },
        { "<>|?*", "My preset" },
        { "Init", "Init" },
        { "Bass / Warm / Deep one ", "Deep one" },
        { "A/B", "AB" },
        { "Warm / ", "My preset" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetFile::suggestedFileName (c.label), juce::String (c.name)) << c.label;
}

TEST (PresetFileFolder, TakesOverAFormerProductFolder)
{
    // Has to outlive the calls below, whose results are expected under its documents folder.
    quarnel::hw::test::TempHome home;
    const auto info = productInfo();
    const auto maker = home.documents.getChildFile ("Quarnel");

    // Neither folder: the returned folder does not exist until it is ensured.
    const auto expected = maker.getChildFile ("QN-R38").getChildFile ("Presets");
    EXPECT_EQ (PresetFile::defaultFolder (info), expected);
    EXPECT_FALSE (expected.exists());
    EXPECT_EQ (PresetFile::ensureDefaultFolder (info), expected);
    EXPECT_TRUE (expected.isDirectory());
    // Removes the new folder again, because the former one is taken over only while the new one is
    // absent.
    maker.deleteRecursively();

    // Only the former folder: it moves, contents and all.
    auto former = maker.getChildFile ("QN-5814").getChildFile ("Presets");
    former.createDirectory();
    former.getChildFile ("Old.lustrelpreset").replaceWithText ("x");
    // Despite its name this call is more than a query: it moves the former folder on disk.
    EXPECT_EQ (PresetFile::defaultFolder (info), expected);
    EXPECT_TRUE (expected.getChildFile ("Old.lustrelpreset").existsAsFile());
    // The whole former product folder has gone, not just the Presets folder inside it.
    EXPECT_FALSE (maker.getChildFile ("QN-5814").exists());

    // Both present: nothing moves.
    former.createDirectory();
    // The new folder is left from the step above and wins, while the former one stays where it is.
    EXPECT_EQ (PresetFile::defaultFolder (info), expected);
    EXPECT_TRUE (former.isDirectory());

    // A file under the former name is not a folder and is passed over.
    maker.deleteRecursively();
    // The maker folder was just deleted and has to exist before a file can be written into it.
    maker.createDirectory();
    maker.getChildFile ("QN-5814").replaceWithText ("not a folder");
    EXPECT_EQ (PresetFile::defaultFolder (info), expected);
    // With nothing to move, the call returns the path without creating anything.
    EXPECT_FALSE (maker.getChildFile ("QN-R38").exists());
    EXPECT_TRUE (maker.getChildFile ("QN-5814").existsAsFile());
}
