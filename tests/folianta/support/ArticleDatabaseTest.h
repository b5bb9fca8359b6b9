#pragma once

#include "MainWindowFixture.h"

#include <QObject>
#include <QString>
#include <memory>

// The base of the tests that work on an article database: for each case a
// fresh user (MainWindowFixture) with an empty database of the run's
// backend. The test's init() calls SetUpCase, its cleanup() TearDownCase.
class ArticleDatabaseTest : public QObject
{
protected:
    void SetUpCase();
    void TearDownCase();

    std::unique_ptr<MainWindowFixture> m_fixture;
    QString m_db; // as MainWindowFixture::MakeDatabase returns it
};
