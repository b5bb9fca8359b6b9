#include "ArticleWindowTest.h"

void ArticleWindowTest::SetUpCase()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    m_prompt = std::make_unique<TScriptedPrompt>();
    m_db = m_fixture->MakeDatabase();
}

void ArticleWindowTest::TearDownCase()
{
    m_prompt.reset();
    m_fixture.reset();
}
