#pragma once

#include <QString>
#include <stdexcept>

// What kind of failure an AppError reports, for callers that answer some
// failures differently (a row changed by someone else, a server that went
// away); most errors are of kind Failure.
enum class TErrorKind {
    Failure,        // any other failure
    RowChanged,     // the row no longer holds what was read: someone else changed it
    RowDeleted,     // the row is no longer there: someone else deleted it
    RowInUse,       // other rows still refer to the row, so it stays
    Busy,           // another program held the write lock longer than the wait
    Refused,        // the database refused the right to do it
    TimedOut,       // the server did not answer within the time limit
    ConnectionLost, // the connection to the server broke; the write did not happen
    OutcomeUnknown, // the connection broke while a commit ran: stored or not, unknown
};

// The one exception type of both programs and their platform layer.
// Operations report a failure by throwing it with a message that can be
// shown to the user as it stands.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message, TErrorKind kind = TErrorKind::Failure)
        : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind)
    {}

    const QString &message() const noexcept { return m_message; }
    TErrorKind kind() const noexcept { return m_kind; }

private:
    QString m_message;
    TErrorKind m_kind;
};
