// qn_artgen: draws the panel, control and brand images from the controls
// description and writes them as PNGs under the resources folder.
//
//   qn_artgen --controls resources/controls.json --out resources [--preview preview.png]

#include "tools/artgen/ArtSet.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// The first occurrence of the name counts. An absent name, or one that is the last argument, gives
// an empty string, which callers treat as not given.
juce::String option (const juce::StringArray& args, const juce::String& name)
{
    const int i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
}

// Missing parent folders are created first, and a folder that exists already counts as success.
// replaceWithData goes through a temporary file, so a failed write does not leave a half-written
// image in place of the old one.
bool write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared first so that it outlives the images and fonts used below. Exit codes are 0 for
    // success, 1 for a bad description or a failed write and 2 for wrong usage.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto controlsPath = option (args, "--controls");
    const auto outPath = option (args, "--out");
    if (controlsPath.isEmpty() || outPath.isEmpty())
    {
        std::cerr << "usage: qn_artgen --controls <controls.json> --out <resources folder> [--preview <png>]\n";
        return 2;
    }

    // getChildFile returns an absolute path unchanged, so paths may be absolute or relative to the
    // working directory.
    const juce::File controls = juce::File::getCurrentWorkingDirectory().getChildFile (controlsPath);
    const auto layout = quarnel::artgen::ArtLayout::parse (controls.loadFileAsString());
    // Has to come before rendering: render returns no files for a description with problems, and
    // the run would otherwise end as a success with nothing written.
    if (! layout.problems.isEmpty())
    {
        for (const auto& p : layout.problems)
            std::cerr << "qn_artgen: " << controls.getFullPathName() << ": " << p << "\n";
        return 1;
    }

    juce::StringArray notes;
    const auto files = quarnel::artgen::ArtSet::render (layout, &notes);
    // Notes are information and leave the exit code alone.
    for (const auto& n : notes)
        std::cerr << "qn_artgen: note: " << n << "\n";
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (outPath);
    for (const auto& f : files)
    {
        const auto target = out.getChildFile (f.folder).getChildFile (f.name);
        const auto bytes = quarnel::artgen::ArtSet::png (f.image);
        // The first failure ends the run; images written before it stay on disk.
        if (! write (target, bytes))
        {
            std::cerr << "qn_artgen: cannot write " << target.getFullPathName() << "\n";
            return 1;
        }
        std::cout << target.getFullPathName() << "  " << f.image.getWidth() << "x" << f.image.getHeight() << "\n";
    }

    if (const auto previewPath = option (args, "--preview"); previewPath.isNotEmpty())
    {
        const juce::File preview = juce::File::getCurrentWorkingDirectory().getChildFile (previewPath);
        // A missing, non-numeric or non-positive --preview-width falls back to 1480, since
        // getIntValue gives 0 for text without a number.
        const auto image = quarnel::artgen::ArtSet::preview (layout, files, option (args, "--preview-width").getIntValue() > 0 ? option (args, "--preview-width").getIntValue() : 1480, ! args.contains ("--unlit"));
        if (! write (preview, quarnel::artgen::ArtSet::png (image)))
        {
            std::cerr << "qn_artgen: cannot write " << preview.getFullPathName() << "\n";
            return 1;
        }
        std::cout << preview.getFullPathName() << "  preview\n";
    }
    return 0;
}
