#pragma once
// Drives Tervane's modal dialogs from the keyboard, as an operator would:
// the dialog a command opens is handed to a function once it shows.

#include <QDialog>
#include <QString>
#include <functional>

namespace tervane::testing {

// Runs `drive` on the modal dialog the next command opens, once it shows
// (`over`: the dialog already open, which the new one opens over). A progress
// dialog is passed over unless `progress` asks for one. A dialog the test
// leaves open is rejected after a while, with a failure.
// TERVANE_DIALOG_SHOTS=folder saves a picture of each dialog there.
void WhenDialogOpens(std::function<void(QDialog*)> drive, QWidget* over = nullptr, bool progress = false);

// The widget of the open dialog that has the keyboard.
QWidget* Focus();
void Type(const QString& text);
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {});

}  // namespace tervane::testing
