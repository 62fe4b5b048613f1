#pragma once

#include "api/Records.h"

#include <QString>
#include <optional>

// The title of every confirmation that deletes a list: "Delete this list?" without a list, else
// "Delete <name>?", "Delete <name> and its task?" or "Delete <name> and its <n> tasks?" with n its
// open and done tasks together. The name stands as stored, without quotes.
QString deleteListTitle(const std::optional<TaskList>& list);
