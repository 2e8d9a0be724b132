/*
 * Runs the client side of TLS over a socket that the caller has already connected and still owns.
 * The factory prepares a context and a session; the caller then repeats Handshake until it is
 * Done, before any Write or Read. On a non-blocking socket a step that cannot go on returns
 * WantRead or WantWrite, and the caller waits for that readiness and makes the same call again.
 */
#include "Host/Net/Stream_Tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace host {
namespace {
std::string SslError(const char* what)
{
    // Takes the oldest entry of OpenSSL's error queue for this thread, usually the one nearest the
    // cause; with an empty queue the text is just what was passed in.
    std::string text = what;
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof(reason));
        text += ": ";
        text += reason;
    }
    // SSL_get_error looks at this same queue, so entries left here could make a later, unrelated
    // call look failed.
    ERR_clear_error();
    return text;
}

class OpenSslSession final : public TlsClient {
public:
    ~OpenSslSession() override
    {
        // Either pointer is still null when Open stopped part way. SSL_free leaves the socket
        // open, since SSL_set_fd does not take it over.
        if (m_ssl != nullptr)
            SSL_free(m_ssl);
        if (m_context != nullptr)
            SSL_CTX_free(m_context);
    }

    bool Open(int socket, const char* host, std::string* error)
    {
        m_context = SSL_CTX_new(TLS_client_method());
        if (m_context == nullptr) {
            *error = SslError("cannot make a TLS context");
            return false;
        }
        SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
        SSL_CTX_set_default_verify_paths(m_context);
        SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
        m_ssl = SSL_new(m_context);
        if (m_ssl == nullptr || SSL_set_fd(m_ssl, socket) != 1) {
            *error = SslError("cannot start TLS");
            return false;
        }
        // Sends the name in the first message, so a server that holds several certificates can
        // pick the matching one.
        SSL_set_tlsext_host_name(m_ssl, host);
        // The certificate must name the host (or its address, for a dotted host).
        if (X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl); param != nullptr) {
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            if (X509_VERIFY_PARAM_set1_ip_asc(param, host) != 1)
                X509_VERIFY_PARAM_set1_host(param, host, 0);
        }
        return true;
    }

    Step Handshake(std::string* error) override
    {
        const int result = SSL_connect(m_ssl);
        if (result == 1)
            return Step::Done;
        const Step wait = Wait(result);
        if (wait == Step::Failed) {
            // Asked first, because a refused certificate also ends the handshake, and its own
            // reason says more than the general error.
            const long verify = SSL_get_verify_result(m_ssl);
            *error = verify != X509_V_OK
                         ? std::string("certificate not accepted: ") + X509_verify_cert_error_string(verify)
                         : SslError("TLS handshake failed");
        }
        return wait;
    }

    Step Write(const void* data, size_t size, size_t* written) override
    {
        // With partial writes not enabled, Done means that all size bytes were taken. After
        // WantRead or WantWrite the repeated call must pass the same data and size.
        const int result = SSL_write_ex(m_ssl, data, size, written);
        return result == 1 ? Step::Done : Wait(result);
    }

    Step Read(void* data, size_t size, size_t* got) override
    {
        const int result = SSL_read_ex(m_ssl, data, size, got);
        if (result == 1)
            return Step::Done;
        const int reason = SSL_get_error(m_ssl, result);
        // A peer that closes its socket without ending the session has ended it all the same.
        if (reason == SSL_ERROR_ZERO_RETURN || reason == SSL_ERROR_SYSCALL)
            return Step::Closed;
        return Wait(result);
    }

private:
    Step Wait(int result)
    {
        const int reason = SSL_get_error(m_ssl, result);
        return reason == SSL_ERROR_WANT_READ    ? Step::WantRead
               : reason == SSL_ERROR_WANT_WRITE ? Step::WantWrite
                                                : Step::Failed;
    }

    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
};
} // namespace

std::unique_ptr<TlsClient> OpenSslClient(int socket, const char* host, std::string* error)
{
    auto client = std::make_unique<OpenSslSession>();
    if (!client->Open(socket, host, error))
        return nullptr;
    return client;
}
} // namespace host
