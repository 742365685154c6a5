// A library that holds the update connection (and so libcurl), for the Windows
// test that such a library stays loaded once libcurl has run in it.
#include "update/UpdateConnection.h"

extern "C" __declspec(dllexport) int qnProbeFetch (const char* url)
{
    quarnel::update::Connection::Options options;
    options.allowLoopback = true;
    quarnel::update::Connection connection (options);
    return connection.get (juce::String::fromUTF8 (url), 1024).status;
}
