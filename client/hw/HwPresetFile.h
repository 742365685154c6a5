#pragma once

#include "client/hw/HwUnitSpec.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace quarnel::hw
{

class Processor;

/** User preset files: the preset folder (with the take-over of a folder left
    under a former product name), file naming, saving, checking and loading.
    Message thread only. Nothing throws; every failure comes back in an Outcome
    whose message the editor shows as it stands.
*/
namespace PresetFile
{
    /** The result of save, check and load. */
    struct Outcome
    {
        bool ok = false;
        juce::String message; // empty on success
        juce::File file;      // save: the file after its extension was fixed; check, load: the file given

        /** Set by save when the fixed name names another file that already exists
            and replacing it was not confirmed; the caller may ask and save again. */
        bool wouldReplace = false;
    };

    /** Largest preset file accepted, in bytes. */
    constexpr juce::int64 maxFileSize = 1048576;

    /** Documents / maker / short name / "Presets". Moves a former product's
        folder into place while the product folder is missing; creates nothing. */
    juce::File defaultFolder (const ProductInfo& info);

    /** defaultFolder, created when missing (a failure is left to save to report). */
    juce::File ensureDefaultFolder (const ProductInfo& info);

    /** The file that save really writes for a chosen file. */
    juce::File withExtension (const ProductInfo& info, const juce::File& chosen);

    /** A file name, without extension, for a preset label. */
    juce::String suggestedFileName (const juce::String& label);

    /** Writes the processor's setting as a preset. When the fixed file name
        differs from the chosen one and names an existing file, the save is
        refused (wouldReplace set) unless replaceExisting is true. */
    Outcome save (Processor& processor, const juce::File& chosen, bool replaceExisting = false);

    /** Checks a preset file; on success only, the parsed document goes into *out. */
    Outcome check (const ProductInfo& info, const juce::String& expectedTag, const juce::File& file,
                   std::unique_ptr<juce::XmlElement>* out);

    /** Checks and applies a preset file. */
    Outcome load (Processor& processor, const juce::File& file);
}

} // namespace quarnel::hw
