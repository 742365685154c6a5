/*
 * Runs one GET request at a time on the calling thread, into memory or into a new private file,
 * using libcurl's multi interface so that another thread can end the wait. get() and download()
 * each build a Request with their own onData closure and pass it to perform(), which drives the
 * transfer and cleans up. Reply bytes go from Request::write through receive(), which turns away
 * anything but a 200, to that closure. The caller then turns status, result and flags into one
 * error phrase, where a cancel wins. Nothing here resets cancelled, so it ends later requests too.
 */
#include "update/UpdateConnection.h"

#include "update/UpdateFiles.h"

#include <curl/curl.h>

#include <cerrno>
#if ! defined(_WIN32)
 #include <dlfcn.h>
#endif
#include <fcntl.h>
#include <unistd.h>

namespace quarnel::update
{

namespace
{
    const char* const noAnswer = "no answer from the update server (are you online?)";

    /** libcurl once for the process. A quick-exit cleanup may leave libcurl's
        resolver thread running after a cancelled request, so the library is pinned
        in memory for the life of the process, even if the host unloads us. On
        Windows libcurl is linked into the plug-in itself: the module that holds
        this code is pinned. */
    bool curlReady()
    {
        // The static runs its initialiser once even when threads arrive together, and keeps a
        // failure as well: later calls return false without a new attempt.
        static const bool ready = [] {
#if defined(_WIN32)
            static const char inThisModule = 0;
            HMODULE self = nullptr;
            ::GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                  reinterpret_cast<LPCWSTR> (&inThisModule), &self);
#else
            ::dlopen ("libcurl.so.4", RTLD_NOW | RTLD_NODELETE);
#endif
            return curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
        }();
        return ready;
    }
}

struct Connection::Request
{
    std::function<bool (const char*, size_t)> onData; // false aborts the transfer
    // Freed by the method that built it, after perform(): libcurl keeps only the pointer during
    // the transfer.
    curl_slist* headers = nullptr;
    long bufferSize = 0;
    long timeoutMs = 0; // > 0: the whole request's bound
    CURL* easy = nullptr;
    bool refusedStatus = false;
    bool threw = false; // onData threw (it ran out of memory)
    CURLcode result = CURLE_OK;

    /** libcurl's write callback. Nothing may unwind through libcurl's C frames:
        an exception from onData (a body or a posted closure that could not be
        allocated) ends the transfer here, and the caller reports it. */
    static size_t write (char* data, size_t size, size_t count, void* user) noexcept
    {
        auto& r = *static_cast<Request*> (user);

        try
        {
            return r.receive (data, size * count);
        }
        catch (...)
        {
            r.threw = true;
            return 0;
        }
    }

    size_t receive (char* data, size_t n)
    {
        if (! refusedStatus)
        {
            long status = 0;
            curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);

            // Redirects are not followed, so a 302 ends here like a 404. Returning 0 for its first
            // piece makes libcurl stop with a write error, while the status stays readable for the
            // caller's message.
            if (status != 200)
            {
                refusedStatus = true;
                return 0;
            }
        }
        else
        {
            return 0;
        }

        return onData (data, n) ? n : 0;
    }
};

Connection::Connection() = default;

Connection::Connection (Options o) : options (std::move (o)) {}

Connection::~Connection() = default;

void Connection::cancel()
{
    // The flag is set before the wake-up: a woken perform() must find it true, or it would go back
    // to waiting. If active is still null, perform() sees the flag at its first loop test. The
    // lock keeps the handle alive during the wake-up.
    cancelled = true;
    const juce::ScopedLock sl (lock);

    if (active != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (active));
}

void Connection::perform (const juce::String& url, Request& request, Got& got)
{
    if (cancelled || ! curlReady())
    {
        got.error = cancelled ? "cancelled" : noAnswer;
        return;
    }

    auto* easy = curl_easy_init();
    auto* multi = curl_multi_init();

    if (easy == nullptr || multi == nullptr)
    {
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (multi != nullptr)
            curl_multi_cleanup (multi);
        got.error = noAnswer;
        return;
    }

    request.easy = easy;
    curl_easy_setopt (easy, CURLOPT_URL, url.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, options.allowLoopback ? "https,http" : "https");
    curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L);
    // Together with the limit above: under 100 bytes a second for 20 seconds ends the transfer.
    // For a download, which has no total timeout, this is what ends a stalled reply.
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, 20L);
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    // Cleanup need not wait for a name lookup still running in its thread, so a cancel returns
    // promptly; curlReady() pins the library for this reason.
    curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt (easy, CURLOPT_USERAGENT, options.userAgent.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Request::write);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &request);

    if (options.caFile.isNotEmpty())
        curl_easy_setopt (easy, CURLOPT_CAINFO, options.caFile.toRawUTF8());

    if (request.headers != nullptr)
        curl_easy_setopt (easy, CURLOPT_HTTPHEADER, request.headers);

    if (request.bufferSize > 0)
        curl_easy_setopt (easy, CURLOPT_BUFFERSIZE, request.bufferSize);

    if (request.timeoutMs > 0)
        curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, request.timeoutMs);

    curl_multi_add_handle (multi, easy);

    {
        const juce::ScopedLock sl (lock);
        active = multi;
    }

    bool done = false;
    request.result = CURLE_OK;

    while (! cancelled)
    {
        int running = 0;

        if (curl_multi_perform (multi, &running) != CURLM_OK)
        {
            request.result = CURLE_FAILED_INIT;
            break;
        }

        int queued = 0;
        while (auto* message = curl_multi_info_read (multi, &queued))
            if (message->msg == CURLMSG_DONE)
            {
                request.result = message->data.result;
                done = true;
            }

        // With no transfer running and no final message, done stays false and the check after the
        // loop turns that into a receive error.
        if (done || running == 0 || cancelled)
            break;

        // One second is only the upper bound: socket activity or cancel()'s wake-up ends the wait
        // sooner.
        curl_multi_poll (multi, nullptr, 0, 1000, nullptr);
    }

    long status = 0;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
    got.status = (int) status;

    {
        const juce::ScopedLock sl (lock);
        // Withdrawn before the cleanup below, so cancel() can never wake a multi handle that is
        // already freed.
        active = nullptr;
    }

    curl_multi_remove_handle (multi, easy);
    curl_easy_cleanup (easy);
    curl_multi_cleanup (multi);
    request.easy = nullptr;

    if (! done && ! cancelled && request.result == CURLE_OK)
        request.result = CURLE_RECV_ERROR;
}

Connection::Got Connection::get (const juce::String& url, size_t maxBytes)
{
    Got got;
    Request request;
    request.headers = curl_slist_append (nullptr, "Cache-Control: no-cache");
    // perform() takes 0 as "no limit", so an option of 0 or less becomes 1 ms rather than an
    // unbounded request.
    request.timeoutMs = juce::jmax (1, options.getTimeoutMs);

    request.onData = [&] (const char* data, size_t n) {
        got.body.append (data, n);

        if (got.body.getSize() > maxBytes)
        {
            got.error = "the reply was too large";
            return false;
        }

        return true;
    };

    perform (url, request, got);
    curl_slist_free_all (request.headers);

    if (request.threw && got.error.isEmpty())
    {
        got.body.reset();
        got.error = "the reply was too large"; // for the memory left to hold it
    }

    // Status is tested before the result code, because a refused 404 also ends with a write error
    // and would otherwise read as no answer. An error set by onData is kept, except that a cancel
    // replaces it.
    if (cancelled)
        got.error = "cancelled";
    else if (got.error.isEmpty() && got.status != 200 && got.status != 0)
        got.error = "the update server answered " + juce::String (got.status);
    else if (got.error.isEmpty() && (request.result != CURLE_OK || got.status == 0))
        got.error = noAnswer; // also a reply cut short: never a body taken as whole

    return got;
}

Connection::Got Connection::download (const juce::String& url, const juce::File& file, juce::int64 expectedSize,
                                      std::function<bool (juce::int64)> onProgress)
{
    Got got;
    PrivateFileWriter out;
    juce::int64 received = 0;
    bool opened = false;
    Request request;
    request.bufferSize = 65536;

    // The file is made once the answer is known to be a 200, as the reply starts.
    request.onData = [&] (const char* data, size_t n) {
        // A refused status never gets this far, so it leaves an existing file at this name
        // untouched.
        if (! opened)
        {
            opened = true;

            if (! out.create (file))
            {
                got.error = "could not write to " + file.getParentDirectory().getFullPathName();
                return false;
            }
        }

        received += (juce::int64) n;

        // Checked before writing, so the file never outgrows expectedSize: with 1000 expected and
        // 900 received, a piece of 200 is refused and the file stays at 900 bytes.
        if (received > expectedSize)
        {
            got.error = "the download is larger than the update list says";
            return false;
        }

        if (! out.write (data, n))
        {
            got.error = "could not write the download (is the disk full?)";
            return false;
        }

        if (onProgress && ! onProgress (received))
        {
            // Same lasting effect as cancel(), without a wake-up, as this already runs on the
            // transfer's own thread.
            cancelled = true;
            return false;
        }

        return true;
    };

    perform (url, request, got);

    if (request.threw && got.error.isEmpty())
        got.error = "could not write the download (not enough memory)";

    // close() stands first in the condition so that it runs after failures too; it can also report
    // a write error that only shows up now. A partial file is left on disk.
    if (! out.close() && got.error.isEmpty())
        got.error = "could not write the download (is the disk full?)";

    // The status comes before the size, or a 404 would be reported as "0 of 1000 bytes". The size
    // comes before the result code, since a broken transfer is better described by how far it got.
    if (cancelled)
        got.error = "cancelled";
    else if (got.error.isNotEmpty())
        return got;
    else if (got.status != 200 && got.status != 0)
        got.error = "the update server answered " + juce::String (got.status);
    else if (got.status == 0)
        got.error = noAnswer;
    else if (received != expectedSize)
        got.error = "the download stopped part way (" + juce::String (received) + " of "
                    + juce::String (expectedSize) + " bytes)";
    else if (request.result != CURLE_OK)
        got.error = noAnswer;

    return got;
}

} // namespace quarnel::update
