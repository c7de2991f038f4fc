// The general XML reader over an answer held elsewhere, fed from it piece by piece. Given the
// whole answer at once, the reader decodes all of it before the first token (several times its
// size in memory), so a listing refused at its bounds would cost that much all the same.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>

#include <string_view>

namespace tarvelin::webdav {

class LectorXml {
public:
    // `xml` must outlive the reader: it is read in place, not copied.
    explicit LectorXml(std::string_view xml)
        : datos_(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size()))),
          fuente_(&datos_) {
        fuente_.open(QIODevice::ReadOnly);
        lector_.setDevice(&fuente_);
    }
    LectorXml(const LectorXml&) = delete;
    LectorXml& operator=(const LectorXml&) = delete;

    QXmlStreamReader& operator*() { return lector_; }
    QXmlStreamReader* operator->() { return &lector_; }

private:
    QByteArray datos_;
    QBuffer fuente_;
    QXmlStreamReader lector_;
};

} // namespace tarvelin::webdav
