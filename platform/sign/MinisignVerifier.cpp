/*
 * Checks minisign signatures in the prehashed "ED" form against one Ed25519 public key read in the
 * constructor. BeginData parses the signature text and starts a BLAKE2b-512 hash, AddData feeds
 * blocks into it, and FinishData finishes the hash and verifies it. The only state between calls
 * is m_stream, which exists from a successful BeginData until the next FinishData. FinishData
 * verifies the file signature over the hash, then the global signature over that signature and the
 * trusted comment, and returns the comment.
 */
#include "platform/sign/MinisignVerifier.h"

#include "platform/error/AppError.h"

#include <QList>

#include <sodium.h>

#include <cstring>

namespace {

// Decoded keys and signatures start with a two-byte algorithm tag and an eight-byte key id, and
// the offsets below are sums of these sizes.
constexpr qsizetype kAlgorithmSize = 2;
constexpr qsizetype kKeyIdSize = 8;
constexpr qsizetype kSignatureSize = crypto_sign_BYTES;

// Trims surrounding whitespace, refuses any invalid base64 and requires an exact decoded size, so
// the fixed offsets used by the callers never read past the end; what names the field in the
// error.
QByteArray decodeBase64(const QByteArray &text, qsizetype expectedSize, const char *what)
{
    const auto result = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != expectedSize)
        throw AppError(QStringLiteral("Malformed %1.").arg(QLatin1String(what)));
    return result.decoded;
}

bool verifyDetached(const QByteArray &signature, const unsigned char *message, unsigned long long size,
                    const unsigned char *key)
{
    // Returns true only when libsodium reports 0; the signature's length was already fixed at
    // crypto_sign_BYTES by decodeBase64.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()), message, size,
                                       key)
           == 0;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

// The BLAKE2b-512 hash of the prehashed form, fed block by block.
struct MinisignVerifier::Stream {
    // The parsed signature is kept here from BeginData until FinishData needs it.
    Signature signature;
    crypto_generichash_state state;

    void add(const void *data, qsizetype size)
    {
        crypto_generichash_update(&state, static_cast<const unsigned char *>(data),
                                  static_cast<unsigned long long>(size));
    }

    QByteArray finish()
    {
        // The output length must equal the one given to crypto_generichash_init in BeginData: 64
        // bytes, the BLAKE2b-512 digest.
        QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
        crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(hash.data()),
                                 static_cast<size_t>(hash.size()));
        return hash;
    }
};

MinisignVerifier::MinisignVerifier(const QString &publicKey)
{
    // sodium_init returns a negative value only on failure; it may be called again by every
    // instance.
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("The signature library cannot be initialised."));
    // The key is the last line that is not a comment.
    QByteArray keyLine;
    // Lines are trimmed, so CR LF key files work; a key file's comment line is skipped and its
    // base64 line kept.
    for (const QByteArray &line : publicKey.toUtf8().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith("untrusted comment:"))
            keyLine = trimmed;
    }
    // 2 + 8 + 32 = 42 decoded bytes: tag, key id, key.
    const QByteArray key =
        decodeBase64(keyLine, kAlgorithmSize + kKeyIdSize + crypto_sign_PUBLICKEYBYTES, "public key");
    // The public key carries the tag "Ed" even though the prehashed signatures it makes carry
    // "ED".
    if (!key.startsWith("Ed"))
        throw AppError(QStringLiteral("The public key is not an Ed25519 minisign key."));
    // Key id is decoded bytes 2 to 9, the key bytes 10 to 41.
    std::memcpy(m_keyId.data(), key.constData() + kAlgorithmSize, kKeyIdSize);
    std::memcpy(m_key.data(), key.constData() + kAlgorithmSize + kKeyIdSize, m_key.size());
}

MinisignVerifier::~MinisignVerifier() = default;

MinisignVerifier::Signature MinisignVerifier::parse(const QByteArray &signatureText) const
{
    QList<QByteArray> lines = signatureText.split('\n');
    // CRs are stripped so that the trusted comment below holds exactly the bytes the global
    // signature covers.
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    static const QByteArray untrustedPrefix("untrusted comment: ");
    static const QByteArray trustedPrefix("trusted comment: ");
    // Lines: untrusted comment, signature, trusted comment, global signature; a final newline
    // leaves an empty fifth line, so later lines need only be blank.
    if (lines.size() < 4 || !lines[0].startsWith(untrustedPrefix) || !lines[2].startsWith(trustedPrefix))
        throw AppError(QStringLiteral("Malformed signature."));
    for (qsizetype i = 4; i < lines.size(); ++i) {
        if (!lines[i].trimmed().isEmpty())
            throw AppError(QStringLiteral("Malformed signature."));
    }

    // 2 + 8 + 64 = 74 decoded bytes.
    const QByteArray line = decodeBase64(lines[1], kAlgorithmSize + kKeyIdSize + kSignatureSize, "signature");
    const QByteArray algorithm = line.left(kAlgorithmSize);
    if (algorithm == "Ed")
        throw AppError(QStringLiteral("The signature is in the legacy form, which is not accepted."));
    if (algorithm != "ED")
        throw AppError(QStringLiteral("Unknown signature algorithm."));
    // A key id mismatch is reported before any verification is attempted.
    if (std::memcmp(line.constData() + kAlgorithmSize, m_keyId.data(), kKeyIdSize) != 0)
        throw AppError(QStringLiteral("The file is signed with another key."));

    Signature result;
    result.signature = line.mid(kAlgorithmSize + kKeyIdSize);
    result.trustedComment = lines[2].mid(trustedPrefix.size());
    result.globalSignature = decodeBase64(lines[3], kSignatureSize, "global signature");
    return result;
}

QString MinisignVerifier::check(const Signature &signature, const unsigned char *message, unsigned long long size) const
{
    if (!verifyDetached(signature.signature, message, size, m_key.data()))
        throw AppError(QStringLiteral("The signature does not match the file."));
    // The global signature covers the file's signature and the trusted comment.
    const QByteArray signedComment = signature.signature + signature.trustedComment;
    if (!verifyDetached(signature.globalSignature, bytes(signedComment),
                        static_cast<unsigned long long>(signedComment.size()), m_key.data()))
        throw AppError(QStringLiteral("The trusted comment of the signature has been altered."));
    return QString::fromUtf8(signature.trustedComment);
}

void MinisignVerifier::BeginData(const QByteArray &signatureText)
{
    // Dropped before parsing, so a failed BeginData leaves no earlier check running and AddData
    // then throws.
    m_stream.reset();
    Signature signature = parse(signatureText);
    m_stream = std::make_unique<Stream>();
    m_stream->signature = std::move(signature);
    crypto_generichash_init(&m_stream->state, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void MinisignVerifier::AddData(QByteArrayView block)
{
    if (!m_stream)
        throw AppError(QStringLiteral("No signature check has been begun."));
    m_stream->add(block.data(), block.size());
}

QString MinisignVerifier::FinishData()
{
    if (!m_stream)
        throw AppError(QStringLiteral("No signature check has been begun."));
    // Taken out of the member first, so the check is over whether verification succeeds or throws.
    const std::unique_ptr<Stream> stream = std::move(m_stream);
    const QByteArray hash = stream->finish();
    return check(stream->signature, bytes(hash), static_cast<unsigned long long>(hash.size()));
}
