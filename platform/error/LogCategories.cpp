#include "platform/error/LogCategories.h"

#include <QByteArray>
#include <QCoreApplication>

namespace {

// A category named after the running program and an area. Made on first
// use, when the application object (which knows the program's name) exists.
class ProgramCategory
{
public:
    explicit ProgramCategory(const char *area) : m_name(programName() + '.' + area), m_category(m_name.constData()) {}
    const QLoggingCategory &category() const { return m_category; }

private:
    static QByteArray programName()
    {
        const QString name = QCoreApplication::applicationName();
        return name.isEmpty() ? QByteArrayLiteral("mochuan") : name.toUtf8();
    }

    const QByteArray m_name; // the category keeps a pointer to it
    const QLoggingCategory m_category;
};

} // namespace

const QLoggingCategory &lcDb()
{
    static const ProgramCategory category("db");
    return category.category();
}

const QLoggingCategory &lcUi()
{
    static const ProgramCategory category("ui");
    return category.category();
}

const QLoggingCategory &lcNet()
{
    static const ProgramCategory category("net");
    return category.category();
}

const QLoggingCategory &lcReport()
{
    static const ProgramCategory category("report");
    return category.category();
}
