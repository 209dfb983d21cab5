/*
 * Turns a DialogRequest into one modal Qt dialog and hands the answer back as plain text or a
 * yes/no. Opening and saving share a single helper and differ just in the accept mode and in
 * whether the file must already exist. Nothing is kept between calls: each builds its dialog on
 * the stack, parented to the active window.
 */
#include "app/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace tl {

namespace {

std::string run(const DialogRequest& r, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(r.title));
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  QStringList filters;
  for (const std::string& f : r.filters) {
    const QString shown = QString::fromStdString(f);
    QString patterns = shown;
    // The patterns are what the last brackets hold: "a (*.b)" has 7 characters and its "(" at 2,
    // so mid(3, 3) gives "*.b". A text without closing brackets is its own pattern.
    if (const qsizetype open = shown.lastIndexOf(QLatin1Char('(')); open >= 0 && shown.endsWith(QLatin1Char(')'))) {
      patterns = shown.mid(open + 1, shown.size() - open - 2);
    }
    // Qt matches "*.*" literally, which would hide names without a dot.
    if (patterns == QStringLiteral("*.*")) patterns = QStringLiteral("*");
    filters << QStringLiteral("%1 (%2)").arg(shown, patterns);
  }
  // Each filter reads as its text: "*.jpg", not "*.jpg (*.jpg)".
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(filters);
  // The filter is selected by its full text, so the list must be set first; an index out of range
  // leaves Qt's choice.
  if (r.initial_filter >= 0 && r.initial_filter < filters.size()) dialog.selectNameFilter(filters[r.initial_filter]);
  if (!r.folder.empty() && QFileInfo(QString::fromStdString(r.folder)).isDir()) {
    dialog.setDirectory(QString::fromStdString(r.folder));
  }
  if (!r.default_file.empty()) dialog.selectFile(QString::fromStdString(r.default_file));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

std::string QtFileDialogs::open_file(const DialogRequest& request) { return run(request, QFileDialog::AcceptOpen); }
std::string QtFileDialogs::save_file(const DialogRequest& request) { return run(request, QFileDialog::AcceptSave); }

bool QtFileDialogs::confirm(const std::string& title, const std::string& question) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(title), QString::fromStdString(question),
                  QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::No);
  // In the window's own language: Qt's translations are not loaded.
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Oui"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Non"));
  // Closing the box counts as no.
  return box.exec() == QMessageBox::Yes;
}

}  // namespace tl
