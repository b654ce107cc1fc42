// The secrets a hosts file names, read from their files: each must be a
// regular file that only its owner can read. What a file holds never appears
// in a message; only its name and what is wrong with it.
#pragma once

#include <string>

#include "hosts/hosts_file.h"

struct HostLogin {
    std::string token;  // a bearer token, or
    std::string user;   // basic authentication
    std::string password;
};

// The login for an exporter host: its token, or its user and password; both
// empty when it names neither. False with the file and the reason in error.
bool ReadExporterLogin(const ExporterHost& host, HostLogin& login, std::string& error);

// The login for a broker: its user and password, when it names them.
bool ReadBrokerLogin(const BrokerSource& broker, HostLogin& login, std::string& error);
