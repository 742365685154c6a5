#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace quarnel::update
{

/** A small cancellable HTTPS GET client for the update checker.

    One request at a time, made and cleaned up on the job thread that owns the
    connection; cancel() may come from any thread at any moment and makes a
    waiting resolve, connect, handshake or read end within one poll. Redirects are
    never followed and peers are always verified (the system's CA bundle, or the
    CA file of the options, which only tests set). Every failure is a short
    lower-case phrase that callers quote in their own texts. */
class Connection
{
public:
    struct Options
    {
        bool allowLoopback = false; // also admits plain http (tests only)
        juce::String caFile;        // empty: the system's CA bundle
        int getTimeoutMs = 60000;   // get(): the whole request, from its start
        juce::String userAgent {};  // names the client to the server
    };

    struct Got
    {
        int status = 0;         // HTTP status; 0 when no answer came
        juce::MemoryBlock body; // get() only
        juce::String error;     // empty on success
    };

    static constexpr size_t manifestLimit = 1048576;

    Connection();
    explicit Connection (Options options);
    ~Connection();

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    /** The whole reply in memory, at most maxBytes (the manifest uses manifestLimit).
        A request still running after the options' getTimeoutMs ends as no answer,
        so a server that trickles its reply cannot hold it open for ever; a
        download keeps only its low-speed rule, as its length is known and its
        progress shows. */
    Got get (const juce::String& url, size_t maxBytes);

    /** Streams the reply into a new file (never through a link, never appending),
        which must come to exactly expectedSize bytes. onProgress gets the running
        count after every written piece; returning false cancels. */
    Got download (const juce::String& url, const juce::File& file, juce::int64 expectedSize,
                  std::function<bool (juce::int64)> onProgress);

    /** Any thread: the running request ends within one poll with "cancelled", and
        every later request ends at once. Never blocks on the network. */
    void cancel();

    bool isCancelled() const noexcept { return cancelled.load(); }

private:
    struct Request;
    void perform (const juce::String& url, Request& request, Got& got);

    Options options;
    juce::CriticalSection lock; // guards active
    void* active = nullptr;     // the running request's multi handle
    std::atomic<bool> cancelled { false };
};

} // namespace quarnel::update
