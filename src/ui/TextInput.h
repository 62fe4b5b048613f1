#pragma once

class QObject;

// True for a widget that takes typed text: an editable line edit, text edit or spin box.
bool isTextInput(const QObject* object);
