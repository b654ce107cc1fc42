/*
 * Works in stages: parse the web configuration, apply the rules for the listen address, then load
 * the certificate and key if TLS is asked for. Each stage can end in a refusal whose kind picks
 * the exit status; an empty result means access is ready to use.
 */
#include "listener_access.h"

namespace {

using Kind = ListenerAccessRefusal::Kind;

}  // namespace

std::optional<ListenerAccessRefusal> ReadListenerAccess(const std::string& path,
                                                        const std::string& listen, bool loopback,
                                                        bool hasToken, ListenerAccess& access) {
    WebConfig config;
    std::string error;
    if (!ReadWebConfig(path, config, error)) {
        return ListenerAccessRefusal{"--web-config " + error, Kind::BadFile};
    }
    const bool users = !config.basicAuthUsers.empty();
    // A token does not lift this: off loopback, users without TLS are refused even when hasToken
    // is true.
    if (!loopback && users && !config.tls) {
        return ListenerAccessRefusal{"--listen " + listen +
                                         ": basic_auth_users off a loopback address need "
                                         "tls_server_config in --web-config " +
                                         path,
                                     Kind::Usage};
    }
    // With the check above, two ways remain off loopback: users with TLS, or a token, with or
    // without TLS.
    if (!loopback && !users && !hasToken) {
        return ListenerAccessRefusal{"--listen " + listen +
                                         ": not a loopback address; that needs "
                                         "--listen-token-file, or basic_auth_users with "
                                         "tls_server_config in --web-config " +
                                         path,
                                     Kind::Usage};
    }
    // From here on access is written, so a later refusal leaves it with users but no TLS; use it
    // only when nothing is returned.
    access.users = std::move(config.basicAuthUsers);
    access.tls.reset();
    if (!config.tls) return std::nullopt;
    // Asked only when the file wants TLS, so a configuration without it also works with a library
    // that has none.
    if (!HttpListenerCanServeTls()) {
        return ListenerAccessRefusal{
            "--web-config " + path + ": this libmicrohttpd was built without TLS",
            Kind::CannotServe};
    }
    TlsMaterial material;
    if (!LoadTlsMaterial(*config.tls, material, error)) {
        return ListenerAccessRefusal{"--web-config " + path + ": " + error, Kind::BadFile};
    }
    access.tls = HttpTls{std::move(material.certificatePem), std::move(material.keyPem),
                         material.minimum == TlsMinimum::Tls13};
    return std::nullopt;
}
