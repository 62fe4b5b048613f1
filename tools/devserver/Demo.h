#pragma once

#include <optional>
#include <string>
#include <vector>

namespace devserver {

// What a new user sees in the demo account: a few lists and a dozen tasks, some done on earlier days.
struct DemoTask {
    std::string title;
    std::string note;
    std::string list;  // empty: the Inbox
    std::optional<int> dueInDays;
    std::optional<int> doneDaysAgo;
};

const std::vector<std::string>& demoLists();
// Top first within each list.
const std::vector<DemoTask>& demoTasks();

// A random (version 4) UUID in lower case.
std::string newUuid();

}  // namespace devserver
