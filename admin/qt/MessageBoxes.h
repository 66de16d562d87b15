#pragma once
// The four message boxes of the window, as standard QMessageBoxes so that they keep
// their accessible names: the questions ("Confirm", question icon, "&Yes" default),
// the information box and the error box (the application title, "OK").

#include <QString>

#include "FormUi.h"

class QWidget;

namespace tressik::admin {

inline constexpr const char* kQuestionTitle = "Confirm";

// Yes only when "&Yes" is chosen: "&No", Esc and the close box are No.
bool AskYesNoBox(QWidget* parent, const QString& text);
// Esc and the close box are Cancel.
TAnswer AskYesNoCancelBox(QWidget* parent, const QString& text);
void ShowInfoBox(QWidget* parent, const QString& title, const QString& text);
void ShowErrorBox(QWidget* parent, const QString& title, const QString& text);

// The width a box needs for its whole title in the title bar: the title in a bold title
// font, and room for the bar's buttons on both sides.
int TitleBarWidth(const QWidget& box);

// The text as the box shows it: a CR LF (or a lone CR) is one line break, with no trace
// of the carriage return.
QString BoxText(const QString& text);

}  // namespace tressik::admin
