// The update check when memory runs out inside libcurl's callbacks. This program
// has its own malloc, calloc and realloc (forwarding to glibc's, which the
// dynamic linker binds libcurl's and JUCE's calls to as well): while armed, every
// request for a large block from the update job's thread fails as it would on a
// full machine, so the manifest's growing body cannot be held. Built only outside
// the sanitizer trees, whose runtimes own the allocator.
#include "../CheckerRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <pthread.h>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

namespace
{
std::atomic<bool> armed { false };
std::atomic<int> refused { 0 };
constexpr size_t largeBlock = 256 * 1024;

bool refuse (size_t bytes)
{
    if (! armed.load (std::memory_order_relaxed) || bytes < largeBlock)
        return false;

    char name[32] = {};
    if (::pthread_getname_np (::pthread_self(), name, sizeof (name)) != 0
        || std::string_view (name) != "Quarnel updater")
        return false;

    refused.fetch_add (1);
    errno = ENOMEM;
    return true;
}
}

extern "C" void* malloc (size_t bytes) { return refuse (bytes) ? nullptr : __libc_malloc (bytes); }
extern "C" void* calloc (size_t n, size_t bytes) { return refuse (n * bytes) ? nullptr : __libc_calloc (n, bytes); }
extern "C" void* realloc (void* p, size_t bytes) { return refuse (bytes) ? nullptr : __libc_realloc (p, bytes); }

using namespace quarnel::update;
using namespace quarnel::update::test;

// A manifest reply of 600 KB (under the 1 MiB limit) whose body cannot be held:
// the check ends on the checker's own failure card, the process lives on, and the
// next check with memory to spare gets its verdict.
TEST (OutOfMemory, AManifestThatCannotBeHeldEndsTheCheckOnItsCard)
{
    CheckerRig rig;
    juce::MemoryBlock large (600000);
    large.fillWith ('x');
    rig.script ([&] (Reply& m, Reply&) { m.body = large; });
    auto& c = rig.make();

    armed = true;
    c.checkNow();
    const bool ended = rig.waitFor (State::failed);
    armed = false;

    ASSERT_TRUE (ended) << "state " << c.getCardState();
    EXPECT_GT (refused.load(), 0) << "no allocation was refused: the test did not reach the callback";
    EXPECT_EQ (inside (c).failTitle, "Couldn't check for updates");
    EXPECT_TRUE (inside (c).failMessage.contains ("(the reply was too large)")) << inside (c).failMessage;
    EXPECT_TRUE (c.getCard()->isVisible());

    rig.script ([] (Reply& m, Reply&) { m.body = {}; });
    c.checkNow();
    ASSERT_TRUE (rig.waitFor (State::available)) << "state " << c.getCardState();
}
