/*
 * Runs a modal plain-text editor for one file. OpenFile loads the file's lines, and SaveFile
 * writes them back with CR LF endings. Closing by the title-bar button, the panel's exit button or
 * Escape goes through ConfirmClose. ConfirmClose offers to save modified text once and records the
 * window placement. The placement is restored on the first show and saved at most once, at the
 * latest from the destructor. EditTextFile puts all of this together for a given path, and
 * OpenFormTextEdit uses it for Readme.txt.
 */
#include "text_editor.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "lang/language_file.h"
#include "link/child_window.h"
#include "link/glb.h"
#include "util/config_keys.h"
#include "util/dialogs.h"
#include "util/modal.h"
#include "util/files.h"
#include "util/msgbox.h"
#include "util/placement.h"
#include "util/icons.h"

namespace {

// The key pair is copied once, so restore and save always use the same entries.
const Text kPlacementKey = config::kTextEditorPlacement.key;
const Text kPlacementSubkey = config::kTextEditorPlacement.subkey;

QFont EditorFont() {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // A pixel size, not a point size, so the text height does not follow the screen's DPI setting.
  font.setPixelSize(13);
  return font;
}

}  // namespace

TFormTextEdit::TFormTextEdit(QWidget* parent) : QDialog(parent) {
  setObjectName("FormTextEdit");
  setWindowTitle("Editor");
  setModal(true);
  resize(500, 400);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  RxSpExit = new QToolButton(panel);
  RxSpExit->setObjectName("RxSpExit");
  RxSpExit->setAutoRaise(true);
  RxSpExit->setIcon(StandardIcon(QStyle::SP_DialogCloseButton));
  RxSpExit->setToolButtonStyle(Qt::ToolButtonIconOnly);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(2, 1, 2, 1);
  panelLayout->addWidget(RxSpExit);
  panelLayout->addStretch(1);

  memotext = new QPlainTextEdit(this);
  memotext->setObjectName("memotext");
  memotext->setFont(EditorFont());
  memotext->setLineWrapMode(QPlainTextEdit::NoWrap);
  memotext->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memotext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memotext->setUndoRedoEnabled(true);
  // With this off, Tab inserts a tab character into the text instead of moving the focus out of
  // the editor.
  memotext->setTabChangesFocus(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panel);
  layout->addWidget(memotext, 1);

  // Routed through close, so the button passes through closeEvent and the save question like any
  // other close.
  connect(RxSpExit, &QToolButton::clicked, this, &QWidget::close);
}

// Covers a dialog destroyed without a confirmed close; SavePlacementOnce does nothing when the
// placement was already stored.
TFormTextEdit::~TFormTextEdit() { SavePlacementOnce(); }

// An empty path is never read and counts as a failed load. Even on failure the editor is filled
// (then empty) and marked unmodified before the error box appears, so the failed open does not
// later ask to save.
bool TFormTextEdit::OpenFile(const QString& path) {
  FilePath = path;
  setWindowTitle("EDITOR : " + path);
  QByteArray data;
  const bool loaded = !path.isEmpty() && ReadWholeFile(path, &data);
  QStringList lines;
  if (loaded)
    for (const Text& line : SplitFileLines(data)) lines.append(ToQt(line));
  memotext->setPlainText(lines.join(u'\n'));
  // Marks the freshly loaded text as the unchanged state, so only the user's edits count as
  // modifications.
  memotext->document()->setModified(false);
  if (!loaded) ShowError("Datei " + FromQt(path) + " nicht gefunden");
  return loaded;
}

bool TFormTextEdit::Modified() const { return memotext->document()->isModified(); }

// Every line gets CR LF, including the last, so "a\nb" becomes "a\r\nb\r\n". Empty text writes a
// zero-byte file rather than a lone line break. Only a successful write clears the modified flag;
// on failure the error text from WriteWholeFile is added to the message.
bool TFormTextEdit::SaveFile() {
  QByteArray data;
  const QString text = memotext->toPlainText();
  if (!text.isEmpty())
    for (const QString& line : text.split(u'\n')) data += FromQt(line) + "\r\n";
  QString error;
  if (WriteWholeFile(FilePath, data, &error)) {
    memotext->document()->setModified(false);
    return true;
  }
  ShowError("Datei " + FromQt(FilePath) + " konnte nicht gespeichert werden\r" + FromQt(error));
  return false;
}

// The question comes only when the text is modified and a path is known. Answering No closes
// without saving. A failed save keeps the dialog open. Once confirmed_ is set, later calls pass at
// once, so reject followed by closeEvent asks only once.
bool TFormTextEdit::ConfirmClose() {
  if (confirmed_) return true;
  if (Modified() && !FilePath.isEmpty() && AskYesNo("Datei speichern ?") && !SaveFile())
    return false;  // the text stays for another try (or No)
  confirmed_ = true;
  SavePlacementOnce();
  return true;
}

// Ignoring the event keeps the dialog open with its text.
void TFormTextEdit::closeEvent(QCloseEvent* event) {
  if (!ConfirmClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Escape reaches reject rather than closeEvent, so the same confirmation has to be applied here.
void TFormTextEdit::reject() {
  if (ConfirmClose()) QDialog::reject();
}

// Placement is handled only on the first show. Centring comes first so that a stored placement,
// when present, overrides it.
void TFormTextEdit::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // Centred over the main window's workspace; a stored placement wins.
  CentreInWorkspace(this);
  if (Glb) RestorePlacement(this, Glb->Store(), kPlacementKey, kPlacementSubkey);
}

// shownOnce_ keeps a dialog that was never shown from storing a geometry it never had; the Glb
// check avoids dereferencing a missing global.
void TFormTextEdit::SavePlacementOnce() {
  if (placementSaved_ || !shownOnce_ || !Glb) return;
  placementSaved_ = true;
  SavePlacement(this, Glb->Store(), kPlacementKey, kPlacementSubkey);
}

// The editor lives on the stack and RunModal returns once it is closed. A failed OpenFile has
// already shown its error, and the dialog then opens with empty text.
void EditTextFile(const QString& path) {
  TFormTextEdit editor;
  editor.OpenFile(path);
  RunModal(&editor);
}

// Without Glb the name stays bare and relative; otherwise it is appended directly to ProgramDir.
void OpenFormTextEdit() { EditTextFile((Glb ? Glb->ProgramDir : QString()) + "Readme.txt"); }
