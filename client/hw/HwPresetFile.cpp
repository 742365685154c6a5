/*
 * Writes the processor's settings to preset files and reads them back, reporting each result as an
 * Outcome whose message can be shown to the user. save settles the final file name and refuses
 * unsuitable ones before it asks the processor for its settings, then stamps the XML with the
 * product's identity and swaps it in through a temporary file. load runs check, which judges the
 * file without touching the processor, then compares the setting ids with the processor's own and
 * hands the document over as its last step. The attributes save stamps are the ones check tests,
 * so the two must change together.
 */
#include "client/hw/HwPresetFile.h"

#include "client/hw/HwNumberText.h"
#include "client/hw/HwProcessor.h"
#include "base/HwSafeXml.h"

#include <cmath>

namespace quarnel::hw::PresetFile
{

namespace
{
    juce::String quoted (const juce::File& file)
    {
        return "\"" + file.getFileName() + "\"";
    }

    // Sets only the file and the message, so ok keeps the default of Outcome.
    Outcome refusal (const juce::File& file, const juce::String& message)
    {
        Outcome outcome;
        outcome.file = file;
        outcome.message = message;
        return outcome;
    }

    /** The characters that make a folder of a typed name, as the message names them. */
    juce::String separatorsText()
    {
        // Where the system's separator is itself "/" one character is named, elsewhere both are.
        const juce::String own (juce::File::getSeparatorString());
        return own == "/" ? juce::String ("\"/\"") : "\"" + own + "\" or \"/\"";
    }

    juce::String notLoaded (const juce::File& file, const juce::String& what)
    {
        return quoted (file) + " is " + what + ", so it was not loaded.";
    }

    // Apart from trailing white space, the text must end where the root element ends. Anything
    // after the root, even an XML comment, makes the file count as incomplete.
    bool isCompleteDocument (const juce::String& text, const juce::XmlElement& root)
    {
        const auto trimmed = text.trimEnd();

        if (trimmed.endsWith ("</" + root.getTagName() + ">"))
            return true;

        // With child elements present, a final "/>" may belong to the last child of a document
        // that was cut off, so it counts only for a root without children.
        return root.getNumChildElements() == 0 && trimmed.endsWith ("/>");
    }

    bool isNumberText (const juce::String& text)
    {
        return NumberText::parse (text).has_value();
    }
}

// More than a look-up: when the product has no folder yet, the first folder found under a former
// name that can be moved becomes the product's folder, presets included. The returned path need
// not exist.
juce::File defaultFolder (const ProductInfo& info)
{
    const auto maker = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                           .getChildFile (juce::File::createLegalFileName (info.maker));
    const auto product = maker.getChildFile (juce::File::createLegalFileName (info.shortName));

    if (! product.exists())
    {
        for (const auto& former : info.formerNames)
        {
            const auto candidate = maker.getChildFile (juce::File::createLegalFileName (former));

            // A failed move is not an error; the next former name is tried.
            if (candidate.isDirectory() && candidate.moveFileTo (product))
                break;
        }
    }

    return product.getChildFile ("Presets");
}

// The path is returned whether or not the folder could be created.
juce::File ensureDefaultFolder (const ProductInfo& info)
{
    const auto folder = defaultFolder (info);
    folder.createDirectory();
    return folder;
}

juce::File withExtension (const ProductInfo& info, const juce::File& chosen)
{
    // An empty choice stays empty, which save reports as no file chosen.
    if (chosen == juce::File())
        return {};

    const auto extension = chosen.getFileExtension();

    if (extension.equalsIgnoreCase (info.presetExtension))
        return chosen;

    static const juce::String alphanumerics ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

    // The extension includes its dot, so 1 to 15 letters or digits after it are replaced: with
    // ".abc" as the preset extension, "Lead.xml" becomes "Lead.abc". In "Mix 1.5 dB" the part from
    // the dot on holds a space, so it belongs to the name and the result is "Mix 1.5 dB.abc".
    const bool replaceable = extension.length() >= 2 && extension.length() <= 16
                             && extension.substring (1).containsOnly (alphanumerics);

    const auto base = replaceable ? chosen.getFileNameWithoutExtension() : chosen.getFileName();
    return chosen.getParentDirectory().getChildFile (base + info.presetExtension);
}

// Keeps the last part of a grouped label: "Bass / Deep" gives "Deep", and a label without " / " is
// used whole.
juce::String suggestedFileName (const juce::String& label)
{
    const auto name = juce::File::createLegalFileName (label.fromLastOccurrenceOf (" / ", false, false).trim());
    return name.isEmpty() ? juce::String ("My preset") : name;
}

// The tests run from the cheapest to the costliest and the first failure decides the message. out
// may be null when only the verdict is wanted; it is filled on success alone, and the caller then
// owns the document.
Outcome check (const ProductInfo& info, const juce::String& expectedTag, const juce::File& file,
               std::unique_ptr<juce::XmlElement>* out)
{
    const auto& shortName = info.shortName;

    if (! file.getFileExtension().equalsIgnoreCase (info.presetExtension))
        return refusal (file, quoted (file) + " is not a " + shortName + " preset. "
                                  + shortName + " presets end in " + info.presetExtension + ".");

    if (! file.existsAsFile())
        return refusal (file, quoted (file) + " could not be found.");

    const auto size = file.getSize();

    if (size <= 0)
        return refusal (file, notLoaded (file, "empty"));

    // Tested before reading, so an oversized file is never taken into memory.
    if (size > maxFileSize)
        return refusal (file, notLoaded (file, "too large to be a preset"));

    // Read as checked UTF-8 and parsed from text after the nesting and declaration
    // scan: a crafted file can neither overrun a buffer, overflow the parser's
    // stack nor pull in an external entity.
    juce::String text;
    std::unique_ptr<juce::XmlElement> document;

    if (SafeXml::readFile (file, text))
        document = SafeXml::parse (text);

    if (document == nullptr || ! isCompleteDocument (text, *document))
        return refusal (file, notLoaded (file, "damaged or incomplete"));

    const auto product = document->getStringAttribute ("product");

    // The tag may differ in case, but the product code must match exactly.
    if (! document->getTagName().equalsIgnoreCase (expectedTag) || product != info.codeName)
    {
        const auto other = document->hasAttribute ("productName") ? document->getStringAttribute ("productName")
                                                                  : product;

        // When the product matches and only the tag is wrong, naming the other product would name
        // this one, so the general message below is used.
        if (other.isNotEmpty() && product != info.codeName)
            return refusal (file, notLoaded (file, "a preset for " + other));

        return refusal (file, notLoaded (file, "not a " + shortName + " preset"));
    }

    // A missing or unreadable format counts as 0 and is refused like any other value but 1.
    if (NumberText::intOf (document->getStringAttribute ("presetFormat")).value_or (0) != 1)
        return refusal (file, quoted (file) + " was saved by a newer version of " + shortName
                                  + ", so it was not loaded.");

    const auto noSettings = quoted (file) + " has no " + shortName + " settings in it, so it was not loaded.";
    int params = 0;
    int withId = 0;

    for (auto* child : document->getChildIterator())
    {
        if (child->getTagName() != "PARAM")
            continue;

        ++params;

        // One unreadable value refuses the whole file, so no preset is loaded in part.
        if (! child->hasAttribute ("value") || ! isNumberText (child->getStringAttribute ("value")))
            return refusal (file, quoted (file) + " has a setting that is not a number, so it was not loaded.");

        if (child->getStringAttribute ("id").isNotEmpty())
            ++withId;
    }

    // A single setting with an id is enough; whether the processor knows that id is tested in
    // load.
    if (params == 0 || withId == 0)
        return refusal (file, noSettings);

    Outcome outcome;
    outcome.ok = true;
    outcome.file = file;

    if (out != nullptr)
        *out = std::move (document);

    return outcome;
}

} // namespace quarnel::hw::PresetFile

namespace quarnel::hw::PresetFile
{

Outcome save (Processor& processor, const juce::File& chosen, bool replaceExisting)
{
    const auto& info = processor.getSpec().info;
    Outcome outcome;
    outcome.file = withExtension (info, chosen);
    const auto& file = outcome.file;

    if (file == juce::File())
    {
        outcome.message = "No file was chosen.";
        return outcome;
    }

    // The User menu lists the preset folder itself. A name typed with a "/" would
    // make a folder (there or anywhere) and the preset would never be listed: such a
    // name is refused, as is a folder inside the preset folder. An existing folder
    // elsewhere is the user's own choice.
    const auto presets = defaultFolder (info);
    const auto folder = file.getParentDirectory();

    // The preset folder passes even before it exists, since it is created further down. Folders
    // inside it are refused even when they exist, and a folder elsewhere must exist already.
    if (folder != presets && (file.isAChildOf (presets) || ! folder.isDirectory()))
    {
        const auto typed = file.isAChildOf (presets) ? file.getRelativePathFrom (presets) : file.getFullPathName();
        outcome.message = "\"" + typed.upToLastOccurrenceOf (info.presetExtension, false, true)
                          + "\" names a folder" + (folder.isDirectory() ? "" : " that does not exist")
                          + ", and the User menu lists only the presets in " + presets.getFullPathName()
                          + ". Choose a name without " + separatorsText() + ".";
        return outcome;
    }

    // Fixing the extension can point the save at another file than the one the
    // user chose (and was asked about): never replace that one unasked.
    if (! replaceExisting && file != chosen && file.exists())
    {
        // Tells the caller that this refusal can be settled by asking the user; a second call with
        // replaceExisting set gets past this test.
        outcome.wouldReplace = true;
        outcome.message = "A file named " + quoted (file) + " already exists. Saving would replace it.";
        return outcome;
    }

    auto document = processor.userPresetXml();

    if (document == nullptr)
    {
        outcome.message = "The settings could not be read.";
        return outcome;
    }

    // Taken from the final file, after any change of extension, so it matches the name load
    // derives from the same file.
    const auto name = file.getFileNameWithoutExtension();
    document->setAttribute ("product", info.codeName);
    document->setAttribute ("productName", info.shortName);
    document->setAttribute ("presetFormat", 1);
    document->setAttribute ("presetName", name);

    if (! folder.isDirectory() && folder.createDirectory().failed())
    {
        outcome.message = "The folder " + folder.getFullPathName() + " could not be created.";
        return outcome;
    }

    {
        // Only a completely written file replaces an existing one, and never a folder:
        // not every system refuses to replace a folder (and what is in it) with a file.
        juce::TemporaryFile temporary (file);

        // The conditions run left to right, so the target is replaced only after the whole
        // document has been written. On a failure the temporary file is removed when this scope
        // ends.
        if (file.isDirectory() || ! document->writeTo (temporary.getFile()) || ! temporary.overwriteTargetFileWithTemporary())
        {
            outcome.message = "The preset could not be written to " + file.getFullPathName()
                              + ". Check that the folder is not read-only.";
            return outcome;
        }
    }

    processor.applyPendingSession();

    // Reached only once the file is in place, so a failed save sets no new preset name.
    processor.setUserPresetName (name);

    outcome.ok = true;
    return outcome;
}

Outcome load (Processor& processor, const juce::File& file)
{
    const auto& info = processor.getSpec().info;
    std::unique_ptr<juce::XmlElement> document;
    const auto expectedTag = processor.stateTag();

    // document is filled only when the outcome is ok, so the early return below guards every use
    // of it.
    auto outcome = check (info, expectedTag, file, &document);

    if (! outcome.ok)
        return outcome;

    // One id known to this processor is enough; unknown ones beside it do not refuse the file.
    bool known = false;

    for (auto* child : document->getChildIterator())
        if (child->getTagName() == "PARAM" && processor.paramSpec (child->getStringAttribute ("id")) != nullptr)
            known = true;

    if (! known)
    {
        outcome.ok = false;
        outcome.message = quoted (file) + " has no " + info.shortName + " settings in it, so it was not loaded.";
        return outcome;
    }

    // The preset is named after the file, not after its presetName attribute, so a file renamed on
    // disk loads under its new name.
    if (! processor.loadUserPresetState (*document, file.getFileNameWithoutExtension()))
    {
        outcome.ok = false;
        outcome.message = quoted (file) + " is not a " + info.shortName + " preset, so it was not loaded.";
    }

    return outcome;
}

} // namespace quarnel::hw::PresetFile
