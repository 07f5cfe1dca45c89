#pragma once
// What screen readers learn of our control kinds through Qt's accessibility: a role for every
// kind, the texts that labels and the caption label show, the current entry of a drop-down list
// and the colour of a colour picker, the window as a frame named by its title. Names that no
// control shows come from whoever builds the window.
#include <QString>

#include "runtime/core/text.h"
#include "runtime/gui/values.h"

class QWidget;

namespace rt::gui {

// Our kinds' accessible interfaces; once per application, before the first control is made.
void installAccessibility();

// The widget a screen reader lands on for a control: the one that takes its focus.
QWidget* accessibleWidget(QWidget* control);
// Names a control whose kind shows no text of its own.
void setAccessibleName(QWidget* control, const Text& name);

// A shown text as a reader says it: mnemonic marks gone, "&&" as "&", lines as "\n".
QString spokenText(const QString& shown);
// The name a label gives the control beside it: its spoken text without the closing colon.
QString nameFromLabel(const QString& labelText);
// "红 128，绿 0，蓝 0" for the colour value 0x00BBGGRR.
QString spokenColour(ColourValue colour);

// Tells screen readers that the widget's name or description has changed.
void notifyNameChanged(QWidget* widget);
void notifyDescriptionChanged(QWidget* widget);

} // namespace rt::gui
