#pragma once
// Pictures of the contact windows, drawn by the program: the node images of the tree and the list
// (root, group, a man, a woman, a contact of other sex), the five importance images and the
// toolbar buttons of the contact view that the task view does not have.

#include <QIcon>
#include <QPixmap>

namespace velora::ui {

// By the node image numbers of the contact service: 1 root, 7 group, 3 man, 4 woman, 5 other.
// 16 and 32 pixels; any other number gives the "other" person.
QIcon ContactNodeIcon(int image);

// 70 × 16: four stars, as many filled as the level; 0 and anything outside 1–4 none.
inline constexpr int kImportanceWidth = 70;
inline constexpr int kImportanceHeight = 16;
QPixmap ImportancePixmap(int level);

enum class ContactTool { NewContact, NewGroup, View };
QIcon ContactToolIcon(ContactTool tool);

}  // namespace velora::ui
