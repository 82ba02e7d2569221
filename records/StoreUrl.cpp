#include "StoreUrl.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace records {

namespace {

const QLatin1String kSchemes[] = {QLatin1String("postgresql://"), QLatin1String("postgres://")};

Result<ServerAddress> wrong(const QString& what)
{
    return Result<ServerAddress>::failure(
        QStringLiteral("The database URL %1; it should read "
                       "postgresql://USER:PASSWORD@HOST:PORT/DATABASE.")
            .arg(what));
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Percent-decoded, or empty with `ok` false when a '%' is not followed by two hex digits.
QString decoded(const QString& part, bool& ok)
{
    for (qsizetype i = 0; i < part.size(); ++i)
        if (part[i] == u'%' &&
            (i + 2 >= part.size() || !isHex(part[i + 1]) || !isHex(part[i + 2]))) {
            ok = false;
            return {};
        }
    ok = true;
    return QUrl::fromPercentEncoding(part.toUtf8());
}

} // namespace

bool isServerUrl(const QString& location)
{
    for (const QLatin1String scheme : kSchemes)
        if (location.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    return false;
}

Result<ServerAddress> parseServerUrl(const QString& url)
{
    QString rest;
    for (const QLatin1String scheme : kSchemes)
        if (url.startsWith(scheme, Qt::CaseInsensitive))
            rest = url.mid(scheme.size());
    if (!isServerUrl(url))
        return wrong(QStringLiteral("does not start with postgresql://"));
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at < 0)
        return wrong(QStringLiteral("names no user (USER@ before the host)"));
    const QString userInfo = authority.left(at);
    const QString hostPort = authority.mid(at + 1);

    ServerAddress address;
    const qsizetype colon = userInfo.indexOf(u':');
    bool ok = false;
    address.user = decoded(colon < 0 ? userInfo : userInfo.left(colon), ok);
    if (!ok)
        return wrong(
            QStringLiteral("has a '%' in its user that is not followed by two hex digits"));
    if (address.user.isEmpty())
        return wrong(QStringLiteral("names no user (USER@ before the host)"));
    if (colon >= 0) {
        address.password = decoded(userInfo.mid(colon + 1), ok);
        if (!ok)
            return wrong(
                QStringLiteral("has a '%' in its password that is not followed by two hex digits "
                               "(write a '%' in a password as %25)"));
    }

    bool hasPort = false;
    QString portText;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            return wrong(QStringLiteral("has a '[' in its host without its ']'"));
        address.host = hostPort.mid(1, close - 1);
        const QString after = hostPort.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':'))
            return wrong(QStringLiteral("has '%1' after its host's ']'").arg(after));
        hasPort = !after.isEmpty();
        portText = after.mid(1);
    } else {
        const qsizetype portColon = hostPort.indexOf(u':');
        address.host = portColon < 0 ? hostPort : hostPort.left(portColon);
        hasPort = portColon >= 0;
        portText = hostPort.mid(portColon + 1);
    }
    if (address.host.isEmpty())
        return wrong(QStringLiteral("names no host after the '@'"));
    if (hasPort) {
        bool number = !portText.isEmpty();
        for (QChar c : portText)
            number = number && c >= u'0' && c <= u'9';
        const int port = number && portText.size() <= 5 ? portText.toInt() : 0;
        if (port < 1 || port > 65535)
            return wrong(
                QStringLiteral("has the port '%1', not a number from 1 to 65535").arg(portText));
        address.port = port;
    }

    const QString path = slash < 0 ? QString() : rest.mid(slash + 1);
    if (path.contains(u'?') || path.contains(u'#'))
        return wrong(QStringLiteral("has options after its database's name ('?' or '#'), which "
                                    "are not taken"));
    if (path.contains(u'/'))
        return wrong(QStringLiteral("has a '/' in its database's name"));
    address.database = decoded(path, ok);
    if (!ok)
        return wrong(
            QStringLiteral("has a '%' in its database's name that is not followed by two hex "
                           "digits"));
    if (address.database.isEmpty())
        return wrong(QStringLiteral("names no database (/DATABASE after the host)"));
    return address;
}

QString shownUrl(const ServerAddress& address)
{
    const QString user = QString::fromUtf8(QUrl::toPercentEncoding(address.user));
    const QString host = address.host.contains(u':') ? u'[' + address.host + u']' : address.host;
    // Joined, not arg()'d: the escaped names may hold '%'.
    return QStringLiteral("postgresql://") + user + u'@' + host + u':' +
           QString::number(address.port) + u'/' +
           QString::fromUtf8(QUrl::toPercentEncoding(address.database));
}

bool storeIsThere(const QString& location)
{
    return isServerUrl(location) || QFileInfo::exists(location);
}

QString shownLocation(const QString& location)
{
    if (!isServerUrl(location))
        return QDir::toNativeSeparators(location);
    if (const Result<ServerAddress> address = parseServerUrl(location))
        return shownUrl(*address);
    const qsizetype scheme = location.indexOf(QLatin1String("://")) + 3;
    const qsizetype slash = location.indexOf(u'/', scheme);
    const qsizetype at = location.lastIndexOf(u'@', slash < 0 ? -1 : slash);
    return location.left(scheme) + (at < scheme ? location.mid(scheme) : location.mid(at + 1));
}

} // namespace records
