// The minisign key and signature reader. The input, split at its first
// NUL, is a trusted comment and the signed data: signed here with a fixed
// key, the signature verifies and gives the comment back, and fails once a
// byte of the data changes. The whole input, read as a public key or as a
// signature by that key, is refused or accepted without harm; as a
// signature it never verifies.
#include "FuzzCheck.h"
#include "platform/error/AppError.h"
#include "platform/sign/MinisignVerifier.h"

#include <sodium.h>

#include <array>

namespace {

struct KeyPair {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
    QByteArray keyId = QByteArrayLiteral("\x11\x22\x33\x44\x55\x66\x77\x88");
    QString publicKeyText;

    KeyPair()
    {
        FUZZ_CHECK(sodium_init() >= 0);
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        seed.fill(7);
        crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
        const QByteArray key = QByteArrayLiteral("Ed") + keyId
                               + QByteArray(reinterpret_cast<const char *>(publicKey.data()), publicKey.size());
        publicKeyText =
            QStringLiteral("untrusted comment: minisign public key\n") + QString::fromLatin1(key.toBase64());
    }

    QByteArray Sign(const QByteArray &message) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()),
                             static_cast<unsigned long long>(message.size()), secretKey.data());
        return signature;
    }

    // A .minisig file of data in the prehashed form whose global signature
    // covers trustedComment and which shows shownComment.
    QByteArray SignatureFile(const QByteArray &data, const QByteArray &trustedComment,
                             const QByteArray &shownComment) const
    {
        QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
        crypto_generichash(reinterpret_cast<unsigned char *>(hash.data()), hash.size(),
                           reinterpret_cast<const unsigned char *>(data.constData()),
                           static_cast<unsigned long long>(data.size()), nullptr, 0);
        const QByteArray signature = Sign(hash);
        const QByteArray global = Sign(signature + trustedComment);
        return QByteArrayLiteral("untrusted comment: signature\n")
               + QByteArray(QByteArrayLiteral("ED") + keyId + signature).toBase64()
               + QByteArrayLiteral("\ntrusted comment: ") + shownComment + '\n' + global.toBase64() + '\n';
    }
};

// The data in blocks of a size taken from the data itself.
void AddInBlocks(MinisignVerifier &verifier, const QByteArray &data)
{
    const qsizetype block = data.isEmpty() ? 1 : 1 + static_cast<unsigned char>(data[0]) % 64;
    for (qsizetype at = 0; at < data.size(); at += block)
        verifier.AddData(QByteArrayView(data).sliced(at, qMin(block, data.size() - at)));
}

bool Verifies(MinisignVerifier &verifier, const QByteArray &signature, const QByteArray &data)
{
    try {
        verifier.BeginData(signature);
        AddInBlocks(verifier, data);
        verifier.FinishData();
        return true;
    } catch (const AppError &) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const KeyPair keys;
    MinisignVerifier verifier(keys.publicKeyText);
    const QByteArray input = Bytes(data, size);

    try {
        MinisignVerifier other{QString::fromUtf8(input)};
        FUZZ_CHECK(!Verifies(other, input, QByteArray()));
    } catch (const AppError &) {}
    FUZZ_CHECK(!Verifies(verifier, input, input));

    const auto [comment, signedData] = SplitAtNul(data, size);
    if (comment.contains('\n') || comment.endsWith('\r'))
        return 0;
    const QByteArray signature = keys.SignatureFile(signedData, comment, comment);
    verifier.BeginData(signature);
    AddInBlocks(verifier, signedData);
    FUZZ_CHECK(verifier.FinishData() == QString::fromUtf8(comment));

    if (!signedData.isEmpty()) {
        QByteArray changed = signedData;
        changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x01);
        FUZZ_CHECK(!Verifies(verifier, signature, changed));
    }
    FUZZ_CHECK(!Verifies(verifier, keys.SignatureFile(signedData, comment, comment + 'x'), signedData));
    return 0;
}
