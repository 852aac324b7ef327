#pragma once
// Pictures of the documents view, drawn by the program: the node images by their display state
// (which is also the node's protection state for the session) and the toolbar buttons the task
// view does not have.

#include <QIcon>

namespace velora::ui {

// Node display states: the index of a tree node's or list row's image.
enum DocImage {
  kDocRootImage = 0,
  kDocFolderImage = 1,
  kDocArticleImage = 2,
  kDocLockedArticleImage = 3,
  kDocOpenedArticleImage = 4,
  kDocLockedFolderImage = 5,
  kDocOpenedFolderImage = 6,
};

inline bool IsLockedImage(int image) { return image == kDocLockedArticleImage || image == kDocLockedFolderImage; }
inline bool IsOpenedImage(int image) { return image == kDocOpenedArticleImage || image == kDocOpenedFolderImage; }
inline bool IsProtectedImage(int image) { return image >= kDocLockedArticleImage && image <= kDocOpenedFolderImage; }

// 16 and 32 pixels; an unknown index gives the article picture.
QIcon DocNodeIcon(int image);

enum class DocTool { NewArticle, NewFolder, View, Today };
QIcon DocToolIcon(DocTool tool);

}  // namespace velora::ui
