/*
 * Fills a HostLogin from the files an exporter or broker entry names. Both readers empty the login
 * first, read only the files that are named and set the user last. Errors are put together from
 * the entry's name or url, the path and a reason, so a password that was read does not end up in
 * them.
 */
#include "hosts/host_secrets.h"

#include <cstring>

#include "net/listen_token.h"
#include "platform/dos/private_file.h"
#include "platform/text/config_yaml.h"

namespace {

bool ReadPassword(const std::string& path, std::string& password, std::string& error) {
    PrivateFileLine file = ReadPrivateFirstLine(path);
    std::string reason;
    switch (file.problem) {
        case PrivateFileProblem::None:
            break;
        case PrivateFileProblem::CannotOpen:
        case PrivateFileProblem::CannotRead:
            reason = std::strerror(file.error);
            break;
        case PrivateFileProblem::NotRegular:
            reason = "not a regular file";
            break;
        case PrivateFileProblem::OthersCanRead:
            reason = "refused, group or others can read it (chmod 600 it)";
            break;
    }
    // No reason so far means the file could be read. A cut line is refused because part of a
    // password would otherwise be sent as the whole one.
    if (reason.empty() && (file.line.empty() || file.cut || HasControl(file.line))) {
        reason = file.line.empty() ? "the password is empty"
                                   : "the password's line is too long or holds a control character";
    }
    if (!reason.empty()) {
        error = "password_file " + path + ": " + reason;
        return false;
    }
    password = std::move(file.line);
    return true;
}

}  // namespace

bool ReadExporterLogin(const ExporterHost& host, HostLogin& login, std::string& error) {
    login = HostLogin{};
    std::string reason;
    // An entry without a token file is no error: the token stays empty and the password is looked
    // at next.
    if (!host.tokenFile.empty() && !ReadListenToken(host.tokenFile, login.token, reason)) {
        error = "host " + host.name + ": token_file " + reason;
        return false;
    }
    if (!host.passwordFile.empty() && !ReadPassword(host.passwordFile, login.password, reason)) {
        error = "host " + host.name + ": " + reason;
        return false;
    }
    login.user = host.user;
    return true;
}

bool ReadBrokerLogin(const BrokerSource& broker, HostLogin& login, std::string& error) {
    login = HostLogin{};
    std::string reason;
    // Without a password file nothing is read, and the login succeeds with an empty password.
    if (!broker.passwordFile.empty() &&
        !ReadPassword(broker.passwordFile, login.password, reason)) {
        error = "broker " + broker.url + ": " + reason;
        return false;
    }
    login.user = broker.user;
    return true;
}
