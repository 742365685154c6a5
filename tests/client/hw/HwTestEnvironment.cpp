// One JUCE message manager for the whole test binary: timers, parameters and the
// undo history's message-thread checks need it.
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Without DISPLAY, JUCE tries ":0.0", which may be another test's private X
        // server for the moment: when that server goes, this process is killed with
        // it. A display that never exists keeps headless tests headless.
        if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
            setenv ("DISPLAY", ":65000", 1);

        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
} // namespace
