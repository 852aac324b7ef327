#pragma once
// What the parts of ContactEditor (contacteditor.cpp and its tabs) share; no other file includes it.

#include <QLabel>
#include <QLoggingCategory>
#include <QString>

namespace velora::ui {

Q_DECLARE_LOGGING_CATEGORY(lcContactEditor)

namespace {

inline QString S(const char16_t* text) { return QString::fromUtf16(text); }

inline QLabel* captionLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

}  // namespace

}  // namespace velora::ui
