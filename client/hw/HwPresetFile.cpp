#include "client/hw/HwPresetFile.h"

#include "client/hw/HwSafeXml.h"

#include <cmath>

namespace quarnel::hw::PresetFile
{

namespace
{
    juce::String quoted (const juce::File& file)
    {
        return "\"" + file.getFileName() + "\"";
    }

    Outcome refusal (const juce::File& file, const juce::String& message)
    {
        Outcome outcome;
        outcome.file = file;
        outcome.message = message;
        return outcome;
    }

    juce::String notLoaded (const juce::File& file, const juce::String& what)
    {
        return quoted (file) + " is " + what + ", so it was not loaded.";
    }

    bool isCompleteDocument (const juce::String& text, const juce::XmlElement& root)
    {
        const auto trimmed = text.trimEnd();

        if (trimmed.endsWith ("</" + root.getTagName() + ">"))
            return true;

        return root.getNumChildElements() == 0 && trimmed.endsWith ("/>");
    }

    bool isNumberText (const juce::String& raw)
    {
        const auto text = raw.trim();

        return text.isNotEmpty()
            && text.containsOnly ("0123456789.-+eE")
            && std::isfinite (text.getDoubleValue());
    }
}

juce::File defaultFolder (const ProductInfo& info)
{
    const auto maker = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Quarnel");
    const auto product = maker.getChildFile (juce::File::createLegalFileName (info.shortName));

    if (! product.exists())
    {
        for (const auto& former : info.formerNames)
        {
            const auto candidate = maker.getChildFile (juce::File::createLegalFileName (former));

            if (candidate.isDirectory() && candidate.moveFileTo (product))
                break;
        }
    }

    return product.getChildFile ("Presets");
}

juce::File ensureDefaultFolder (const ProductInfo& info)
{
    const auto folder = defaultFolder (info);
    folder.createDirectory();
    return folder;
}

juce::File withExtension (const ProductInfo& info, const juce::File& chosen)
{
    if (chosen == juce::File())
        return {};

    const auto extension = chosen.getFileExtension();

    if (extension.equalsIgnoreCase (info.presetExtension))
        return chosen;

    static const juce::String alphanumerics ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

    const bool replaceable = extension.length() >= 2 && extension.length() <= 16
                          && extension.substring (1).containsOnly (alphanumerics);

    const auto base = replaceable ? chosen.getFileNameWithoutExtension() : chosen.getFileName();
    return chosen.getParentDirectory().getChildFile (base + info.presetExtension);
}

juce::String suggestedFileName (const juce::String& label)
{
    const auto name = juce::File::createLegalFileName (label.fromLastOccurrenceOf (" / ", false, false).trim());
    return name.isEmpty() ? juce::String ("My preset") : name;
}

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

    if (size > maxFileSize)
        return refusal (file, notLoaded (file, "too large to be a preset"));

    // Parsed from text after the nesting and declaration scan: a crafted file can
    // neither overflow the parser's stack nor pull in an external entity.
    const auto text = file.loadFileAsString();
    auto document = SafeXml::parse (text);

    if (document == nullptr || ! isCompleteDocument (text, *document))
        return refusal (file, notLoaded (file, "damaged or incomplete"));

    const auto product = document->getStringAttribute ("product");

    if (! document->getTagName().equalsIgnoreCase (expectedTag) || product != info.codeName)
    {
        const auto other = document->hasAttribute ("productName") ? document->getStringAttribute ("productName")
                                                                  : product;

        if (other.isNotEmpty() && product != info.codeName)
            return refusal (file, notLoaded (file, "a preset for " + other));

        return refusal (file, notLoaded (file, "not a " + shortName + " preset"));
    }

    if (document->getIntAttribute ("presetFormat", 0) != 1)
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

        if (! child->hasAttribute ("value") || ! isNumberText (child->getStringAttribute ("value")))
            return refusal (file, quoted (file) + " has a setting that is not a number, so it was not loaded.");

        if (child->getStringAttribute ("id").isNotEmpty())
            ++withId;
    }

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
