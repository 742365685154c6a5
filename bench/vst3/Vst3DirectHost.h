#pragma once

// A small VST3 host of our own: it loads a bundle's module, makes its audio
// component and edit controller, connects them, sets up stereo processing and runs
// process calls as a host's audio thread does, with the host's own parameter
// changes (points at sample offsets inside the block) in ProcessData, an empty
// event list, a play context and a queue for the plug-in's own output changes.
//
// Setup and teardown belong on the thread that made the host (a host's UI
// thread); process () on the audio thread, one call at a time. Nothing in
// process () allocates: the parameter queues have fixed room.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qnbench
{

class Vst3DirectHost
{
public:
    struct Parameter
    {
        std::uint32_t id = 0;
        std::string title;
        double defaultValue = 0.0;
        bool automatable = false, bypass = false;
    };

    /** Loads the bundle (its .vst3 folder) and prepares it at this rate and largest
        block size; error () says why when it fails. */
    Vst3DirectHost (const std::string& bundle, double rate, int maxBlock);
    ~Vst3DirectHost();

    bool loaded() const noexcept;
    const std::string& error() const noexcept;

    /** The controller's parameters that are not hidden, in its order. */
    const std::vector<Parameter>& parameters() const noexcept;

    /** Queues a change of parameters()[index] at this sample offset for the next
        process call; points of one parameter come in rising offsets. */
    void change (int index, int offset, double value) noexcept;

    /** One process call of n samples (1..maxBlock) from these inputs into outputs (),
        with the changes queued since the last call. */
    void process (const float* left, const float* right, int n) noexcept;

    const float* output (int channel) const noexcept;

    /** A host's stop and start: processing off, deactivated, set up again at the
        same rate and block size, activated, processing on. */
    void stopAndStart();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace qnbench
