/*
 * Holds the sample content for a demo account and makes random UUIDs. The lists and tasks are
 * constant tables, built on first use and returned by reference; their dates are offsets in days,
 * so they suit whatever day they are applied on.
 */
#include "Demo.h"

#include "Crypto.h"

namespace devserver {

const std::vector<std::string>& demoLists()
{
    static const std::vector<std::string> lists{"Work", "Home", "Reading"};
    return lists;
}

const std::vector<DemoTask>& demoTasks()
{
    // The last two values of a row are the due day and the day it was done, so -2 in the first is
    // two days overdue. A list name used here must also be in demoLists. The long note mixes
    // headings, nested checkboxes, a quote, a table, links and a code block to show the
    // formatting.
    static const std::vector<DemoTask> tasks{
        {"Try Tessaline", "", "", 0, std::nullopt},
        {"Plan the week",
         "## This week\n"
         "\n"
         "- [x] Review last week's notes\n"
         "- [ ] Book the **dentist**\n"
         "- [ ] Call _grandma_ on Sunday\n"
         "  - ask about the ~~old~~ new recipe\n"
         "\n"
         "> Small steps every day.\n"
         "\n"
         "| Day | Focus |\n"
         "| :-- | :-: |\n"
         "| Mon | Writing |\n"
         "| Tue | Errands |\n"
         "\n"
         "See [the calendar](https://example.com/calendar) or https://example.org/notes\n"
         "\n"
         "```\n"
         "backup --all ~/Documents\n"
         "```",
         "", 1, std::nullopt},
        {"Pay the electricity bill", "", "", -2, std::nullopt},
        {"Buy stamps", "", "", std::nullopt, 1},
        {"Send the quarterly report", "Numbers are in `report-q3.xlsx`.", "Work", 0, std::nullopt},
        {"Prepare slides for Monday", "", "Work", 3, std::nullopt},
        {"Reply to Sam about the offsite", "", "Work", std::nullopt, 2},
        {"Update the project wiki", "", "Work", std::nullopt, 5},
        {"Fix the dripping tap", "1. Turn off the water\n2. Replace the washer\n3. Check for leaks", "Home", std::nullopt,
         std::nullopt},
        {"Water the plants", "", "Home", std::nullopt, 0},
        {"Finish *The Left Hand of Darkness*", "", "Reading", std::nullopt, std::nullopt},
        {"Read the article on sleep", "https://example.com/articles/sleep", "Reading", std::nullopt, 3},
    };
    return tasks;
}

std::string newUuid()
{
    std::string bytes = randomBytes(16);
    // The high half of this byte is the version: 0xAB becomes 0x4B.
    bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);
    // The top two bits mark the variant: 0xFF becomes 0xBF, so the fourth group starts with 8, 9,
    // a or b.
    bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
    const std::string digits = hex(bytes);
    return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) + "-"
        + digits.substr(20);
}

}  // namespace devserver
