#pragma once

#include <QString>
#include <stdexcept>

// The one exception type of both programs and their platform layer.
// Operations report a failure by throwing it with a message that can be
// shown to the user as it stands.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
