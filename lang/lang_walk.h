#pragma once

#include <QList>

class QObject;
class QWidget;

namespace nimbrel {

class LangEngine;

// Translates every window of the program through the engine: each caption, text, hint and
// string list for which the language has a text is replaced, and each one it lacks is added
// with the text shown now. forms are the objects the application owns, in creation order;
// a property that cannot be read or written is reported in an "Exception" box over
// errorOwner, and the rest of that object's properties are skipped.
//
// Keys follow the components of the original windows: section = window name (or "App"),
// hints under window name + "_Hint"; path = component name, so a control on a panel has
// its bare name; components owned by a non-visual component (the engine's language items)
// get that component's name in front ("mcLang.lirussian").
void TranslateApplication(LangEngine& engine, const QList<QObject*>& forms, QWidget* errorOwner);

} // namespace nimbrel
