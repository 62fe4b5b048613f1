#pragma once

#include "Clock.h"
#include "GoogleFake.h"
#include "Http.h"

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace devserver {

struct TaskRecord {
    std::string id;  // canonical lower-case UUID
    std::string title;
    std::optional<std::string> note;
    std::optional<std::string> due;
    std::optional<int64_t> listId;
    bool done = false;
    std::optional<int64_t> doneAt;
    int64_t createdAt = 0;
    int64_t updatedAt = 0;
    uint64_t doneOrder = 0;  // breaks ties between tasks done in the same second
};

struct ListRecord {
    int64_t id = 0;
    std::string name;
};

struct Account {
    int64_t id = 0;
    std::string email;
    std::optional<std::string> name;
    std::optional<std::string> picture;
    std::optional<std::string> googleSub;
    std::string tz = "UTC";
    int weekStart = 1;
    int64_t rev = 1;
    std::vector<ListRecord> lists;  // in display order
    // One sequence for all tasks; a list's (or the Inbox's) order is the order of its tasks in it.
    std::vector<TaskRecord> tasks;
};

// The service behind "/api": accounts, sign-in, tasks and lists, held in memory (the server may
// keep a snapshot of them in a file).
// Not thread-safe; the HTTP layer calls it under one lock.
class Service {
public:
    Service(const Clock& clock, const GoogleFake& google, std::ostream& mail);

    Reply handle(const Request& request);

    // For the command line and the test controls.
    struct Credentials {
        int64_t accountId = 0;
        std::string email;
        std::string token;
    };
    // Creates the account when the address is new; the token (made up when none is given) signs it in.
    std::optional<Credentials> addAccount(const std::string& email, std::optional<std::string> token);
    Account* accountByEmail(const std::string& email);
    bool setTimeZone(Account& account, const std::string& tz);
    void setPageSize(int size) { m_pageSize = size; }
    std::optional<std::string> latestCode(const std::string& email) const;
    void seedDemo(Account& account);
    void reset();

    // What outlives a restart: accounts with their lists and tasks, token digests and the id
    // counters. Sign-in codes and the page size do not: they belong to one run.
    Json snapshot() const;
    // Replaces all of that by a snapshot. A malformed one changes nothing and gives its problem.
    std::optional<std::string> restore(const Json& snapshot);

private:
    struct EmailCode {
        std::string address;  // as given when the code was asked for: a new account keeps it
        std::string code;
        int64_t expires = 0;
        int failures = 0;
    };

    Reply startEmail(const Request& request);
    Reply verifyEmail(const Request& request);
    Reply signInWithGoogle(const Request& request);
    Reply logout(const Request& request);
    Reply me(const Request& request, Account& account);
    Reply state(const Request& request, Account& account);
    Reply listTasks(const Request& request, Account& account);
    Reply putTask(const Request& request, Account& account, const std::string& id);
    Reply patchTask(const Request& request, Account& account, const std::string& id);
    Reply deleteTask(Account& account, const std::string& id);
    Reply createList(const Request& request, Account& account);
    Reply patchList(const Request& request, Account& account, int64_t id);
    Reply deleteList(Account& account, int64_t id);
    Reply moveListToInbox(Account& account, int64_t id);
    Reply clearDone(Account& account, std::optional<int64_t> id);

    Account* authenticate(const Request& request, Reply& failure);
    std::string issueToken(const Account& account);
    Account& createAccount(const std::string& email);
    void deleteAccount(int64_t id);
    void changed(Account& account);

    Json taskJson(const Account& account, const TaskRecord& task) const;
    Json stateJson(const Account& account) const;
    Json meJson(const Account& account) const;
    std::string today(const Account& account) const;

    const Clock& m_clock;
    const GoogleFake& m_google;
    std::ostream& m_mail;
    std::map<int64_t, Account> m_accounts;
    std::map<std::string, int64_t> m_tokens;  // SHA-256 of the token (hex) -> account id
    std::map<std::string, EmailCode> m_codes;  // lower-cased address -> the latest code
    std::map<std::string, std::vector<int64_t>> m_codesSent;  // lower-cased address -> send times
    int64_t m_nextAccountId = 1;
    int64_t m_nextListId = 1;
    uint64_t m_nextDoneOrder = 1;
    int m_pageSize = 50;
};

}  // namespace devserver
