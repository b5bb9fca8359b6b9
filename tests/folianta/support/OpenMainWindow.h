#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TfrmFoliantaMain;

// Runs the seed statements on the database file, then starts the main
// window on it, shown and active, as a user would find it. The article
// grid's model is checked by QAbstractItemModelTester while the window lives.
std::unique_ptr<TfrmFoliantaMain> OpenMainWindow(const QString &database, const QStringList &seed = {});
