/*
 * Turns the service's lasting state into one JSON value and builds it back from such a value.
 * Writing goes from Service::snapshot through each account down to its lists and tasks;
 * Service::restore reads along the same path, using small typed readers that throw Malformed at
 * the first bad field. Restore gathers everything in local variables, checks ids and addresses
 * across accounts, and touches the members only after the last check has passed. A key written on
 * one side must keep the same name on the other.
 */
#include "Service.h"

#include "Text.h"

#include <set>
#include <stdexcept>

namespace devserver {

namespace {

// Restore accepts exactly this number and converts nothing, so changing it makes it refuse every
// snapshot saved before.
constexpr int snapshotVersion = 1;

// A snapshot that cannot be read as a whole; its text names the first thing found wrong.
struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The reference points into the given object, so it is valid only as long as that object lives.
const Json& member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw Malformed(std::string("missing \"") + key + "\"");
    return *it;
}

std::string text(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    if (!value.is_string())
        throw Malformed(std::string("\"") + key + "\" must be a string");
    return value.get<std::string>();
}

// Only an absent key gives nullopt. A key that is present with null goes on to text(), which
// refuses it.
std::optional<std::string> optionalText(const Json& object, const char* key)
{
    if (!object.contains(key))
        return std::nullopt;
    return text(object, key);
}

// A number with a fraction part, even 3.0, is held as floating point and refused.
int64_t integer(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    if (!value.is_number_integer())
        throw Malformed(std::string("\"") + key + "\" must be a whole number");
    return value.get<int64_t>();
}

std::optional<int64_t> optionalInteger(const Json& object, const char* key)
{
    if (!object.contains(key))
        return std::nullopt;
    return integer(object, key);
}

const Json& array(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    if (!value.is_array())
        throw Malformed(std::string("\"") + key + "\" must be an array");
    return value;
}

const Json& object(const Json& value, const char* what)
{
    if (!value.is_object())
        throw Malformed(std::string(what) + " must be an object");
    return value;
}

// Leaves the key out when there is no value instead of writing null, which the optional readers
// would reject.
template <typename T>
void putOptional(Json& out, const char* key, const std::optional<T>& value)
{
    if (value)
        out[key] = *value;
}

Json taskSnapshot(const TaskRecord& task)
{
    Json out{{"id", task.id},
             {"title", task.title},
             {"done", task.done},
             {"created_at", task.createdAt},
             {"updated_at", task.updatedAt},
             {"done_order", task.doneOrder}};
    putOptional(out, "note", task.note);
    putOptional(out, "due", task.due);
    putOptional(out, "list_id", task.listId);
    putOptional(out, "done_at", task.doneAt);
    return out;
}

TaskRecord readTask(const Json& value)
{
    const Json& in = object(value, "a task");
    TaskRecord task;
    task.id = text(in, "id");
    task.title = text(in, "title");
    task.note = optionalText(in, "note");
    task.due = optionalText(in, "due");
    task.listId = optionalInteger(in, "list_id");
    // Must be a real JSON boolean; 0 or 1 is refused.
    const Json& done = member(in, "done");
    if (!done.is_boolean())
        throw Malformed("\"done\" must be true or false");
    task.done = done.get<bool>();
    task.doneAt = optionalInteger(in, "done_at");
    task.createdAt = integer(in, "created_at");
    task.updatedAt = integer(in, "updated_at");
    // Read as signed so that a negative value can be caught: cast straight to uint64_t, -1 would
    // become 18446744073709551615.
    const int64_t order = integer(in, "done_order");
    if (order < 0)
        throw Malformed("\"done_order\" must not be negative");
    task.doneOrder = static_cast<uint64_t>(order);
    return task;
}

Json accountSnapshot(const Account& account)
{
    // Starting from an explicit array keeps an account without lists as [] rather than null, which
    // array() would refuse on reading.
    Json lists = Json::array();
    for (const ListRecord& list : account.lists)
        lists.push_back(Json{{"id", list.id}, {"name", list.name}});
    // Array order carries the order of the tasks, which is stored nowhere else; readAccount
    // appends in the same order.
    Json tasks = Json::array();
    for (const TaskRecord& task : account.tasks)
        tasks.push_back(taskSnapshot(task));
    Json out{{"id", account.id},   {"email", account.email},         {"tz", account.tz},
             {"rev", account.rev}, {"week_start", account.weekStart}, {"lists", lists},
             {"tasks", tasks}};
    putOptional(out, "name", account.name);
    putOptional(out, "picture", account.picture);
    putOptional(out, "google_sub", account.googleSub);
    return out;
}

Account readAccount(const Json& value)
{
    const Json& in = object(value, "an account");
    Account account;
    account.id = integer(in, "id");
    account.email = text(in, "email");
    account.name = optionalText(in, "name");
    account.picture = optionalText(in, "picture");
    account.googleSub = optionalText(in, "google_sub");
    account.tz = text(in, "tz");
    account.weekStart = static_cast<int>(integer(in, "week_start"));
    account.rev = integer(in, "rev");
    for (const Json& list : array(in, "lists")) {
        const Json& item = object(list, "a list");
        account.lists.push_back(ListRecord{integer(item, "id"), text(item, "name")});
    }
    for (const Json& task : array(in, "tasks"))
        account.tasks.push_back(readTask(task));
    return account;
}

}  // namespace

Json Service::snapshot() const
{
    Json accounts = Json::array();
    for (const auto& [id, account] : m_accounts)
        accounts.push_back(accountSnapshot(account));
    Json tokens = Json::array();
    for (const auto& [digest, accountId] : m_tokens)
        tokens.push_back(Json{{"sha256", digest}, {"account_id", accountId}});
    return Json{{"version", snapshotVersion},
                {"next_account_id", m_nextAccountId},
                {"next_list_id", m_nextListId},
                {"next_done_order", m_nextDoneOrder},
                {"accounts", accounts},
                {"tokens", tokens}};
}

std::optional<std::string> Service::restore(const Json& snapshot)
{
    std::map<int64_t, Account> accounts;
    std::map<std::string, int64_t> tokens;
    int64_t nextAccountId = 0;
    int64_t nextListId = 0;
    int64_t nextDoneOrder = 0;
    try {
        const Json& in = object(snapshot, "the snapshot");
        // Checked before the other fields, so a snapshot of another version is reported as such
        // and not as one with a missing key.
        if (integer(in, "version") != snapshotVersion)
            throw Malformed("unknown version");
        nextAccountId = integer(in, "next_account_id");
        nextListId = integer(in, "next_list_id");
        nextDoneOrder = integer(in, "next_done_order");
        // Declared outside the account loop because list ids and addresses must be unique across
        // all accounts, not just within one.
        std::set<int64_t> listIds;
        std::set<std::string> addresses;
        for (const Json& item : array(in, "accounts")) {
            Account account = readAccount(item);
            // Ids handed out later must not meet the ones already in use.
            if (account.id < 1 || account.id >= nextAccountId)
                throw Malformed("an account id outside the counter");
            for (const ListRecord& list : account.lists) {
                // With next_list_id 4, ids 1 to 3 pass and 4 fails, since the counter holds the
                // next id to give out. The insert runs only for an id in range and fails on a
                // repeat.
                if (list.id < 1 || list.id >= nextListId || !listIds.insert(list.id).second)
                    throw Malformed("a list id repeated or outside the counter");
            }
            for (const TaskRecord& task : account.tasks) {
                // Zero, the default of a new record, passes once the counter is at least 1;
                // equality fails because that number is still to be given out.
                if (task.doneOrder >= static_cast<uint64_t>(nextDoneOrder))
                    throw Malformed("a done order outside the counter");
            }
            if (!addresses.insert(lowerAscii(account.email)).second)
                throw Malformed("an e-mail address held by two accounts");
            const int64_t id = account.id;
            if (!accounts.emplace(id, std::move(account)).second)
                throw Malformed("an account id repeated");
        }
        // Tokens come after the accounts because each must name one already read. If a digest is
        // repeated, the last entry wins.
        for (const Json& item : array(in, "tokens")) {
            const Json& token = object(item, "a token");
            const int64_t accountId = integer(token, "account_id");
            if (!accounts.count(accountId))
                throw Malformed("a token of no account");
            tokens[text(token, "sha256")] = accountId;
        }
    } catch (const Malformed& problem) {
        // The text is copied into the returned string before the exception is destroyed. The
        // members are still untouched here.
        return problem.what();
    }
    // From here on nothing is validated. Replacing the map destroys the previous accounts, so an
    // Account pointer or reference obtained earlier must not be used afterwards.
    m_accounts = std::move(accounts);
    m_tokens = std::move(tokens);
    // Pending codes and their send times are not part of a snapshot, so those gathered before the
    // restore are dropped; the page size stays as it was.
    m_codes.clear();
    m_codesSent.clear();
    m_nextAccountId = nextAccountId;
    m_nextListId = nextListId;
    m_nextDoneOrder = static_cast<uint64_t>(nextDoneOrder);
    return std::nullopt;
}

}  // namespace devserver
