#pragma once

#include <QString>
#include <exception>

// How failures read to the user.

// The error's own description, as a sentence: for an APIError the detail alone at status 0, else
// the detail followed by the status in parentheses; for every other error the text it carries.
QString errorDescription(const std::exception_ptr& error);

// The text the Store shows for a failure: for an APIError its detail with the first character
// upper-cased and a full stop added unless it already ends with one (the status is left out); for
// every other error its own description.
QString userErrorText(const std::exception_ptr& error);

// True for the errors that only mean an operation was overtaken; the Store never shows them.
bool isCancellation(const std::exception_ptr& error);
