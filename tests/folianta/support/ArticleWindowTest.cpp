/*
 * Adds the scripted prompt to each case, built after the database fixture and freed before it.
 */
#include "ArticleWindowTest.h"

void ArticleWindowTest::SetUpCase()
{
    ArticleDatabaseTest::SetUpCase();
    m_prompt = std::make_unique<TScriptedPrompt>();
}

void ArticleWindowTest::TearDownCase()
{
    m_prompt.reset();
    ArticleDatabaseTest::TearDownCase();
}
