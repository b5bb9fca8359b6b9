/*
 * Gives each case a fresh fixture and database, dropped at cleanup.
 */
#include "ArticleDatabaseTest.h"

void ArticleDatabaseTest::SetUpCase()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    m_db = m_fixture->MakeDatabase();
}

void ArticleDatabaseTest::TearDownCase()
{
    m_fixture.reset();
}
