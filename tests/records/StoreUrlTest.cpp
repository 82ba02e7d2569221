// The URL of a store on a server: what it names, what is wrong with a malformed one, and that
// its password is never shown.
#include "StoreUrl.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using records::ServerAddress;

struct Good {
    const char* url;
    ServerAddress address;
    const char* shown;
};

TEST(StoreUrl, NamesTheServerItsLoginAndDatabase)
{
    const Good cases[] = {
        {"postgresql://ann:p%40ss%3Aw%2Fd%25@db.shop:5433/cycler",
         {"ann", "p@ss:w/d%", "db.shop", 5433, "cycler"},
         "postgresql://ann@db.shop:5433/cycler"},
        {"postgresql://ann:Secret9@db.shop/cycler",
         {"ann", "Secret9", "db.shop", 5432, "cycler"},
         "postgresql://ann@db.shop:5432/cycler"},
        {"postgresql://ann@10.0.0.7:6000/shop",
         {"ann", "", "10.0.0.7", 6000, "shop"},
         "postgresql://ann@10.0.0.7:6000/shop"},
        {"POSTGRES://a%20n:x:y@[::1]:5440/my%20db",
         {"a n", "x:y", "::1", 5440, "my db"},
         "postgresql://a%20n@[::1]:5440/my%20db"},
        {"postgresql://ann:a@b@h/d", {"ann", "a@b", "h", 5432, "d"}, "postgresql://ann@h:5432/d"},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.url);
        const QString url = QString::fromUtf8(c.url);
        EXPECT_TRUE(records::isServerUrl(url));
        auto parsed = records::parseServerUrl(url);
        ASSERT_TRUE(parsed.ok()) << parsed.error().toStdString();
        EXPECT_EQ(parsed->user.toStdString(), c.address.user.toStdString());
        EXPECT_EQ(parsed->password.toStdString(), c.address.password.toStdString());
        EXPECT_EQ(parsed->host.toStdString(), c.address.host.toStdString());
        EXPECT_EQ(parsed->port, c.address.port);
        EXPECT_EQ(parsed->database.toStdString(), c.address.database.toStdString());
        EXPECT_EQ(records::shownUrl(*parsed).toStdString(), c.shown);
    }
}

struct Bad {
    const char* url;
    const char* said; // what the message names as wrong
};

TEST(StoreUrl, AMalformedOneSaysWhatIsWrongWithoutItsPassword)
{
    const Bad cases[] = {
        {"mysql://ann:Secret9@h/d", "does not start with postgresql://"},
        {"postgresql://h:5432/d", "names no user"},
        {"postgresql://:Secret9@h/d", "names no user"},
        {"postgresql://ann:Secret9@/d", "names no host"},
        {"postgresql://ann:Secret9@:5432/d", "names no host"},
        {"postgresql://ann:Secret9@h:abc/d", "the port 'abc', not a number from 1 to 65535"},
        {"postgresql://ann:Secret9@h:0/d", "the port '0'"},
        {"postgresql://ann:Secret9@h:65536/d", "the port '65536'"},
        {"postgresql://ann:Secret9@h:/d", "the port ''"},
        {"postgresql://ann:Secret9@h:5432", "names no database"},
        {"postgresql://ann:Secret9@h:5432/", "names no database"},
        {"postgresql://ann:Secret9@h/d?sslmode=require", "options after its database's name"},
        {"postgresql://ann:Secret9@h/d/e", "a '/' in its database's name"},
        {"postgresql://ann:Secret9%zz@h/d", "a '%' in its password"},
        {"postgresql://ann:Secret9%4@h/d", "a '%' in its password"},
        {"postgresql://a%g1:Secret9@h/d", "a '%' in its user"},
        {"postgresql://ann:Secret9@[::1/d", "'[' in its host without its ']'"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.url);
        auto parsed = records::parseServerUrl(QString::fromUtf8(c.url));
        ASSERT_FALSE(parsed.ok());
        const std::string said = parsed.error().toStdString();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("postgresql://USER:PASSWORD@HOST:PORT/DATABASE"), std::string::npos)
            << said;
        EXPECT_EQ(said.find("Secret9"), std::string::npos) << said;
    }
}

TEST(StoreUrl, AFileIsNotAServer)
{
    for (const char* path : {"packs.sqlite", "/home/ann/postgresql/packs.sqlite",
                             "C:\\shop\\packs.sqlite", "postgresql:packs"})
        EXPECT_FALSE(records::isServerUrl(QString::fromUtf8(path))) << path;
}

TEST(StoreUrl, IsShownWithoutItsPassword)
{
    struct Case {
        const char* location;
        const char* shown;
    } const cases[] = {
        {"postgresql://ann:Secret9@db.shop/cycler", "postgresql://ann@db.shop:5432/cycler"},
        {"postgresql://ann:Secret9@db.shop:x/cycler", "postgresql://db.shop:x/cycler"},
        {"postgresql://ann:Secret9@db.shop", "postgresql://db.shop"},
        {"postgresql://db.shop/cycler", "postgresql://db.shop/cycler"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(records::shownLocation(QString::fromUtf8(c.location)).toStdString(), c.shown);
    // A file as the system writes its paths.
    EXPECT_EQ(records::shownLocation(QStringLiteral("/home/ann/packs.sqlite")),
              QDir::toNativeSeparators(QStringLiteral("/home/ann/packs.sqlite")));
}

} // namespace
