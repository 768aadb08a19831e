// A team archive's address with its TLS options: taken apart as libpq takes them, shown without
// its secrets, refused when malformed, and used: under `with-postgres.sh --tls` the server refuses
// every connection without TLS, so the archive's cases pass there only over TLS.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <cstdlib>

#include "archive/SessionArchive.h"

namespace {

TEST(ArchiveAddressTest, TlsOptionsAreKeptAndShownWithoutThePassword) {
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"postgresql://van:secret@team.example/tavon?sslmode=require",
         "postgresql://van@team.example:5432/tavon?sslmode=require"},
        // A Windows path to the team's certificate: its drive colon, backslashes and spaces.
        {"postgresql://van@team.example:6432/tavon?sslmode=verify-full&"
         "sslrootcert=C%3A%5CTeam%20certs%5Croot.crt",
         "postgresql://van@team.example:6432/tavon?sslmode=verify-full&"
         "sslrootcert=C%3A%5CTeam%20certs%5Croot.crt"},
        // Malformed: neither the password nor the options, which may hold one, are shown.
        {"postgresql://van:secret@team.example/tavon?password=secret",
         "postgresql://van@team.example/tavon"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(archive::ShownLocation(c.given).toStdString(), c.shown);
    }
}

TEST(ArchiveAddressTest, AMalformedOptionIsRefusedWithoutItsValue) {
    const struct {
        const char* query;
        const char* said;
    } cases[] = {
        {"password=secret", "\"password\" is not an option of an archive's address (sslmode, "
                            "sslrootcert, sslcert, sslkey, sslcrl)"},
        {"sslmode=secret", "sslmode of an archive's address is one of disable, allow, prefer, "
                           "require, verify-ca, verify-full"},
        {"sslrootcert=", "the option sslrootcert of an archive's address needs a value"},
        {"sslkey=a%3Bsecret", "the option sslkey of an archive's address needs a value"},
    };
    for (const auto& c : cases) {
        archive::SessionArchive archive;
        EXPECT_FALSE(
            archive.Open(QString("postgresql://van:secret@team.example/tavon?") + c.query));
        EXPECT_TRUE(archive.Error().contains(c.said)) << archive.Error().toStdString();
        EXPECT_FALSE(archive.Error().contains("secret")) << archive.Error().toStdString();
    }
}

// libpq says it on several lines, indented; a watcher's log and a message box take one.
TEST(ArchiveAddressTest, AServerThatDoesNotAnswerIsSaidOnOneLine) {
    archive::SessionArchive archive;
    EXPECT_FALSE(archive.Open("postgresql://van:secret@127.0.0.1:1/tavon?sslmode=require"));
    const QString said = archive.Error();
    EXPECT_TRUE(said.startsWith("cannot open the archive "
                                "postgresql://van@127.0.0.1:1/tavon?sslmode=require: ") &&
                said.contains("Connection refused"))
        << said.toStdString();
    EXPECT_FALSE(said.contains('\n') || said.contains('\t') || said.contains("secret"))
        << said.toStdString();
}

TEST(ArchiveAddressTest, AServerThatRequiresTlsIsReachedOnlyOverTls) {
    const char* tls = std::getenv("TAVON_TEST_POSTGRES");
    const char* plain = std::getenv("TAVON_TEST_POSTGRES_PLAIN");
    if (tls == nullptr || plain == nullptr) {
        GTEST_SKIP() << "no server that requires TLS: run under scripts/with-postgres.sh --tls";
    }
    archive::SessionArchive refused;
    EXPECT_FALSE(refused.Open(plain));
    EXPECT_TRUE(refused.Error().contains("no encryption")) << refused.Error().toStdString();

    archive::SessionArchive team;
    ASSERT_TRUE(team.Open(tls)) << team.Error().toStdString();
    QSqlQuery ssl(QSqlDatabase::database(team.ConnectionName()));
    ASSERT_TRUE(ssl.exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()") && ssl.next());
    EXPECT_TRUE(ssl.value(0).toBool());
}

} // namespace
