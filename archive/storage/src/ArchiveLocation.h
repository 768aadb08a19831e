#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace archive {

// Where an archive lives: a SQLite file, or a database on a PostgreSQL server.
struct ArchiveLocation {
    bool server = false;
    QString file; // SQLite
    QString user; // PostgreSQL
    QString password;
    QString host; // a name, an address, or the folder of the server's Unix socket
    int port = 5432;
    QString database;
    // The connection's TLS options from the address's query ("?sslmode=require"), in the order
    // given: a van reaches the team's server over a public network.
    QList<QPair<QString, QString>> options;
};

// Parses "postgresql://user[:password]@host[:port]/database[?option=value&...]" (also
// "postgres://"; a host that is a socket folder is written percent-encoded, %2F for each '/'; the
// options are libpq's TLS ones: sslmode, sslrootcert, sslcert, sslkey, sslcrl) or takes the text
// as a file name. False with a message when a server address is malformed.
bool ParseArchiveLocation(const QString& text, ArchiveLocation& location, QString& message);

// The location as it may be shown to the user: never the password.
QString DescribeLocation(const ArchiveLocation& location);

// The options as Qt's PostgreSQL driver takes them ("sslmode='require';..."), after its own.
QString ConnectOptions(const ArchiveLocation& location, const QString& own);

} // namespace archive
