#pragma once

#include "platform/db/SqliteHandle.h"
#include "platform/db/TField.h"
#include "platform/db/TRowValues.h"
#include "platform/error/AppError.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

class TADOConnection;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a record being edited keeps when it is read again (RefreshRecord).
enum class TRefreshMode {
    DropChanges, // every field takes the stored value
    KeepChanges, // the fields changed since Edit keep what was set
};

// A dataset with a static cursor: Open runs the command text and loads every
// row into memory; the cursor moves over the loaded rows. Post and Delete
// write through to the database at once (single-table SELECT texts only),
// each in a transaction (the caller's or its own), and only where the row
// still holds what was read: a Post the columns it changes, a Delete every
// column the list read; otherwise nothing is written and they throw
// RowChanged, or RowDeleted when the row is gone. On a server every call
// runs through TADOConnection::Run (time limit, a lost connection made
// again).
// Deferred fields (long texts) of a "SELECT *" are not loaded with the rows:
// they are read from the database for the current record each time a row
// becomes current, and dropped when the cursor leaves it. A database file
// is read through SQLite's own handle; a server through Qt's driver, where
// rows are told apart by the table's primary key (deferred fields need one;
// without it rows load whole and are matched by their values).
class TADODataSet : public QObject
{
    Q_OBJECT

public:
    // A loaded row. Public only so that it can be declared relocatable
    // below; nothing outside the dataset uses it.
    struct Row {
        TRowValues values;
        qint64 rowId = -1; // storage identity of the row, -1 unknown
    };

    explicit TADODataSet(QObject *owner = nullptr);
    ~TADODataSet() override;

    void SetConnection(TADOConnection *connection);
    TADOConnection *Connection() const { return m_connection; }

    QString CommandText() const { return m_commandText; }
    void SetCommandText(const QString &text); // also clears the parameters

    // Values for the named placeholders (":name") of the command text; they
    // are bound, never written into the text.
    void SetParameter(const QString &name, const QVariant &value);
    void SetParameters(const QVariantHash &values); // each as SetParameter

    // Fields read for the current record only (any letter case); takes
    // effect at the next Open. Rows of a table without rowid load whole.
    void SetDeferredFields(const QStringList &names);

    // Throws AppError, also when the first row's deferred fields cannot be
    // read (the dataset is open then).
    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::dsInactive; }

    // The rows an open dataset over a database file loaded, with what it
    // was opened for, taken out of it (TakeLoaded) to be opened by another
    // dataset over the same file (OpenLoaded): a list read on a worker
    // thread's connection of its own, handed to the window's dataset.
    class Loaded
    {
    public:
        // Appends the rows of rest, loaded from the same table with the same
        // fields (another part of one list); false, and nothing done, when
        // either holds no fields or their fields differ. What this was
        // loaded for stays: a dataset opens it as loaded for that.
        bool Append(Loaded &&rest);

    private:
        QString commandText;
        QVariantHash parameters;
        QStringList deferredNames;
        QString baseTable;
        bool hasRowId = false;
        QStringList fieldNames;
        QHash<QString, int> fieldIndex;
        QVector<TFieldType> fieldTypes;
        QVector<int> fieldSizes;
        TRowValues::Arena rowBlocks;
        QVector<Row> rows;
        QVector<int> deferred;
        friend class TADODataSet;
    };
    // Closes the dataset, handing out its rows; they are empty when it was
    // not open in browse mode, or over a server.
    Loaded TakeLoaded();
    // Opens as Open would, with the rows another dataset loaded for the
    // same command text, parameters and deferred fields; false, and nothing
    // done, when they were loaded for something else, or none were, or this
    // dataset is open or not on a database file. Throws AppError as Open
    // does when the first row's deferred fields cannot be read.
    bool OpenLoaded(Loaded &&loaded);
    TDataSetState State() const { return m_state; }

    // Moving while a record is being edited or inserted posts it first when
    // a field was changed, else cancels it. A move whose new record's
    // deferred fields cannot be read throws AppError after the move; those
    // fields read as null until the record becomes current again.
    void First();
    void Next();
    bool Eof() const;
    bool IsEmpty() const;
    int RecordCount() const; // visible rows
    int RecNo() const;       // 0-based position among visible rows, -1 none
    // The SQLite rowid of the current record (also of one just inserted),
    // -1 when unknown (no record, a server, a query without rowids).
    qint64 CurrentRowId() const;
    void SetRecNo(int row);

    int FieldCount() const;
    QString FieldNameAt(int index) const;
    int FieldIndex(const QString &name) const; // -1 when missing, any letter case
    TField FieldByName(const QString &name);   // throws AppError when missing
    TFieldType FieldType(int field) const;

    // The text AsString would give for a field of a row, without moving
    // the cursor (for views). A deferred field of another row is read from
    // the database (empty when that fails).
    QString TextAt(int row, int field) const;
    // What TextAt reads without making a QString, for lists of many rows: a
    // text's stored UTF-8 bytes (valid until the dataset next changes) or a
    // whole number; Other for anything else, which TextAt reads.
    TRowValues::StoredText StoredTextAt(int row, int field) const;
    int FieldSize(int field) const;
    // The storage identity of a loaded row (a database file's rowid); -1
    // when unknown, as for every row of a server.
    qint64 RowIdAt(int row) const;

    void Append();
    // Throws AppError when there is no current record, or its deferred
    // fields cannot be read.
    void Edit();
    // Throws AppError; the row stays in Edit/Insert on failure. An edit
    // whose row already holds the values it writes counts as stored (a
    // retry after OutcomeUnknown); so does an insert that was stored by the
    // try that threw OutcomeUnknown.
    void Post();
    // Post inside a write transaction: commit runs once the row is written,
    // and the record counts as stored only when commit returns. When either
    // throws, the record stays in Edit/Insert, to be posted again or
    // cancelled, as the database holds nothing of it.
    void Post(const std::function<void()> &commit);
    void Cancel();
    void Delete(); // throws AppError

    // Reads the current record again from the database (by its rowid or
    // key), as someone else may have changed it: it takes the stored values
    // and, while being edited, counts as read now, so that a Post compares
    // with these; with KeepChanges the fields changed since Edit keep what
    // was set (a Post then overwrites the other version of just those).
    // False when the row is gone: it leaves the rows and the cursor moves to
    // a neighbour; while it is being edited, RowDeleted is thrown instead
    // and the record keeps what was set. Throws AppError.
    bool RefreshRecord(TRefreshMode mode);

    bool Locate(const QString &field, const QVariant &value); // whole-value match

    // Used by TField. Values are in their stored form; setting one needs
    // the Edit or Insert state (AppError otherwise).
    QVariant CurrentValue(int field) const;
    void SetCurrentValue(int field, const QVariant &value);

signals:
    void StateChanged();          // opened, closed, edit/insert begun or ended
    void RecordChanged();         // the cursor moved, or the visible rows changed
    void FieldChanged(int field); // a field of the current record was set

private:
    struct TColumnInfo {
        QString name;
        QString declaredType;
    };
    static QList<TColumnInfo> TableColumns(struct sqlite3 *handle, const QString &table);

    void LoadFileRows();
    void LoadServerRows();
    void LoadServerRowsNow();
    QString DeferringSelectList(const QList<TColumnInfo> &columns);
    void LoadRows(struct sqlite3 *handle, const QString &withRowId, const QList<TColumnInfo> &columns);
    void AddFieldName(const QString &name);
    void ClearData();
    void MoveTo(int position);
    // The deferred values of a row, read from the database.
    QVector<QVariant> ReadDeferred(int row) const; // throws AppError
    QVector<QVariant> ReadDeferredFromServer(int row) const;
    // The stored values of fields of the row that identity names (by rowid
    // or key), read now; none when it is gone. Throws AppError.
    std::optional<QVector<QVariant>> ReadRow(const Row &identity, const QVector<int> &fields) const;
    void LoadDeferred(); // into the current row; throws AppError
    void DropDeferred();
    bool DeferredLoaded() const;
    // A loaded value, or a deferred one read for that row.
    QVariant StoredAt(int row, int field) const;
    bool ReadsInPlace(int row, int field) const;
    void CheckActive() const;
    void CheckBrowseMode();
    void CheckWritable() const;
    // Runs write, then commit (the caller's) or, with neither commit nor a
    // transaction of the caller's, inside a transaction of its own.
    void WriteInTransaction(const std::function<void()> &write, const std::function<void()> &commit);
    void PostInsert(Row &row);
    void PostEdit(Row &row);
    // A row holding every non-null value of inserted is stored.
    bool FindInserted(const Row &inserted) const;
    // "field equals ?", nulls equal to each other.
    QString SameAs(int field) const;
    // The condition that finds original's row: by rowid or key, and with
    // the fields unchanged still holding original's values.
    QString RowMatch(const Row &original, QVariantList &binds, const QVector<int> &unchanged = {}) const;
    // The row is matched by its rowid or the table's primary key, not by
    // all its values.
    bool Identified(const Row &row) const;
    // Why a write that matched no row of original's did nothing: the row
    // is gone, or fields hold other values than original's; none when they
    // hold wanted's already.
    std::optional<AppError> Conflict(const Row &original, const Row *wanted, const QVector<int> &fields) const;
    // The number of rows written; more than one throws.
    int ExecWrite(const QString &sql, const QVariantList &binds) const;
    void SetState(TDataSetState state);
    Row *CurrentRow();
    const Row *CurrentRow() const;

    TADOConnection *m_connection = nullptr;
    QString m_commandText;
    QVariantHash m_parameters;
    QStringList m_deferredNames;
    TDataSetState m_state = TDataSetState::dsInactive;
    QString m_baseTable;      // table of a single-table SELECT, else empty
    bool m_hasRowId = false;  // rows carry their rowid
    QVector<int> m_keyFields; // the table's primary key on a server
    QStringList m_fieldNames;
    QHash<QString, int> m_fieldIndex; // lower-case name -> first index
    QVector<TFieldType> m_fieldTypes;
    QVector<int> m_fieldSizes;
    TRowValues::Arena m_rowBlocks; // where the loaded rows' values lie, outliving them
    QVector<Row> m_rows;
    QVector<int> m_deferred; // field indexes read per record
    mutable TSqliteStatement m_deferredQuery;
    int m_deferredRow = -1; // the row whose deferred values are loaded
    int m_cursor = -1;      // index into m_rows
    bool m_eof = true;
    Row m_editBuffer;        // the record as it was before Edit
    bool m_modified = false; // a field was set since Edit/Append
    int m_cursorBeforeInsert = -1;
    // An insert whose commit was not confirmed, to be looked for before the
    // record is inserted again.
    std::optional<Row> m_unconfirmedInsert;
    friend class TADOConnection;
};
// The loaded rows grow, and the parts of a list are joined, by moving
// their bytes.
Q_DECLARE_TYPEINFO(TADODataSet::Row, Q_RELOCATABLE_TYPE);
