// The update tests' own main: before any thread exists (namespaces belong to
// threads) it moves the process, as root, into private network and mount
// namespaces, so that the product-shaped HTTPS path can bind 127.0.0.1:443 and
// replace /etc/resolv.conf without touching the machine. Where that is refused
// the tests that need it skip with the reason.
#include "UpdateTestSupport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarnel::update::test
{
juce::String privateNetworkRefusal = "not tried";

namespace
{
juce::String enterPrivateNetwork()
{
    if (::geteuid() != 0)
        return "private network namespaces need root";

    if (::unshare (CLONE_NEWNET | CLONE_NEWNS) != 0)
        return juce::String ("unshare refused: ") + juce::String (std::strerror (errno));

    if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return juce::String ("private mounts refused: ") + juce::String (std::strerror (errno));

    const int s = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request {};
    std::strncpy (request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = s >= 0 && ::ioctl (s, SIOCGIFFLAGS, &request) == 0
                    && (request.ifr_flags |= IFF_UP, ::ioctl (s, SIOCSIFFLAGS, &request) == 0);
    if (s >= 0)
        ::close (s);

    return up ? juce::String() : juce::String ("loopback would not come up");
}

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
}
}

int main (int argc, char** argv)
{
    quarnel::update::test::privateNetworkRefusal = quarnel::update::test::enterPrivateNetwork();

    // The scripted server writes to peers that may have gone.
    std::signal (SIGPIPE, SIG_IGN);

    // A proxy from the environment would carry the loopback requests elsewhere.
    for (const char* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                              "NO_PROXY", "no_proxy" })
        ::unsetenv (name);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new quarnel::update::test::JuceEnvironment);
    return RUN_ALL_TESTS();
}
