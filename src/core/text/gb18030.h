#pragma once
// GB18030 text: the byte form of every text that the cipher, pinyin and legacy files see.
// It equals GBK for every GBK character and loses nothing for the others.

#include <QByteArray>
#include <QString>
#include <optional>

namespace velora {

QByteArray toGb18030(const QString& text);
// Invalid byte sequences make the result empty (nullopt) rather than silently replaced.
std::optional<QString> fromGb18030Strict(const QByteArray& bytes);
// Invalid sequences become U+FFFD; for display of data that may be damaged.
QString fromGb18030(const QByteArray& bytes);

}  // namespace velora
