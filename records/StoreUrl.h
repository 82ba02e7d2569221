#pragma once
// A store on a PostgreSQL server, named by a URL in place of a file:
// postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE. The password is never shown: messages and
// windows name the store by its URL without it.

#include "StoreResult.h"

#include <QString>

namespace records {

struct ServerAddress {
    QString user;
    QString password; // percent-decoded; empty when none was given
    QString host;
    int port = 5432;
    QString database;
    friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

// Whether `location` names a server rather than a file.
bool isServerUrl(const QString& location);

// The server's address, or a message naming what is wrong with the URL (never its password).
Result<ServerAddress> parseServerUrl(const QString& url);

// The URL without its password: how the store is named to the user.
QString shownUrl(const ServerAddress& address);

// Whether a store can be read there without making one: on a server, always (the server
// says what its database holds); a file, when it exists.
bool storeIsThere(const QString& location);

// How a store's location is shown: a file's path as the system writes it, a server's URL
// without its password (a malformed one without anything before its host).
QString shownLocation(const QString& location);

} // namespace records
