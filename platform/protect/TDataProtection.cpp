/*
 * Encrypts secrets with libsodium's secretbox under one per-user key file. Protect loads the key,
 * creating it on first use, seals the UTF-8 text under a random nonce and returns the mark plus
 * base64 of nonce, tag and ciphertext. Unprotect reverses this, passing unmarked text through and
 * throwing AppError on bad base64, short data or failed authentication.
 */
#include "platform/protect/TDataProtection.h"

#include "platform/error/AppError.h"
#include "platform/registry/TRegistry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Prefix of every protected text; IsProtected only tests for it, and Unprotect skips exactly its
// length before decoding.
const QLatin1String Mark("{protected:v1}");

constexpr size_t KeySize = crypto_secretbox_KEYBYTES;

// Key memory from libsodium's guarded allocator, wiped when freed.
using Key = std::unique_ptr<unsigned char, decltype(&sodium_free)>;

Key allocateKey()
{
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("The encryption library cannot be initialised."));
    Key key(static_cast<unsigned char *>(sodium_malloc(KeySize)), &sodium_free);
    if (!key)
        throw AppError(QStringLiteral("No memory for the protection key."));
    return key;
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Reads the key from an open key file, refusing one that others may read or
// write, that belongs to another user, or that has the wrong size.
void readKey(int fd, const QString &path, unsigned char *key)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw AppError(QStringLiteral("Cannot read the protection key %1: %2").arg(path, systemError(errno)));
    // Mode bits 077 must be clear, so 0600 passes and 0640 fails.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        throw AppError(QStringLiteral("The protection key %1 is not private to its owner; it is not used.").arg(path));
    // Exactly KeySize bytes, 32 for secretbox; a longer or shorter file is refused, never
    // truncated or padded.
    if (st.st_size != static_cast<off_t>(KeySize))
        throw AppError(QStringLiteral("The protection key %1 is damaged; it is not used.").arg(path));
    size_t done = 0;
    // read may return fewer bytes than asked; the loop resumes at done, retries on EINTR and
    // treats an early end of file as failure.
    while (done < KeySize) {
        const ssize_t n = ::read(fd, key + done, KeySize - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw AppError(QStringLiteral("Cannot read the protection key %1.").arg(path));
        done += static_cast<size_t>(n);
    }
}

// Returns false only for a missing file, letting Protect create it; other failures throw, and the
// descriptor is closed either way.
bool loadKey(const QString &path, unsigned char *key)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw AppError(QStringLiteral("Cannot open the protection key %1: %2").arg(path, systemError(errno)));
    }
    try {
        readKey(fd, path, key);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return true;
}

// Writes a new random key to a temporary file that is private (mode 0600)
// from the moment it exists, and links it into place only when it is
// complete, so no reader ever sees a partial key; if another process put its
// key there first, that key wins.
void createKey(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create the folder %1").arg(folder));

    const Key key = allocateKey();
    randombytes_buf(key.get(), KeySize);

    QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const mode_t oldMask = ::umask(077);
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    ::umask(oldMask);
    if (fd < 0)
        throw AppError(QStringLiteral("Cannot create the protection key %1: %2").arg(path, systemError(errno)));

    bool written = ::write(fd, key.get(), KeySize) == static_cast<ssize_t>(KeySize) && ::fsync(fd) == 0;
    // close runs even after a failed write or fsync, and a failed close also counts as not
    // written.
    written = (::close(fd) == 0) && written;
    // link, unlike rename, fails with EEXIST instead of replacing a key another process made
    // first.
    const bool linked = written && ::link(temp.constData(), QFile::encodeName(path).constData()) == 0;
    const int err = errno;
    ::unlink(temp.constData());
    // Only a complete key that lost the race is accepted; Protect then loads the winner's file.
    if (!linked && !(written && err == EEXIST))
        throw AppError(QStringLiteral("Cannot create the protection key %1: %2").arg(path, systemError(err)));
}

} // namespace

TDataProtection::TDataProtection(const QString &keyPath) : m_keyPath(keyPath.isEmpty() ? DefaultKeyPath() : keyPath) {}

QString TDataProtection::DefaultKeyPath()
{
    return QFileInfo(TRegistry::DefaultStorePath()).absolutePath() + QStringLiteral("/protect.key");
}

bool TDataProtection::IsProtected(const QString &text)
{
    return text.startsWith(Mark);
}

QString TDataProtection::Protect(const QString &secret) const
{
    const Key key = allocateKey();
    // After creating, the key is read back from disk, so a key another process linked in first is
    // the one used.
    if (!loadKey(m_keyPath, key.get())) {
        createKey(m_keyPath);
        if (!loadKey(m_keyPath, key.get()))
            throw AppError(QStringLiteral("The protection key %1 vanished.").arg(m_keyPath));
    }

    QByteArray plain = secret.toUtf8();
    // Nonce first, then the tag and ciphertext that crypto_secretbox_easy writes together: a
    // 5-byte secret gives 24 + 16 + 5 = 45 bytes, 60 base64 characters.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, key.get());
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return Mark + QString::fromLatin1(sealed.toBase64());
}

QString TDataProtection::Unprotect(const QString &text) const
{
    if (!IsProtected(text))
        return text;

    const auto decoded =
        QByteArray::fromBase64Encoding(text.mid(Mark.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &sealed = decoded.decoded;
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Below 24 + 16 = 40 bytes there is no room for nonce and tag; an empty secret seals to
    // exactly 40.
    if (!decoded || sealed.size() < overhead)
        throw AppError(QStringLiteral("The protected text is damaged."));

    const Key key = allocateKey();
    // Unlike Protect, a missing key is never created here, since a new key could open nothing
    // sealed before.
    if (!loadKey(m_keyPath, key.get()))
        throw AppError(QStringLiteral("The protection key %1 is missing.").arg(m_keyPath));

    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, '\0');
    // The length passed covers tag plus ciphertext; a wrong key or any changed byte fails
    // authentication.
    const int rc = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
        static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), nonce, key.get());
    if (rc != 0)
        throw AppError(QStringLiteral("The protected text is damaged or was made with another key."));
    const QString secret = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return secret;
}
