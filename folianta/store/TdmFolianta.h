#pragma once

#include "folianta/store/TViewFont.h"

#include <QObject>
#include <QString>
#include <optional>

class TADOConnection;
class TADODataSet;
class TDataSource;

// The data module: the only owner of the database connection and of every
// dataset of the article manager, and the home of its settings.
class TdmFolianta : public QObject
{
    Q_OBJECT
public:
    explicit TdmFolianta(QObject *owner);
    ~TdmFolianta() override;

    static const QString DefaultConnectionString;
    static const QString SettingsKey;
    static const QString GroupListSql;

    TADOConnection *acMain;
    TADODataSet *adsGroup;
    TADODataSet *adsBook;
    TADODataSet *adsTemp;
    TADODataSet *adsDetail;
    TDataSource *dsGroup;
    TDataSource *dsBook;
    TDataSource *dsDetail;

    // Connects with the stored connection string; true when connected and
    // the category data is open. Never throws.
    bool ConnectSaved();
    // Stores the default connection string, then connects with it.
    bool ConnectDefault();
    // The articles of one category, newest first. Throws on failure.
    void OpenBookList(const QString &groupId);
    // The next id (largest plus one, "0" for an empty table) of categories
    // (kind 0) or articles (kind 1). Not reserved. Throws on failure.
    QString NextId(int kind);
    // The articles whose title or author (TSearchKind) contains text, in
    // all categories or in categoryId's, newest first. "%" and "_" in text
    // keep their meaning; letter case is ignored. When the search cannot
    // run, the category's own list instead (whose failure throws).
    void SearchBooks(int kind, const QString &text, const QString &categoryId);
    // op 0 insert, 1 rename, 2 delete a category. False on any error.
    bool SaveGroup(int op, const QString &id, const QString &parent, const QString &name);

    void WriteSetting(const QString &name, const QString &text);
    QString ReadSetting(const QString &name);
    void SaveConnectionString(const QString &connectionString);
    QString LoadConnectionString();
    void WriteMainState(const QString &state);
    QString ReadMainState();
    void WriteDetailState(const QString &state);
    QString ReadDetailState();
    void SaveViewFont(const TViewFont &font);
    std::optional<TViewFont> LoadViewFont();

private:
    bool OpenWith(const QString &connectionString);
};
