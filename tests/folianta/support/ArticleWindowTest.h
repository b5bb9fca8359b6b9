#pragma once

#include "MainWindowFixture.h"
#include "OpenMainWindow.h"
#include "TScriptedPrompt.h"

#include "folianta/main/TfrmFoliantaMain.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// The base of the article manager's window tests: for each case a fresh
// user (MainWindowFixture), the scripted prompt that answers the program's
// questions, and an empty article database of the run's backend. The test's
// init() calls SetUpCase, its cleanup() TearDownCase.
class ArticleWindowTest : public QObject
{
protected:
    void SetUpCase();
    // The prompt goes first: the windows of the case may still ask.
    void TearDownCase();

    // The main window on the case's database, after the seed statements.
    std::unique_ptr<TfrmFoliantaMain> open(const QStringList &seed = {}) const { return OpenMainWindow(m_db, seed); }

    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<TScriptedPrompt> m_prompt;
    QString m_db; // as MainWindowFixture::MakeDatabase returns it
};
