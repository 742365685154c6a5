/*
 * Plays the far end of the update connections: it makes throw-away certificates with OpenSSL,
 * answers HTTP or HTTPS requests from a script, and can pose as a DNS server that stays silent. A
 * server binds its port and loads its certificate in the constructor, then a background thread
 * accepts connections and handles them one after another. The script and the list of requested
 * paths are shared with the test thread under a mutex, while the counters and the stop flag are
 * atomic. Stopping joins the thread before the sockets and the TLS context are released.
 */
#include "TestServer.h"
#include "UpdateTestSupport.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarnel::update::test
{

namespace
{
// The caller owns the key and frees it with EVP_PKEY_free.
EVP_PKEY* newKey() { return EVP_EC_gen ("P-256"); }

juce::String pemOf (EVP_PKEY* key)
{
    // The null cipher writes the key unencrypted, so it loads again without a passphrase. The data
    // pointer refers to the BIO's own buffer, which is why the string is copied by length before
    // BIO_free.
    BIO* bio = BIO_new (BIO_s_mem());
    PEM_write_bio_PrivateKey (bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const auto n = BIO_get_mem_data (bio, &data);
    juce::String s (data, (size_t) n);
    BIO_free (bio);
    return s;
}

juce::String pemOf (X509* cert)
{
    BIO* bio = BIO_new (BIO_s_mem());
    PEM_write_bio_X509 (bio, cert);
    char* data = nullptr;
    const auto n = BIO_get_mem_data (bio, &data);
    juce::String s (data, (size_t) n);
    BIO_free (bio);
    return s;
}

// The context names issuer and subject because values such as "hash" and "keyid" are worked out
// from their keys; the subject's public key must therefore be set before this runs. X509_add_ext
// stores a copy, so the extension is freed here.
void addExtension (X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx (&ctx, issuer, cert, nullptr, nullptr, 0);
    if (auto* ext = X509V3_EXT_conf_nid (nullptr, &ctx, nid, value))
    {
        X509_add_ext (cert, ext, -1);
        X509_EXTENSION_free (ext);
    }
}

/** A certificate for `name`; self-signed (a CA) when issuer is null. */
X509* makeCertificate (EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* issuerKey, const char* san, long serial)
{
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version (cert, 2);
    ASN1_INTEGER_set (X509_get_serialNumber (cert), serial);
    // Valid from an hour ago until a day from now, in seconds, so a certificate is already valid
    // at the moment it is made.
    X509_gmtime_adj (X509_getm_notBefore (cert), -3600);
    X509_gmtime_adj (X509_getm_notAfter (cert), 86400);
    X509_set_pubkey (cert, key);
    X509_NAME* subject = X509_get_subject_name (cert);
    X509_NAME_add_entry_by_txt (subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> (name), -1, -1, 0);
    // For a self-signed certificate the issuer is a copy of the subject, so the common name has to
    // be in place first.
    X509_set_issuer_name (cert, issuer != nullptr ? X509_get_subject_name (issuer) : subject);
    X509* signer = issuer != nullptr ? issuer : cert;

    if (issuer == nullptr)
    {
        addExtension (cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension (cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension (cert, signer, NID_subject_key_identifier, "hash");
    }
    else
    {
        addExtension (cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        // Clients match the host against these names and addresses, so this list and not the
        // common name decides whether a leaf fits 127.0.0.1.
        addExtension (cert, signer, NID_subject_alt_name, san);
        addExtension (cert, signer, NID_ext_key_usage, "serverAuth");
        addExtension (cert, signer, NID_authority_key_identifier, "keyid");
    }

    // Signed last, because the signature covers all the fields and extensions set above.
    X509_sign (cert, issuer != nullptr ? issuerKey : key, EVP_sha256());
    return cert;
}

// True also when the peer has hung up or the socket has an error, so the caller must still read or
// accept to learn which. A timeout gives false.
bool waitReadable (int fd, int ms)
{
    pollfd p { fd, POLLIN, 0 };
    return ::poll (&p, 1, ms) > 0;
}
}

TestCertificates::TestCertificates()
    : folder (makeTempFolder ("qn-certs"))
{
    folder.createDirectory();

    auto* caKey = newKey();
    auto* ca = makeCertificate (caKey, "Quarnel Test CA", nullptr, nullptr, nullptr, 1);
    // This CA never reaches caFile: its leaf is well formed and names the right host, and fails
    // only because its issuer is not trusted.
    auto* otherCaKey = newKey();
    auto* otherCa = makeCertificate (otherCaKey, "Unknown Test CA", nullptr, nullptr, nullptr, 2);

    const auto leaf = [&] (const char* name, const char* san, X509* issuer, EVP_PKEY* issuerKey, long serial,
                           juce::String& certPem, juce::String& keyPem) {
        auto* key = newKey();
        auto* cert = makeCertificate (key, name, issuer, issuerKey, san, serial);
        certPem = pemOf (cert);
        keyPem = pemOf (key);
        X509_free (cert);
        EVP_PKEY_free (key);
    };

    leaf ("localhost", "DNS:localhost,IP:127.0.0.1", ca, caKey, 10, serverCert, serverKey);
    leaf ("other.test", "DNS:other.test", ca, caKey, 11, otherNameCert, otherNameKey);
    leaf ("localhost", "DNS:localhost,IP:127.0.0.1", otherCa, otherCaKey, 12, unknownCaCert, unknownCaKey);

    caFile = folder.getChildFile ("ca.pem");
    caFile.replaceWithText (pemOf (ca), false, false, "\n");

    X509_free (ca);
    X509_free (otherCa);
    EVP_PKEY_free (caKey);
    EVP_PKEY_free (otherCaKey);
}

TestCertificates::~TestCertificates() { folder.deleteRecursively(); }

// Made on first use and kept until the process exits, so the TLS servers of a run share one CA and
// its file.
const TestCertificates& TestCertificates::shared()
{
    static const TestCertificates certificates;
    return certificates;
}

//==============================================================================
TestServer::TestServer (bool useTls, int port, Certificate certificate, int lifetimeMs) : tls (useTls)
{
    deadline = juce::Time::getMillisecondCounter() + (juce::uint32) lifetimeMs;

    if (tls)
    {
        const auto& certs = TestCertificates::shared();
        // The pair holds copies of the strings and the reference keeps it alive to the end of the
        // block. That matters because the memory BIOs below read the text in place.
        const auto& [cert, key] = certificate == trusted     ? std::pair (certs.serverCert, certs.serverKey)
                                  : certificate == otherName ? std::pair (certs.otherNameCert, certs.otherNameKey)
                                                             : std::pair (certs.unknownCaCert, certs.unknownCaKey);
        auto* ctx = SSL_CTX_new (TLS_server_method());
        BIO* certBio = BIO_new_mem_buf (cert.toRawUTF8(), -1);
        BIO* keyBio = BIO_new_mem_buf (key.toRawUTF8(), -1);
        X509* x = PEM_read_bio_X509 (certBio, nullptr, nullptr, nullptr);
        EVP_PKEY* k = PEM_read_bio_PrivateKey (keyBio, nullptr, nullptr, nullptr);
        // The context takes its own references, so the certificate and key can be freed right
        // after.
        SSL_CTX_use_certificate (ctx, x);
        SSL_CTX_use_PrivateKey (ctx, k);
        X509_free (x);
        EVP_PKEY_free (k);
        BIO_free (certBio);
        BIO_free (keyBio);
        context = ctx;
    }

    listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof (one));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    // A backlog of 0 keeps the queue of waiting connections as short as the system allows, so
    // neverAccept makes further connects hang soon. If the port cannot be had, no thread starts
    // and listening() is false.
    if (::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (listenFd, 0) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return;
    }

    // With port 0 the system picks the port, and only getsockname tells which.
    socklen_t length = sizeof (address);
    ::getsockname (listenFd, reinterpret_cast<sockaddr*> (&address), &length);
    boundPort = ntohs (address.sin_port);
    // Started last, since the thread reads the socket, the deadline and the context without a
    // lock.
    thread = std::thread ([this] { serve(); });
}

TestServer::~TestServer()
{
    // The thread must have ended before the context goes, as a connection may still be using it.
    stop();
    if (context != nullptr)
        SSL_CTX_free (static_cast<SSL_CTX*> (context));
}

// Can be called again, as the destructor does after an explicit stop. The flag comes first so that
// the join can end, and the socket is closed only when the thread no longer polls it.
void TestServer::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listenFd >= 0)
        ::close (listenFd);
    listenFd = -1;
}

void TestServer::setReply (std::function<Reply (const juce::String&)> s)
{
    std::lock_guard<std::mutex> l (mutex);
    script = std::move (s);
    // Runs the script once with an empty path while the mutex is held, so a script must not call
    // paths() or setReply() on this server: it would deadlock.
    neverAccept = script && script ({}).neverAccept;
}

juce::StringArray TestServer::paths() const
{
    std::lock_guard<std::mutex> l (mutex);
    return requested;
}

juce::String TestServer::base() const
{
    return (tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + juce::String (boundPort);
}

void TestServer::serve()
{
    while (! stopping && juce::Time::getMillisecondCounter() < deadline)
    {
        bool holdBacklog = false;
        {
            std::lock_guard<std::mutex> l (mutex);
            holdBacklog = neverAccept;
        }

        // The 20 ms wait bounds how late a stop is noticed. While connections are held back the
        // loop sleeps instead, because a queued one would make poll return at once and the loop
        // spin.
        if (holdBacklog || ! waitReadable (listenFd, 20))
        {
            if (holdBacklog)
                juce::Thread::sleep (5);
            continue;
        }

        const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;

        // Counted before the handshake, so connections() includes clients that go on to reject the
        // certificate.
        ++accepted;
        handle (fd);
        ::close (fd);
    }
}

void TestServer::handle (int fd)
{
    // Bounded socket waits, so that a peer that went quiet cannot hold the server for
    // ever; long enough that a peer slowed down by a loaded machine is never cut off
    // (a cut-off reply would reach the client as no answer).
    timeval timeout { 30, 0 };
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));

    std::function<Reply (const juce::String&)> s;
    {
        std::lock_guard<std::mutex> l (mutex);
        s = script;
    }
    // No path is known yet, so the script is asked with an empty one; only the beforeHandshake
    // stall is taken from this answer. A script that counts its calls sees this one too.
    const Reply first = s ? s ({}) : Reply();

    // Silent until the peer goes, the server stops or its lifetime ends.
    const auto holdSilent = [this, fd] {
        while (! stopping && juce::Time::getMillisecondCounter() < deadline)
        {
            if (waitReadable (fd, 20))
            {
                // Incoming bytes are thrown away, past any TLS layer, so the connection cannot be
                // resumed after a hold. Zero or an error from recv means that the peer left.
                char b[512];
                if (::recv (fd, b, sizeof (b), MSG_DONTWAIT) <= 0)
                {
                    ++hungUp;
                    return;
                }
            }
        }
    };

    if (first.stall == Reply::beforeHandshake)
    {
        holdSilent();
        return;
    }

    SSL* ssl = nullptr;

    if (tls)
    {
        ssl = SSL_new (static_cast<SSL_CTX*> (context));
        SSL_set_fd (ssl, fd);
        // Also the way out when a client refuses the certificate; no path is recorded then.
        if (SSL_accept (ssl) != 1)
        {
            SSL_free (ssl);
            return;
        }
    }

    const auto receive = [ssl, fd] (char* b, int n) { return ssl != nullptr ? SSL_read (ssl, b, n) : (int) ::recv (fd, b, (size_t) n, 0); };
    const auto sendAll = [ssl, fd] (const void* data, size_t n) {
        const auto* p = static_cast<const char*> (data);
        while (n > 0)
        {
            // A send may take only part of the data, hence the loop. SSL_write has no MSG_NOSIGNAL
            // and relies on the test main ignoring SIGPIPE.
            const int w = ssl != nullptr ? SSL_write (ssl, p, (int) n) : (int) ::send (fd, p, n, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            p += w;
            n -= (size_t) w;
        }
        return true;
    };

    std::string request;
    char buffer[4096];
    // The head may arrive in pieces, so reading goes on to the blank line. The size limit stops a
    // peer that never sends one.
    while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 65536)
    {
        const int got = receive (buffer, sizeof (buffer));
        if (got <= 0)
            break;
        request.append (buffer, (size_t) got);
    }

    const auto line = juce::String (request.substr (0, request.find ("\r\n")));
    // The text between the first two spaces: "GET /a/b HTTP/1.1" gives "/a/b". A peer that left
    // without sending anything is recorded as an empty path.
    const auto path = line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
    {
        std::lock_guard<std::mutex> l (mutex);
        requested.add (path);
    }

    const Reply reply = s ? s (path) : Reply();

    if (reply.stall == Reply::beforeReply)
    {
        holdSilent();
    }
    else
    {
        // The announced length may differ from the body on purpose: announcing 100 over a 40-byte
        // body leaves the client waiting for 60 bytes when the connection closes.
        const auto length = reply.contentLength >= 0 ? reply.contentLength : (juce::int64) reply.body.getSize();
        juce::String head = "HTTP/1.1 " + juce::String (reply.status) + " Scripted\r\nContent-Length: "
                            + juce::String (length) + "\r\nConnection: close\r\n";
        if (reply.location.isNotEmpty())
            head << "Location: " << reply.location << "\r\n";
        head << "\r\n";

        if (sendAll (head.toRawUTF8(), head.getNumBytesAsUTF8()))
        {
            const auto* body = static_cast<const char*> (reply.body.getData());
            auto remaining = (juce::int64) reply.body.getSize();
            if (reply.closeAfter >= 0)
                remaining = juce::jmin (remaining, reply.closeAfter);
            // Half of what remains after the closeAfter cut: a body of 1000 with closeAfter 600
            // stalls at 300. An empty body never stalls, as the loop does not run.
            const auto stallAt = reply.stall == Reply::inBody ? remaining / 2 : (juce::int64) -1;
            juce::int64 sent = 0;

            while (sent < remaining && ! stopping)
            {
                if (sent == stallAt)
                {
                    holdSilent();
                    break;
                }
                auto n = reply.pieceBytes > 0 ? juce::jmin ((juce::int64) reply.pieceBytes, remaining - sent) : remaining - sent;
                // Shortens the piece so that sent meets stallAt exactly. With 10 bytes in pieces
                // of 4 the stall is at 5: the loop sends 4, then 1, then holds.
                if (stallAt > sent)
                    n = juce::jmin (n, stallAt - sent);
                if (! sendAll (body + sent, (size_t) n))
                    break;
                sent += n;
                if (reply.pieceGapMs > 0)
                    juce::Thread::sleep (reply.pieceGapMs);
            }

            // Measured against the full body, so a reply cut short or stalled halfway does not
            // count, while an empty body counts once its head is out.
            if (sent == (juce::int64) reply.body.getSize())
                ++sentWhole;
        }
    }

    if (ssl != nullptr)
    {
        // A scripted cut skips the TLS close message, so the client sees the connection break off
        // instead of an orderly end.
        if (reply.closeAfter < 0)
            SSL_shutdown (ssl);
        SSL_free (ssl);
    }
}

//==============================================================================
HungResolver::HungResolver()
{
    fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (53);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    // The bound socket is what makes lookups hang: queries queue up unread, where a closed port
    // could be reported back at once. On failure ok() stays false.
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        fd = -1;
        return;
    }

    folder = makeTempFolder ("qn-resolv");
    file = folder.getChildFile ("resolv.conf");
    // One attempt of 30 seconds at a single server, so a lookup stays blocked that long instead of
    // moving on.
    file.replaceWithText ("nameserver 127.0.0.1\noptions timeout:30 attempts:1\n", false, false, "\n");
    mounted = ::mount (file.getFullPathName().toRawUTF8(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
}

HungResolver::~HungResolver()
{
    // Detached before the folder is deleted, since the mounted file lives there; MNT_DETACH works
    // even while something still has it open.
    if (mounted)
        ::umount2 ("/etc/resolv.conf", MNT_DETACH);
    if (fd >= 0)
        ::close (fd);
    folder.deleteRecursively();
}

} // namespace quarnel::update::test
