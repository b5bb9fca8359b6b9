#pragma once

#include "ArticleDatabaseTest.h"
#include "OpenMainWindow.h"
#include "TScriptedPrompt.h"

#include "folianta/main/TfrmFoliantaMain.h"

#include <QStringList>
#include <memory>

// The base of the article manager's window tests: for each case a fresh
// user with an empty article database of the run's backend, and the
// scripted prompt that answers the program's questions. The test's init()
// calls SetUpCase, its cleanup() TearDownCase.
class ArticleWindowTest : public ArticleDatabaseTest
{
protected:
    void SetUpCase();
    // The prompt goes first: the windows of the case may still ask.
    void TearDownCase();

    // The main window on the case's database, after the seed statements.
    std::unique_ptr<TfrmFoliantaMain> open(const QStringList &seed = {}) const { return OpenMainWindow(m_db, seed); }

    std::unique_ptr<TScriptedPrompt> m_prompt;
};
