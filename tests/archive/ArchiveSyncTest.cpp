// Archives that merge, on both engines: vans' archives synced into a team's, each session once,
// grown and conflicting copies kept, clashing names renamed, a sync stopped half way completed,
// and every chain still verifying.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "ArchiveFixture.h"
#include "archive/ArchiveAgainst.h"
#include "archive/ArchiveHistory.h"
#include "archive/ArchiveSync.h"
#include "archive/HistoryChain.h"
#include "archive/HistorySigning.h"
#include "archive/IntervalStore.h"
#include "archive/OnwardSync.h"
#include "archive/SessionCopies.h"
#include "archive/SigningKey.h"
#include "compliance/InstrumentRegister.h"
#include "core/InstrumentFacts.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/Processes.h"
#include "testsupport/TempDir.h"

using archive::SessionArchive;
using archive::SyncSummary;

namespace {

const std::string kModes[4] = {"Survey", "", "", ""};

// An instrument as a download identifies it: `serial` may be empty; `model` tells fingerprints
// apart.
archive::InstrumentIdentity Identity(const char* serial, char model) {
    std::string config(600, '\0');
    config[5] = model;
    return archive::IdentifyInstrument(
        InstrumentFacts{"V11!AUpload flag!11!129!N!", config, serial, ""}, kModes);
}

class ArchiveSyncTest : public archivetest::EngineFixture {
protected:
    // No archive of the fixture's own: each test makes those it syncs (FRESH_OR_SKIP).
    void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }

    static void Import(SessionArchive& archive, const archive::InstrumentIdentity& identity,
                       const QString& name, LogImage& image) {
        const qint64 instrument = archive.Instrument(identity, name);
        ASSERT_GT(instrument, 0) << archive.Error().toStdString();
        archive::StoreCounts counts;
        EXPECT_GT(archive.ImportDump(instrument, "test", archive::IndexBytes(image),
                                     archive::CaptureSessions(image, {}), counts),
                  0)
            << archive.Error().toStdString();
    }

    static SyncSummary Sync(SessionArchive& from, SessionArchive& into,
                            const archive::SyncOptions& options = {}) {
        SyncSummary summary;
        QString error;
        EXPECT_TRUE(archive::SyncArchive(from, into, options, summary, error))
            << error.toStdString();
        return summary;
    }

    static qint64 Count(SessionArchive& archive, const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(archive.ConnectionName()));
        EXPECT_TRUE(query.exec(sql) && query.next()) << sql.toStdString();
        return query.value(0).toLongLong();
    }

    // Everything a sync may write, counted: a second sync must leave it all as it was.
    static std::vector<qint64> Everything(SessionArchive& archive) {
        std::vector<qint64> counts;
        for (const char* table :
             {"instruments", "sessions", "session_history", "downloads", "archive_history",
              "origin_history", "service_intervals", "synced_instruments"}) {
            counts.push_back(Count(archive, QString("SELECT COUNT(*) FROM %1").arg(table)));
        }
        return counts;
    }

    static void ExpectVerified(SessionArchive& archive, qint64 chains) {
        const archive::VerifySummary verified = archive::VerifyArchive(archive);
        EXPECT_TRUE(verified.Clean())
            << verified.mismatches.join("\n").toStdString() << verified.Line().toStdString();
        EXPECT_EQ(verified.chains, chains);
    }

    static size_t SessionsOf(LogImage& image) { return archive::CaptureSessions(image, {}).size(); }

    testsupport::ZoneGuard m_zone{"UTC"};
};

TEST_P(ArchiveSyncTest, TwoVansMergeIntoTheTeamsArchiveOnce) {
    FRESH_OR_SKIP(van1, "van1");
    FRESH_OR_SKIP(van2, "van2");
    FRESH_OR_SKIP(team, "team");
    const auto a = archivetest::GeneratedImage(1);
    const auto b = archivetest::GeneratedImage(2);
    const auto c = archivetest::GeneratedImage(3);
    // Instrument A is in both vans, with the same sessions; B and C in one each.
    Import(*van1, Identity("A-1", 'A'), "alpha", *a);
    Import(*van1, Identity("B-1", 'A'), "", *b);
    Import(*van2, Identity("A-1", 'A'), "", *a);
    Import(*van2, Identity("C-1", 'A'), "gamma", *c);
    archive::IntervalDays days;
    days.bumpDays = 2;
    QString error;
    ASSERT_EQ(archive::SetServiceIntervals(*van2, 0, days, {}, error),
              archive::IntervalWrite::Changed);

    const SyncSummary first = Sync(*van1, *team);
    EXPECT_EQ(first.instrumentsNew, 2);
    EXPECT_EQ(first.sessionsNew, static_cast<qint64>(SessionsOf(*a) + SessionsOf(*b)));
    EXPECT_EQ(first.sessionsThere, 0);
    const SyncSummary second = Sync(*van2, *team);
    EXPECT_EQ(second.instrumentsNew, 1);
    EXPECT_EQ(second.sessionsNew, static_cast<qint64>(SessionsOf(*c)));
    EXPECT_EQ(second.sessionsThere, static_cast<qint64>(SessionsOf(*a)));
    EXPECT_EQ(second.intervals, 1);
    EXPECT_TRUE(second.renamed.isEmpty());
    EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM instruments"), 3);
    EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM sessions"),
              static_cast<qint64>(SessionsOf(*a) + SessionsOf(*b) + SessionsOf(*c)));
    EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM instruments WHERE name = 'alpha'"), 1);
    EXPECT_EQ(Count(*team, "SELECT bump_days FROM service_intervals WHERE scope = 0"), 2);
    ExpectVerified(*team, 3);
    ExpectVerified(*van1, 1);

    // The events are made at the team from the stored bytes, as for its own sessions.
    compliance::InstrumentRegister(*van1).Refresh();
    compliance::InstrumentRegister(*van2).Refresh();
    ASSERT_GE(compliance::InstrumentRegister(*team).Refresh(), 0);
    EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM session_events"),
              Count(*van1, "SELECT COUNT(*) FROM session_events") +
                  Count(*van2, "SELECT COUNT(*) FROM session_events e JOIN instruments i"
                               " ON i.id = e.instrument_id WHERE i.serial_number = 'C-1'"));
    EXPECT_GT(Count(*team, "SELECT COUNT(*) FROM session_events"), 0);

    // Again: nothing changes on any side.
    const std::vector<qint64> before[3] = {Everything(*van1), Everything(*van2), Everything(*team)};
    for (SessionArchive* van : {van1, van2}) {
        const SyncSummary again = Sync(*van, *team);
        EXPECT_EQ(again.sessionsNew + again.instrumentsNew + again.historyRows, 0)
            << again.Line().toStdString();
    }
    EXPECT_EQ(Everything(*van1), before[0]);
    EXPECT_EQ(Everything(*van2), before[1]);
    EXPECT_EQ(Everything(*team), before[2]);

    // The vans' histories each name the team; the team keeps them as they were written.
    for (SessionArchive* van : {van1, van2}) {
        QString read;
        const QVector<archive::HistoryRow> rows = archive::History(*van, read);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.back().kind, "sync");
        EXPECT_TRUE(rows.back().detail.contains(team->Identity()))
            << rows.back().detail.toStdString();
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM origin_history WHERE origin = '" +
                                   van->Identity() + "' AND hash = '" + rows.back().hash + "'"),
                  1);
    }
    // Back the other way: the team's history of van1 is never given to van1 as another's.
    const SyncSummary back = Sync(*team, *van1);
    EXPECT_EQ(back.sessionsNew, static_cast<qint64>(SessionsOf(*c)));
    EXPECT_EQ(Count(*van1, "SELECT COUNT(*) FROM origin_history WHERE origin = '" +
                               van1->Identity() + "'"),
              0);
    ExpectVerified(*van1, 3);
}

TEST_P(ArchiveSyncTest, AGrownCopyIsTheSessionOnEitherSide) {
    for (const bool vanShort : {true, false}) {
        SCOPED_TRACE(vanShort ? "the van's copy is the shorter" : "the team's copy is");
        FRESH_OR_SKIP(van, vanShort ? "van-short" : "van-long");
        FRESH_OR_SKIP(team, vanShort ? "team-long" : "team-short");
        const auto whole = archivetest::GeneratedImage(1);
        const auto cut = archivetest::GeneratedImage(1);
        uint32_t stamp = 0;
        const int16_t open = archivetest::NewestSlot(*cut, stamp);
        archivetest::CutShort(*cut, open);
        Import(*van, Identity("A-1", 'A'), "", vanShort ? *cut : *whole);
        Import(*team, Identity("A-1", 'A'), "", vanShort ? *whole : *cut);

        const SyncSummary summary = Sync(*van, *team);
        EXPECT_EQ(summary.grownKept, 1);
        EXPECT_EQ(summary.sessionsNew, 0);
        EXPECT_EQ(summary.sessionsThere, static_cast<qint64>(SessionsOf(*whole)) - 1);
        EXPECT_TRUE(summary.Line().contains("already there; 1 grown copy kept as replaced"))
            << summary.Line().toStdString();
        // The longer copy is the session; the shorter is its replaced copy, whatever the side.
        const QByteArray longer(reinterpret_cast<const char*>(whole->Bytes()) +
                                    archivetest::SessionOffset(open),
                                LogImage::kSectorSize);
        archive::LoadedSession loaded;
        ASSERT_TRUE(team->Load(Count(*team, QString("SELECT id FROM sessions WHERE slot = %1 AND"
                                                    " stamp = %2")
                                                .arg(open)
                                                .arg(stamp)),
                               loaded));
        EXPECT_EQ(loaded.sector, longer);
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM session_history WHERE conflict = 0"), 1);
        ExpectVerified(*team, 2);
        const std::vector<qint64> held = Everything(*team);
        EXPECT_EQ(Sync(*van, *team).grownKept, 0);
        EXPECT_EQ(Everything(*team), held);
    }
}

TEST_P(ArchiveSyncTest, CopiesThatNeitherExtendAreBothKept) {
    FRESH_OR_SKIP(van, "van");
    FRESH_OR_SKIP(team, "team");
    const auto theirs = archivetest::GeneratedImage(1);
    const auto ours = archivetest::GeneratedImage(1);
    int16_t slot = -1;
    for (const archive::CapturedSession& s : archive::CaptureSessions(*theirs, {})) {
        if (s.dated && slot < 0) {
            slot = s.slot;
        }
    }
    ASSERT_GE(slot, 0);
    const uint8_t changed =
        static_cast<uint8_t>(~theirs->Bytes()[archivetest::SessionOffset(slot) + 10]);
    theirs->Store(archivetest::SessionOffset(slot) + 10, &changed, 1);
    Import(*van, Identity("A-1", 'A'), "", *theirs);
    Import(*team, Identity("A-1", 'A'), "", *ours);
    const QByteArray kept(reinterpret_cast<const char*>(ours->Bytes()) +
                              archivetest::SessionOffset(slot),
                          LogImage::kSectorSize);

    const SyncSummary summary = Sync(*van, *team);
    EXPECT_EQ(summary.conflicts, 1);
    ASSERT_EQ(summary.conflictLines.size(), 1);
    EXPECT_TRUE(summary.Line().contains("1 conflicting copy kept beside its session"));
    // The team's copy stays the session; the van's is kept beside it, named by verify.
    const qint64 id = Count(*team, QString("SELECT id FROM sessions WHERE slot = %1").arg(slot));
    archive::LoadedSession loaded;
    ASSERT_TRUE(team->Load(id, loaded));
    EXPECT_EQ(loaded.sector, kept);
    EXPECT_EQ(Count(*team, QString("SELECT COUNT(*) FROM session_history WHERE conflict = 1 AND"
                                   " session_id = %1")
                               .arg(id)),
              1);
    // Named by its instrument and start as the listing shows them, by sync and verify alike.
    const std::string listed =
        testsupport::RunProgram("tavon-datalog",
                                {"archive", "list", "--archive", team->Where().toStdString()},
                                m_dir.Path(), 120, {"TZ=UTC", "LC_ALL=C"})
            .out;
    QSqlQuery row(QSqlDatabase::database(team->ConnectionName()));
    ASSERT_TRUE(row.exec(QString("SELECT day, start_time FROM sessions WHERE id = %1").arg(id)) &&
                row.next());
    const QString named =
        QString("session %1 (A-1, %2 %3)")
            .arg(QString::number(id), row.value(0).toString(), row.value(1).toString());
    row.finish();
    EXPECT_NE(listed.find(named.section('(', 1).section(',', 1).trimmed().chopped(1).toStdString()),
              std::string::npos)
        << listed;
    EXPECT_TRUE(summary.conflictLines[0].startsWith(named + ": archive "))
        << summary.conflictLines[0].toStdString();
    const archive::VerifySummary verified = archive::VerifyArchive(*team);
    EXPECT_TRUE(verified.Clean()) << verified.mismatches.join("\n").toStdString();
    EXPECT_EQ(verified.conflictingCopies, 1);
    ASSERT_EQ(verified.conflicts.size(), 1);
    EXPECT_TRUE(verified.conflicts[0].startsWith(named + " holds a conflicting copy ("))
        << verified.conflicts[0].toStdString();
    EXPECT_TRUE(verified.Line().contains("1 conflicting copy"));
    archive::ArchiveStats stats;
    ASSERT_TRUE(team->Stats(stats));
    EXPECT_EQ(stats.conflictingCopies, 1);
    EXPECT_EQ(stats.replacements, 0);
    EXPECT_EQ(Sync(*van, *team).conflicts, 0);

    // The van's copy is checked against the van's history the team holds too: bytes that history
    // never recorded show, though the team's own sync row recorded them.
    QSqlQuery copy(QSqlDatabase::database(team->ConnectionName()));
    ASSERT_TRUE(copy.exec("SELECT id, name, sector, overrun FROM session_history") && copy.next());
    const QString hash = archive::StoredBytesHash(
        copy.value(1).toByteArray(), copy.value(2).toByteArray(), copy.value(3).toByteArray());
    const qint64 copyId = copy.value(0).toLongLong();
    copy.finish();
    ASSERT_TRUE(copy.exec("UPDATE origin_history SET sessions = REPLACE(sessions, '" + hash +
                          "', '" + QString(64, 'e') + "')"));
    const QString line = archive::VerifyArchive(*team).mismatches.join("\n");
    EXPECT_TRUE(line.contains(QString("the conflicting copy %1 of %2: its stored bytes hash to %3,"
                                      " which the history of archive %4, whose copy history row ")
                                  .arg(QString::number(copyId), named, hash, van->Identity())))
        << line.toStdString();
}

// Bytes changed in a van outside this program (a session's sector, and its digest so that they
// pass for other bytes) are not taken by a sync, whether the team holds that session or not: they
// are named, the rest is taken, and the command's status says the sync is incomplete.
TEST_P(ArchiveSyncTest, BytesTheSourcesHistoryDidNotRecordAreNotTaken) {
    const auto image = archivetest::GeneratedImage(1);
    const qint64 all = static_cast<qint64>(SessionsOf(*image));
    for (const bool teamHolds : {true, false}) {
        SCOPED_TRACE(teamHolds ? "the team holds the session" : "the session is new to the team");
        FRESH_OR_SKIP(van, "van");
        FRESH_OR_SKIP(team, "team");
        Import(*van, Identity("A-1", 'A'), "", *image);
        if (teamHolds) {
            Import(*team, Identity("A-1", 'A'), "", *image);
        }
        const qint64 forged = Count(*van, "SELECT MIN(id) FROM sessions WHERE dated = 1");
        QSqlQuery query(QSqlDatabase::database(van->ConnectionName()));
        ASSERT_TRUE(
            query.exec(
                QString("SELECT sector FROM session_bytes WHERE session_id = %1").arg(forged)) &&
            query.next());
        QByteArray sector = query.value(0).toByteArray();
        query.finish();
        sector[10] = static_cast<char>(~sector[10]);
        for (const auto& [sql, value] :
             {std::pair<QString, QVariant>{"UPDATE session_bytes SET"
                                           " sector = ? WHERE"
                                           " session_id = ?",
                                           sector},
              {"UPDATE sessions SET digest = ? WHERE id = ?", archive::SectorDigest(sector)}}) {
            ASSERT_TRUE(query.prepare(sql));
            query.addBindValue(value);
            query.addBindValue(forged);
            ASSERT_TRUE(query.exec()) << sql.toStdString();
        }
        // The newest row that recorded the session's bytes.
        qint64 row = 0;
        QString error;
        for (const archive::HistoryRow& r : archive::History(*van, error)) {
            for (const archive::HistorySession& named : r.sessions) {
                row = named.id == forged ? r.seq : row;
            }
        }
        ASSERT_TRUE(
            query.exec(QString("SELECT day, start_time FROM sessions WHERE id = %1").arg(forged)) &&
            query.next());
        const QString said = QString("session %1 (A-1, %5 %6) of archive %2 (identity %3) does not"
                                     " match its history row %4: not taken; `archive verify"
                                     " --archive %2` there says more")
                                 .arg(QString::number(forged),
                                      van->IsServer() ? archive::ShownLocation(van->Where())
                                                      : QFileInfo(van->Where()).absoluteFilePath(),
                                      van->Identity(), QString::number(row),
                                      query.value(0).toString(), query.value(1).toString());
        query.finish();

        const SyncSummary summary = Sync(*van, *team);
        EXPECT_EQ(summary.refused, 1);
        EXPECT_EQ(summary.refusedLines.join('\n').toStdString(), said.toStdString());
        EXPECT_EQ(summary.conflicts, 0);
        EXPECT_EQ(summary.sessionsNew, teamHolds ? 0 : all - 1);
        EXPECT_TRUE(summary.Line().endsWith(
            "; 1 session or copy not taken: not what the source's history recorded"))
            << summary.Line().toStdString();
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM sessions"), all - (teamHolds ? 0 : 1));
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM session_history"), 0);
        ExpectVerified(*team, 2);
        // The command names it and fails, each time until the van is mended.
        const testsupport::RunResult r =
            testsupport::RunProgram("tavon-datalog",
                                    {"archive", "sync", "--from", van->Where().toStdString(),
                                     "--to", team->Where().toStdString()},
                                    m_dir.Path(), 120, {"TZ=UTC", "LC_ALL=C"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.out.find(said.toStdString() + "\n"), 0u) << r.out;
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM session_history"), 0);
        DropAll();
    }
}

// A session moved in a van to another of its instruments outside this program (its bytes as
// they were) is not taken: the van's history names the instrument it was filed under, and the
// team would credit it to a unit that did not record it.
TEST_P(ArchiveSyncTest, ASessionMovedToAnotherInstrumentIsNotTaken) {
    FRESH_OR_SKIP(van, "van");
    FRESH_OR_SKIP(team, "team");
    const auto first = archivetest::GeneratedImage(1);
    const auto second = archivetest::GeneratedImage(2);
    Import(*van, Identity("A-1", 'A'), "", *first);
    Import(*van, Identity("B-2", 'B'), "", *second);
    const qint64 moved = Count(*van, "SELECT MIN(id) FROM sessions WHERE dated = 1");
    QSqlQuery query(QSqlDatabase::database(van->ConnectionName()));
    ASSERT_TRUE(query.exec(QString("UPDATE sessions SET instrument_id = (SELECT MAX(id) FROM"
                                   " instruments) WHERE id = %1")
                               .arg(moved)));
    EXPECT_TRUE(archive::VerifyArchive(*van).mismatches.join('\n').contains("moved outside"));

    const SyncSummary summary = Sync(*van, *team);
    EXPECT_EQ(summary.refused, 1);
    EXPECT_TRUE(summary.refusedLines.join('\n').contains(QString("session %1 (").arg(moved)))
        << summary.refusedLines.join('\n').toStdString();
    EXPECT_TRUE(summary.refusedLines.join('\n').contains(
        "is filed under another instrument than its history row"))
        << summary.refusedLines.join('\n').toStdString();
    EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM sessions"),
              static_cast<qint64>(SessionsOf(*first) + SessionsOf(*second)) - 1);
    ExpectVerified(*team, 2);
}

// A session whose slot or start column was changed in the van outside this program (neither is
// hashed, and its van's verify passes) disagrees with its index entry, which is: it is named, with
// what each says, and not taken; every other session is, and the sync says it is incomplete.
TEST_P(ArchiveSyncTest, ASessionFiledOtherwiseThanItsIndexEntryIsNotTaken) {
    const auto image = archivetest::GeneratedImage(1);
    const qint64 all = static_cast<qint64>(SessionsOf(*image));
    const struct {
        const char* what;
        const char* sql;
        int shift; // seconds the start column moved
    } cases[] = {
        {"its start an hour later", "UPDATE sessions SET stamp = stamp + 3600 WHERE id = %1", 3600},
        {"its start a day earlier", "UPDATE sessions SET stamp = stamp - 86400 WHERE id = %1",
         -86400},
        {"another slot", "UPDATE sessions SET slot = 612 WHERE id = %1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FRESH_OR_SKIP(van, "van");
        FRESH_OR_SKIP(team, "team");
        Import(*van, Identity("A-1", 'A'), "", *image);
        const qint64 edited = Count(*van, "SELECT MIN(id) FROM sessions WHERE dated = 1");
        QSqlQuery query(QSqlDatabase::database(van->ConnectionName()));
        ASSERT_TRUE(query.exec(QString(c.sql).arg(edited)));
        ASSERT_TRUE(
            query.exec(QString("SELECT day, start_time FROM sessions WHERE id = %1").arg(edited)) &&
            query.next());
        const QString start = query.value(0).toString() + ' ' + query.value(1).toString();
        query.finish();
        EXPECT_TRUE(archive::VerifyArchive(*van).Clean());
        const QString filed =
            c.shift == 0 ? QString("is filed under slot 612, which no index has")
                         : QString("is filed under the start %1, but its index entry says %2")
                               .arg(QDateTime::fromString(start, "yyyy-MM-dd HH:mm:ss")
                                        .addSecs(c.shift)
                                        .toString("yyyy-MM-dd HH:mm:ss"),
                                    start);
        const QString said =
            QString("session %1 (A-1, %2) of archive %3 (identity %4) %5 (changed outside this"
                    " program): not taken")
                .arg(QString::number(edited), start,
                     van->IsServer() ? archive::ShownLocation(van->Where())
                                     : QFileInfo(van->Where()).absoluteFilePath(),
                     van->Identity(), filed);
        const testsupport::RunResult r =
            testsupport::RunProgram("tavon-datalog",
                                    {"archive", "sync", "--from", van->Where().toStdString(),
                                     "--to", team->Where().toStdString()},
                                    m_dir.Path(), 120, {"TZ=UTC", "LC_ALL=C"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.out.find(said.toStdString() + "\n"), 0u) << r.out;
        EXPECT_NE(r.out.find("1 instrument, " + std::to_string(all - 1) +
                             " sessions new, 0 already there; "),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(QString::fromStdString(r.out).endsWith(
            "; 1 session not taken: not filed as its index entry says\n"))
            << r.out;
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM sessions"), all - 1);
        ExpectVerified(*team, 2);
        DropAll();
    }
}

// An archive and its copy made by sync hold the same, and `archive stats` says so; the lines of
// what each did itself (its downloads and imports, the index uploads they kept) are its own.
TEST_P(ArchiveSyncTest, StatsOfAnArchiveAndItsSyncedCopyAgree) {
    FRESH_OR_SKIP(van, "van");
    FRESH_OR_SKIP(team, "team");
    Import(*van, Identity("A-1", 'A'), "", *archivetest::GeneratedImage(1));
    Import(*van, Identity("B-1", 'A'), "", *archivetest::GeneratedImage(2));
    archive::SyncOptions small;
    small.batchSessions = 7; // a download row for each instrument in each batch
    Sync(*van, *team, small);
    archive::ArchiveStats mine;
    archive::ArchiveStats copy;
    ASSERT_TRUE(van->Stats(mine));
    ASSERT_TRUE(team->Stats(copy));
    const auto held = [](const archive::ArchiveStats& s) {
        return std::vector<std::string>{std::to_string(s.instruments),
                                        std::to_string(s.sessions),
                                        std::to_string(s.completeSessions),
                                        std::to_string(s.replacements),
                                        std::to_string(s.conflictingCopies),
                                        std::to_string(s.sectorBytes),
                                        s.firstDay.toStdString(),
                                        s.lastDay.toStdString(),
                                        s.perInstrument.join('|').toStdString()};
    };
    EXPECT_EQ(held(copy), held(mine));
    EXPECT_EQ(mine.downloads, 2);
    EXPECT_GT(mine.indexUploads, 0);
    EXPECT_EQ(copy.downloads, 0);
    EXPECT_EQ(copy.indexUploads, 0);
    const testsupport::RunResult r = testsupport::RunProgram(
        "tavon-datalog", {"archive", "stats", "--archive", team->Where().toStdString()},
        m_dir.Path(), 120, {"TZ=UTC", "LC_ALL=C"});
    EXPECT_NE(
        r.out.find("\ndownloads and imports into this archive: 0\nindex uploads kept here: 0\n"),
        std::string::npos)
        << r.out;
}

TEST_P(ArchiveSyncTest, ANameTakenHereRenamesTheIncomingInstrument) {
    FRESH_OR_SKIP(van1, "van1");
    FRESH_OR_SKIP(van2, "van2");
    FRESH_OR_SKIP(team, "team");
    const auto image = archivetest::GeneratedImage(1);
    const auto other = archivetest::GeneratedImage(2); // the other unit's sessions
    struct Case {
        archive::InstrumentIdentity one; // in van1
        archive::InstrumentIdentity two; // in van2, another instrument of the same name
        QString name;
    };
    const Case cases[] = {
        {Identity("", 'A'), Identity("", 'B'), "van 7"},
        {archive::NamedInstrument("imported"), archive::NamedInstrument("imported"), "imported"},
    };
    for (const Case& c : cases) {
        Import(*van1, c.one, c.name, *image);
        Import(*van2, c.two, c.name, *other);
    }
    Sync(*van1, *team);
    const SyncSummary summary = Sync(*van2, *team);
    EXPECT_EQ(summary.instrumentsNew, 2);
    EXPECT_EQ(summary.renamed.size(), 2);
    EXPECT_EQ(summary.sessionsNew, 2 * static_cast<qint64>(SessionsOf(*other)));
    const QString label = van2->ShortName();
    for (const Case& c : cases) {
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM instruments WHERE name = '" + c.name + "'"),
                  1);
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM instruments WHERE name = '" + c.name + " (" +
                                   label + ")'"),
                  1)
            << summary.renamed.join("\n").toStdString();
    }
    // Filed the same way the next time, under the name it was given here.
    const std::vector<qint64> held = Everything(*team);
    EXPECT_EQ(Sync(*van2, *team).instrumentsNew, 0);
    EXPECT_EQ(Everything(*team), held);
    ExpectVerified(*team, 3);
}

// An instrument known by its name alone comes back from the archives it went to as itself: a
// round trip, a ring of three archives and a name that was taken on the way create nothing new.
TEST_P(ArchiveSyncTest, AnInstrumentComingBackIsRecognised) {
    FRESH_OR_SKIP(van, "van");
    FRESH_OR_SKIP(team, "team");
    FRESH_OR_SKIP(depot, "depot");
    const auto image = archivetest::GeneratedImage(1);
    const auto other = archivetest::GeneratedImage(2);
    Import(*van, archive::NamedInstrument("imported"), "imported", *image);
    // The depot's own "imported" makes the van's arrive there renamed.
    Import(*depot, archive::NamedInstrument("imported"), "imported", *other);
    const qint64 sessions = static_cast<qint64>(SessionsOf(*image) + SessionsOf(*other));
    const struct {
        SessionArchive* from;
        SessionArchive* into;
    } steps[] = {{van, team},  {team, van}, {van, team},   {team, depot},
                 {depot, van}, {van, team}, {depot, team}, {team, depot}};
    for (const auto& step : steps) {
        Sync(*step.from, *step.into);
    }
    for (SessionArchive* archive : {van, team, depot}) {
        SCOPED_TRACE(archive->Where().toStdString());
        EXPECT_EQ(Count(*archive, "SELECT COUNT(*) FROM instruments"), 2);
        EXPECT_EQ(Count(*archive, "SELECT COUNT(*) FROM sessions"), sessions);
    }
    // Every way round again: nothing new anywhere.
    for (const auto& step : steps) {
        const SyncSummary again = Sync(*step.from, *step.into);
        EXPECT_EQ(again.instrumentsNew + again.sessionsNew, 0) << again.Line().toStdString();
    }
    EXPECT_EQ(Count(*van, "SELECT COUNT(*) FROM instruments"), 2);
    ExpectVerified(*van, 3);
}

// Archives synced before instruments carried an identity each got their own for it on migrating:
// one that came from the van is known there by the van's record of where it went.
TEST_P(ArchiveSyncTest, AnInstrumentSyncedBeforeItsIdentityComesBackAsItself) {
    FRESH_OR_SKIP(van, "van");
    FRESH_OR_SKIP(team, "team");
    Import(*van, archive::NamedInstrument("imported"), "imported", *archivetest::GeneratedImage(1));
    Sync(*van, *team);
    QSqlQuery migrated(QSqlDatabase::database(team->ConnectionName()));
    ASSERT_TRUE(migrated.exec("UPDATE instruments SET uid = 'made on migrating'"));
    const SyncSummary back = Sync(*team, *van);
    EXPECT_EQ(back.instrumentsNew + back.sessionsNew, 0) << back.Line().toStdString();
    EXPECT_EQ(Count(*van, "SELECT COUNT(*) FROM instruments"), 1);
}

// A copy of a van's archive (a backup restored, a file copied) keeps the van's identity while its
// history goes another way: synced where the van was, it is refused before anything is written,
// and the target's history still verifies. So is the team synced into the copy.
TEST_P(ArchiveSyncTest, ACopyWhoseHistoryWentAnotherWayIsRefused) {
    FRESH_OR_SKIP(team, "team");
    const auto first = archivetest::GeneratedImage(1);
    const auto second = archivetest::GeneratedImage(2);
    const auto third = archivetest::GeneratedImage(3);
    for (const bool copyChanged : {true, false}) {
        SCOPED_TRACE(copyChanged ? "both changed" : "an older backup restored");
        const QString tag = copyChanged ? "a" : "b";
        SessionArchive van;
        ASSERT_TRUE(van.Open(QString::fromStdString(m_dir.Path()) + "/van-" + tag + ".sqlite"));
        Import(van, archive::NamedInstrument("imported"), "imported " + tag, *first);
        Sync(van, *team);
        const QString copyAt = QString::fromStdString(m_dir.Path()) + "/copy-" + tag + ".sqlite";
        QSqlQuery backup(QSqlDatabase::database(van.ConnectionName()));
        ASSERT_TRUE(backup.exec("VACUUM INTO '" + copyAt + "'"));
        Import(van, archive::NamedInstrument("imported"), "van only " + tag, *second);
        Sync(van, *team);
        SessionArchive copy;
        ASSERT_TRUE(copy.Open(copyAt));
        ASSERT_EQ(copy.Identity(), van.Identity());
        if (copyChanged) {
            Import(copy, archive::NamedInstrument("imported"), "copy only " + tag, *third);
        }
        const std::vector<qint64> held[2] = {Everything(*team), Everything(copy)};
        for (const bool intoTeam : {true, false}) {
            SyncSummary summary;
            QString error;
            EXPECT_FALSE(archive::SyncArchive(intoTeam ? copy : *team, intoTeam ? *team : copy, {},
                                              summary, error));
            EXPECT_TRUE(summary.historiesDisagree) << error.toStdString();
            EXPECT_TRUE(error.contains("is a copy of that archive")) << error.toStdString();
            EXPECT_TRUE(summary.renamed.isEmpty());
        }
        EXPECT_EQ(Everything(*team), held[0]);
        EXPECT_EQ(Everything(copy), held[1]);
        ExpectVerified(*team, copyChanged ? 2 : 4); // the first copy synced as its own
        // The command says so, with its own exit status.
        const testsupport::RunResult r =
            testsupport::RunProgram("tavon-datalog",
                                    {"archive", "sync", "--from", copyAt.toStdString(), "--to",
                                     team->Where().toStdString()},
                                    m_dir.Path(), 120, {"TZ=UTC", "LC_ALL=C"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("restored from a backup or copied"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; nothing was taken"), std::string::npos) << r.err;
        EXPECT_EQ(Everything(*team), held[0]);
        if (!copyChanged) {
            continue;
        }
        // Given an identity of its own, the copy syncs as an archive of its own: only what it
        // holds that the team lacks is new, its instruments known for what they are.
        copy.Close();
        const testsupport::RunResult made = testsupport::RunProgram(
            "tavon-datalog", {"archive", "new-identity", "--archive", copyAt.toStdString()},
            m_dir.Path(), 120, {"TZ=UTC", "LC_ALL=C"});
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_NE(made.out.find(" from now on (it was " + van.Identity().toStdString() + ")\n"),
                  std::string::npos)
            << made.out;
        ASSERT_TRUE(copy.Open(copyAt));
        EXPECT_NE(copy.Identity(), van.Identity());
        const SyncSummary summary = Sync(copy, *team);
        EXPECT_EQ(summary.instrumentsNew, 1);
        EXPECT_EQ(summary.sessionsNew, static_cast<qint64>(SessionsOf(*third)));
        EXPECT_EQ(summary.sessionsThere, static_cast<qint64>(SessionsOf(*first)));
        ExpectVerified(*team, 3);
        ExpectVerified(copy, 1);
    }
}

// A source whose history does not hold row by row (a row changed, hashed again without its
// signer's key, taken out, unlinked from the row before, signed with another row's signature; or
// a row of another archive's chain that it holds changed) is refused before anything is written
// to the target: the message names the source, the chain and its first bad row.
TEST_P(ArchiveSyncTest, ASourceWhoseHistoryDoesNotHoldIsRefused) {
    const struct {
        const char* what;
        bool depots;      // the row edited is of the depot's chain that the van holds
        const char* edit; // on the row 2 of that chain (%1: the table; %2: a new hash)
        const char* fault;
    } cases[] = {
        {"a row changed", false, "UPDATE %1 SET detail = detail || ' (edited)'",
         "its row 2 does not match its own hash (changed after it was written)"},
        {"a row changed and hashed again", false,
         "UPDATE %1 SET detail = detail || ' (edited)', hash = '%2'",
         "its row 2's signature does not match its hash: the row was hashed again by someone"
         " without its signer's key (the chain was rebuilt)"},
        {"a row taken out", false, "DELETE FROM %1", "its row 2 is missing (deleted)"},
        {"a row's link to the one before changed", false, "UPDATE %1 SET previous = ''",
         "its row 2 does not follow the row before it (a row was changed, deleted or put in"
         " between)"},
        {"another row's signature", false,
         "UPDATE %1 SET signature = (SELECT o.signature FROM %1 o WHERE o.seq = 1)",
         "its row 2's signature does not match its hash: the row was hashed again by someone"
         " without its signer's key (the chain was rebuilt)"},
        {"a row of another archive's chain changed", true,
         "UPDATE %1 SET detail = detail || ' (edited)'",
         "its row 2 does not match its own hash (changed after it was written)"},
    };
    const auto image = archivetest::GeneratedImage(1);
    const auto other = archivetest::GeneratedImage(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FRESH_OR_SKIP(depot, "depot");
        FRESH_OR_SKIP(van, "van");
        FRESH_OR_SKIP(team, "team");
        Import(*depot, Identity("D-1", 'D'), "", *other);
        Sync(*depot, *van);
        Import(*van, Identity("A-1", 'A'), "", *image);
        // What the van's own row 2 hashes to with its text edited.
        QString error;
        archive::HistoryRow second = archive::History(*van, error).value(1);
        second.detail += " (edited)";
        const QString sql = QString(c.edit)
                                .replace("%1", c.depots ? "origin_history" : "archive_history")
                                .replace("%2", archive::RowHash(second)) +
                            " WHERE seq = 2" +
                            (c.depots ? " AND origin = '" + depot->Identity() + "'" : "");
        QSqlQuery query(QSqlDatabase::database(van->ConnectionName()));
        ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
        const QString where = van->IsServer() ? archive::ShownLocation(van->Where())
                                              : QFileInfo(van->Where()).absoluteFilePath();
        const QString vanWords = "archive " + where + " (identity " + van->Identity() + ")";
        const QString said = (c.depots ? "the history of archive " + depot->Identity() + " that " +
                                             vanWords + " holds"
                                       : "the history of " + vanWords) +
                             " does not verify: " + c.fault + "; `archive verify --archive " +
                             where + "` there says more";
        const std::vector<qint64> held = Everything(*team);
        SyncSummary summary;
        EXPECT_FALSE(archive::SyncArchive(*van, *team, {}, summary, error));
        EXPECT_EQ(error.toStdString(), said.toStdString());
        EXPECT_TRUE(summary.historyUnverified);
        EXPECT_EQ(Everything(*team), held);
        const testsupport::RunResult r =
            testsupport::RunProgram("tavon-datalog",
                                    {"archive", "sync", "--from", van->Where().toStdString(),
                                     "--to", team->Where().toStdString()},
                                    m_dir.Path(), 120, {"TZ=UTC", "LC_ALL=C"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(said.toStdString() + "; nothing was taken\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(Everything(*team), held);
        DropAll();
    }
}

// A sync that fails before taking anything says so, and what to fix, with no word of an
// instrument it did not file.
TEST_P(ArchiveSyncTest, ASyncThatTookNothingSaysSo) {
    FRESH_OR_SKIP(team, "team");
    testsupport::EnvGuard user("XDG_CONFIG_HOME", m_dir.Path() + "/keys");
    const auto image = archivetest::GeneratedImage(1);
    const QString vanAt = QString::fromStdString(m_dir.Path()) + "/van.sqlite";
    {
        SessionArchive van;
        ASSERT_TRUE(van.Open(vanAt));
        Import(van, archive::NamedInstrument("van unit"), "van unit", *image);
    }
    Import(*team, archive::NamedInstrument("van unit"), "van unit", *image);
    const std::vector<qint64> held = Everything(*team);
    const QByteArray key = QFile::encodeName(archive::SigningKeyFile());
    ASSERT_EQ(chmod(key.constData(), 0644), 0);
    const auto run = [this](const std::string& from, const std::string& to) {
        return testsupport::RunProgram("tavon-datalog",
                                       {"archive", "sync", "--from", from, "--to", to},
                                       m_dir.Path(), 120, {"TZ=UTC", "LC_ALL=C"});
    };
    testsupport::RunResult r = run(vanAt.toStdString(), team->Where().toStdString());
    EXPECT_EQ(r.status, 6) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("chmod 600"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; nothing was taken\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("sync again"), std::string::npos) << r.err;
    EXPECT_EQ(Everything(*team), held);
    ASSERT_EQ(chmod(key.constData(), 0600), 0);
    // An archive synced into itself, as a Sync= naming the archive in use would.
    const QString where = archive::SyncResultLine(
        archive::SyncLocations(team->Where(), team->Where(), {}), team->Where());
    EXPECT_TRUE(where.endsWith("is synced into itself: name another archive; nothing was taken"))
        << where.toStdString();
    EXPECT_EQ(Everything(*team), held);
}

// A sync's rows in the target name the source's head one way, the way verify reads it back: the
// row that took its sessions the head they were read at, the row that took its history's rows the
// newest of them, which is the source's own record of the sync.
TEST_P(ArchiveSyncTest, BothRowsOfASyncNameTheSourcesHeadAlike) {
    FRESH_OR_SKIP(van, "van");
    FRESH_OR_SKIP(team, "team");
    Import(*van, archive::NamedInstrument("imported"), "imported", *archivetest::GeneratedImage(1));
    QString error;
    const QVector<archive::HistoryRow> before = archive::History(*van, error);
    ASSERT_FALSE(before.isEmpty()) << error.toStdString();
    Sync(*van, *team);
    const QVector<archive::HistoryRow> after = archive::History(*van, error);
    ASSERT_EQ(after.size(), before.size() + 1) << "the van's own record of the sync";
    const QRegularExpression head(
        "\\(identity ([0-9A-Za-z{}-]+)\\), its history's head row ([0-9]{1,18}), ([0-9a-f]{64})");
    const struct {
        const char* begins;
        const archive::HistoryRow& named;
    } rows[] = {
        {"sync from archive ", before.last()},
        {"history rows of other archives synced from archive ", after.last()},
    };
    const QVector<archive::HistoryRow> teams = archive::History(*team, error);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.begins);
        const auto found =
            std::find_if(teams.begin(), teams.end(), [&](const archive::HistoryRow& r) {
                return r.detail.startsWith(row.begins);
            });
        ASSERT_NE(found, teams.end());
        QRegularExpressionMatch last;
        for (auto it = head.globalMatch(found->detail); it.hasNext();) {
            last = it.next();
        }
        ASSERT_TRUE(last.hasMatch()) << found->detail.toStdString();
        EXPECT_EQ(last.captured(1), van->Identity());
        EXPECT_EQ(last.captured(2).toLongLong(), row.named.seq);
        EXPECT_EQ(last.captured(3), row.named.hash);
    }
    ExpectVerified(*team, 2);
    EXPECT_TRUE(archive::VerifyAgainst(*team, *van).Clean());
}

// Two archives that sync both ways settle: once each holds the other's news, a sync either way
// writes nothing to either and says so; the records held back go with the next news, in order.
TEST_P(ArchiveSyncTest, ArchivesSyncingBothWaysSettle) {
    FRESH_OR_SKIP(van, "van");
    FRESH_OR_SKIP(team, "team");
    Import(*van, archive::NamedInstrument("imported"), "imported", *archivetest::GeneratedImage(1));
    Sync(*van, *team);
    Sync(*team, *van);
    const std::vector<qint64> held[2] = {Everything(*van), Everything(*team)};
    for (int round = 0; round < 2; ++round) {
        for (const bool fromVan : {true, false}) {
            const SyncSummary summary = Sync(fromVan ? *van : *team, fromVan ? *team : *van);
            EXPECT_TRUE(summary.Line().endsWith(" already there; nothing new"))
                << summary.Line().toStdString();
        }
    }
    EXPECT_EQ(Everything(*van), held[0]);
    EXPECT_EQ(Everything(*team), held[1]);
    Import(*van, archive::NamedInstrument("imported"), "other", *archivetest::GeneratedImage(2));
    EXPECT_FALSE(Sync(*van, *team).Line().contains("nothing new"));
    ExpectVerified(*team, 2);
    ExpectVerified(*van, 2);
}

// Vans that keep the default file name (archive.sqlite) each rename after who writes them: the
// user and host of their newest signed row; the same name twice gets a number.
TEST_P(ArchiveSyncTest, AnArchiveOfTheDefaultNameIsNamedAfterItsWriter) {
    FRESH_OR_SKIP(team, "team");
    const auto image = archivetest::GeneratedImage(1);
    Import(*team, archive::NamedInstrument("van unit"), "van unit", *image);
    // Each van's "van unit" is another unit than the team's (their sessions differ).
    const struct {
        const char* user;
        const char* folder;
        const char* suffix;
        uint64_t seed;
    } vans[] = {{"bob", "bob", "", 2}, {"carl", "carl", "", 3}, {"bob", "bob-spare", " #2", 4}};
    for (const auto& v : vans) {
        SCOPED_TRACE(v.folder);
        const QString folder = QString::fromStdString(m_dir.Path()) + "/" + v.folder;
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString at = folder + "/archive.sqlite";
        SessionArchive van;
        ASSERT_TRUE(van.Open(at));
        Import(van, archive::NamedInstrument("van unit"), "van unit",
               *archivetest::GeneratedImage(v.seed));
        // Its newest row written by the van's user.
        const testsupport::RunResult r = testsupport::RunProgram(
            "tavon-datalog",
            {"archive", "set-interval", "--bump-days", "3", "--archive", at.toStdString()},
            m_dir.Path(), 120, {"USER=" + std::string(v.user), "LOGNAME=" + std::string(v.user)});
        ASSERT_EQ(r.status, 0) << r.err;
        QString error;
        const QString host = archive::History(van, error).back().host;
        const SyncSummary summary = Sync(van, *team);
        const QString name = "van unit (" + QString(v.user) + "@" + host + ")" + v.suffix;
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM instruments WHERE name = '" + name + "'"), 1)
            << summary.renamed.join("\n").toStdString();
    }
}

TEST_P(ArchiveSyncTest, ASyncStoppedHalfWayIsCompletedByTheNext) {
    FRESH_OR_SKIP(van, "van");
    FRESH_OR_SKIP(team, "team");
    const auto image = archivetest::GeneratedImage(2);
    Import(*van, Identity("A-1", 'A'), "", *image);
    const qint64 sessions = static_cast<qint64>(SessionsOf(*image));
    ASSERT_GT(sessions, 30);
    for (const int stopAt : {1, 3}) {
        archive::SyncOptions options;
        options.batchSessions = 10;
        options.beforeCommit = [stopAt](int batch) { return batch < stopAt; };
        SyncSummary summary;
        QString error;
        EXPECT_FALSE(archive::SyncArchive(*van, *team, options, summary, error));
        // Whole and verifiable, with every batch before the stopped one.
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM sessions"), 10 * (stopAt - 1));
        ExpectVerified(*team, 1);
    }
    archive::SyncOptions options;
    options.batchSessions = 10;
    qint64 reported = 0;
    options.progress = [&reported](qint64 done, qint64) { reported = done; };
    const SyncSummary summary = Sync(*van, *team, options);
    EXPECT_EQ(summary.sessionsNew, sessions - 20);
    EXPECT_EQ(summary.sessionsThere, 20);
    EXPECT_EQ(reported, sessions);
    EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM sessions"), sessions);
    ExpectVerified(*team, 2);
}

// Asked to stop (Ctrl-C, a window's Cancel), a sync ends between two batches: the target whole
// and verifiable with every batch before, the source not yet told, and what was done said; the
// next sync completes it and a third finds nothing to do.
TEST_P(ArchiveSyncTest, ASyncAskedToStopEndsBetweenBatchesAndTheNextCompletesIt) {
    FRESH_OR_SKIP(van, "van");
    const auto image = archivetest::GeneratedImage(2);
    Import(*van, Identity("A-1", 'A'), "", *image);
    const qint64 sessions = static_cast<qint64>(SessionsOf(*image));
    ASSERT_GT(sessions, 30);
    qint64 vanRows = Count(*van, "SELECT COUNT(*) FROM archive_history");
    for (const int batches : {0, 2}) {
        SCOPED_TRACE(batches);
        FRESH_OR_SKIP(team, "team" + std::to_string(batches));
        archive::SyncStopFlag stop;
        archive::SyncOptions options;
        options.batchSessions = 10;
        options.stop = &stop;
        options.progress = [&stop, batches](qint64 done, qint64) {
            if (done >= 10 * batches) {
                stop.Ask();
            }
        };
        if (batches == 0) {
            stop.Ask();
        }
        archive::LocationSync stopped;
        stopped.sourceOpened = stopped.answered = true;
        EXPECT_FALSE(archive::SyncArchive(*van, *team, options, stopped.summary, stopped.error));
        EXPECT_TRUE(stopped.summary.stopped);
        EXPECT_EQ(stopped.summary.sessionsNew, 10 * batches);
        EXPECT_EQ(stopped.error.toStdString(), "stopped after " + std::to_string(10 * batches) +
                                                   " of " + std::to_string(sessions) +
                                                   " sessions; the rest comes with the next sync");
        EXPECT_EQ(archive::SyncResultLine(stopped, team->Where()).toStdString(),
                  "sync into " + archive::ShownLocation(team->Where()).toStdString() +
                      ": 1 instrument, " + std::to_string(10 * batches) +
                      " sessions new, 0 already there; " + stopped.error.toStdString());
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM sessions"), 10 * batches);
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM instruments"), 1);
        ExpectVerified(*team, 1);
        EXPECT_EQ(Count(*van, "SELECT COUNT(*) FROM archive_history"), vanRows);

        const SyncSummary rest = Sync(*van, *team);
        EXPECT_FALSE(rest.stopped);
        EXPECT_EQ(rest.sessionsNew, sessions - 10 * batches);
        EXPECT_EQ(rest.sessionsThere, 10 * batches);
        EXPECT_EQ(Count(*team, "SELECT COUNT(*) FROM sessions"), sessions);
        ExpectVerified(*team, 2);
        const std::vector<qint64> before = Everything(*team);
        const SyncSummary again = Sync(*van, *team);
        EXPECT_EQ(again.sessionsNew + again.instrumentsNew + again.historyRows, 0);
        EXPECT_EQ(Everything(*team), before);
        vanRows = Count(*van, "SELECT COUNT(*) FROM archive_history");
    }
}

// tavon-datalog archive sync from a van's SQLite file into the team's archive on either engine:
// its summary, the conflicting copy named by sync, list and verify, and a password never shown.
TEST_P(ArchiveSyncTest, TheCommandSumsUpAndNamesConflictingCopies) {
    FRESH_OR_SKIP(team, "team");
    const auto theirs = archivetest::GeneratedImage(1);
    const auto ours = archivetest::GeneratedImage(1);
    const int16_t slot = 5;
    ASSERT_NE(archivetest::StampOf(*ours, slot), 0xFFFFFFFFu);
    const uint8_t changed =
        static_cast<uint8_t>(~theirs->Bytes()[archivetest::SessionOffset(slot) + 10]);
    theirs->Store(archivetest::SessionOffset(slot) + 10, &changed, 1);
    const std::string van = m_dir.Path() + "/van.sqlite";
    {
        SessionArchive archive;
        ASSERT_TRUE(archive.Open(QString::fromStdString(van)));
        Import(archive, Identity("A-1", 'A'), "", *theirs);
    }
    Import(*team, Identity("A-1", 'A'), "", *ours);
    const std::string to = team->Where().toStdString();
    const auto run = [this](const std::vector<std::string>& args) {
        std::vector<std::string> all = {"archive"};
        all.insert(all.end(), args.begin(), args.end());
        return testsupport::RunProgram("tavon-datalog", all, m_dir.Path(), 120,
                                       {"TZ=UTC", "LC_ALL=C"});
    };
    const QString there = QString::number(SessionsOf(*ours) - 1);
    testsupport::RunResult r = run({"sync", "--from", van, "--to", to});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("kept beside it as a conflicting copy"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(("0 instruments, 0 sessions new, " + there +
                          " already there; 1 conflicting copy kept beside its session; ")
                             .toStdString()),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err; // no progress without a terminal
    r = run({"sync", "--from", van, "--to", to});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 instruments, 0 sessions new, " + std::to_string(SessionsOf(*ours)) +
                         " already there; nothing new\n");
    // The sync's row names the session once in the text, with both copies' hashes in CSV.
    r = run({"history", "--archive", to});
    EXPECT_NE(r.out.find("1 conflicting copy kept  (sessions " +
                         std::to_string(Count(
                             *team, QString("SELECT id FROM sessions WHERE slot = %1").arg(slot))) +
                         ")\n"),
              std::string::npos)
        << r.out;
    r = run({"list", "--archive", to});
    EXPECT_NE(r.out.find("  (1 conflicting copy)\n"), std::string::npos) << r.out;
    // CSV and JSON count them on every session, under the names of their other columns.
    const qint64 held = Count(*team, "SELECT session_id FROM session_history");
    r = run({"list", "--archive", to, "--format", "json"});
    for (const QJsonValue& listed :
         QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array()) {
        const QJsonObject o = listed.toObject();
        EXPECT_EQ(o["conflictingCopies"].toInt(-1), o["id"].toInt() == held ? 1 : 0);
        EXPECT_FALSE(o.contains("conflicting_copies"));
    }
    r = run({"list", "--archive", to, "--format", "csv"});
    EXPECT_TRUE(QString::fromStdString(r.out.substr(0, r.out.find("\r\n")))
                    .endsWith(",gps,conflicting_copies"))
        << r.out;
    EXPECT_NE(r.out.find("\r\n" + std::to_string(held) + ","), std::string::npos) << r.out;
    for (const QString& line : QString::fromStdString(r.out).split("\r\n").mid(1, 1000)) {
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.endsWith(line.startsWith(QString::number(held) + ",") ? ",1" : ",0"))
                << line.toStdString();
        }
    }
    r = run({"verify", "--archive", to});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("holds a conflicting copy"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 conflicting copy and"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" in 2 chains, no mismatch"), std::string::npos) << r.out;
    // A source named that holds no archive is refused, and nothing is made or written.
    const std::string back = m_dir.Path() + "/back.sqlite";
    const std::vector<qint64> everything = Everything(*team);
    r = run({"sync", "--from", back, "--to", to});
    EXPECT_EQ(r.status, 6) << r.err;
    EXPECT_NE(r.err.find("no archive at " + back), std::string::npos) << r.err;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(back)));
    EXPECT_EQ(Everything(*team), everything);
    // And from the team's archive into a new one: the session with the copy kept beside it.
    r = run({"sync", "--from", to, "--to", back});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 instrument, " + std::to_string(SessionsOf(*ours)) +
                         " sessions new, 0 already there; 1 replaced or conflicting copy taken; "),
              std::string::npos)
        << r.out;
    r = run({"verify", "--archive", back});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" in 3 chains, no mismatch"), std::string::npos) << r.out;
    r = run({"sync", "--from", "postgresql://van:secret@host", "--to", to});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    r = run({"sync", "--to", to});
    EXPECT_EQ(r.status, 2);
}

// verify --against: a van's history changed after its sync shows against the team's copy of it,
// and the team's against the head the van recorded of it.
TEST_P(ArchiveSyncTest, VerifyAgainstCatchesAHistoryChangedAfterItsSync) {
    const struct {
        const char* what;
        bool teamEdited;
        const char* edit;           // on the edited side; %1: the head the other recorded
        const char* line;           // part of the mismatch line verify --against prints
        bool editedChecked = false; // the edited side verified against the other, not the other
    } cases[] = {
        {"nothing changed", false, nullptr, nullptr},
        {"a van row's text", false, "UPDATE archive_history SET detail = 'x' WHERE seq = 1",
         "history row 1 is not the copy this archive took at a sync (there it hashes to %3, here"
         " to %4)"},
        {"a van chain rebuilt", false,
         "UPDATE archive_history SET hash = REPLACE(hash, hash, '%2') WHERE seq = %1",
         "as here, but carries the hash %2)"},
        {"a team row's text", true, "UPDATE archive_history SET detail = 'x' WHERE seq = 1",
         "history row 1 does not match its own hash (changed since the sync)"},
        {"a team chain rebuilt", true,
         "UPDATE archive_history SET hash = REPLACE(hash, hash, '%2') WHERE seq = %1",
         "is not the head this archive's history row"},
        // The copy here changed, not the row there: the hash it carries and the one it hashes to.
        {"the team's copy of a van row", true,
         "UPDATE origin_history SET detail = 'x' WHERE seq = 1",
         "history row 1 is not the copy this archive took at a sync (here it hashes to %3, but"
         " carries the hash %4)",
         true},
    };
    const auto image = archivetest::GeneratedImage(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FRESH_OR_SKIP(van, "van");
        FRESH_OR_SKIP(team, "team");
        Import(*van, Identity("A-1", 'A'), "", *image);
        Sync(*van, *team);
        SessionArchive& edited = c.teamEdited ? *team : *van;
        SessionArchive& unedited = c.teamEdited ? *van : *team;
        SessionArchive& checker = c.editedChecked ? edited : unedited;
        SessionArchive& checked = c.editedChecked ? unedited : edited;
        QString error;
        // Row 1 of the van as the team holds it: its hash, and what its text changed to 'x'
        // hashes to.
        archive::HistoryRow first = archive::History(*van, error).value(0);
        const QString held = first.hash;
        first.detail = "x";
        QString line = c.line == nullptr ? QString() : QString(c.line);
        line.replace("%2", QString(64, 'e'))
            .replace("%3", archive::RowHash(first))
            .replace("%4", held);
        if (c.edit != nullptr) {
            // The row the other side recorded as the head: the van's newest row the team holds,
            // or the team's row the van's sync row names.
            const qint64 head = c.teamEdited
                                    ? Count(*team, "SELECT MAX(seq) FROM archive_history") - 1
                                    : Count(*van, "SELECT MAX(seq) FROM archive_history");
            QSqlQuery query(QSqlDatabase::database(edited.ConnectionName()));
            const QString sql = QString(c.edit)
                                    .replace("%1", QString::number(head))
                                    .replace("%2", QString(64, 'e'));
            ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
        }
        const archive::AgainstSummary against = archive::VerifyAgainst(checker, checked);
        ASSERT_TRUE(against.readable) << against.error.toStdString();
        if (c.line == nullptr) {
            EXPECT_TRUE(against.Clean()) << against.mismatches.join("\n").toStdString();
            EXPECT_GT(against.rowsChecked, 0);
            EXPECT_TRUE(archive::VerifyAgainst(*van, *team).Clean());
        } else {
            EXPECT_TRUE(against.mismatches.join("\n").contains(line))
                << against.mismatches.join("\n").toStdString()
                << "\nwanted: " << line.toStdString();
            EXPECT_TRUE(against.Line().startsWith("Verification against archive "))
                << against.Line().toStdString();
        }
        // The command prints the same and exits 1 on a mismatch.
        const testsupport::RunResult r = testsupport::RunProgram(
            "tavon-datalog",
            {"archive", "verify", "--archive", checker.Where().toStdString(), "--against",
             checked.Where().toStdString()},
            m_dir.Path(), 120, {"TZ=UTC", "LC_ALL=C"});
        EXPECT_EQ(r.status, c.line == nullptr ? 0 : 1) << r.out << r.err;
        EXPECT_NE(r.out.find(c.line == nullptr ? ", no mismatch\n" : line.toStdString()),
                  std::string::npos)
            << r.out;
        DropAll();
    }
    // A location where no archive is: said, and no empty archive made there to check against.
    FRESH_OR_SKIP(one, "one");
    const std::string missing = m_dir.Path() + "/typo.sqlite";
    const testsupport::RunResult none = testsupport::RunProgram(
        "tavon-datalog",
        {"archive", "verify", "--archive", one->Where().toStdString(), "--against", missing},
        m_dir.Path(), 120, {"TZ=UTC", "LC_ALL=C"});
    EXPECT_EQ(none.status, 6) << none.err;
    EXPECT_NE(none.err.find("no archive at " + missing), std::string::npos) << none.err;
    // No verdict on this archive either: the other location is found wanting first.
    EXPECT_EQ(none.out, "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
}

// verify --against: a row of the van's history signed again after the team took its copy (by
// another key, or the signature alone replaced) is named, with the column that differs.
TEST_P(ArchiveSyncTest, VerifyAgainstNamesARowSignedAgainAfterItsSync) {
    archive::SigningKey other;
    other.FromSeed(QByteArray(32, 'o'));
    // %K another key, %S its signature of row 1's hash, %X a signature nobody made; %F and %H the
    // keys' fingerprints there and here, %Y the signature held here.
    const struct {
        const char* what;
        const char* edit; // on the van's history
        const char* line; // after "... is not the copy this archive took at a sync "
    } cases[] = {
        {"signed by another key",
         "UPDATE archive_history SET signer = '%K', signature = '%S' WHERE seq = 1",
         "(its signer differs: there key %F, here key %H)"},
        {"its signature replaced", "UPDATE archive_history SET signature = '%X' WHERE seq = 1",
         "(its signature differs: there %X, here %Y)"},
    };
    const auto image = archivetest::GeneratedImage(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FRESH_OR_SKIP(van, "van");
        FRESH_OR_SKIP(team, "team");
        Import(*van, Identity("A-1", 'A'), "", *image);
        Sync(*van, *team);
        QString error;
        const archive::HistoryRow first = archive::History(*van, error).value(0);
        const auto filled = [&](const char* text) {
            return QString(text)
                .replace("%K", other.PublicHex())
                .replace("%S", other.Sign(first.hash))
                .replace("%X", QString(128, 'a'))
                .replace("%F", archive::KeyFingerprint(other.PublicHex()))
                .replace("%H", archive::KeyFingerprint(first.signer))
                .replace("%Y", first.signature);
        };
        QSqlQuery query(QSqlDatabase::database(van->ConnectionName()));
        ASSERT_TRUE(query.exec(filled(c.edit))) << filled(c.edit).toStdString();
        const QString line = "archive " + van->Identity() +
                             "'s history row 1 is not the copy this archive took at a sync " +
                             filled(c.line);
        const archive::AgainstSummary against = archive::VerifyAgainst(*team, *van);
        ASSERT_TRUE(against.readable) << against.error.toStdString();
        EXPECT_EQ(against.mismatches.join('\n').toStdString(), line.toStdString());
        const testsupport::RunResult r =
            testsupport::RunProgram("tavon-datalog",
                                    {"archive", "verify", "--archive", team->Where().toStdString(),
                                     "--against", van->Where().toStdString()},
                                    m_dir.Path(), 120, {"TZ=UTC", "LC_ALL=C"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(line.toStdString() + "\n"), std::string::npos) << r.out;
        DropAll();
    }
}

// verify --against where the archive verified holds no row of the other's history and no head of
// it: that they never synced only where the other holds nothing of a sync with it either; else
// what the other holds of it, and that this archive's own rows of the sync were deleted.
TEST_P(ArchiveSyncTest, VerifyAgainstSaysWhatTheOtherHoldsOfASyncDeletedHere) {
    const struct {
        const char* what;
        bool synced;
        bool teamChecked;             // else the van, against the team
        std::vector<const char*> sql; // on the archive checked
        const char* line;             // after "... and recorded no head of its history"
    } cases[] = {
        {"never synced", false, false, {}, ": they never synced"},
        {"the van's row of its sync deleted",
         true,
         false,
         {"DELETE FROM archive_history WHERE seq = (SELECT MAX(seq) FROM archive_history)"},
         // The team's newest row naming the van's head: the one that took the van's history in.
         ", but they synced (its history row %T recorded this archive's head row %V at a sync, and"
         " it holds this archive's history up to row %V from a sync): this archive's history ends"
         " at row %v, before row %V: its newest rows were deleted"},
        {"the team's rows of the sync and its copy deleted",
         true,
         true,
         {"DELETE FROM archive_history WHERE seq > 1", "DELETE FROM origin_history"},
         ", but they synced (its history row %V recorded this archive's head row %t at a sync):"
         " this archive's history ends at row 1, before row %t: its newest rows were deleted"},
    };
    const auto image = archivetest::GeneratedImage(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FRESH_OR_SKIP(van, "van");
        FRESH_OR_SKIP(team, "team");
        Import(*van, Identity("A-1", 'A'), "", *image);
        const qint64 imported = Count(*van, "SELECT MAX(seq) FROM archive_history");
        // The team's row of the sync, after those of the instruments it took.
        qint64 taken = 0;
        if (c.synced) {
            Sync(*van, *team);
            taken = Count(*team, "SELECT MAX(seq) FROM archive_history WHERE detail LIKE 'sync "
                                 "from %'");
        }
        SessionArchive& checked = c.teamChecked ? *team : *van;
        SessionArchive& other = c.teamChecked ? *van : *team;
        for (const char* sql : c.sql) {
            QSqlQuery query(QSqlDatabase::database(checked.ConnectionName()));
            ASSERT_TRUE(query.exec(sql)) << sql;
        }
        const archive::AgainstSummary against = archive::VerifyAgainst(checked, other);
        ASSERT_TRUE(against.readable) << against.error.toStdString();
        const QString line = "this archive holds no row of " + against.other +
                             " and recorded no head of its history" +
                             QString(c.line)
                                 .replace("%T", QString::number(taken + 1))
                                 .replace("%t", QString::number(taken))
                                 .replace("%v", QString::number(imported))
                                 .replace("%V", QString::number(imported + 1));
        EXPECT_EQ(against.mismatches.join('\n').toStdString(), line.toStdString());
        DropAll();
    }
}

// verify --against holds this archive's own chain to what the other holds of it: two archives that
// synced both ways, the team's history changed afterwards, checked from the team against the van,
// whose copy of the team's chain and whose sync row's head of it show the change.
TEST_P(ArchiveSyncTest, VerifyAgainstHoldsThisArchiveToTheOthersCopyOfIt) {
    const struct {
        const char* what;
        const char* edit; // on the team's own history
        const char* line; // the one mismatch; %h: row 1 as edited hashes to, %o its hash, %s its
                          // signature, %v: the van's identity
    } cases[] = {
        {"nothing changed", nullptr, nullptr},
        {"the newest rows deleted", "DELETE FROM archive_history WHERE seq >= 3",
         "this archive's history ends at row 2, before row "},
        {"a row's text", "UPDATE archive_history SET detail = 'x' WHERE seq = 1",
         "this archive's history row 1 is not the copy archive %v took at a sync (here it hashes"
         " to %h, but carries the hash %o)"},
        {"a row's hash",
         "UPDATE archive_history SET hash = REPLACE(hash, hash, '%e') WHERE seq = 1",
         "this archive's history row 1 is not the copy archive %v took at a sync (here it hashes"
         " to %o, but carries the hash %e)"},
        {"a row signed again",
         "UPDATE archive_history SET signature = REPLACE(signature, signature, '%a') WHERE seq = 1",
         "this archive's history row 1 is not the copy archive %v took at a sync (its signature"
         " differs: there %s, here %a)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FRESH_OR_SKIP(van, "van");
        FRESH_OR_SKIP(team, "team");
        Import(*van, Identity("A-1", 'A'), "", *archivetest::GeneratedImage(1));
        Import(*team, Identity("B-1", 'B'), "", *archivetest::GeneratedImage(2));
        Sync(*van, *team);
        Sync(*team, *van);
        ASSERT_GT(Count(*van, "SELECT COUNT(*) FROM origin_history WHERE origin = '" +
                                  team->Identity() + "'"),
                  2);
        QString error;
        archive::HistoryRow first = archive::History(*team, error).value(0);
        const QString hash = first.hash;
        const QString signature = first.signature;
        first.detail = "x";
        const auto filled = [&](const char* text) {
            return QString(text)
                .replace("%v", van->Identity())
                .replace("%h", archive::RowHash(first))
                .replace("%o", hash)
                .replace("%s", signature)
                .replace("%e", QString(64, 'e'))
                .replace("%a", QString(128, 'a'));
        };
        if (c.edit != nullptr) {
            QSqlQuery query(QSqlDatabase::database(team->ConnectionName()));
            ASSERT_TRUE(query.exec(filled(c.edit))) << filled(c.edit).toStdString();
        }
        const archive::AgainstSummary against = archive::VerifyAgainst(*team, *van);
        ASSERT_TRUE(against.readable) << against.error.toStdString();
        if (c.line == nullptr) {
            EXPECT_TRUE(against.Clean()) << against.mismatches.join('\n').toStdString();
            EXPECT_TRUE(archive::VerifyAgainst(*van, *team).Clean());
            DropAll();
            continue;
        }
        ASSERT_EQ(against.mismatches.size(), 1) << against.mismatches.join('\n').toStdString();
        const QString line = filled(c.line);
        EXPECT_TRUE(against.mismatches[0].startsWith(line))
            << against.mismatches[0].toStdString() << "\nwanted: " << line.toStdString();
        if (QString(c.edit).startsWith("DELETE")) {
            // Which of the van's records shows the rows gone: its copy, or its sync's head.
            EXPECT_TRUE(QRegularExpression("^this archive's history ends at row 2, before row"
                                           " [0-9]+ that archive " +
                                           QRegularExpression::escape(van->Identity()) +
                                           " (holds a copy of from a sync|recorded of it at its"
                                           " sync in row [0-9]+): rows were deleted$")
                            .match(against.mismatches[0])
                            .hasMatch())
                << against.mismatches[0].toStdString();
            const testsupport::RunResult r = testsupport::RunProgram(
                "tavon-datalog",
                {"archive", "verify", "--archive", team->Where().toStdString(), "--against",
                 van->Where().toStdString()},
                m_dir.Path(), 120, {"TZ=UTC", "LC_ALL=C"});
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.out.find(against.mismatches[0].toStdString() + "\n"), std::string::npos)
                << r.out;
        }
        DropAll();
    }
}

// An archive of an older schema gets its identity when first opened by this version, and keeps it;
// every archive's is its own.
TEST_P(ArchiveSyncTest, EveryArchiveHasAnIdentityOfItsOwn) {
    FRESH_OR_SKIP(other, "other");
    const QString at = QString::fromStdString(FreshLocation("old"));
    SessionArchive old;
    ASSERT_TRUE(old.OpenAtVersion(at, 8)) << old.Error().toStdString();
    Import(old, Identity("A-1", 'A'), "", *archivetest::GeneratedImage(1));
    EXPECT_TRUE(old.Identity().isEmpty());
    const std::vector<qint64> before = {Count(old, "SELECT COUNT(*) FROM sessions"),
                                        Count(old, "SELECT COUNT(*) FROM archive_history")};
    old.Close();
    ASSERT_TRUE(old.Open(at)) << old.Error().toStdString();
    const QString identity = old.Identity();
    EXPECT_EQ(identity.size(), 36) << identity.toStdString();
    // Its instruments too, each its own.
    EXPECT_EQ(Count(old, "SELECT COUNT(DISTINCT uid) FROM instruments WHERE uid <> ''"),
              Count(old, "SELECT COUNT(*) FROM instruments"));
    // Its rows kept, and one more: from it on, a sign-off is signed by a personal key.
    EXPECT_EQ(std::vector<qint64>({Count(old, "SELECT COUNT(*) FROM sessions"),
                                   Count(old, "SELECT COUNT(*) FROM archive_history")}),
              std::vector<qint64>({before[0], before[1] + 1}));
    ExpectVerified(old, 1);
    old.Close();
    ASSERT_TRUE(old.Open(at));
    EXPECT_EQ(old.Identity(), identity);
    EXPECT_NE(other->Identity(), identity);
    EXPECT_FALSE(other->Identity().isEmpty());
    old.Close();
}

INSTANTIATE_ON_BOTH_ENGINES(ArchiveSyncTest);

// The onward sync after each download: a target that cannot be reached is said once, not at every
// download, until a sync has gone through; then again once when it fails again.
TEST(OnwardSyncTest, ATargetThatDoesNotAnswerIsSaidOnceUntilItDoes) {
    testsupport::TempDir dir("tavon-onward-");
    ASSERT_TRUE(dir.Ok());
    const QString folder = QString::fromStdString(dir.Path());
    const QString blocker = folder + "/team";
    // Out of reach: the team's folder is put away and a plain file stands in its place.
    const auto block = [&blocker](bool on) {
        QDir here;
        if (!on) {
            return (!QFileInfo(blocker).isFile() || QFile::remove(blocker)) &&
                   (!here.exists(blocker + "-away") || here.rename(blocker + "-away", blocker));
        }
        if (QFileInfo(blocker).isDir() && !here.rename(blocker, blocker + "-away")) {
            return false;
        }
        QFile file(blocker);
        return QFileInfo(blocker).isFile() || file.open(QIODevice::WriteOnly);
    };
    {
        SessionArchive van;
        ASSERT_TRUE(van.Open(folder + "/van.sqlite"));
        const qint64 instrument = van.Instrument(Identity("A-1", 'A'), "");
        const auto image = archivetest::GeneratedImage(1);
        archive::StoreCounts counts;
        ASSERT_GT(van.ImportDump(instrument, "test", archive::IndexBytes(*image),
                                 archive::CaptureSessions(*image, {}), counts),
                  0);
    }
    // A file under a plain file cannot be made: the team's archive is out of reach.
    ASSERT_TRUE(block(true));
    archive::OnwardSync onward(folder + "/van.sqlite", blocker + "/team.sqlite");
    const struct {
        bool reachable;
        const char* said; // the one line said, or null for none
    } steps[] = {
        {false, "does not answer"}, {false, nullptr},       {false, nullptr},
        {true, "synced into "},     {true, "synced into "}, {false, "does not answer"},
        {false, nullptr},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(block(!step.reachable));
        const QStringList lines = onward.After();
        if (step.said == nullptr) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join("\n").toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
            EXPECT_TRUE(lines[0].contains(step.said)) << lines[0].toStdString();
        }
    }
}

TEST(ShownLocationTest, APasswordIsNeverShown) {
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"postgresql://user:secret@host/db", "postgresql://user@host:5432/db"},
        {"postgres://user:secret@host:6000/db", "postgresql://user@host:6000/db"},
        {"postgresql://user:secret@host", "postgresql://user@host"},
        {"postgresql://user:secret@host:99999/db", "postgresql://user@host:99999/db"},
        {"/data/van.sqlite", "/data/van.sqlite"},
        // A socket folder as host, as the team's server on this machine is reached.
        {"postgresql://team:pw@%2Frun%2Fpg:5433/tavon", "postgresql://team@%2Frun%2Fpg:5433/tavon"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(archive::ShownLocation(c.given).toStdString(), c.shown);
    }
    // A file named from where a command runs, by its whole path: the name means nothing elsewhere.
    EXPECT_EQ(archive::ShownLocation("van.sqlite"), QDir::current().absoluteFilePath("van.sqlite"));
    // Nor in the message of one that cannot be opened.
    SessionArchive archive;
    EXPECT_FALSE(archive.Open("postgresql://user:secret@host"));
    EXPECT_FALSE(archive.Error().contains("secret")) << archive.Error().toStdString();
}

} // namespace
