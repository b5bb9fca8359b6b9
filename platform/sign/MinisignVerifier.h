#pragma once

#include <QByteArray>
#include <QString>

#include <QByteArrayView>

#include <array>
#include <memory>

// Checks detached signatures in the minisign format (Ed25519), as made by
// the `minisign` tool, in its prehashed form ("ED": the signature covers the
// data's BLAKE2b-512 hash), so data of any size is checked block by block as
// it arrives and never held whole. The legacy plain form ("Ed", which covers
// the data itself and needs it whole) is refused. The key id of the
// signature must be the key's, and the global signature over the trusted
// comment must verify too, so that the comment cannot be altered either.
class MinisignVerifier
{
public:
    // publicKey: the base64 key line, or the whole text of a minisign public
    // key file. Throws AppError when it is not a minisign Ed25519 key.
    explicit MinisignVerifier(const QString &publicKey);

    // BeginData takes signatureText, the text of a .minisig file (throws
    // AppError when it is malformed, in the legacy form or by another key).
    // FinishData throws AppError unless the blocks given to AddData since
    // were the signed data; it returns the trusted comment.
    void BeginData(const QByteArray &signatureText);
    void AddData(QByteArrayView block);
    QString FinishData();

    ~MinisignVerifier();

private:
    struct Signature {
        QByteArray signature;
        QByteArray trustedComment;
        QByteArray globalSignature;
    };
    struct Stream;

    Signature parse(const QByteArray &signatureText) const;
    QString check(const Signature &signature, const unsigned char *message, unsigned long long size) const;

    std::array<unsigned char, 8> m_keyId{};
    std::array<unsigned char, 32> m_key{};
    std::unique_ptr<Stream> m_stream;
};
