#pragma once
// The window's boxes as standard QMessageBoxes, so that they keep their accessible names:
// the buttons with exactly the session's captions (never translated), the questions and the
// information box in the middle of the screen.

#include <QString>

#include "FormShell.h"

class QWidget;

namespace tressik::admin {

// Shows the box as a standard QMessageBox, modal over parent, and returns the answer.
TAnswer ShowBox(QWidget* parent, const TBoxRequest& request);

// The width a box needs for its whole title in the title bar: the title in a bold title
// font, and room for the bar's buttons on both sides.
int TitleBarWidth(const QWidget& box);

// The text as the box shows it: a CR LF (or a lone CR) is one line break, with no trace
// of the carriage return.
QString BoxText(const QString& text);

}  // namespace tressik::admin
