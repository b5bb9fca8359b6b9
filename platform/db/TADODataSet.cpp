/*
 * Loads the rows of a query into memory and writes edits, inserts and deletes back to its one base
 * table: on an SQLite file straight through the sqlite3 API on the connection's handle, on a
 * PostgreSQL server through Qt's driver inside TADOConnection::Run. Open clears every member,
 * fills field names, types and sizes and packs each row's values into m_rowBlocks, then moves to
 * the first row. Moving to a row reads its deferred columns for that row alone, and leaving it
 * sets them back to null. Edit keeps a copy of the row in m_editBuffer; Post compares the edited
 * row with it and writes only the changed columns, in a transaction of its own unless the caller
 * holds one or passes a commit. Rows are found again by rowid on a file, by primary key on a
 * server, else by all their values; a write that reaches no row is read back to tell a conflict
 * from a change already stored.
 */
#include "platform/db/TADODataSet.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/SqliteHandle.h"
#include "platform/db/TADOConnection.h"
#include "platform/error/AppError.h"
#include "platform/error/LogCategories.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>
#include <numeric>
#include <sqlite3.h>

namespace {

// "SELECT <list> FROM <table>" followed by nothing, or by WHERE, ORDER BY,
// GROUP BY, HAVING or LIMIT: the only texts whose rows can be written back.
const QRegularExpression &SingleTableSelect()
{
    // Group 1 is the select list, taken lazily up to the first FROM; group 2 is the table name,
    // written in double quotes (with "" inside), brackets, backticks or as a plain identifier.
    // "SELECT * FROM \"Orders\" WHERE Id=1" gives "*" and "\"Orders\"". "SELECT a FROM t JOIN u"
    // does not match, because JOIN is not one of the words allowed after the table. The static
    // object is built once, on the first call.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*SELECT\s+(.+?)\s+FROM\s+("(?:[^"]|"")+"|\[[^\]]+\]|`[^`]+`|[A-Za-z_][A-Za-z0-9_]*))"
                       R"(\s*(?:$|;\s*$|(?:WHERE|ORDER|GROUP|HAVING|LIMIT)\b))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// Drops the first and the last character of a quoted name and undoes the doubled quotes of the
// double-quoted form: "\"a\"\"b\"" gives a"b. Brackets and backticks only lose their ends. A name
// without quotes is returned unchanged.
QString UnquoteName(const QString &name)
{
    if (name.startsWith(u'"'))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    if (name.startsWith(u'[') || name.startsWith(u'`'))
        return name.mid(1, name.size() - 2);
    return name;
}

// Always double quotes and doubles any quote inside, so a"b becomes "a""b"; the name can then be
// put into SQL text as it stands.
QString QuoteName(QString name)
{
    return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The tests run in order and the first one that matches wins. "DATETIME" is a date before INT is
// looked at, "BIGINT" and "BOOLEAN" are integers, "NVARCHAR(40)" is a string and "DOUBLE
// PRECISION" a float. A declaration that matches none, an empty one included, gives ftUnknown.
TFieldType TypeFromDeclaration(const QString &declared)
{
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")))
        return TFieldType::ftDate;
    if (type.contains(QLatin1String("INT")) || type.contains(QLatin1String("BOOL")) || type == QLatin1String("BIT"))
        return TFieldType::ftInteger;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
        || type.contains(QLatin1String("TEXT")) || type.contains(QLatin1String("MEMO")))
        return TFieldType::ftString;
    if (type.contains(QLatin1String("BLOB")) || type.contains(QLatin1String("BINARY")))
        return TFieldType::ftBlob;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA"))
        || type.contains(QLatin1String("DOUB")) || type.contains(QLatin1String("NUMERIC"))
        || type.contains(QLatin1String("DECIMAL")) || type.contains(QLatin1String("CURRENCY")))
        return TFieldType::ftFloat;
    return TFieldType::ftUnknown;
}

// Only character declarations carry a size. "NVARCHAR(50)" fills group 1 and gives 50, "TEXT(200)"
// fills group 2 and gives 200, and "INTEGER" or "CHAR" without a length gives 0. Only one of the
// two alternatives can match, so only one group is filled.
int SizeFromDeclaration(const QString &declared)
{
    static const QRegularExpression size(
        QStringLiteral(R"(^\s*N?(?:VAR)?CHAR\w*\s*\(\s*(\d+)\s*\)|^\s*\w*TEXT\s*\(\s*(\d+)\s*\))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = size.match(declared);
    if (!match.hasMatch())
        return 0;
    return (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toInt();
}

// Compares the plain forms of two stored values. Two nulls are the same, a null and a non-null
// differ, and any other pair is decided by QVariant equality.
bool SameValue(const QVariant &loadedA, const QVariant &loadedB)
{
    const QVariant a = TField::Plain(loadedA);
    const QVariant b = TField::Plain(loadedB);
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

// Reads one column as a stored value: integers as qlonglong, text as TUtf8Text over a copy of its
// UTF-8 bytes, blobs as a copied QByteArray. SQL NULL, like any other storage class, gives an
// empty QVariant. Deferred columns are read through this one.
QVariant ColumnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return QVariant::fromValue(TUtf8Text{QByteArray(text, sqlite3_column_bytes(statement, column))});
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QByteArray(data, sqlite3_column_bytes(statement, column));
    }
    default:
        return QVariant();
    }
}

// The same value as ColumnValue gives, packed straight from the statement.
// Each sqlite3_column_* call looks the column up and checks the statement
// again; over a long list that was a good part of the load. The column's
// value is looked up once and read through its own accessors instead. It is
// an unprotected value, which is sound here: the statement and its
// connection are used by this thread alone while the rows are read.
void AddColumnValue(TRowValues::Builder &values, sqlite3_stmt *statement, int column)
{
    // The sqlite3_value is valid only until the statement is stepped or reset, so it is read in
    // full before the caller steps again.
    sqlite3_value *value = sqlite3_column_value(statement, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        values.AddInteger(sqlite3_value_int64(value));
        return;
    case SQLITE_FLOAT:
        values.AddDouble(sqlite3_value_double(value));
        return;
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
        values.AddText(QByteArrayView(text, sqlite3_value_bytes(value)));
        return;
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_value_blob(value));
        values.AddBlob(QByteArrayView(data, sqlite3_value_bytes(value)));
        return;
    }
    // Reached for SQLITE_NULL.
    default:
        values.AddNull();
        return;
    }
}

// Without a declared type of the base table (expressions, or queries over
// several tables), the column's own declared type or the first row's value
// is all there is. Texts stay of unknown type: they are taken as given.
TFieldType TypeOfColumn(sqlite3_stmt *statement, int column, bool haveRow)
{
    // A declared type decides on its own, and a text one stays ftUnknown. Without one (for example
    // count(*)), the storage class of the first row decides, but only when a row was stepped. With
    // no rows at all the type is ftUnknown.
    if (const char *declared = sqlite3_column_decltype(statement, column)) {
        const QString d = QString::fromUtf8(declared).toLower();
        if (d.contains(QLatin1String("int")))
            return TFieldType::ftInteger;
        if (d.contains(QLatin1String("real")) || d.contains(QLatin1String("floa")) || d.contains(QLatin1String("doub")))
            return TFieldType::ftFloat;
        if (d.contains(QLatin1String("blob")))
            return TFieldType::ftBlob;
        return TFieldType::ftUnknown;
    }
    if (haveRow) {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return TFieldType::ftInteger;
        case SQLITE_FLOAT:
            return TFieldType::ftFloat;
        case SQLITE_BLOB:
            return TFieldType::ftBlob;
        default:
            break;
        }
    }
    return TFieldType::ftUnknown;
}

// Compiles only the first statement of text, since the tail pointer is not asked for. On failure
// the partly made statement is finalized and an empty TSqliteStatement is returned; callers test
// it and read sqlite3_errmsg for the reason.
TSqliteStatement Prepare(sqlite3 *handle, const QString &text)
{
    sqlite3_stmt *raw = nullptr;
    const QByteArray sql = text.toUtf8();
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        raw = nullptr;
    }
    return TSqliteStatement(raw);
}

// Int, LongLong, UInt and Bool bind as 64-bit integers, Double as a double and QByteArray as a
// blob. A null of any other type binds NULL, and anything else binds its toString() as UTF-8 text,
// so a QDate binds as its text form.
void BindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        sqlite3_bind_null(statement, index);
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy. data is a local and is gone once this
        // function returns.
        sqlite3_bind_blob(statement, index, data.constData(), int(data.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        if (value.isNull()) {
            sqlite3_bind_null(statement, index);
            return;
        }
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

// A server folds names written without quotes to lower case.
QString ServerTableName(const QString &written)
{
    // "Orders" written in quotes keeps its case, while Orders written without quotes becomes
    // orders, as the server's catalog holds it.
    return written.startsWith(u'"') ? UnquoteName(written) : written.toLower();
}

// Maps a Qt type to a field type: every integer kind and Bool to ftInteger, Double and Float to
// ftFloat, date and time types to ftDate, QString to ftString, QByteArray to ftBlob, and any other
// type to ftUnknown.
TFieldType TypeFromMetaType(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return TFieldType::ftInteger;
    case QMetaType::Double:
    case QMetaType::Float:
        return TFieldType::ftFloat;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return TFieldType::ftDate;
    case QMetaType::QString:
        return TFieldType::ftString;
    case QMetaType::QByteArray:
        return TFieldType::ftBlob;
    default:
        return TFieldType::ftUnknown;
    }
}

// A server's value in the stored form the rows keep for every database:
// whole numbers as qlonglong, dates as ISO text, null as an empty QVariant.
QVariant StoredServerValue(const QVariant &value)
{
    // A null of any type becomes an empty QVariant, so nulls compare alike across drivers. Integer
    // kinds, Bool included, become qlonglong, as the file loader stores them; any other value is
    // kept as the driver gave it.
    if (value.isNull())
        return QVariant();
    switch (TypeFromMetaType(value.metaType())) {
    case TFieldType::ftInteger:
        return value.toLongLong();
    case TFieldType::ftDate:
        return TField::StoredFrom(TFieldType::ftDate, value);
    default:
        return value;
    }
}

AppError QueryError(const QString &what, const QSqlQuery &query, bool server)
{
    return DatabaseError(what, query.lastError(), server);
}

} // namespace

TADODataSet::TADODataSet(QObject *owner) : QObject(owner) {}

TADODataSet::~TADODataSet()
{
    // Detaching keeps the connection's list of datasets free of this object once it is destroyed.
    if (m_connection)
        m_connection->DetachDataSet(this);
}

void TADODataSet::SetConnection(TADOConnection *connection)
{
    if (connection == m_connection)
        return;
    // Rows loaded from one connection are dropped before this dataset moves to another.
    Close();
    if (m_connection)
        m_connection->DetachDataSet(this);
    m_connection = connection;
    if (m_connection)
        m_connection->AttachDataSet(this);
}

void TADODataSet::SetDeferredFields(const QStringList &names)
{
    m_deferredNames = names;
}

void TADODataSet::SetCommandText(const QString &text)
{
    m_commandText = text;
    // The bound values belong to the old text's placeholders, so they are dropped with it.
    m_parameters.clear();
}

void TADODataSet::SetParameter(const QString &name, const QVariant &value)
{
    // Keys are kept with a leading colon, so "id" and ":id" set the same value. This is also the
    // form that sqlite3_bind_parameter_index and QSqlQuery::bindValue look up.
    m_parameters.insert(name.startsWith(u':') ? name : u':' + name, value);
}

void TADODataSet::SetParameters(const QVariantHash &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        SetParameter(it.key(), it.value());
}

QList<TADODataSet::TColumnInfo> TADODataSet::TableColumns(sqlite3 *handle, const QString &table)
{
    QList<TColumnInfo> columns;
    TSqliteStatement info = Prepare(handle, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
    if (!info)
        return columns;
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(info.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(info.get()) == SQLITE_ROW) {
        columns.append({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 0))),
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 1)))});
    }
    return columns;
}

void TADODataSet::Open()
{
    // An open dataset is not loaded again; Close it first to reload.
    if (Active())
        return;
    if (!m_connection || !m_connection->Connected())
        throw AppError(QStringLiteral("数据集没有打开的数据库连接。"));
    ClearData();
    if (m_connection->IsServer())
        LoadServerRows();
    else
        LoadFileRows();
    // The state is set before First, because First checks that the dataset is active.
    m_state = TDataSetState::dsBrowse;
    emit StateChanged();
    First();
}

TADODataSet::Loaded TADODataSet::TakeLoaded()
{
    Loaded loaded;
    // Only a file dataset in browse mode hands its rows over; in every other case the Loaded stays
    // empty, and OpenLoaded and Append refuse an empty one. DropDeferred first sets the current
    // row's deferred values back to null, as every other row holds them.
    if (m_state == TDataSetState::dsBrowse && m_connection && !m_connection->IsServer()) {
        DropDeferred();
        loaded.commandText = m_commandText;
        loaded.parameters = m_parameters;
        loaded.deferredNames = m_deferredNames;
        loaded.baseTable = std::move(m_baseTable);
        loaded.hasRowId = m_hasRowId;
        loaded.fieldNames = std::move(m_fieldNames);
        loaded.fieldIndex = std::move(m_fieldIndex);
        loaded.fieldTypes = std::move(m_fieldTypes);
        loaded.fieldSizes = std::move(m_fieldSizes);
        loaded.rowBlocks = std::move(m_rowBlocks);
        loaded.rows = std::move(m_rows);
        loaded.deferred = std::move(m_deferred);
    }
    // Close clears the members the rows were moved out of and marks the dataset inactive.
    Close();
    return loaded;
}

bool TADODataSet::Loaded::Append(Loaded &&rest)
{
    // Joins rest only when both hold rows of the same shape, with the same fields, deferred
    // columns, rowid use and base table. Otherwise nothing is changed and false is returned.
    if (fieldNames.isEmpty() || rest.fieldNames != fieldNames || rest.fieldTypes != fieldTypes
        || rest.fieldSizes != fieldSizes || rest.deferred != deferred || rest.deferredNames != deferredNames
        || rest.hasRowId != hasRowId || rest.baseTable != baseTable)
        return false;
    // Rest's row blocks are taken over together with its rows, since rows are packed into those
    // blocks.
    rowBlocks.Adopt(std::move(rest.rowBlocks));
    rows.append(std::move(rest.rows));
    rest.rows.clear();
    return true;
}

bool TADODataSet::OpenLoaded(Loaded &&loaded)
{
    // Takes rows only for the same query on an open file connection: same command text, parameters
    // and deferred names, with fields loaded. When it refuses, it returns false without touching
    // anything, and the caller can Open as usual.
    if (Active() || !m_connection || !m_connection->Connected() || m_connection->IsServer()
        || loaded.fieldNames.isEmpty() || loaded.commandText != m_commandText || loaded.parameters != m_parameters
        || loaded.deferredNames != m_deferredNames)
        return false;
    // m_keyFields is not carried: on a file, rows are found again by rowid.
    ClearData();
    m_baseTable = std::move(loaded.baseTable);
    m_hasRowId = loaded.hasRowId;
    m_fieldNames = std::move(loaded.fieldNames);
    m_fieldIndex = std::move(loaded.fieldIndex);
    m_fieldTypes = std::move(loaded.fieldTypes);
    m_fieldSizes = std::move(loaded.fieldSizes);
    m_rowBlocks = std::move(loaded.rowBlocks);
    m_rows = std::move(loaded.rows);
    m_deferred = std::move(loaded.deferred);
    m_state = TDataSetState::dsBrowse;
    emit StateChanged();
    First();
    return true;
}

void TADODataSet::LoadFileRows()
{
    // The raw sqlite3 handle under the connection's Qt database; null when that database is not
    // SQLite.
    sqlite3 *handle = SqliteHandle(m_connection->Database());
    if (!handle)
        throw AppError(QStringLiteral("这个连接没有打开 SQLite 数据库。"));
    QString selectList;
    // Only a single-table select gets a base table. For any other text m_baseTable stays empty,
    // and CheckWritable refuses every write.
    const QRegularExpressionMatch single = SingleTableSelect().match(m_commandText);
    if (single.hasMatch()) {
        selectList = single.captured(1).trimmed();
        m_baseTable = UnquoteName(single.captured(2));
    }
    const QList<TColumnInfo> columns = m_baseTable.isEmpty() ? QList<TColumnInfo>() : TableColumns(handle, m_baseTable);

    // Stays empty unless the select list is "*". LoadRows then prepares the command text as it is,
    // and the rows carry no rowid.
    QString withRowId;
    if (selectList == QLatin1String("*")) {
        // Load each row's rowid too (hidden from the fields), so that writes
        // find exactly the row that was read, even among duplicates, and
        // deferred columns can be read for one row later.
        withRowId = m_commandText;
        // With "Notes" deferred, "SELECT * FROM t WHERE x=1" becomes "SELECT rowid, \"Id\", NULL,
        // ... FROM t WHERE x=1"; with nothing deferred, it becomes "SELECT rowid, * FROM t WHERE
        // x=1".
        withRowId.replace(single.capturedStart(1), single.capturedLength(1),
                          QStringLiteral("rowid, ") + DeferringSelectList(columns));
    }
    LoadRows(handle, withRowId, columns);
}

// The columns of "SELECT *" in their order, with deferred ones read as NULL
// (unnamed, so that WHERE and ORDER BY still see the table's column).
QString TADODataSet::DeferringSelectList(const QList<TColumnInfo> &columns)
{
    // Fills m_deferred with field positions. The list follows the table's column order, which is
    // also the field order, so the position in the list is the field index.
    QStringList list;
    for (const TColumnInfo &column : columns) {
        const bool deferred = m_deferredNames.contains(column.name, Qt::CaseInsensitive);
        if (deferred)
            m_deferred.append(int(list.size()));
        list.append(deferred ? QStringLiteral("NULL") : QuoteName(column.name));
    }
    // With nothing deferred, "*" is kept, and LoadRows takes the field names from the statement
    // itself.
    if (m_deferred.isEmpty())
        return QStringLiteral("*");
    return list.join(QStringLiteral(", "));
}

// Straight through SQLite on the connection's own handle: texts are kept as
// UTF-8 until read, which makes loading a long list several times faster
// than through Qt's driver.
void TADODataSet::LoadRows(sqlite3 *handle, const QString &withRowId, const QList<TColumnInfo> &columns)
{
    // Preparing the rowid form fails on a table declared WITHOUT ROWID and on a view, which have
    // no rowid column. That failure is what sends loading to the plain command text below.
    TSqliteStatement statement = withRowId.isEmpty() ? TSqliteStatement() : Prepare(handle, withRowId);
    m_hasRowId = statement.get() != nullptr;
    if (!m_hasRowId) {
        // A table without rowid, or a view: rows are told apart by their
        // values and read whole.
        m_deferred.clear();
        statement = Prepare(handle, m_commandText);
    }
    if (!statement)
        throw AppError(QStringLiteral("无法执行查询：%1").arg(QString::fromUtf8(sqlite3_errmsg(handle))));
    // A parameter that the statement does not name has index 0 and is skipped, so extra values are
    // harmless.
    for (auto it = m_parameters.cbegin(); it != m_parameters.cend(); ++it) {
        const int index = sqlite3_bind_parameter_index(statement.get(), it.key().toUtf8().constData());
        if (index > 0)
            BindValue(statement.get(), index, it.value());
    }

    // With a rowid, column 0 holds it and the fields start at column 1.
    const int firstColumn = m_hasRowId ? 1 : 0;
    const int fieldCount = sqlite3_column_count(statement.get()) - firstColumn;
    // One row is stepped before the fields are typed, so that TypeOfColumn can look at the first
    // row's values.
    int rc = sqlite3_step(statement.get());
    QHash<QString, QString> declared; // lower-case column name -> declared type
    for (const TColumnInfo &column : columns)
        declared.insert(column.name.toLower(), column.declaredType);
    for (int i = 0; i < fieldCount; ++i) {
        // With deferred columns the select list holds unnamed NULLs, whose column names would be
        // their text. The table's names are used instead, which line up with the list one to one.
        const QString name = m_deferred.isEmpty()
                                 ? QString::fromUtf8(sqlite3_column_name(statement.get(), firstColumn + i))
                                 : columns.at(i).name;
        AddFieldName(name);
        // Declared types are looked up by lower-case name; a field that is not a table column is
        // typed from the statement and has size 0.
        const auto found = declared.constFind(name.toLower());
        if (found != declared.cend()) {
            m_fieldTypes.append(TypeFromDeclaration(*found));
            m_fieldSizes.append(SizeFromDeclaration(*found));
        } else {
            m_fieldTypes.append(TypeOfColumn(statement.get(), firstColumn + i, rc == SQLITE_ROW));
            m_fieldSizes.append(0);
        }
    }

    // The deferred fields are NULL in the select list itself: not asked of
    // SQLite row by row.
    std::vector<unsigned char> selectedNull(std::size_t(fieldCount), 0);
    for (const int field : std::as_const(m_deferred))
        selectedNull[std::size_t(field)] = 1;
    const unsigned char *const isSelectedNull = selectedNull.data();
    sqlite3_stmt *const rows = statement.get();
    TRowValues::Builder values;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(rows)) {
        values.Start(fieldCount);
        for (int i = 0; i < fieldCount; ++i) {
            if (isSelectedNull[i])
                values.AddNull();
            else
                AddColumnValue(values, rows, firstColumn + i);
        }
        // -1 stands for no rowid: a statement without rowid, or a null one.
        qint64 rowId = -1;
        if (m_hasRowId) {
            sqlite3_value *stored = sqlite3_column_value(rows, 0);
            if (sqlite3_value_type(stored) != SQLITE_NULL)
                rowId = sqlite3_value_int64(stored);
        }
        m_rows.append(Row{values.Finish(m_rowBlocks), rowId});
    }
    // Anything other than SQLITE_DONE means stepping failed partway through. The message is taken
    // before ClearData throws away the rows that were read.
    if (rc != SQLITE_DONE) {
        const AppError error(QStringLiteral("无法读取查询的结果：%1").arg(QString::fromUtf8(sqlite3_errmsg(handle))));
        ClearData();
        throw error;
    }
}

// Through Qt's driver, forward only. Rows are told apart by the table's
// primary key; deferred fields need one, else rows load whole and are told
// apart by their values.
void TADODataSet::LoadServerRows()
{
    // Run may call the lambda a second time on a new connection; ClearData at its start keeps the
    // first attempt's rows and deferred positions from being added twice.
    m_connection->Run(TCallKind::Read, [this] {
        // Once more on a new connection: from the start.
        ClearData();
        LoadServerRowsNow();
    });
}

void TADODataSet::LoadServerRowsNow()
{
    QSqlDatabase db = m_connection->Database();
    const QRegularExpressionMatch single = SingleTableSelect().match(m_commandText);
    QSqlRecord table;
    QSqlIndex key;
    QString text = m_commandText;
    if (single.hasMatch()) {
        // The table's fields and primary key are looked up by the quoted name, as the server
        // stores it.
        m_baseTable = ServerTableName(single.captured(2));
        table = db.record(QuoteName(m_baseTable));
        key = db.primaryIndex(QuoteName(m_baseTable));
        // Columns are deferred only for "*" over a known table with a primary key, because a
        // deferred value is read back later through that key.
        if (single.captured(1).trimmed() == QLatin1String("*") && !table.isEmpty() && !key.isEmpty()) {
            QStringList list;
            for (int i = 0; i < table.count(); ++i) {
                const bool deferred = m_deferredNames.contains(table.fieldName(i), Qt::CaseInsensitive);
                if (deferred)
                    m_deferred.append(i);
                list.append(deferred ? QStringLiteral("NULL") : QuoteName(table.fieldName(i)));
            }
            if (!m_deferred.isEmpty())
                text.replace(single.capturedStart(1), single.capturedLength(1), list.join(QStringLiteral(", ")));
        }
    }

    QSqlQuery query(db);
    // Forward only: each row is read once, in order, and not kept by the driver.
    query.setForwardOnly(true);
    if (!query.prepare(text))
        throw QueryError(QStringLiteral("无法执行查询"), query, true);
    for (auto it = m_parameters.cbegin(); it != m_parameters.cend(); ++it)
        query.bindValue(it.key(), it.value());
    if (!query.exec())
        throw QueryError(QStringLiteral("无法执行查询"), query, true);

    const QSqlRecord result = query.record();
    // With deferred columns, the result's NULL columns have no usable names, so the table's names
    // are taken; they line up with the list one to one.
    const int fieldCount = result.count();
    for (int i = 0; i < fieldCount; ++i) {
        const QString name = m_deferred.isEmpty() ? result.fieldName(i) : table.fieldName(i);
        AddFieldName(name);
        const QSqlField declared = table.field(name);
        // The table's own field gives the type and length when the name is one of its columns;
        // expressions fall back to the result's field. A string of unknown length (a negative
        // length) has size 0.
        const QSqlField &field = declared.isValid() ? declared : result.field(i);
        const TFieldType type = TypeFromMetaType(field.metaType());
        m_fieldTypes.append(type);
        m_fieldSizes.append(type == TFieldType::ftString ? qMax(0, int(field.length())) : 0);
    }
    // Each key column is mapped to its field position. If any key column is missing from the
    // result, no key is kept at all, and rows are then found by all their values.
    for (int i = 0; i < key.count(); ++i) {
        const int field = FieldIndex(key.fieldName(i));
        if (field < 0) {
            m_keyFields.clear();
            break;
        }
        m_keyFields.append(field);
    }

    TRowValues::Builder values;
    while (query.next()) {
        Row row;
        values.Start(fieldCount);
        for (int i = 0; i < fieldCount; ++i)
            values.Add(StoredServerValue(query.value(i)));
        row.values = values.Finish(m_rowBlocks);
        m_rows.append(std::move(row));
    }
    // An error while fetching shows only after next() returns false. The partial rows are cleared,
    // as on a file.
    if (query.lastError().isValid()) {
        const AppError error = QueryError(QStringLiteral("无法读取查询的结果"), query, true);
        ClearData();
        throw error;
    }
}

// The index is case-insensitive, and the first of two same-named fields keeps it: for "SELECT a,
// A", FieldIndex("a") is 0. Later fields are still listed by position.
void TADODataSet::AddFieldName(const QString &name)
{
    const int index = int(m_fieldNames.size());
    m_fieldNames.append(name);
    if (!m_fieldIndex.contains(name.toLower()))
        m_fieldIndex.insert(name.toLower(), index);
}

// Resets every member that describes the loaded rows and the cursor, but leaves m_state alone; the
// callers set the state themselves.
void TADODataSet::ClearData()
{
    m_baseTable.clear();
    m_hasRowId = false;
    m_keyFields.clear();
    m_fieldNames.clear();
    m_fieldIndex.clear();
    m_fieldTypes.clear();
    m_fieldSizes.clear();
    m_rows.clear();
    m_deferred.clear();
    m_deferredQuery.reset();
    m_deferredRow = -1;
    m_cursor = -1;
    m_eof = true;
    m_editBuffer = Row();
    m_modified = false;
    m_unconfirmedInsert.reset();
    // Last: the rows lay in it.
    m_rowBlocks.Clear();
}

void TADODataSet::Close()
{
    // Closing an inactive dataset emits nothing.
    if (!Active())
        return;
    ClearData();
    m_state = TDataSetState::dsInactive;
    emit StateChanged();
    emit RecordChanged();
}

void TADODataSet::CheckActive() const
{
    if (!Active())
        throw AppError(QStringLiteral("数据集没有打开。"));
}

// Leaving a record that is being edited or inserted: a changed record is posted, which may throw
// and then leave the record in its state; an unchanged one is cancelled.
void TADODataSet::CheckBrowseMode()
{
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    if (m_modified)
        Post();
    else
        Cancel();
}

void TADODataSet::MoveTo(int position)
{
    DropDeferred();
    // The position is clamped into the rows: MoveTo(5) over 3 rows lands on row 2, and no rows
    // give -1 with Eof set.
    m_cursor = m_rows.isEmpty() ? -1 : qBound(0, position, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    // Deferred values are read for the new current row only, after DropDeferred has set the
    // previous row's back to null, so at most one row holds them.
    if (!m_deferred.isEmpty() && m_cursor >= 0) {
        try {
            LoadDeferred();
        } catch (const AppError &error) {
            // The views show the record without them; Edit tries again.
            qCWarning(lcDb).noquote() << error.message();
        }
    }
    emit RecordChanged();
}

QVector<QVariant> TADODataSet::ReadDeferred(int row) const
{
    // Reads the deferred columns of one row from the database, a row the cursor need not be on.
    if (!m_connection || !m_connection->Connected())
        throw AppError(QStringLiteral("数据集没有打开的数据库连接。"));
    if (m_connection->IsServer())
        return ReadDeferredFromServer(row);
    sqlite3 *handle = SqliteHandle(m_connection->Database());
    // The statement is prepared once and kept in m_deferredQuery for later rows; ClearData drops
    // it together with the rows it was made for.
    if (!m_deferredQuery) {
        QStringList columns;
        for (int field : m_deferred)
            columns.append(QuoteName(m_fieldNames[field]));
        m_deferredQuery = Prepare(
            handle, QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(columns.join(u','), QuoteName(m_baseTable)));
        if (!m_deferredQuery)
            throw AppError(QStringLiteral("无法读取记录的 %1：%2")
                               .arg(columns.join(u','), QString::fromUtf8(sqlite3_errmsg(handle))));
    }
    sqlite3_stmt *query = m_deferredQuery.get();
    // Binding again replaces the previous row's rowid on the reused statement.
    sqlite3_bind_int64(query, 1, m_rows[row].rowId);
    QVector<QVariant> values(m_deferred.size());
    const int rc = sqlite3_step(query);
    if (rc == SQLITE_ROW) {
        for (int i = 0; i < values.size(); ++i)
            values[i] = ColumnValue(query, i);
    }
    // Reset at once, so that no read transaction stays open.
    sqlite3_reset(query);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw AppError(QStringLiteral("无法读取记录：%1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
    return values; // a row deleted meanwhile reads as nulls
}

QVector<QVariant> TADODataSet::ReadDeferredFromServer(int row) const
{
    // A row deleted meanwhile reads as nulls.
    return ReadRow(m_rows[row], m_deferred).value_or(QVector<QVariant>(m_deferred.size()));
}

// Reads the given fields of the stored row that identity stands for, in the order of fields. An
// empty optional means no stored row matches it. With no fields, "SELECT 1" only tells whether the
// row is there, as Delete asks with an empty list. A file finds the row by rowid, a server by
// RowMatch with nothing added, which means by primary key or by every value.
std::optional<QVector<QVariant>> TADODataSet::ReadRow(const Row &identity, const QVector<int> &fields) const
{
    if (!m_connection || !m_connection->Connected())
        throw AppError(QStringLiteral("数据集没有打开的数据库连接。"));
    QStringList columns;
    for (int field : fields)
        columns.append(QuoteName(m_fieldNames[field]));
    if (columns.isEmpty())
        columns.append(QStringLiteral("1")); // whether the row is there
    std::optional<QVector<QVariant>> values;
    if (!m_connection->IsServer()) {
        sqlite3 *handle = SqliteHandle(m_connection->Database());
        TSqliteStatement query = Prepare(
            handle, QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(columns.join(u','), QuoteName(m_baseTable)));
        if (!query)
            throw AppError(QStringLiteral("无法读取记录：%1").arg(QString::fromUtf8(sqlite3_errmsg(handle))));
        sqlite3_bind_int64(query.get(), 1, identity.rowId);
        const int rc = sqlite3_step(query.get());
        if (rc == SQLITE_ROW) {
            values.emplace(fields.size());
            for (int i = 0; i < fields.size(); ++i)
                (*values)[i] = ColumnValue(query.get(), i);
        } else if (rc != SQLITE_DONE) {
            throw AppError(QStringLiteral("无法读取记录：%1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
        }
        return values;
    }
    m_connection->Run(TCallKind::Read, [&] {
        // Cleared at the start of each run, so that a run repeated on a new connection starts from
        // nothing.
        values.reset();
        QVariantList binds;
        QSqlQuery query(m_connection->Database());
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                               .arg(columns.join(u','), QuoteName(m_baseTable), RowMatch(identity, binds))))
            throw QueryError(QStringLiteral("无法读取记录"), query, true);
        for (const QVariant &value : std::as_const(binds))
            query.addBindValue(value);
        if (!query.exec())
            throw QueryError(QStringLiteral("无法读取记录"), query, true);
        if (query.next()) {
            values.emplace(fields.size());
            for (int i = 0; i < fields.size(); ++i)
                (*values)[i] = StoredServerValue(query.value(i));
        }
    });
    return values;
}

void TADODataSet::LoadDeferred()
{
    // Writes the deferred values into the current row itself and marks that row as holding them;
    // an error from ReadDeferred leaves both unchanged.
    const QVector<QVariant> values = ReadDeferred(m_cursor);
    for (int i = 0; i < m_deferred.size(); ++i)
        m_rows[m_cursor].values.Set(m_deferred[i], values[i]);
    m_deferredRow = m_cursor;
}

void TADODataSet::DropDeferred()
{
    // The bound check matters because the row that held the values may have been removed since;
    // Delete, Cancel and RefreshRecord set m_deferredRow to -1 before moving for the same reason.
    if (m_deferredRow >= 0 && m_deferredRow < m_rows.size()) {
        for (int field : std::as_const(m_deferred))
            m_rows[m_deferredRow].values.Set(field, QVariant());
    }
    m_deferredRow = -1;
}

bool TADODataSet::DeferredLoaded() const
{
    // True when nothing is deferred, or the current row is the one whose deferred values are
    // loaded.
    return m_deferred.isEmpty() || (m_cursor >= 0 && m_deferredRow == m_cursor);
}

QVariant TADODataSet::StoredAt(int row, int field) const
{
    // A deferred field of any row other than the one holding its values is read from the database
    // on each call. A failure is logged and reads as null.
    const int deferred = row == m_deferredRow ? -1 : int(m_deferred.indexOf(field));
    if (deferred < 0)
        return m_rows[row].values[field];
    try {
        return ReadDeferred(row).value(deferred);
    } catch (const AppError &error) {
        qCWarning(lcDb).noquote() << error.message();
        return QVariant();
    }
}

void TADODataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    MoveTo(0);
}

void TADODataSet::Next()
{
    CheckActive();
    CheckBrowseMode();
    // At the last row the cursor stays where it is and only Eof turns true.
    if (m_cursor + 1 < m_rows.size())
        MoveTo(m_cursor + 1);
    else
        m_eof = true;
}

bool TADODataSet::Eof() const
{
    return !Active() || m_eof;
}

bool TADODataSet::IsEmpty() const
{
    return m_rows.isEmpty();
}

int TADODataSet::RecordCount() const
{
    return int(m_rows.size());
}

int TADODataSet::RecNo() const
{
    // Zero-based, -1 when there are no rows.
    return m_cursor;
}

qint64 TADODataSet::CurrentRowId() const
{
    const Row *row = CurrentRow();
    return row && m_hasRowId ? row->rowId : -1;
}

void TADODataSet::SetRecNo(int row)
{
    CheckActive();
    // An index out of range, or the current row, is ignored before any edit is left, so it neither
    // posts nor cancels.
    if (row < 0 || row >= m_rows.size() || row == m_cursor)
        return;
    CheckBrowseMode();
    MoveTo(row);
}

int TADODataSet::FieldCount() const
{
    return int(m_fieldNames.size());
}

QString TADODataSet::FieldNameAt(int index) const
{
    // QList::value gives an empty string for an index out of range.
    return m_fieldNames.value(index);
}

int TADODataSet::FieldIndex(const QString &name) const
{
    return m_fieldIndex.value(name.toLower(), -1);
}

TField TADODataSet::FieldByName(const QString &name)
{
    const int index = FieldIndex(name);
    if (index < 0)
        throw AppError(QStringLiteral("找不到字段“%1”。").arg(name));
    return TField(this, index);
}

TFieldType TADODataSet::FieldType(int field) const
{
    return m_fieldTypes.value(field, TFieldType::ftUnknown);
}

int TADODataSet::FieldSize(int field) const
{
    return m_fieldSizes.value(field, 0);
}

qint64 TADODataSet::RowIdAt(int row) const
{
    // -1 outside the rows, and for rows loaded without rowid.
    return row >= 0 && row < m_rows.size() ? m_rows[row].rowId : -1;
}

QString TADODataSet::TextAt(int row, int field) const
{
    // Out of range, on either the row or the field, the text is empty.
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fieldNames.size())
        return QString();
    // Texts and whole numbers read as TextOf gives them, without a
    // QVariant on the way.
    if (ReadsInPlace(row, field)) {
        if (std::optional<QString> text = m_rows[row].values.TextOrNumber(field))
            return *std::move(text);
    }
    return TField::TextOf(m_fieldTypes[field], StoredAt(row, field));
}

// Whether a value's stored form is what TextAt gives for it: dates are
// formatted, and a deferred field is loaded for the current row only.
bool TADODataSet::ReadsInPlace(int row, int field) const
{
    // Dates are stored as ISO text but shown formatted, so they go through TextOf. A deferred
    // field holds its value only on m_deferredRow; elsewhere it reads as null in place.
    return m_fieldTypes[field] != TFieldType::ftDate && (row == m_deferredRow || !m_deferred.contains(field));
}

TRowValues::StoredText TADODataSet::StoredTextAt(int row, int field) const
{
    // Empty wherever the stored form is not what TextAt would give, so the caller falls back to
    // TextAt.
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fieldNames.size() || !ReadsInPlace(row, field))
        return {};
    return m_rows[row].values.TextOrNumberAt(field);
}

TADODataSet::Row *TADODataSet::CurrentRow()
{
    return m_cursor < 0 ? nullptr : &m_rows[m_cursor];
}

const TADODataSet::Row *TADODataSet::CurrentRow() const
{
    return m_cursor < 0 ? nullptr : &m_rows[m_cursor];
}

QVariant TADODataSet::CurrentValue(int field) const
{
    const Row *row = CurrentRow();
    // Null when there is no current row or the field is out of range.
    if (!row || field < 0 || field >= row->values.size())
        return QVariant();
    return TField::Plain(row->values[field]);
}

void TADODataSet::SetCurrentValue(int field, const QVariant &value)
{
    // The value goes straight into the current row. On an edit, m_editBuffer keeps the row as it
    // was, for Cancel to restore and PostEdit to compare with.
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw AppError(QStringLiteral("数据集不在修改或新增状态。"));
    if (field < 0 || field >= m_fieldNames.size())
        throw AppError(QStringLiteral("没有第 %1 个字段。").arg(field));
    CurrentRow()->values.Set(field, value);
    m_modified = true;
    emit FieldChanged(field);
}

void TADODataSet::SetState(TDataSetState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit StateChanged();
}

void TADODataSet::Append()
{
    CheckActive();
    CheckBrowseMode();
    // Remembered so that Cancel can go back to the row the cursor was on before the insert.
    m_cursorBeforeInsert = m_cursor;
    DropDeferred();
    Row row;
    // Every field of the new row is null until it is set.
    row.values = TRowValues(int(m_fieldNames.size()));
    m_rows.append(row);
    m_modified = false;
    m_cursor = int(m_rows.size()) - 1;
    m_deferredRow = m_cursor; // a new record holds all its values
    m_eof = false;
    SetState(TDataSetState::dsInsert);
    emit RecordChanged();
}

void TADODataSet::Edit()
{
    CheckActive();
    // Already editing or inserting: nothing changes, and m_editBuffer keeps the first snapshot.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    const Row *row = CurrentRow();
    if (!row)
        throw AppError(QStringLiteral("没有可以修改的当前记录。"));
    // What is posted is compared with what was read: the whole record must
    // be there.
    if (!DeferredLoaded())
        LoadDeferred();
    // The snapshot is taken after the deferred values were loaded, so the buffer holds the whole
    // record.
    m_editBuffer = *row;
    m_modified = false;
    SetState(TDataSetState::dsEdit);
}

void TADODataSet::CheckWritable() const
{
    if (m_baseTable.isEmpty())
        throw AppError(QStringLiteral("这个查询的结果不能修改：%1").arg(m_commandText));
    if (!m_connection || !m_connection->Connected())
        throw AppError(QStringLiteral("数据集没有打开的数据库连接。"));
}

void TADODataSet::Post()
{
    Post(nullptr);
}

// With a commit function, the caller's transaction is used, and commit runs after the write.
// Without one, WriteInTransaction opens a transaction of its own unless the connection already
// holds one. On any error the state stays edit or insert, and the record keeps what was typed.
void TADODataSet::Post(const std::function<void()> &commit)
{
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    CheckWritable();
    Row &row = *CurrentRow();
    // After an insert whose commit outcome was unknown, the next Post first looks for a row
    // holding the same values, so that the record is not stored twice.
    if (m_state == TDataSetState::dsInsert && m_unconfirmedInsert && FindInserted(*m_unconfirmedInsert)) {
        // The insert whose commit was not confirmed was stored after all:
        // the record is that row, and is not stored twice.
        row.values = m_unconfirmedInsert->values;
        m_unconfirmedInsert.reset();
        WriteInTransaction([] {}, commit);
    } else {
        try {
            WriteInTransaction(
                [&] {
                    if (m_state == TDataSetState::dsInsert)
                        PostInsert(row);
                    else
                        PostEdit(row);
                },
                commit);
        } catch (const AppError &error) {
            // Only an insert is remembered: an edit sent a second time finds its row already
            // holding the wanted values, and PostEdit accepts that.
            if (error.kind() == TErrorKind::OutcomeUnknown && m_state == TDataSetState::dsInsert)
                m_unconfirmedInsert = row;
            throw;
        }
        m_unconfirmedInsert.reset();
    }
    m_modified = false;
    m_editBuffer = Row();
    SetState(TDataSetState::dsBrowse);
}

void TADODataSet::WriteInTransaction(const std::function<void()> &write, const std::function<void()> &commit)
{
    // Without a transaction of the caller's, one of its own: a change that
    // cannot be made whole (more than one row, a conflict) is undone, and
    // on a server a connection lost before the commit certainly stored
    // nothing.
    const bool own = !commit && !m_connection->InTransaction();
    if (own)
        m_connection->BeginTrans();
    try {
        write();
        if (own)
            m_connection->CommitTrans();
        else if (commit)
            commit();
    } catch (...) {
        if (own)
            m_connection->RollbackTrans();
        throw;
    }
}

// Null fields are left out of the column list, so the table's defaults apply to them. With Id null
// and Name "x", the statement is INSERT INTO "t" ("Name") VALUES (?). When every field is null, it
// is INSERT INTO "t" DEFAULT VALUES. As a Write, a connection lost during the statement is not run
// again; Run throws ConnectionLost.
void TADODataSet::PostInsert(Row &row)
{
    QStringList columns;
    QVariantList binds;
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        if (!row.values[i].isNull()) {
            columns.append(QuoteName(m_fieldNames[i]));
            binds.append(TField::Plain(row.values[i]));
        }
    }
    QString sql = QStringLiteral("INSERT INTO %1 ").arg(QuoteName(m_baseTable));
    if (columns.isEmpty())
        sql += QStringLiteral("DEFAULT VALUES");
    else
        sql += QStringLiteral("(%1) VALUES (%2)")
                   .arg(columns.join(u','), QStringList(columns.size(), QStringLiteral("?")).join(u','));

    QVariant insertId;
    m_connection->Run(TCallKind::Write, [&] {
        QSqlQuery query(m_connection->Database());
        if (!query.prepare(sql))
            throw QueryError(QStringLiteral("无法保存记录"), query, m_connection->IsServer());
        for (const QVariant &value : std::as_const(binds))
            query.addBindValue(value);
        if (!query.exec())
            throw QueryError(QStringLiteral("无法保存记录"), query, m_connection->IsServer());
        // Only a file's: a server's driver asks for lastval(), whose error
        // would end the transaction.
        if (m_hasRowId)
            insertId = query.lastInsertId();
    });
    // The new row's rowid is kept, so that a later edit or delete of this record finds it by
    // rowid.
    if (m_hasRowId)
        row.rowId = insertId.toLongLong();
}

// True when some stored row holds every non-null value of the record. As a Read, it runs once more
// on a new connection when the connection was found lost.
bool TADODataSet::FindInserted(const Row &inserted) const
{
    bool found = false;
    m_connection->Run(TCallKind::Read, [&] {
        QStringList conditions;
        QVariantList binds;
        for (int i = 0; i < m_fieldNames.size(); ++i) {
            if (!inserted.values[i].isNull()) {
                conditions.append(SameAs(i));
                binds.append(TField::Plain(inserted.values[i]));
            }
        }
        QSqlQuery query(m_connection->Database());
        if (!query.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2")
                               .arg(QuoteName(m_baseTable), conditions.join(QStringLiteral(" AND ")))))
            throw QueryError(QStringLiteral("无法查找刚保存的记录"), query, m_connection->IsServer());
        for (const QVariant &value : std::as_const(binds))
            query.addBindValue(value);
        if (!query.exec())
            throw QueryError(QStringLiteral("无法查找刚保存的记录"), query, m_connection->IsServer());
        found = query.next();
    });
    return found;
}

void TADODataSet::PostEdit(Row &row)
{
    // Only the columns that were changed are written, and only where they
    // still hold what the record held when Edit began: a change someone
    // else made meanwhile to one of them is never overwritten unseen, and
    // one made to another column is kept.
    QVector<int> written;
    // The fields whose value differs from the snapshot. Each of them is both set and checked for
    // its old value in the WHERE clause.
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        if (!SameValue(row.values[i], m_editBuffer.values[i]))
            written.append(i);
    }
    if (written.isEmpty())
        return; // nothing was changed
    QStringList assignments;
    QVariantList binds;
    for (int field : std::as_const(written)) {
        assignments.append(QuoteName(m_fieldNames[field]) + QStringLiteral("=?"));
        binds.append(TField::Plain(row.values[field]));
    }
    // With the snapshot Name "a" and the record Name "b", read with rowid 7: UPDATE "t" SET
    // "Name"=? WHERE rowid=? AND "Name" IS ?, with binds "b", 7, "a". The assignments' binds come
    // first, as their placeholders do.
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3")
            .arg(QuoteName(m_baseTable), assignments.join(u','), RowMatch(m_editBuffer, binds, written));
    // No row was reached: it was deleted, another writer changed a written column, or the row
    // already holds the new values. Conflict reads the row to tell which.
    if (ExecWrite(sql, binds) == 0) {
        // Nothing to do when the row holds these values already (a retry
        // after a commit whose outcome was unknown).
        if (const std::optional<AppError> conflict = Conflict(m_editBuffer, &row, written))
            throw *conflict;
    }
}

// On a file, IS compares values, and takes two nulls as equal, in a single word.
QString TADODataSet::SameAs(int field) const
{
    const QString column = QuoteName(m_fieldNames[field]);
    // "IS" compares nulls as equal in SQLite; the server says it at length.
    if (!m_connection->IsServer())
        return column + QStringLiteral(" IS ?");
    // Rows keep a server's times to the second.
    if (m_fieldTypes[field] == TFieldType::ftDate)
        return QStringLiteral("date_trunc('second', %1) IS NOT DISTINCT FROM ?").arg(column);
    return column + QStringLiteral(" IS NOT DISTINCT FROM ?");
}

// Adds the binds in the same order as the placeholders it writes. A rowid of 0 or more wins;
// otherwise the key fields, compared with "=", are used. With neither, every field is compared
// with SameAs, and unchanged adds nothing, since all fields are already compared.
QString TADODataSet::RowMatch(const Row &original, QVariantList &binds, const QVector<int> &unchanged) const
{
    QStringList conditions;
    if (original.rowId >= 0) {
        conditions.append(QStringLiteral("rowid=?"));
        binds.append(original.rowId);
    } else if (!m_keyFields.isEmpty()) {
        for (int field : m_keyFields) {
            conditions.append(QuoteName(m_fieldNames[field]) + QStringLiteral("=?"));
            binds.append(TField::Plain(original.values[field]));
        }
    } else {
        // Told apart by all its values, which are then all unchanged.
        for (int i = 0; i < m_fieldNames.size(); ++i) {
            conditions.append(SameAs(i));
            binds.append(TField::Plain(original.values[i]));
        }
        return conditions.join(QStringLiteral(" AND "));
    }
    // The unchanged fields must still hold their old values, which keeps another writer's change
    // from being overwritten unseen.
    for (int field : unchanged) {
        conditions.append(SameAs(field));
        binds.append(TField::Plain(original.values[field]));
    }
    return conditions.join(QStringLiteral(" AND "));
}

bool TADODataSet::Identified(const Row &row) const
{
    // Whether the stored row can be found again without comparing all its values.
    return row.rowId >= 0 || !m_keyFields.isEmpty();
}

// Returns no error only when wanted is given and the stored row holds its values in every one of
// fields. Without a rowid or key the row cannot be read back, so the error is RowChanged. A row
// that is gone is RowDeleted, and any other difference is RowChanged.
std::optional<AppError> TADODataSet::Conflict(const Row &original, const Row *wanted, const QVector<int> &fields) const
{
    if (!Identified(original))
        return AppError(QStringLiteral("无法写入记录：别人已经修改或删除了它。"), TErrorKind::RowChanged);
    const std::optional<QVector<QVariant>> stored = ReadRow(original, fields);
    if (!stored)
        return AppError(QStringLiteral("无法写入记录：别人已经删除了它。"), TErrorKind::RowDeleted);
    if (wanted) {
        bool holdsWanted = true;
        for (int i = 0; i < fields.size(); ++i)
            holdsWanted = holdsWanted && SameValue(stored->at(i), wanted->values[fields[i]]);
        if (holdsWanted)
            return std::nullopt;
    }
    return AppError(QStringLiteral("无法写入记录：别人已经修改了它。"), TErrorKind::RowChanged);
}

// Runs one write and returns the number of rows it reached. As a Write, it is not run again on a
// new connection.
int TADODataSet::ExecWrite(const QString &sql, const QVariantList &binds) const
{
    int affected = 0;
    m_connection->Run(TCallKind::Write, [&] {
        QSqlQuery query(m_connection->Database());
        if (!query.prepare(sql))
            throw QueryError(QStringLiteral("无法写入记录"), query, m_connection->IsServer());
        for (const QVariant &value : binds)
            query.addBindValue(value);
        if (!query.exec())
            throw QueryError(QStringLiteral("无法写入记录"), query, m_connection->IsServer());
        affected = query.numRowsAffected();
    });
    // Matched by values, a statement could reach several equal rows; the
    // transaction it runs in is then undone.
    if (affected > 1)
        throw AppError(QStringLiteral("无法写入记录：有与它完全相同的记录，无法区分。"));
    return affected;
}

void TADODataSet::Cancel()
{
    // Removes the appended row, which is always the last, and forgets any unconfirmed insert
    // together with it.
    if (m_state == TDataSetState::dsInsert) {
        m_unconfirmedInsert.reset();
        m_rows.removeLast();
        m_deferredRow = -1;
        m_modified = false;
        // Back on a row that exists before anyone hears of the new state.
        m_cursor = m_rows.isEmpty() ? -1 : qBound(0, m_cursorBeforeInsert, int(m_rows.size()) - 1);
        SetState(TDataSetState::dsBrowse);
        // MoveTo clamps the remembered position, as the cursor above was clamped.
        MoveTo(m_cursorBeforeInsert);
    } else if (m_state == TDataSetState::dsEdit) {
        *CurrentRow() = m_editBuffer;
        m_editBuffer = Row();
        m_modified = false;
        SetState(TDataSetState::dsBrowse);
        emit RecordChanged();
    }
}

void TADODataSet::Delete()
{
    CheckActive();
    if (m_state == TDataSetState::dsInsert) {
        // The new record is only in memory, so deleting it is cancelling it.
        Cancel(); // the record is not stored yet
        return;
    }
    if (m_state == TDataSetState::dsEdit)
        Cancel();
    if (IsEmpty())
        throw AppError(QStringLiteral("没有可以删除的记录。"));
    CheckWritable();

    // Deleted only while it still holds every value the list read for it.
    const int index = m_cursor;
    const Row &target = m_rows[index];
    // The deferred fields are compared only when this row holds them, since only then are their
    // values known.
    QVector<int> read;
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        if (index == m_deferredRow || !m_deferred.contains(i))
            read.append(i);
    }
    QVariantList binds;
    const QString sql =
        QStringLiteral("DELETE FROM %1 WHERE %2").arg(QuoteName(m_baseTable), RowMatch(target, binds, read));
    // Within its own transaction, a delete that reaches no row throws the Conflict error,
    // RowDeleted or RowChanged; with no wanted values given, Conflict always returns one.
    try {
        WriteInTransaction(
            [&] {
                if (ExecWrite(sql, binds) == 0)
                    throw *Conflict(target, nullptr, read);
            },
            nullptr);
    } catch (const AppError &error) {
        // Whether the commit was stored: gone is deleted.
        if (error.kind() != TErrorKind::OutcomeUnknown || m_connection->Lost() || ReadRow(target, {}))
            throw;
    }
    // m_deferredRow is reset before MoveTo, because after the removal it would name the following
    // row. MoveTo clamps, so deleting the last row moves to the new last row.
    m_rows.remove(index);
    m_deferredRow = -1;
    MoveTo(m_cursor);
}

// Reads every field of the current record from the database again. Returns false when the row is
// gone and was not being edited; the row is then removed from the list.
bool TADODataSet::RefreshRecord(TRefreshMode mode)
{
    CheckActive();
    if (m_state == TDataSetState::dsInsert)
        throw AppError(QStringLiteral("新记录还没有保存，无法重新读取。"));
    if (IsEmpty())
        throw AppError(QStringLiteral("没有可以重新读取的记录。"));
    CheckWritable();
    const bool editing = m_state == TDataSetState::dsEdit;
    // While editing, the row is found by the snapshot, because the record may already hold typed
    // changes, including to key fields.
    const Row &identity = editing ? m_editBuffer : m_rows[m_cursor];
    if (!Identified(identity))
        throw AppError(QStringLiteral("无法重新读取记录：它的表没有主键。"));
    QVector<int> fields(m_fieldNames.size());
    std::iota(fields.begin(), fields.end(), 0);
    const std::optional<QVector<QVariant>> stored = ReadRow(identity, fields);
    if (!stored) {
        // What is being typed stays; the caller decides what becomes of it.
        if (editing)
            throw AppError(QStringLiteral("别人已经删除了这条记录。"), TErrorKind::RowDeleted);
        // Gone from the database: gone from the rows.
        m_rows.remove(m_cursor);
        m_deferredRow = -1;
        MoveTo(m_cursor);
        return false;
    }
    Row &row = m_rows[m_cursor];
    const Row before = row;
    TRowValues::Builder packer;
    packer.Start(int(stored->size()));
    for (const QVariant &value : *stored)
        packer.Add(value);
    Row fresh = identity;
    fresh.values = packer.Finish();
    // With KeepChanges, each field the user changed keeps the typed value. m_editBuffer becomes
    // the values just read, so a later Post compares against what the database holds now.
    // m_modified stays true only when some change was kept.
    if (editing) {
        bool kept = false;
        for (int i = 0; i < fields.size(); ++i) {
            if (mode == TRefreshMode::KeepChanges && !SameValue(before.values[i], m_editBuffer.values[i])) {
                fresh.values.Set(i, before.values[i]);
                kept = true;
            }
        }
        m_editBuffer = identity;
        m_editBuffer.values = packer.Finish();
        m_modified = kept;
    }
    row = fresh;
    // All fields were read, deferred ones too, so this row holds every value.
    m_deferredRow = m_cursor; // the row holds all its values now
    // FieldChanged is emitted for each field whose value differs from the row as it was before the
    // refresh.
    for (int i = 0; i < fields.size(); ++i) {
        if (!SameValue(before.values[i], row.values[i]))
            emit FieldChanged(i);
    }
    return true;
}

// Compares text forms: value.toString() against TextOf of each stored value, so Locate("Qty", 5)
// finds a row whose Qty reads "5". It searches from the first row and stops at the first match. A
// deferred field is read from the database for every row it checks.
bool TADODataSet::Locate(const QString &field, const QVariant &value)
{
    CheckActive();
    const int index = FieldIndex(field);
    if (index < 0)
        throw AppError(QStringLiteral("找不到字段“%1”。").arg(field));
    // Leaving an edit comes before the search, because posting may throw and then the cursor must
    // not have moved.
    CheckBrowseMode();
    const QString wanted = value.toString();
    const TFieldType type = m_fieldTypes[index];
    for (int row = 0; row < m_rows.size(); ++row) {
        if (TField::TextOf(type, StoredAt(row, index)) == wanted) {
            MoveTo(row);
            return true;
        }
    }
    return false;
}
