#pragma once
// Finding or creating the HTML editor windows by name in the host's open-editor list, and the exit
// walk over them.

#include <QString>
#include <optional>

class QWidget;

namespace velora::ui {

class DocumentHost;
class HtmlEditor;

// Fills host.openDocument, host.newArticle and host.importPage.
void InstallEditorWindows(DocumentHost& host);

// The article's window ("htmledit<id>"), shown again when open; nullptr when it could not be opened.
HtmlEditor* OpenArticleEditor(DocumentHost& host, qint64 id);
// "新文章" without the template chooser, or after it: the window "add_htmleditform" reset to a new
// document (from `templateFile` when given) going into `targetFolder`.
HtmlEditor* OpenNewArticleEditor(DocumentHost& host, qint64 targetFolder, const QString& templateFile = {});
// "新文章": the template chooser first when [SYS] CREATE is on.
void NewArticle(DocumentHost& host, qint64 targetFolder, QWidget* owner = nullptr);
// "导入" → "Html": the window "add_htmlinputform" with the file's page as a new, modified document.
HtmlEditor* OpenImportEditor(DocumentHost& host, const QString& htmlFile, qint64 targetFolder);
// The same window with a page given in memory.
HtmlEditor* OpenImportEditorWithPage(DocumentHost& host, const QString& html, qint64 targetFolder);

// On exit: offers to save each modified editor; false when the user cancelled.
bool OfferToSaveOpenEditors(DocumentHost& host);
// Closes every open editor without asking (after OfferToSaveOpenEditors, or when the session
// ends): unsaved changes are dropped.
void CloseOpenEditors(DocumentHost& host);

}  // namespace velora::ui
