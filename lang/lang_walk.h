#pragma once

#include <QList>
#include <QString>
#include <functional>

class QObject;

namespace nimbrel {

class LangEngine;

// Translates every window of the program through the engine: each caption, text, hint and
// string list for which the language has a text is replaced, and each one it lacks is added
// with the text shown now. forms are the objects the application owns, in creation order;
// a property that cannot be read or written is handed to propertyFailed (its name, type and
// object, for the user to see), and the rest of that object's properties are skipped.
//
// Keys follow the components of the original windows: section = window name (or "App"),
// hints under window name + "_Hint"; path = component name, so a control on a panel has
// its bare name; components owned by a non-visual component (the engine's language items)
// get that component's name in front ("mcLang.lirussian").
void TranslateApplication(LangEngine& engine, const QList<QObject*>& forms,
                          const std::function<void(const QString& text)>& propertyFailed);

} // namespace nimbrel
