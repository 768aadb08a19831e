#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <vector>

#include "archive/InstrumentIdentity.h"
#include "archive/SessionCapture.h"
#include "archive/SessionSummary.h"
#include "core/SessionTags.h"

namespace archive {

// Which archived sessions a listing shows; empty texts and false flags filter nothing.
struct ListFilter {
    QString from; // YYYY-MM-DD, inclusive
    QString to;
    QString job;  // part of a job number, any case
    QString user; // part of a user's name, any case
    bool alarmOnly = false;
    bool calibrationOnly = false;
    QString instrument; // its name, serial number or fingerprint
};

// One line of a listing.
struct ListedSession {
    qint64 id = 0;
    // What the archive calls it: the name the user gave it, else its serial number, else
    // "unnamed" and a number.
    QString instrument;
    qint64 instrumentId = 0;
    int slot = 0;
    uint32_t stamp = 0;
    bool dated = false;
    bool alarm = false;
    bool calibration = false;
    bool complete = false;
    // Its tags as every list of sessions shows them: its index name's, and "Alm" for alarms in
    // its records too.
    SessionTags tags;
    // Its mode a numbered one ("mode 3") only where the instrument's kept mode names do not name
    // it.
    SessionSummary summary;
    qint64 firstSeen = 0; // milliseconds since 1970, UTC
    qint64 lastSeen = 0;
    QString line; // ListDetail::Line only, without its line break
};

// How much of each session a listing reads. Brief: the id, instrument, slot, stamp, tags, day,
// times, mode, jobs, users and alarm count (a node of the tree); Full: all of it; Line: the id,
// the instrument and the session's line of `tavon-datalog archive list`, nothing else.
enum class ListDetail { Brief, Full, Line };

// An archived session with what rendering it again needs.
struct LoadedSession {
    ListedSession listed;
    QByteArray name;
    QByteArray sector;
    QByteArray overrun;
    QByteArray modeNames[4];
    QString serialNumber; // its instrument's, empty when it reported none
};

struct ArchiveStats {
    qint64 instruments = 0;
    qint64 sessions = 0;
    qint64 completeSessions = 0;
    // This archive's own downloads and imports (not the rows a sync made for what it took), and
    // the index uploads they kept: each archive's own, as a sync takes none.
    qint64 downloads = 0;
    qint64 indexUploads = 0;
    qint64 replacements = 0;      // incomplete copies replaced by newer bytes
    qint64 conflictingCopies = 0; // other archives' copies kept beside their sessions
    qint64 sectorBytes = 0;
    QString firstDay;
    QString lastDay;
    // "NAME: N sessions, the latest of YYYY-MM-DD", with " (serial number S)" after a name the
    // user gave an instrument that has one.
    QStringList perInstrument;
};

// What storing one session did. Refused: the session cannot be what it claims (it ends before it
// starts); nothing of it is stored, and Error() says why.
// Conflict: other bytes for a session the archive holds, which do not grow it while it was open
// (a finished session's bytes never change): kept beside it as a conflicting copy.
// Finished: the bytes were held already, and the instrument has since finished the session.
enum class StoreResult { New, Seen, Finished, Replaced, Conflict, Refused, Failed };

struct StoreCounts {
    int added = 0;
    int seen = 0;
    int replaced = 0;
    int conflicting = 0;
    int refused = 0;
    QStringList refusals; // why, one line each
};

// A location (a SQLite file, or postgresql://user[:password]@host[:port]/database) as it may be
// shown: in a message, a log, a history row or a printed pack, the one description of an
// archive. A file by its whole path; a server's password is left out, even of an address too
// malformed to open.
QString ShownLocation(const QString& location);

// An archived instrument that holds some of the sessions asked about.
struct SessionHolder {
    qint64 instrument = 0;
    QString name;                 // what the archive calls it
    std::vector<size_t> sessions; // which of those asked (their places in the list), in order
};

// Unchanged: the instrument already has that name; nothing is written, not even a history row.
enum class RenameResult { Renamed, Unchanged, NoInstrument, NameInUse, Failed };

// The logbook on one database: SQLite by default, or a PostgreSQL server. Every write is a
// transaction of its own (a whole dump's import is one), so a process killed at any moment leaves
// every session committed before it. Several processes may write at once: the database's unique
// keys and upserts keep a session from being stored twice.
//
// Every call returns false (or -1, or StoreResult::Failed) on a database error and leaves the
// message in Error().
class SessionArchive {
public:
    SessionArchive();
    ~SessionArchive();
    SessionArchive(const SessionArchive&) = delete;
    SessionArchive& operator=(const SessionArchive&) = delete;

    // The SQLite file used when no location is given: archive.sqlite in the platform's
    // application data folder.
    static QString DefaultLocation();

    // What opening does with a location that holds no archive: a SQLite file (or its folder)
    // that is not there, or a database (a SQLite file, a server's) without the archive's tables.
    enum class OpenMode {
        MakeIfMissing, // makes it: a download, an import, a sync's target
        ExistingOnly,  // refuses it, "no archive at LOCATION", and makes or writes nothing
    };

    // location: empty for the default; "postgresql://user@host[:port]/database" (host may be a
    // folder holding the server's Unix socket); anything else is a SQLite file. Brings the schema
    // of an archive there up to the current version (also in ExistingOnly: an archive of an older
    // version is migrated, as every opening of it by this version does).
    bool Open(const QString& location, OpenMode mode = OpenMode::MakeIfMissing);
    // For tests of the migrations: opens without migrating past `version`.
    bool OpenAtVersion(const QString& location, int version,
                       OpenMode mode = OpenMode::MakeIfMissing);
    void Close();
    bool IsOpen() const;
    bool IsServer() const;
    int SchemaVersion();
    static int CurrentSchemaVersion();
    const QString& Error() const { return m_error; }
    // What tells this archive from every other: made once, with its schema's version 9, and kept.
    // Empty for an archive opened at an older version.
    QString Identity();
    // Where it is, as every message and history row shows it: never the password of a server.
    QString Where() const;
    // Where it is as another archive's history names it: a file by its whole path, which the
    // name it was opened by may not be.
    QString WhereFromAnywhere() const;
    // Its short name, which an instrument renamed after it carries: the file's name without its
    // extension, or the server's database.
    QString ShortName() const;

    // The Qt SQL connection of this archive, for tools and tests that query it directly; valid
    // while it is open, in the thread that opened it.
    QString ConnectionName() const;

    // The row of the instrument the identity names, made when new; returns its id. An instrument
    // is who its serial number says; without one, the name given (`name`, else the identity's
    // own) is who it is, so that a new name makes a new instrument; with neither, its
    // fingerprint. A name given never renames an instrument that has one (RenameInstrument
    // does); it names a new one where no other instrument is called so. Refused (-1) when the
    // name belongs to an instrument with a serial number that reported another fingerprint.
    qint64 Instrument(const InstrumentIdentity& identity, const QString& name);
    // A new instrument known by its name alone: called `name`, or where another instrument goes
    // by that, `name #2` (#3, ...); `given` is the name it got. Returns its id.
    qint64 NewInstrument(const QString& name, QString& given);
    // Every instrument this word names: by what the archive calls it, its serial number or its
    // fingerprint.
    QVector<qint64> FindInstruments(const QString& word);
    // Gives the instrument the archive calls `oldName` (or whose serial number it is) the name
    // `newName`, its sessions with it. NameInUse when another instrument is called so (or has it
    // as its serial number), or the name is empty; Unchanged (Error() says so) when it is
    // already called `newName`.
    RenameResult RenameInstrument(const QString& oldName, const QString& newName);

    // A download (or an import: `source` says which) of one instrument; returns its id.
    qint64 BeginDownload(qint64 instrument, const QString& source);
    bool FinishDownload(qint64 download);
    bool RecordIndex(qint64 download, const QByteArray& indexBytes);

    // Stores one session in a transaction of its own.
    StoreResult Store(qint64 download, const CapturedSession& session);
    // Stores many in one transaction: all or nothing (the refused ones left out and counted).
    bool StoreAll(qint64 download, const std::vector<CapturedSession>& sessions,
                  StoreCounts& counts);
    // A whole dump in one transaction: its download, its index and its sessions, or nothing.
    // Returns the download's id.
    qint64 ImportDump(qint64 instrument, const QString& source, const QByteArray& indexBytes,
                      const std::vector<CapturedSession>& sessions, StoreCounts& counts);

    // True when the archive holds this instrument's session of that slot and stamp complete:
    // it need not be uploaded again.
    bool HoldsComplete(qint64 instrument, int16_t slot, uint32_t stamp) {
        return CompleteSession(instrument, slot, stamp) >= 0;
    }
    // The id of that complete session, or -1.
    qint64 CompleteSession(qint64 instrument, int16_t slot, uint32_t stamp);

    // Every instrument that holds any of these sessions, the same slot, start stamp and sector
    // digest, as its session or as a copy it kept: who recorded those bytes. Undated sessions
    // carry no start that could tell one instrument's from another's and are not looked for.
    // In the order of the instruments' ids.
    bool InstrumentsHolding(const std::vector<CapturedSession>& sessions,
                            std::vector<SessionHolder>& holders);

    // The sessions the filter keeps, in time order (undated ones last). List collects them; ForEach
    // hands them over one by one, for listings too long to hold.
    QVector<ListedSession> List(const ListFilter& filter);
    bool ForEach(const ListFilter& filter, const std::function<void(const ListedSession&)>& take,
                 ListDetail detail = ListDetail::Full);
    bool Load(qint64 id, LoadedSession& session);
    // Each session that keeps conflicting copies beside it (another archive's bytes for it that
    // neither extend nor are extended by its own), and how many.
    bool ConflictingCopies(QHash<qint64, int>& copies);
    bool Stats(ArchiveStats& stats);

    // Summaries of an older version made again from the raw bytes; returns how many, or -1.
    int RefreshSummaries();

private:
    qint64 InsertDownload(qint64 instrument, const QString& source);
    bool Transact(const std::function<bool()>& body);

    struct Impl;
    Impl* m_impl;
    QString m_error;
};

} // namespace archive
