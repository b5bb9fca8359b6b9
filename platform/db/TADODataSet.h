#pragma once

#include "platform/db/TDataSetFilter.h"
#include "platform/db/TField.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>

class TADOConnection;
class QSqlDatabase;
class QSqlQuery;
class QSqlRecord;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A dataset with a static cursor: Open runs the command text and loads every
// row into memory; the cursor moves over the loaded rows. Post and Delete
// write through to the database at once (single-table SELECT texts only).
// Filter/Filtered narrow the visible rows in memory with a condition written
// like SQL ("GROUP_PARENT = -1", "GROUP_PARENT= 12", AND/OR, =, <>, <, >, <=, >=,
// numbers and quoted texts).
class TADODataSet : public QObject
{
    Q_OBJECT
public:
    explicit TADODataSet(QObject *owner = nullptr);
    ~TADODataSet() override;

    void SetConnection(TADOConnection *connection);
    TADOConnection *Connection() const { return m_connection; }

    QString CommandText() const { return m_commandText; }
    void SetCommandText(const QString &text); // also clears the parameters

    // Values for the named placeholders (":name") of the command text; they
    // are bound, never written into the text.
    void SetParameter(const QString &name, const QVariant &value);

    void Open();  // throws AppError
    void Close();
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    TDataSetState State() const { return m_state; }

    // Moving while a record is being edited or inserted posts it first when
    // a field was changed, else cancels it.
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    int RecordCount() const; // visible rows
    int RecNo() const;       // 0-based position among visible rows, -1 none
    void SetRecNo(int row);

    int FieldCount() const;
    QString FieldNameAt(int index) const;
    int FieldIndex(const QString &name) const; // -1 when missing, any letter case
    TField FieldByName(const QString &name);   // throws AppError when missing
    TField Fields(int index) { return TField(this, index); }
    TFieldType FieldType(int field) const;

    // Value of a visible row without moving the cursor (for views), as
    // TField::Value gives it.
    QVariant ValueAt(int row, int field) const;
    // The text AsString would give for that value.
    QString TextAt(int row, int field) const;
    int FieldSize(int field) const;

    void Append();
    void Edit();   // throws AppError when there is no current record
    void Post();   // throws AppError; the row stays in Edit/Insert on failure
    void Cancel();
    void Delete(); // throws AppError

    bool Locate(const QString &field, const QVariant &value); // whole-value match

    QString Filter() const { return m_filter; }
    void SetFilter(const QString &filter);       // throws AppError when malformed
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool value);                // throws AppError when malformed

    // Used by TField. Values are in their stored form; setting one needs
    // the Edit or Insert state (AppError otherwise).
    QVariant CurrentValue(int field) const;
    void SetCurrentValue(int field, const QVariant &value);

signals:
    void StateChanged();        // opened, closed, edit/insert begun or ended
    void RecordChanged();       // the cursor moved, or the visible rows changed
    void FieldChanged(int field); // a field of the current record was set

private:
    struct Row {
        QVector<QVariant> values;
        qint64 rowId = -1; // storage identity of the row, -1 unknown
    };

    void RunQuery(QSqlQuery &query, const QString &text) const;
    void LoadRows(QSqlDatabase &db, const QString &withRowId);
    void LoadRowsDirect(QSqlDatabase &db, struct sqlite3 *handle, const QString &withRowId);
    void AddFieldName(const QString &name);
    void LoadFieldTypes(QSqlDatabase &db, const QSqlRecord &record, int firstColumn);
    void ClearData();
    void RebuildVisible();
    void ApplyFilter(const QString &filter, bool filtered);
    void MoveTo(int position, bool bof, bool eof);
    void CheckActive() const;
    void CheckBrowseMode();
    void CheckWritable() const;
    void PostInsert(Row &row);
    void PostEdit(Row &row);
    QString RowMatch(const Row &original, QVariantList &binds) const;
    void ExecWrite(const QString &sql, const QVariantList &binds, bool byRowId) const;
    void SetState(TDataSetState state);
    Row *CurrentRow();
    const Row *CurrentRow() const;

    TADOConnection *m_connection = nullptr;
    QString m_commandText;
    QVariantHash m_parameters;
    TDataSetState m_state = TDataSetState::dsInactive;
    QString m_baseTable;                  // table of a single-table SELECT, else empty
    bool m_hasRowId = false;              // rows carry their rowid
    QStringList m_fieldNames;
    QHash<QString, int> m_fieldIndex;     // lower-case name -> first index
    QVector<TFieldType> m_fieldTypes;
    QVector<int> m_fieldSizes;
    QVector<Row> m_rows;
    QVector<int> m_visible; // indexes into m_rows
    int m_cursor = -1;      // index into m_visible
    bool m_eof = true;
    bool m_bof = true;
    Row m_editBuffer;        // the record as it was before Edit
    bool m_modified = false; // a field was set since Edit/Append
    int m_cursorBeforeInsert = -1;
    QString m_filter;
    bool m_filtered = false;
    TDataSetFilter m_filterCondition;
    friend class TADOConnection;
};
