/*
 * Builds the two strings an authorisation-code sign-in with PKCE needs: random texts, and the S256
 * challenge hashed from a verifier.
 */
#include "services/oauth/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace tarvelin::oauth {

std::string texto_aleatorio_seguro(std::size_t longitud) {
    static constexpr std::string_view ALFABETO =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    std::string texto(longitud, '\0');
    auto* generador = QRandomGenerator::system();
    for (char& c : texto) {
        // `bounded` excludes its upper limit, so the index runs from 0 to 65 over the 66
        // characters and stays inside the alphabet.
        c = ALFABETO[generador->bounded(static_cast<quint32>(ALFABETO.size()))];
    }
    return texto;
}

std::string desafio_pkce_s256(std::string_view verificador) {
    QByteArray resumen = QCryptographicHash::hash(
        QByteArray(verificador.data(), static_cast<qsizetype>(verificador.size())),
        QCryptographicHash::Sha256);
    return resumen.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

} // namespace tarvelin::oauth
