#pragma once

#include "update/UpdateManifest.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace quarnel::update
{

/** Where the update checker looks and how it hands things to the platform. The
    product fills it from the build's settings (loopback off, no CA file); tests
    fill it with a server of their own and recording openers. */
struct UpdateConfig
{
    juce::String maker;       // the maker's name, as the product gives it: the updates
                              // folder ("<maker> Updates"), the job thread and the user
                              // agent ("<maker> updater") are named after it
    juce::String manifestUrl; // https, path /updates/manifest.json; empty: never asks
    PublicKey publicKey {};
    juce::String platformKey;      // "linux-x64", "mac-universal", "win-x64"
    bool allowLoopback = false;    // plain http to 127.0.0.1 and localhost (tests only)
    juce::String caFile;           // empty: the system's CA bundle
    int manifestTimeoutMs = 60000; // the manifest request's whole bound (tests make it short)
    juce::String fallbackPage;     // https; opened when a release names no plain https page

    /** Starts a verified installer: empty on success, else the failure text.
        Empty means launchInstaller. */
    std::function<juce::String (const juce::File&)> launcher;

    /** Opens a web page: false when it could not. Empty means hw::openExternally. */
    std::function<bool (const juce::String&)> pageOpener;

    /** The settings this build was configured with, for a product of the maker. */
    static UpdateConfig fromBuild (const juce::String& maker);

    /** The name of the job thread and the user agent of its requests. */
    juce::String updaterName() const { return maker + " updater"; }
};

} // namespace quarnel::update
