#pragma once

#include <QByteArray>
#include <QString>

#include <QByteArrayView>

#include <array>
#include <memory>

// Checks detached signatures in the minisign format (Ed25519), as made by
// the `minisign` tool: both the plain form ("Ed", the signature covers the
// file itself) and the prehashed form ("ED", it covers the file's
// BLAKE2b-512 hash). The key id of the signature must be the key's, and the
// global signature over the trusted comment must verify too, so that the
// comment cannot be altered either.
class MinisignVerifier
{
public:
    // publicKey: the base64 key line, or the whole text of a minisign public
    // key file. Throws AppError when it is not a minisign Ed25519 key.
    explicit MinisignVerifier(const QString &publicKey);

    // Throws AppError unless signatureText (the text of a .minisig file) is a
    // valid signature of the file at path by this key. Returns the trusted
    // comment. The file is read in blocks (prehashed form) or mapped (plain
    // form), never copied into memory whole.
    QString VerifyFile(const QString &path, const QByteArray &signatureText) const;

    // The same check for data hashed block by block as it arrives, so that a
    // download need not be read again. BeginData takes the signature (throws
    // AppError when it is malformed or by another key) and returns false for
    // the plain form, which cannot be checked this way (use VerifyFile).
    // FinishData throws unless the blocks given to AddData were the signed
    // data; it returns the trusted comment.
    bool BeginData(const QByteArray &signatureText);
    void AddData(QByteArrayView block);
    QString FinishData();

    ~MinisignVerifier();

private:
    struct Signature {
        bool prehashed = false;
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
