#pragma once

// Runs a piece of a benchmark on a thread of its own and waits for it: the audio
// thread of a host, neither the one that loaded the plug-in nor any message thread.
// It inherits the process's CPU affinity (taskset).

#include <thread>
#include <utility>

namespace qnbench
{

template <typename Work>
void onAudioThread (Work&& work)
{
    std::thread audio (std::forward<Work> (work));
    audio.join();
}

} // namespace qnbench
