#pragma once
// What the window's file dialog may do to files: nothing. It picks one file to digest; a
// dialog that renames, deletes or makes folders would, under pkexec, do so as root.

class QFileDialog;

namespace tressik::admin {

// Makes the dialog read-only (no rename, delete or new folder), for every user: picking a
// file needs none of them. With administrator rights it also keeps to Qt's own dialog,
// since a desktop's own (GTK's, KDE's) ignores the read-only option.
void ConfineOpenDialog(QFileDialog& dialog, bool administrator);

}  // namespace tressik::admin
